// The program's exit statuses, which scripts rely on.
#pragma once

namespace vornel::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitStopped = 1;   // the user asked to stop; what was done is reported
inline constexpr int kExitRefused = 2;   // bad usage, or a target or image refused

}  // namespace vornel::cli
