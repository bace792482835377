/*
 * Keeps per-cell counts of files by class and reports when a cell's majority colour changes.
 * ReInit sizes the grid and the files per cell. TallyFile counts each analysed file into the cell
 * its ordinal maps to. RecordMove later shifts a fragmented file to contiguous or unmovable after
 * a move attempt.
 */
#include "engine/volume/MapGrid.h"

namespace vornel {

void MapGrid::ReInit(std::uint32_t cellCount, std::uint32_t willDefragCount) {
  if (cellCount == 0) cellCount = 1;
  cellCount_ = cellCount;
  // With 100 files and 30 cells, each cell takes 3; fewer files than cells gives 1 per cell.
  filesPerCell_ = willDefragCount > cellCount ? willDefragCount / cellCount : 1;
  cells_.assign(cellCount, MapCell{});
}

void MapGrid::Release() {
  cells_.clear();
  cells_.shrink_to_fit();
  cellCount_ = 0;
  filesPerCell_ = 0;
}

std::uint32_t MapGrid::CellOf(std::uint32_t ordinal) const {
  // Ordinals past the last full cell land in the last one: with 3 per cell and 30 cells, ordinal
  // 99 gives 34, clamped to 30.
  std::uint32_t index = ordinal / filesPerCell_ + 1;
  return index > cellCount_ ? cellCount_ : index;
}

// Ties go to the class first in the order fragmented, unmovable, contiguous, directory.
std::uint32_t MapGrid::Colour(const MapCell& cell) {
  // Only a strictly larger count takes over, so fragmented 2 against unmovable 2 stays red.
  std::uint32_t colour = kColourRed;
  std::uint32_t best = cell.fragmented;
  if (cell.unmovable > best) {
    colour = kColourGrey;
    best = cell.unmovable;
  }
  if (cell.contiguous > best) {
    colour = kColourGreen;
    best = cell.contiguous;
  }
  if (cell.directories > best) {
    colour = kColourBlue;
  }
  return colour;
}

CellUpdate MapGrid::TallyFile(std::uint32_t ordinal, bool fragmented, bool unmovable, bool directory) {
  if (!Exists()) ReInit(1, 0);
  CellUpdate update;
  update.cellIndex = CellOf(ordinal);
  MapCell& cell = cells_[update.cellIndex - 1];
  if (directory)
    ++cell.directories;
  else if (unmovable)
    ++cell.unmovable;
  else if (!fragmented)
    ++cell.contiguous;
  else
    ++cell.fragmented;
  update.colour = Colour(cell);
  const bool empty = cell.fragmented == 0 && cell.unmovable == 0 && cell.contiguous == 0 && cell.directories == 0;
  // When the colour holds, changed keeps CellUpdate's default of 0.
  if (!empty && update.colour != cell.colour) {
    cell.colour = update.colour;
    update.changed = 1;
  }
  return update;
}

bool MapGrid::RecordMove(std::uint32_t ordinal, bool succeeded, CellUpdate* update) {
  if (!Exists() || filesPerCell_ == 0) return false;
  update->cellIndex = CellOf(ordinal);
  MapCell& cell = cells_[update->cellIndex - 1];
  if (cell.fragmented > 0) --cell.fragmented;
  if (succeeded)
    ++cell.contiguous;
  else
    ++cell.unmovable;
  update->colour = Colour(cell);
  // Set here because the caller's update may hold an earlier value.
  update->changed = 0;
  const bool empty = cell.fragmented == 0 && cell.unmovable == 0 && cell.contiguous == 0;
  if (!empty && update->colour != cell.colour) {
    cell.colour = update->colour;
    update->changed = 1;
  }
  return true;
}

std::uint32_t MapGrid::CountRedCells() const {
  std::uint32_t red = 0;
  for (const MapCell& cell : cells_) red += cell.colour == kColourRed ? 1 : 0;
  return red;
}

}  // namespace vornel
