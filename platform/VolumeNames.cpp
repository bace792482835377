#include "platform/VolumeNames.h"

namespace vornel {
namespace {

// Decodes one code point; an invalid byte comes back as itself (in the range 0xDC80.. so that
// it never equals a real character) and advances by one.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  auto bits = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  if (b < 0x80) {
    ++i;
    return b;
  }
  if (b >= 0xC2 && b < 0xE0 && cont(1)) {
    char32_t c = ((b & 0x1F) << 6) | bits(1);
    i += 2;
    return c;
  }
  if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
    char32_t c = ((b & 0x0F) << 12) | (bits(1) << 6) | bits(2);
    if (c >= 0x800) {
      i += 3;
      return c;
    }
  }
  if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
    char32_t c = ((b & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
    if (c >= 0x10000 && c < 0x110000) {
      i += 4;
      return c;
    }
  }
  ++i;
  return 0xDC00 + b;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t NextFoldedCodePoint(std::string_view utf8, std::size_t& at, const CaseTable& table) {
  return table.Upper(NextCodePoint(utf8, at));
}

std::u32string CaseFoldKey(std::string_view utf8, const CaseTable& table) {
  std::u32string key;
  key.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) key += NextFoldedCodePoint(utf8, i, table);
  return key;
}

std::string FoldedName(std::string_view utf8, const CaseTable& table) {
  std::string folded;
  folded.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) AppendUtf8(folded, NextFoldedCodePoint(utf8, i, table));
  return folded;
}

bool NamesEqual(std::string_view a, std::string_view b, const CaseTable& table) {
  // The same bytes decode to the same code points; lookups mostly ask for a name as it was listed.
  if (a == b) return true;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (NextFoldedCodePoint(a, i, table) != NextFoldedCodePoint(b, j, table)) return false;
  }
  return i == a.size() && j == b.size();
}

bool MatchesPattern(std::string_view pattern, std::string_view name, const CaseTable& table) {
  if (MatchesEveryName(pattern)) return true;
  // The wildcards are told from the pattern as written, never after folding: a volume's table may
  // map some letter to '*' or '?', or those to letters. Their stand-ins lie above every code point.
  constexpr char32_t kAnyOne = 0x110000, kAnyRun = 0x110001;
  std::u32string p;
  p.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size();) {
    const char32_t c = NextCodePoint(pattern, i);
    p += c == U'?' ? kAnyOne : c == U'*' ? kAnyRun : table.Upper(c);
  }
  const std::u32string n = CaseFoldKey(name, table);
  // Iterative glob with one backtrack point: linear in practice, never exponential.
  std::size_t pi = 0, ni = 0, star = std::u32string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == kAnyOne || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == kAnyRun) {
      star = pi++;
      mark = ni;
    } else if (star != std::u32string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == kAnyRun) ++pi;
  return pi == p.size();
}

std::optional<std::string> Utf16ToUtf8(const std::vector<std::uint16_t>& units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000) return std::nullopt;
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xDC00 && u < 0xE000) {
      return std::nullopt;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

bool IsUsableName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || c == '\\' || c == '/') return false;
  }
  return true;
}

}  // namespace vornel
