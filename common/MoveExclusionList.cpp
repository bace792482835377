/*
 * Reads an exclusion pattern file into a list after checking that it is a regular file within the
 * size cap. Each line loses a first-line byte order mark and one trailing CR, and blank and '#'
 * lines are skipped. A stream failure midway clears the gathered patterns, so the result holds the
 * whole list or an error.
 */
#include "common/MoveExclusionList.h"

#include <fstream>

namespace vornel::common {

namespace {

constexpr std::uintmax_t kLargestPatternFile = 1 << 20;

bool OnlyBlanks(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

PatternFile ReadPatternFile(const std::filesystem::path& file) {
  PatternFile result;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    result.error = "not a file: " + file.string();
    return result;
  }
  if (std::filesystem::file_size(file, ec) > kLargestPatternFile || ec) {
    result.error = "larger than 1 MiB: " + file.string();
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    result.error = "cannot be read: " + file.string();
    return result;
  }
  bool first = true;
  for (std::string line; std::getline(in, line);) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty line counts as only blanks, so line[0] is read only on a non-empty line; a line
    // such as ' #x' stays a pattern.
    if (OnlyBlanks(line) || line[0] == '#') continue;
    result.patterns.push_back(line);
  }
  if (in.bad()) {
    result.patterns.clear();
    result.error = "cannot be read: " + file.string();
  }
  return result;
}

}  // namespace vornel::common
