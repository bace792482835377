// What every benchmark that drives the library needs: the desktop program's calls up to the
// analysis, with callbacks that only count, and a clock that a busy machine does not disturb.
#pragma once

#include <cstdint>

namespace vornel::bench {

// The programs' pass (common::RunPass) on `target` with a map of `cells` cells, up to the
// analysis, which the caller starts. Every callback only counts; withPassCallbacks also registers
// FileMoveCB and ProgressCB.
void PrepareAnalysis(const char* target, std::uint32_t cells, bool withPassCallbacks);

// Calls made to the counting callbacks so far (keeps them from being optimised away).
std::uint64_t CallbackCount();

// CPU time of the calling thread: both sides of a ratio run on one thread, so this keeps the
// ratio steady when other work shares the machine.
double ThreadSeconds();

}  // namespace vornel::bench
