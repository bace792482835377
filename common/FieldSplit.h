// The one rule both programs use to cut a text into fields: "|"-separated summary and history
// lines, backslash-separated paths, the settings line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornel::common {

// Cuts `text` at every `separator` and at every carriage return and line feed. Empty pieces are
// dropped and do not count. A piece that begins with a single or double quotation mark runs to the
// matching closing mark, separators included (the marks stay in the piece); after the closing mark
// it goes on to the next separator. An unmatched opening mark runs to the end of the text.
std::vector<std::string> SplitFields(std::string_view text, char separator);

}  // namespace vornel::common
