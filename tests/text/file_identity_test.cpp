#include "text/file_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ok.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using testing::Ok;
using testing::TempDir;

// An output is refused when it leads to an input file by any name; other
// files, and outputs or inputs that do not exist, pass.
TEST(FileIdentity, AnOutputThatIsAnInputUnderAnyNameIsRefused) {
  TempDir dir;
  dir.Write("model.csv", "input");
  dir.Write("other.csv", "another file");
  dir.MakeDir("sub");
  ASSERT_EQ(link((dir / "model.csv").c_str(), (dir / "hard.csv").c_str()), 0);
  std::filesystem::create_symlink(dir / "model.csv", dir / "soft.csv");
  const std::string input = dir / "model.csv";
  const struct {
    std::string output;
    std::vector<std::string> inputs;
    const char* message;  // "" for no conflict
  } cases[] = {
      {input, {input}, ": is an input of this command; it is not written over"},
      {dir / "sub/../model.csv", {input}, ": is the input file "},
      {dir / "hard.csv", {input}, ": is the input file "},
      {dir / "soft.csv", {input}, ": is the input file "},
      {dir / "hard.csv", {dir / "missing", dir / "other.csv", input}, ": is the input file "},
      {dir / "other.csv", {input}, ""},
      {dir / "new.csv", {input}, ""},
      {dir / "other.csv", {dir / "missing", ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const Status checked = CheckNotAnInput(c.output, c.inputs);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(Ok(checked));
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, ErrorKind::Output);
    EXPECT_EQ(checked.error().file, c.output);
    EXPECT_NE(checked.error().message.find(c.message + 2), std::string::npos)
        << checked.error().Text();
  }
  // Several outputs: the first that is an input is named.
  const Status first = CheckNoneIsAnInput({dir / "new.csv", dir / "hard.csv", input}, {input});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().file, dir / "hard.csv");
}

}  // namespace
}  // namespace zarnel
