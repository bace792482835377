// The one grammar of the paths every backend is asked about: "\\.\X:" for a volume itself and
// "X:\dir\name" for its entries. The drive table routes by the letter; each backend resolves the
// rest with these functions, so that every backend accepts and refuses the same paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// "\\.\X:" exactly (any letter, any case).
bool IsDevicePath(std::string_view path);

// The drive letter of "X:..." or "\\.\X:..." in upper case, or 0.
char DriveLetterOf(std::string_view path);

// Splits "X:\a\b" (or "X:", "X:\", "X:\a\b\", "X:\a\\b") into {"a", "b"}; empty separators are
// skipped and both slashes separate. False for anything that does not begin with a letter and a
// colon followed by nothing or a separator ("X:name" would be relative to a current folder), or
// that names "." or "..": every path is absolute on its volume, and nothing climbs out of it.
bool SplitVolumePath(std::string_view path, std::vector<std::string>* components);

// True when a listing pattern's part holds '*' or '?'.
bool HasWildcard(std::string_view name);

}  // namespace vornel
