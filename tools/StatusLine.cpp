#include "tools/StatusLine.h"

#include <algorithm>
#include <cstdio>

namespace vornel::cli {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of the character number `n` (clamped to the end).
size_t OffsetOfColumn(const std::string& text, size_t n) {
  size_t offset = 0;
  for (size_t seen = 0; offset < text.size(); ++offset) {
    if (!IsContinuation(static_cast<unsigned char>(text[offset]))) {
      if (seen == n) return offset;
      ++seen;
    }
  }
  return text.size();
}

// The last `n` characters.
std::string TailColumns(const std::string& text, size_t n) {
  const size_t total = TextColumns(text);
  return n >= total ? text : text.substr(OffsetOfColumn(text, total - n));
}

std::string HeadColumns(const std::string& text, size_t n) { return text.substr(0, OffsetOfColumn(text, n)); }

}  // namespace

size_t TextColumns(const std::string& text) {
  size_t columns = 0;
  for (unsigned char c : text)
    if (!IsContinuation(c)) ++columns;
  return columns;
}

std::string PhaseText(const RunSnapshot& s) {
  static const char* const kStages[] = {"combine fragments", "optimize file fragments", "optimize file location",
                                        "combine stubborn fragments"};
  switch (s.phase) {
    case Phase::Starting: return "Starting";
    case Phase::Counting: return "Counting files";
    case Phase::Analysing: return "Analysing";
    case Phase::Defragmenting:
      if (s.stage >= 1 && s.stage <= 4)
        return "Stage " + std::to_string(s.stage) + " of 4: " + kStages[s.stage - 1];
      return "Defragmenting";
    case Phase::Finishing: return "Finishing";
    case Phase::Done: return "Done";
  }
  return "";
}

int PercentOf(const RunSnapshot& s) {
  switch (s.phase) {
    case Phase::Analysing:
      if (s.willDefragCount == 0) return 0;
      return static_cast<int>(std::min<uint64_t>(100, uint64_t{s.analysedCount} * 100 / s.willDefragCount));
    case Phase::Defragmenting: return s.progress.Position();
    case Phase::Finishing:
    case Phase::Done: return 100;
    default: return -1;
  }
}

std::string ClockText(int64_t seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buffer;
}

std::string ShortenMiddle(const std::string& text, size_t columns) {
  const size_t total = TextColumns(text);
  if (total <= columns) return text;
  if (columns <= 3) return HeadColumns("...", columns);
  // The file name matters most: keep the drive ("C:\") and give the rest to the end of the path.
  const size_t room = columns - 3;
  const size_t head = std::min<size_t>(3, room / 3);
  return HeadColumns(text, head) + "..." + TailColumns(text, room - head);
}

std::string StatusLineText(const RunSnapshot& s, const StatusTimes& times, size_t columns) {
  std::string line = PhaseText(s);
  const int percent = PercentOf(s);
  if (percent >= 0) line += " " + std::to_string(percent) + "%";
  line += " | counted " + std::to_string(std::max(s.willDefragCount, s.scannedCount));
  if (s.phase != Phase::Counting) line += ", analysed " + std::to_string(s.analysedCount);
  if (s.phase >= Phase::Defragmenting) line += ", moved " + std::to_string(s.movedCount);
  line += " | " + ClockText(times.elapsedSeconds);
  if (times.largeFile)
    line += ", large file";
  else if (times.remainingMinutes)
    line += ", ~" + std::to_string(*times.remainingMinutes) + " min left";
  if (!s.currentFile.empty() && s.phase != Phase::Done) {
    const size_t used = TextColumns(line) + 3;
    if (used + 8 <= columns) line += " | " + ShortenMiddle(s.currentFile, columns - used);
  }
  if (TextColumns(line) > columns) line = HeadColumns(line, columns);
  return line;
}

}  // namespace vornel::cli
