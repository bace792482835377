// The --help text: fixed sections around an OPTIONS section written from the option definitions.
#pragma once

#include <string>

namespace vornel::cli {

std::string UsageText();
std::string OptionsText();  // the OPTIONS section alone

}  // namespace vornel::cli
