// The cluster map as terminal text: coloured cells, or letters where colours cannot be shown.
#pragma once

#include <string>
#include <vector>

#include "tools/ClusterMap.h"

namespace vornel::cli {

// With colours: 11 lines of 73 half-block characters, each character two cells (upper and lower
// row) in 24-bit colour. Without: 22 lines of 73 letters (see CellLetter).
std::vector<std::string> RenderMap(const ClusterMap& map, bool colour);

// The legend line: the five swatches and their names.
std::string RenderLegend(bool colour);

// F fragmented, C contiguous, U unmovable, D folder, '.' no file.
char CellLetter(CellClass cls);

// 22 strings of 73 letters, for the JSON output.
std::vector<std::string> MapLetterRows(const ClusterMap& map);

}  // namespace vornel::cli
