// Reads scheduled-task units back the way systemd does, so tests can run what a unit would run and
// ask systemd-analyze about its timer, without any user manager.
#pragma once

#include <string>
#include <vector>

namespace vornel::testing {

// The values of every `key=` line of a unit file, in order.
std::vector<std::string> UnitValues(const std::string& unitFile, const std::string& key);

// An Exec*= value as the command systemd would run: words split at blanks (double quotes with C
// escapes, single quotes, "\;" outside quotes), then in each word "%%" and "%E" (as `configHome`)
// expanded and "$$" read as "$".
std::vector<std::string> ExecCommand(const std::string& value, const std::string& configHome);

// The first `count` elapse times ("2027-01-31 02:30:00", UTC) of all the calendar expressions
// together, after `baseTime` ("2027-01-15 12:00:00"), from systemd-analyze calendar; empty when it
// rejects one.
std::vector<std::string> NextElapses(const std::vector<std::string>& expressions, const std::string& baseTime,
                                     int count);

}  // namespace vornel::testing
