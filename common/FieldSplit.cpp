/*
 * Splits text into non-empty fields in one left-to-right scan, skipping every run of cut
 * characters between pieces.
 */
#include "common/FieldSplit.h"

namespace vornel::common {

namespace {

bool IsCut(char c, char separator) { return c == separator || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> SplitFields(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    if (IsCut(text[pos], separator)) {
      ++pos;
      continue;
    }
    const size_t start = pos;
    const char first = text[pos];
    if (first == '"' || first == '\'') {
      const size_t close = text.find(first, pos + 1);
      // A quote matters only as a piece's first character: with '|', the text "a|b"c|d gives the
      // pieces "a|b"c and d.
      pos = close == std::string_view::npos ? text.size() : close + 1;
    }
    while (pos < text.size() && !IsCut(text[pos], separator)) ++pos;
    pieces.emplace_back(text.substr(start, pos - start));
  }
  return pieces;
}

}  // namespace vornel::common
