// The end-of-run report as one self-contained HTML page: the figures, the maps, and every moved
// file with where its fragments lay before the pass and lie now.
#pragma once

#include <string>

#include "tools/RunReport.h"

namespace vornel::cli {

std::string HtmlReport(const RunReport& report);

// &, <, >, " escaped.
std::string HtmlEscape(const std::string& text);

}  // namespace vornel::cli
