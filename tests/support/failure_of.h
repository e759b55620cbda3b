// The code a piece of run code fails with, for tests of functions that unwind instead of ending
// the process.
#pragma once

#include <functional>

#include "core/failure.h"

// Runs `step` and returns the code of the Failure it throws, or success when it returns.
inline ResultCode failure_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return ResultCode::success;
}
