/*
 * Reads the thousands and decimal separators of the environment's LC_NUMERIC locale, switching the
 * process locale only for this read and then restoring the one in force before.
 */
#include "tools/UserLocale.h"

#include <clocale>
#include <string>

namespace vornel::cli {

common::DigitSeparators UserDigitSeparators() {
  common::DigitSeparators separators;
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  const std::string restore = previous ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "")) {
    const std::lconv* conv = std::localeconv();
    // The separators are taken only when both are non-empty, so a locale with an empty thousands
    // separator keeps the defaults.
    if (conv && conv->thousands_sep && *conv->thousands_sep && conv->decimal_point && *conv->decimal_point) {
      separators.thousands = conv->thousands_sep;
      separators.decimal = conv->decimal_point;
    }
  }
  std::setlocale(LC_NUMERIC, restore.c_str());
  return separators;
}

}  // namespace vornel::cli
