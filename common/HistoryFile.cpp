#include "common/HistoryFile.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "common/FieldSplit.h"

namespace vornel::common {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(content.substr(start));
      break;
    }
    lines.push_back(content.substr(start, end - start));
    if (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

std::optional<long long> ReadCount(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

// A name no other writer (the other program, another run) picks at the same moment.
fs::path TemporaryBeside(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  const unsigned long process = 0;
#else
  const unsigned long process = static_cast<unsigned long>(::getpid());
#endif
  fs::path temp = file;
  temp += ".tmp-" + std::to_string(process) + "-" + std::to_string(counter++);
  return temp;
}

// Writes and flushes to the disk before returning true, so the rename that follows never
// exposes a file whose data has not reached the disk.
bool WriteDurably(const fs::path& path, const std::string& content) {
  std::FILE* out = std::fopen(path.string().c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  ok = std::fflush(out) == 0 && ok;
#ifndef _WIN32
  ok = ::fsync(::fileno(out)) == 0 && ok;
#endif
  ok = std::fclose(out) == 0 && ok;
  return ok;
}

}  // namespace

const char* HistoryStatusText(HistoryStatus status) {
  switch (status) {
    case HistoryStatus::Ok: return "ok";
    case HistoryStatus::Missing: return "no history file";
    case HistoryStatus::ReadFailed: return "the history file could not be read";
    case HistoryStatus::WriteFailed: return "the history file could not be written";
  }
  return "unknown";
}

HistoryLines ReadHistoryLines(const fs::path& file) {
  HistoryLines result;
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found) {
    result.status = HistoryStatus::Missing;
    return result;
  }
  if (ec || !fs::is_regular_file(st)) {
    result.status = HistoryStatus::ReadFailed;
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    result.status = HistoryStatus::ReadFailed;
    return result;
  }
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    result.status = HistoryStatus::ReadFailed;
    return result;
  }
  result.lines = SplitLines(content);
  return result;
}

std::optional<std::string> ReadLastHistoryLine(const fs::path& file) {
  HistoryLines history = ReadHistoryLines(file);
  if (history.status != HistoryStatus::Ok || history.lines.empty()) return std::nullopt;
  return std::move(history.lines.back());
}

HistoryStatus AppendHistoryLine(const fs::path& file, std::string_view line) {
  HistoryLines history = ReadHistoryLines(file);
  if (history.status == HistoryStatus::ReadFailed) return HistoryStatus::ReadFailed;
  if (history.lines.size() > kHistoryKeepLimit) history.lines.clear();
  history.lines.emplace_back(line);

  std::string content;
  for (const std::string& l : history.lines) content += l + "\r\n";

  const fs::path temp = TemporaryBeside(file);
  std::error_code ec;
  if (!WriteDurably(temp, content)) {
    fs::remove(temp, ec);
    return HistoryStatus::WriteFailed;
  }
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    return HistoryStatus::WriteFailed;
  }
  return HistoryStatus::Ok;
}

HistoryCounts LoadHistoryCounts(const fs::path& file) {
  HistoryCounts counts;
  const HistoryLines history = ReadHistoryLines(file);
  counts.status = history.status;
  for (const std::string& line : history.lines) {
    const std::vector<std::string> fields = SplitFields(line, '|');
    if (fields.size() < 8) continue;
    const auto a = ReadCount(fields[6]);
    const auto b = ReadCount(fields[7]);
    if (!a || !b) continue;
    counts.maximum = std::max({counts.maximum, *a, *b});
    counts.defragmented.push_back(fields[6]);
    counts.optimized.push_back(fields[7]);
  }
  return counts;
}

}  // namespace vornel::common
