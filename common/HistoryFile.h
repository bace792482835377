// The pass history "VLD_INFO.data": one defragmentation summary line per pass, lines ended by
// CR LF, at most 31 lines. Shared by both programs, so both read and write it the same way.
// Nothing here throws; every failure comes back as a status.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornel::common {

inline constexpr const char* kHistoryFileName = "VLD_INFO.data";
// Before a line is added, a history of more than this many lines is emptied.
inline constexpr size_t kHistoryKeepLimit = 30;

enum class HistoryStatus {
  Ok,
  Missing,      // no such file (not an error for readers)
  ReadFailed,   // the file exists but could not be read
  WriteFailed,  // the new history could not be written; the old file is unchanged
};

const char* HistoryStatusText(HistoryStatus status);

struct HistoryLines {
  HistoryStatus status = HistoryStatus::Ok;
  std::vector<std::string> lines;
};

// Lines as stored, split at CR LF, LF or CR; a final line end does not make an empty last line.
// Reads the whole file: for the tests and tools that want every line.
HistoryLines ReadHistoryLines(const std::filesystem::path& file);

// The last `maxLines` lines only, read backwards from the end in blocks until they are found, so a
// history grown huge by accident costs no more than a normal one. A line longer than any summary
// line could be ends the search (what lies before it is not a history the programs wrote).
struct HistoryTail {
  HistoryStatus status = HistoryStatus::Ok;
  std::vector<std::string> lines;  // at most maxLines, in file order
  bool more = false;               // the file holds something before these lines
  unsigned long long bytesRead = 0;
};
HistoryTail ReadHistoryTail(const std::filesystem::path& file, size_t maxLines);

// The last line, or nothing when the file is missing, unreadable or empty.
std::optional<std::string> ReadLastHistoryLine(const std::filesystem::path& file);

// Adds `line` as the last line, first emptying a history of more than 30 lines. The new contents
// go to a temporary file in the same folder, which is then renamed over the old file, so a crash
// leaves either the old or the new history, never a half-written one. When the existing file
// cannot be read nothing is written (its lines would be lost) and ReadFailed comes back.
// A symbolic link is followed: its target is replaced and the link stays. The file keeps its
// owner (where the system allows) and mode. The read-change-rename holds an exclusive lock on
// "<file>.lock" beside the target, so two passes ending together (two programs, two runs) never
// lose each other's line.
HistoryStatus AppendHistoryLine(const std::filesystem::path& file, std::string_view line);

// Fields 7 and 8 (files combined, files moved forward) of every readable line of the last 31 (all a
// history holds), for the statistics chart, and the largest of those values. A line with fewer than eight fields or a
// non-numeric seventh or eighth field is skipped.
struct HistoryCounts {
  HistoryStatus status = HistoryStatus::Ok;
  std::vector<std::string> defragmented;  // field 7 of each line, as text
  std::vector<std::string> optimized;     // field 8 of each line, as text
  long long maximum = 0;
};
HistoryCounts LoadHistoryCounts(const std::filesystem::path& file);

}  // namespace vornel::common
