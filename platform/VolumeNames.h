// How names on a volume compare: case is ignored the way Windows ignores it, each code point
// upper-cased with the volume's own table (platform/CaseTable.h), and a listing pattern's '*' and
// '?' stand for code points, not bytes. Every backend compares and matches names with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CaseTable.h"

namespace vornel {

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// UTF-16 units to UTF-8; nothing when a surrogate is unpaired (such a name cannot be written as
// UTF-8 and so cannot be named in a path).
std::optional<std::string> Utf16ToUtf8(const std::vector<std::uint16_t>& units);

// A name that can stand in a path: not empty, not "." or "..", no separators or control bytes.
bool IsUsableName(std::string_view name);

// The code point at utf8[at], upper-cased with `table`, advancing at. An invalid byte comes back
// as itself (in the range 0xDC80.. so that it never equals a real character) and advances by one.
char32_t NextFoldedCodePoint(std::string_view utf8, std::size_t& at, const CaseTable& table);

// The key two names are compared by: every code point folded as above.
std::u32string CaseFoldKey(std::string_view utf8, const CaseTable& table);

// The same key as UTF-8, for maps keyed by text.
std::string FoldedName(std::string_view utf8, const CaseTable& table);

// Equal ignoring case, without building keys.
bool NamesEqual(std::string_view a, std::string_view b, const CaseTable& table);

// Wildcard match of a listing pattern's last part ("*", "?"), ignoring case; "*" and "*.*" match
// every name, also names without a dot.
bool MatchesPattern(std::string_view pattern, std::string_view name, const CaseTable& table);
// Whether `pattern` matches every name ("*" and "*.*", as on Windows).
inline bool MatchesEveryName(std::string_view pattern) { return pattern == "*" || pattern == "*.*"; }

}  // namespace vornel
