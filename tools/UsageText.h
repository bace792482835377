// The --help text.
#pragma once

namespace vornel::cli {

const char* UsageText();

}  // namespace vornel::cli
