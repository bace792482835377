#include "tools/StatusLine.h"

#include <algorithm>
#include <cstdio>

namespace vornel::cli {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point starting at text[offset] (invalid bytes count as themselves).
char32_t CodePointAt(const std::string& text, size_t offset) {
  const auto c = static_cast<unsigned char>(text[offset]);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t value = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
  for (size_t i = offset + 1; extra > 0 && i < text.size(); --extra, ++i)
    value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return value;
}

// Terminals give East Asian wide characters two columns.
size_t ColumnsOf(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                    (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// The longest start of `text` that fits in `columns`.
std::string HeadColumns(const std::string& text, size_t columns) {
  size_t used = 0;
  for (size_t offset = 0; offset < text.size(); ++offset) {
    if (IsContinuation(static_cast<unsigned char>(text[offset]))) continue;
    used += ColumnsOf(CodePointAt(text, offset));
    if (used > columns) return text.substr(0, offset);
  }
  return text;
}

// The longest end of `text` that fits in `columns`.
std::string TailColumns(const std::string& text, size_t columns) {
  size_t used = 0;
  for (size_t offset = text.size(); offset-- > 0;) {
    if (IsContinuation(static_cast<unsigned char>(text[offset]))) continue;
    used += ColumnsOf(CodePointAt(text, offset));
    if (used > columns) {
      size_t next = offset + 1;
      while (next < text.size() && IsContinuation(static_cast<unsigned char>(text[next]))) ++next;
      return text.substr(next);
    }
  }
  return text;
}

}  // namespace

size_t TextColumns(const std::string& text) {
  size_t columns = 0;
  for (size_t offset = 0; offset < text.size(); ++offset)
    if (!IsContinuation(static_cast<unsigned char>(text[offset]))) columns += ColumnsOf(CodePointAt(text, offset));
  return columns;
}

std::string PhaseText(const RunSnapshot& s) {
  static const char* const kStages[] = {"combine fragments", "optimize file fragments", "optimize file location",
                                        "combine stubborn fragments"};
  switch (s.phase) {
    case Phase::Starting:
      return "Starting";
    case Phase::Counting:
      return "Counting files";
    case Phase::Analysing:
      return "Analysing";
    case Phase::Defragmenting:
      if (s.stage >= 1 && s.stage <= 4) return "Stage " + std::to_string(s.stage) + "/4 " + kStages[s.stage - 1];
      return "Defragmenting";
    case Phase::Finishing:
      return "Finishing";
    case Phase::Done:
      return "Done";
  }
  return "";
}

int PercentOf(const RunSnapshot& s) {
  switch (s.phase) {
    case Phase::Analysing:
      if (s.willDefragCount == 0) return 0;
      return static_cast<int>(std::min<uint64_t>(100, uint64_t{s.analysedCount} * 100 / s.willDefragCount));
    case Phase::Defragmenting:
      return s.progress.Position();
    case Phase::Finishing:
    case Phase::Done:
      return 100;
    default:
      return -1;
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
  // Most important first, so a narrow terminal cuts the least useful part.
  std::string line = PhaseText(s);
  const int percent = PercentOf(s);
  if (percent >= 0) line += " " + std::to_string(percent) + "%";
  line += " | " + ClockText(times.elapsedSeconds);
  if (times.largeFile)
    line += ", large file";
  else if (times.remainingMinutes)
    line += ", ~" + std::to_string(*times.remainingMinutes) + " min left";
  line += " | counted " + std::to_string(std::max(s.willDefragCount, s.scannedCount));
  if (s.phase != Phase::Counting) line += ", analysed " + std::to_string(s.analysedCount);
  if (s.phase >= Phase::Defragmenting) line += ", moved " + std::to_string(s.movedCount);
  if (!s.currentFile.empty() && s.phase != Phase::Done) {
    const size_t used = TextColumns(line) + 3;
    if (used + 8 <= columns) line += " | " + ShortenMiddle(s.currentFile, columns - used);
  }
  return HeadColumns(line, columns);
}

}  // namespace vornel::cli
