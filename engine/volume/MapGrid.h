// The map grid: cells that each stand for FilesPerCell consecutive files in analysis order and take
// the colour of their majority class. Cells hold counts only, never file lists.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vornel {

// Class colours as Windows colour references (0x00BBGGRR).
inline constexpr std::uint32_t kColourRed = 255;        // fragmented
inline constexpr std::uint32_t kColourGreen = 65280;    // contiguous
inline constexpr std::uint32_t kColourGrey = 12500670;  // unmovable
inline constexpr std::uint32_t kColourBlue = 16711680;  // directory

struct MapCell {
  std::uint32_t colour = 0;  // last colour reported; 0 while the cell has none
  std::uint32_t fragmented = 0;
  std::uint32_t unmovable = 0;
  std::uint32_t contiguous = 0;
  std::uint32_t directories = 0;
};

// What a tally or a move did to a cell.
struct CellUpdate {
  std::uint32_t cellIndex = 0;  // from 1
  std::uint32_t colour = 0;
  std::int32_t changed = 0;  // 1 when the colour differs from the cell's previous colour
};

class MapGrid {
 public:
  // Sizes a fresh, empty grid. A cell count of 0 is taken as 1, so no cell lookup divides by zero.
  void ReInit(std::uint32_t cellCount, std::uint32_t willDefragCount);
  // Frees the grid; GridCellCount and FilesPerCell become 0.
  void Release();
  bool Exists() const { return !cells_.empty(); }

  // Counts the file into its cell (the first grid is made with one cell when none exists).
  CellUpdate TallyFile(std::uint32_t ordinal, bool fragmented, bool unmovable, bool directory);
  // A move of a fragmented file: false (nothing changed) when no grid exists.
  bool RecordMove(std::uint32_t ordinal, bool succeeded, CellUpdate* update);
  std::uint32_t CountRedCells() const;

  // Cell index (from 1) of an ordinal; FilesPerCell must be at least 1.
  std::uint32_t CellOf(std::uint32_t ordinal) const;
  const MapCell& Cell(std::uint32_t index) const { return cells_[index - 1]; }

  std::uint32_t GridCellCount() const { return cellCount_; }
  std::uint32_t FilesPerCell() const { return filesPerCell_; }

  // Compared by the scan-band hook; zeroed by E_fun_QZ_ScanFile_Cingulum_ReInit only.
  std::array<std::uint32_t, 4> LastScanCingulum{};

 private:
  static std::uint32_t Colour(const MapCell& cell);
  std::vector<MapCell> cells_;
  std::uint32_t cellCount_ = 0;
  std::uint32_t filesPerCell_ = 0;
};

}  // namespace vornel
