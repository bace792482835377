/*
 * Reads and rewrites the shared pass history. ReadHistoryLines loads the whole file.
 * ReadHistoryTail checks the path, opens a ReadableFile and lets TailOf read blocks backwards from
 * the end; both readers split lines with SplitLines. AppendHistoryLine resolves links and holds an
 * ExclusiveFileLock while it reads the tail, writes a temporary file through WriteNewFileDurably
 * and renames it over the target. LoadHistoryCounts reuses the tail reader and SplitFields, and
 * failures come back as HistoryStatus values.
 */
#include "common/HistoryFile.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/FieldSplit.h"
#include "common/HistoryFileAccess.h"

namespace vornel::common {

namespace fs = std::filesystem;

namespace {

// A CR LF pair is one line end, and a lone CR or LF is another. Empty lines in between stay, and a
// final line end adds none: "a\r\n\nb" gives "a", "", "b".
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

// The whole text must be a decimal: "12x", " 5" and values beyond long long give nothing, while
// "-3" gives -3.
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

// Blocks read from the end of the file at a time.
constexpr size_t kTailBlock = 4096;
// No summary line comes near this length.
constexpr size_t kLongestLine = 4096;

// The file a chain of symbolic links ends at (the path itself when it is no link), so the history
// is replaced where it really lives and the link stays a link.
fs::path FollowLinks(fs::path path) {
  // At most 40 hops are followed, so a cycle of links ends. A relative target is taken from the
  // link's folder, and a failed read keeps the path reached so far.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

void KeepLast(std::vector<std::string>& lines, size_t maxLines) {
  if (lines.size() > maxLines) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(maxLines));
}

HistoryTail TailOf(const ReadableFile& file, size_t maxLines) {
  HistoryTail tail;
  const std::optional<std::uint64_t> size = file.Size();
  if (!size) {
    tail.status = HistoryStatus::ReadFailed;
    return tail;
  }
  std::string buffer;  // the file's last bytes
  std::uint64_t offset = *size;
  // Once the buffer grows past this many bytes, the search stops: for 31 lines the bound is 32 ×
  // 4096 = 131072.
  const size_t bound = (maxLines + 1) * kLongestLine;
  while (offset > 0) {
    // The last read, at the file's start, is the short one: a 10000-byte file is read 4096 bytes
    // at 5904, 4096 at 1808, then 1808 at 0.
    const size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(kTailBlock, offset));
    offset -= chunk;
    std::string block(chunk, '\0');
    if (!file.ReadAt(block.data(), chunk, offset)) {
      tail.status = HistoryStatus::ReadFailed;
      return tail;
    }
    tail.bytesRead += chunk;
    buffer.insert(0, block);
    if (offset == 0) break;
    // Only what follows the first line end is known to be whole lines (a '\n' at the start may end
    // a "\r\n" whose '\r' is still unread; it ends the line before either way).
    const size_t firstEnd = buffer.find_first_of("\r\n");
    if (firstEnd == std::string::npos) {
      if (buffer.size() > bound) break;
      continue;
    }
    size_t start = firstEnd + 1;
    if (buffer[firstEnd] == '\r' && start < buffer.size() && buffer[start] == '\n') ++start;
    // The piece before the first line end may be cut short, so it is dropped. more is set because
    // bytes lie before the kept lines.
    std::vector<std::string> whole = SplitLines(buffer.substr(start));
    if (whole.size() >= maxLines || buffer.size() > bound) {
      KeepLast(whole, maxLines);
      tail.lines = std::move(whole);
      tail.more = true;
      return tail;
    }
  }
  // This is reached only when blocks without any line end grew past the bound; the status stays Ok
  // and no lines come back.
  if (offset > 0) {  // one line longer than any history line: nothing before it is read
    tail.more = true;
    return tail;
  }
  tail.lines = SplitLines(buffer);
  // Here more means only that lines were dropped: 32 lines with maxLines 31 keep the last 31 and
  // set it.
  tail.more = tail.lines.size() > maxLines;
  KeepLast(tail.lines, maxLines);
  return tail;
}

}  // namespace

const char* HistoryStatusText(HistoryStatus status) {
  switch (status) {
    case HistoryStatus::Ok:
      return "ok";
    case HistoryStatus::Missing:
      return "no history file";
    case HistoryStatus::ReadFailed:
      return "the history file could not be read";
    case HistoryStatus::WriteFailed:
      return "the history file could not be written";
  }
  return "unknown";
}

HistoryLines ReadHistoryLines(const fs::path& file) {
  HistoryLines result;
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  // The type is tested before ec, because a missing path also sets ec.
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

HistoryTail ReadHistoryTail(const fs::path& file, size_t maxLines) {
  HistoryTail tail;
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found) {
    tail.status = HistoryStatus::Missing;
    return tail;
  }
  if (ec || !fs::is_regular_file(st)) {
    tail.status = HistoryStatus::ReadFailed;
    return tail;
  }
  const std::unique_ptr<ReadableFile> in = ReadableFile::Open(file);
  if (!in) {
    tail.status = HistoryStatus::ReadFailed;
    return tail;
  }
  return TailOf(*in, maxLines);
}

std::optional<std::string> ReadLastHistoryLine(const fs::path& file) {
  // A last line too long for the bound leaves no lines, so nothing comes back.
  HistoryTail tail = ReadHistoryTail(file, 1);
  if (tail.status != HistoryStatus::Ok || tail.lines.empty()) return std::nullopt;
  return std::move(tail.lines.back());
}

HistoryStatus AppendHistoryLine(const fs::path& file, std::string_view line) {
  const fs::path target = FollowLinks(file);
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  // A missing target is allowed and is created by the rename; anything else that is not a regular
  // file is refused.
  if (status.type() != fs::file_type::not_found && (ec || !fs::is_regular_file(status)))
    return HistoryStatus::ReadFailed;

  // The lock lives until the function returns, covering the read, the write and the rename.
  const ExclusiveFileLock lock(target);
  if (!lock.Locked()) return HistoryStatus::WriteFailed;
  // Only the lines the rule could keep are read: more than that empties the history anyway.
  HistoryTail history = ReadHistoryTail(target, kHistoryKeepLimit + 1);
  if (history.status == HistoryStatus::ReadFailed) return HistoryStatus::ReadFailed;
  // A history of thirty lines becomes 31. With 31 lines, or with more before them, the new history
  // holds this line alone.
  if (history.more || history.lines.size() > kHistoryKeepLimit) history.lines.clear();
  history.lines.emplace_back(line);

  std::string content;
  // Every line, the last included, ends in CR LF.
  for (const std::string& l : history.lines) content += l + "\r\n";

  const fs::path temp = TemporaryBeside(target);
  if (!WriteNewFileDurably(temp, content, &target)) {
    fs::remove(temp, ec);
    return HistoryStatus::WriteFailed;
  }
  // On failure the temporary file is removed and the target stays as it was.
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return HistoryStatus::WriteFailed;
  }
  return HistoryStatus::Ok;
}

HistoryCounts LoadHistoryCounts(const fs::path& file) {
  HistoryCounts counts;
  // Up to 31 lines are read; a Missing or ReadFailed status passes through with no counts.
  const HistoryTail history = ReadHistoryTail(file, kHistoryKeepLimit + 1);
  counts.status = history.status;
  for (const std::string& line : history.lines) {
    const std::vector<std::string> fields = SplitFields(line, '|');
    // Fields 7 and 8 of the layout are indices 6 and 7.
    if (fields.size() < 8) continue;
    const auto a = ReadCount(fields[6]);
    const auto b = ReadCount(fields[7]);
    if (!a || !b) continue;
    // The maximum starts at 0, so negative counts never lower it.
    counts.maximum = std::max({counts.maximum, *a, *b});
    counts.defragmented.push_back(fields[6]);
    counts.optimized.push_back(fields[7]);
  }
  return counts;
}

}  // namespace vornel::common
