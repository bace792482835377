#include "platform/MoveExclusions.h"

#include <algorithm>

#include "platform/CaseTable.h"
#include "platform/VolumeNames.h"
#include "platform/VolumePath.h"

namespace vornel {

bool MoveExclusions::Add(const std::string& pattern, std::string* why) {
  Pattern parsed;
  const bool anchored = pattern.size() >= 2 && pattern[1] == ':';
  if (anchored) {
    parsed.letter = DriveLetterOf(pattern);
    if (parsed.letter == 0 || !SplitVolumePath(pattern, &parsed.parts)) {
      if (why) *why = "'" + pattern + "' is not a path: use X:\\folder\\name, a name, or a path inside a folder";
      return false;
    }
  } else {
    // Read as the rest of a path on some volume, so one grammar checks both forms.
    if (!SplitVolumePath("A:\\" + pattern, &parsed.parts) || parsed.parts.empty()) {
      if (why) *why = "'" + pattern + "' names nothing (no name, or '.' or '..')";
      return false;
    }
  }
  std::lock_guard lock(mutex_);
  patterns_.push_back(std::move(parsed));
  hasPatterns_ = true;
  return true;
}

void MoveExclusions::Clear() {
  std::lock_guard lock(mutex_);
  patterns_.clear();
  hasPatterns_ = false;
  refusals_.Clear();
}

// The user's patterns are read as Windows reads names it is given: with its own case table, whatever
// table a volume was formatted with (the two differ only on volumes made with an unusual $UpCase).
bool MoveExclusions::Matches(const Pattern& pattern, char letter, const std::vector<std::string>& parts) {
  const CaseTable& table = *DefaultCaseTable();
  const auto matchesAt = [&](std::size_t start) {
    if (start + pattern.parts.size() > parts.size()) return false;
    for (std::size_t i = 0; i < pattern.parts.size(); ++i)
      if (!MatchesPattern(pattern.parts[i], parts[start + i], table)) return false;
    return true;
  };
  if (pattern.letter != 0) return pattern.letter == letter && matchesAt(0);
  for (std::size_t start = 0; start < parts.size(); ++start)
    if (matchesAt(start)) return true;
  return false;
}

bool MoveExclusions::Empty() const { return !hasPatterns_; }

bool MoveExclusions::Excludes(const std::string& path) const {
  std::lock_guard lock(mutex_);
  // Asked for every move: without patterns the path is not even read.
  if (patterns_.empty()) return false;
  std::vector<std::string> parts;
  const char letter = DriveLetterOf(path);
  if (letter == 0 || IsDevicePath(path) || !SplitVolumePath(path, &parts)) return false;
  return std::any_of(patterns_.begin(), patterns_.end(),
                     [&](const Pattern& pattern) { return Matches(pattern, letter, parts); });
}

}  // namespace vornel
