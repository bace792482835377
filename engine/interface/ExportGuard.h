// Nothing thrown inside the engine may cross the C boundary: every export body runs through here.
#pragma once

#include <type_traits>

namespace vornel {

// Runs body and returns its result; returns fallback if it throws (out of memory, mostly).
template <class Result, class Body>
Result Guarded(Result fallback, Body&& body) noexcept {
  try {
    return static_cast<Result>(body());
  } catch (...) {
    return fallback;
  }
}

}  // namespace vornel
