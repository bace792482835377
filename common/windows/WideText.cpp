/*
 * Converts between UTF-8 and the UTF-16 the W calls use, each direction with two calls: one to
 * learn the output length, one to convert into a buffer of that size.
 */
#include "common/windows/WideText.h"

#include <windows.h>

#include <cwchar>

namespace vornel::common {

std::wstring WideText(const std::string& text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  // A zero length, as for empty input or a failed first call, returns an empty string and skips
  // the second call.
  if (length > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8Text(const wchar_t* text) {
  if (text == nullptr) return {};
  // Passing the length explicitly keeps the terminating null out of the result.
  const int size = static_cast<int>(std::wcslen(text));
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  if (length > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace vornel::common
