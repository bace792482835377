/*
 * Keeps one class per map cell, changed by one library report at a time and counted per class for
 * the reports.
 */
#include "tools/ClusterMap.h"

#include <algorithm>

#include "engine/interface/VornelProtocol.h"

namespace vornel::cli {

// Any colour not among the four listed gives Empty.
CellClass ClassOfColour(uint32_t colour) {
  switch (colour) {
    case 255:
      return CellClass::Fragmented;
    case 65280:
      return CellClass::Contiguous;
    case 12500670:
      return CellClass::Unmovable;
    case 16711680:
      return CellClass::Directory;
    default:
      return CellClass::Empty;
  }
}

void ClusterMap::Apply(int32_t changed, uint32_t cellIndex, uint32_t colour, int32_t origin) {
  // Indices run from 1 to kMapCells, so index 1 fills cells_[0] and index 0 is dropped.
  if (cellIndex < 1 || cellIndex > kMapCells) return;
  // Analysis reports of an unchanged cell leave it as it is; origins other than 1 and 2 are
  // dropped below.
  if (origin == kCellFromAnalysis && changed == 0) return;
  if (origin != 1 && origin != 2) return;
  cells_[cellIndex - 1] = ClassOfColour(colour);
}

uint32_t ClusterMap::Count(CellClass cls) const {
  return static_cast<uint32_t>(std::count(cells_.begin(), cells_.end(), cls));
}

}  // namespace vornel::cli
