// The digit separators of the user's locale, for size texts.
#pragma once

#include "common/SizeText.h"

namespace vornel::cli {

// From LC_NUMERIC of the environment; a locale without grouping (C, POSIX) gives "," and ".".
common::DigitSeparators UserDigitSeparators();

}  // namespace vornel::cli
