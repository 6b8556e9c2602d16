// Checks of operations that return a Status or a Result:
// ASSERT_TRUE(Ok(files.OpenForWriting(...))) passes when nothing went wrong
// and otherwise shows the error's text.
#pragma once

#include <gtest/gtest.h>

#include "text/result.h"

namespace zarnel::testing {

template <typename T>
::testing::AssertionResult Ok(const Result<T>& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.error().Text();
}

}  // namespace zarnel::testing
