// --time-limit: the moment a run must stop, read from a clock the caller gives (the program's
// steady clock; a test's own), so the limit is checked without waiting for real time to pass.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace vornel::cli {

class RunDeadline {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds, never going back

  // Starts counting now; without a limit the deadline is never reached.
  RunDeadline(std::optional<std::int64_t> limitSeconds, Clock clock);

  bool Reached() const;
  std::optional<std::int64_t> LimitSeconds() const { return limitSeconds_; }

 private:
  std::optional<std::int64_t> limitSeconds_;
  Clock clock_;
  std::int64_t startMs_ = 0;
};

}  // namespace vornel::cli
