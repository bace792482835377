// Descriptors 0, 1 and 2 open before anything else. A program started with one of them closed
// (from cron, a daemon, `prog >&-`) would otherwise get that number for the next file it opens,
// say a volume image, and its report or progress lines would be written into that file.
#pragma once

namespace vornel::common {

// Opens /dev/null on each of 0, 1 and 2 that is closed; the ones already open are left alone.
// False when one could not be opened (the caller then has nowhere safe to write and should end).
bool EnsureStandardDescriptors();

}  // namespace vornel::common
