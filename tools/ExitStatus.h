// The program's exit statuses, which scripts rely on.
#pragma once

namespace vornel::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitStopped = 1;  // the user asked to stop; what was done is reported
inline constexpr int kExitRefused = 2;  // bad usage, or a target or image refused
// Moves were asked for and none could be made for a reason of the system (a full or read-only
// medium, an I/O error): the volume is unchanged, and a script should not take the run as done.
inline constexpr int kExitNoMoveMade = 3;
// The system refused what was asked of it besides the pass: the scheduled task could not be made,
// removed or shown, or a pass that ended well could not power the machine off.
inline constexpr int kExitSystemRefused = 4;

}  // namespace vornel::cli
