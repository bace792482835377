// Size and percentage texts of the volume lists and the disk information panel. The user's digit
// separators come in as arguments, so the desktop program passes its locale's and the
// command-line program its own.
#pragma once

#include <cstdint>
#include <string>

namespace vornel::common {

struct DigitSeparators {
  std::string thousands = ",";  // may be several bytes (UTF-8), or empty for no grouping
  std::string decimal = ".";
};

// A number with two decimals and grouped thousands: 1234.567 -> "1,234.57".
std::string FormatTwoDecimals(double value, const DigitSeparators& separators);

// "465.76 GB", "1,024.00 KB", "512 Byte": GB from 2^30 bytes, MB from 2^20, KB from 1024.
std::string SizeText(int64_t bytes, const DigitSeparators& separators);

// available * 100 / total with two decimals and "%": "12.50%". A volume whose total is 0 (its
// size could not be read) shows 0.
std::string FreePercentText(uint64_t available, uint64_t total, const DigitSeparators& separators);

// available * 100 / total truncated to a whole number; 0 when total is 0.
int FreePercentWhole(uint64_t available, uint64_t total);

// One line of the drive information list: root|file system|capacity|used|free|free%|used%,
// where used = total - totalFree and free = the bytes available to the user.
std::string DriveInfoLine(const std::string& root, const std::string& fileSystem, uint64_t available, uint64_t total,
                          uint64_t totalFree, const DigitSeparators& separators);

}  // namespace vornel::common
