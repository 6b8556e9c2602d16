#include "text/xml_text.h"

#include <gtest/gtest.h>

namespace zarnel {
namespace {

TEST(XmlEscaped, WritesMarkupCharactersAsEntities) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"", ""},
      {"Cs_A 0.27 /d", "Cs_A 0.27 /d"},
      {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;"},
      {"&amp;", "&amp;amp;"},  // escaped once more: it was text, not an entity
      {"t\xC2\xBD 'x'", "t\xC2\xBD 'x'"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlEscaped(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace zarnel
