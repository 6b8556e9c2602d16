// Checks of operations that return what went wrong as an optional
// InputError: ASSERT_TRUE(Ok(files.OpenForWriting(...))) passes when nothing
// went wrong and otherwise shows the error's text.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "text/input_error.h"

namespace zarnel::testing {

inline ::testing::AssertionResult Ok(const std::optional<InputError>& error) {
  if (!error) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << error->Text();
}

}  // namespace zarnel::testing
