// UTF-8 to the system's UTF-16 and back, for the W calls and COM's strings.
#pragma once

#include <string>

namespace vornel::common {

std::wstring WideText(const std::string& text);
std::string Utf8Text(const wchar_t* text);

}  // namespace vornel::common
