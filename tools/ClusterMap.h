// The cluster map as the desktop program shows it: 1,606 cells (73 columns by 22 rows of 10-pixel
// cells on its 730 x 220 map), numbered from 1 row by row from the top left, each in the colour of
// the class the library reports for it, or background where no file has reached.
#pragma once

#include <array>
#include <cstdint>

namespace vornel::cli {

inline constexpr uint32_t kMapColumns = 73;
inline constexpr uint32_t kMapRows = 22;
inline constexpr uint32_t kMapCells = kMapColumns * kMapRows;  // 1606, handed to E_fun_QZ_Grid_ReInit

enum class CellClass : uint8_t { Empty, Fragmented, Contiguous, Unmovable, Directory };

// The library's class colours (0x00BBGGRR); any other value is treated as no class.
CellClass ClassOfColour(uint32_t colour);

class ClusterMap {
 public:
  ClusterMap() { cells_.fill(CellClass::Empty); }

  // One GridCellCB report. During the analysis (origin 1) a cell is painted when its colour
  // changed. During the pass (origin 2) the program's cursor passes over the cell and leaves it in
  // the colour reported, so the cell takes that colour. Cells outside the map are ignored.
  void Apply(int32_t changed, uint32_t cellIndex, uint32_t colour, int32_t origin);

  // Row and column from 0.
  CellClass At(uint32_t row, uint32_t column) const { return cells_[row * kMapColumns + column]; }
  uint32_t Count(CellClass cls) const;

 private:
  std::array<CellClass, kMapCells> cells_;
};

}  // namespace vornel::cli
