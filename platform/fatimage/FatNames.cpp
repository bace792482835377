/*
 * Converts names between their on-disk forms and UTF-8, and builds the keys that names are
 * compared by. Long names arrive as UTF-16 units and are re-encoded through AppendUtf8. Short
 * names are read byte by byte, and bytes from 0x80 up go through the code page table. CaseFoldKey
 * walks UTF-8 with NextCodePoint and upper-cases each code point with SimpleUpper. MatchesPattern
 * compares two such keys, so case is ignored for the scripts SimpleUpper covers.
 */
#include "platform/fatimage/FatNames.h"

namespace vornel::fat {
namespace {

// Emits one to four bytes chosen by the size of c; for example, 0xE9 is below 0x800 and becomes
// 0xC3 0xA9. The shown callers pass values below 0x110000.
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

// Code page 437, bytes 0x80 to 0xFF, as Unicode.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Simple upper-case mapping for the scripts names are written in on such volumes: Latin (with
// Latin-1 and Extended-A), Greek, Cyrillic, Armenian and the full-width Latin letters.
char32_t SimpleUpper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  // Latin-1 small letters sit 32 above their capitals; 0xF7, the division sign, has no capital.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c == 0xB5) return 0x39C;
  // Most of Latin Extended-A pairs an even capital with an odd small letter, so 0x101 becomes
  // 0x100. The two runs tested next pair the other way round.
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    // These three have no capital here, and 0x149 would otherwise be turned into 0x148.
    if (c == 0x130 || c == 0x138 || c == 0x149) return c;
    return (c & 1) ? c - 1 : c;
  }
  // Final sigma 0x3C2 maps to the same capital as 0x3C3, namely 0x3A3.
  if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? 0x3A3 : c - 32;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 63;
  // 0x430 to 0x44F lie 32 above their capitals and 0x450 to 0x45F lie 80 above, so 0x451 becomes
  // 0x401.
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return (c & 1) ? c - 1 : c;
  if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : c - 1;
  if (c == 0x4CF) return 0x4C0;
  // Armenian small letters sit 48 above their capitals, so 0x561 becomes 0x531.
  if (c >= 0x561 && c <= 0x586) return c - 48;
  if (c >= 0x1E00 && c <= 0x1EFF && c != 0x1E96 && !(c >= 0x1E97 && c <= 0x1E9F)) return (c & 1) ? c - 1 : c;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
  return c;
}

// Decodes one code point; an invalid byte comes back as itself (in the range 0xDC80.. so that
// it never equals a real character) and advances by one.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // cont is false past the end of s, so a sequence cut short by the end of the string takes the
  // invalid path instead of reading beyond it.
  auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  auto bits = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  if (b < 0x80) {
    ++i;
    return b;
  }
  // Lead bytes 0xC0 and 0xC1 are left out, since they could only encode values below 0x80.
  if (b >= 0xC2 && b < 0xE0 && cont(1)) {
    char32_t c = ((b & 0x1F) << 6) | bits(1);
    i += 2;
    return c;
  }
  if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
    char32_t c = ((b & 0x0F) << 12) | (bits(1) << 6) | bits(2);
    // A three-byte form of a value below 0x800 is overlong and falls through to the invalid path.
    if (c >= 0x800) {
      i += 3;
      return c;
    }
  }
  if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
    char32_t c = ((b & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
    // A four-byte form must land in 0x10000 to 0x10FFFF, and lead bytes above 0xF4 are refused.
    if (c >= 0x10000 && c < 0x110000) {
      i += 4;
      return c;
    }
  }
  // Any failed test lands here: one byte is consumed, and 0xFF comes back as 0xDCFF, so distinct
  // bad bytes stay distinct in keys.
  ++i;
  return 0xDC00 + b;
}

}  // namespace

std::optional<std::string> Utf16ToUtf8(const std::vector<std::uint16_t>& units) {
  std::string out;
  // units.size() is a lower bound on the UTF-8 length.
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    // A high surrogate needs a low one after it. For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600, and i skips the second unit.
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

std::string ShortNameToUtf8(const std::uint8_t* raw11, std::uint8_t caseFlags) {
  auto part = [&](int from, int length, bool lower) {
    std::string text;
    // Only trailing padding is trimmed, and a part made entirely of spaces yields an empty string.
    int end = from + length;
    while (end > from && raw11[end - 1] == ' ') --end;
    for (int i = from; i < end; ++i) {
      std::uint8_t b = raw11[i];
      // 0xE5 in the first byte marks a deleted entry, so a name beginning with that character
      // stores 0x05 instead.
      if (i == 0 && b == 0x05) b = 0xE5;
      if (b >= 0x80)
        AppendUtf8(text, kCp437High[b - 0x80]);
      else
        text += static_cast<char>(lower && b >= 'A' && b <= 'Z' ? b + 32 : b);
    }
    return text;
  };
  // Flag 0x08 lowers the base and 0x10 the extension, so "README  TXT" with 0x18 gives
  // "readme.txt" and with 0x08 gives "readme.TXT". Only ASCII A to Z is lowered.
  std::string name = part(0, 8, caseFlags & 0x08);
  const std::string extension = part(8, 3, caseFlags & 0x10);
  // No dot is added for a blank extension, so "MAKEFILE   " stays "MAKEFILE".
  if (!extension.empty()) name += "." + extension;
  return name;
}

std::u32string CaseFoldKey(std::string_view utf8) {
  std::u32string key;
  key.reserve(utf8.size());
  // Names differing only in case get equal keys, such as "readme.txt" and "ReadMe.TXT".
  // NextCodePoint advances i by the bytes it used.
  for (std::size_t i = 0; i < utf8.size();) key += SimpleUpper(NextCodePoint(utf8, i));
  return key;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // Both forms match every name, including names without a dot.
  if (pattern == "*" || pattern == "*.*") return true;
  const std::u32string p = CaseFoldKey(pattern);
  const std::u32string n = CaseFoldKey(name);
  // Iterative glob with one backtrack point: linear in practice, never exponential.
  std::size_t pi = 0, ni = 0, star = std::u32string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == U'*') {
      star = pi++;
      mark = ni;
    } else if (star != std::u32string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

bool IsUsableName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so multi-byte UTF-8 names are kept. Control characters and either
    // separator are refused.
    if (b < 0x20 || c == '\\' || c == '/') return false;
  }
  return true;
}

}  // namespace vornel::fat
