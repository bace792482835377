// The map grid: cell sizing, which cell a file falls into, the majority colour with its tie order,
// moves folded into cells, and the red-cell count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/volume/MapGrid.h"

namespace vornel {
namespace {

// ordinalToCell pairs a file ordinal with the 1-based cell it is expected to land in.
struct SizingCase {
  std::uint32_t files;
  std::uint32_t cells;
  std::uint32_t filesPerCell;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ordinalToCell;
};

// From the rows, filesPerCell is files / cells rounded down, but at least 1. A cell is ordinal /
// filesPerCell + 1, clamped to the last cell. For example, with 1005 files on 100 cells each cell
// takes 10, and ordinal 1004 gives 101, clamped to 100.
TEST(MapGrid, CellsAreSizedFromTheFileCount) {
  const std::vector<SizingCase> cases = {
      {10, 100, 1, {{0, 1}, {9, 10}}},                 // fewer files than cells: one each
      {100, 100, 1, {{0, 1}, {99, 100}, {150, 100}}},  // equal counts
      {1005, 100, 10, {{0, 1}, {9, 1}, {10, 2}, {989, 99}, {990, 100}, {1004, 100}}},  // the rest in the last
      {0, 5, 1, {{0, 1}, {4, 5}, {7, 5}}},                                             // no files counted
      {7, 1, 7, {{0, 1}, {100, 1}}},
  };
  for (const SizingCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " files on " + std::to_string(c.cells) + " cells");
    MapGrid grid;
    // The cell count comes first, then the file count.
    grid.ReInit(c.cells, c.files);
    EXPECT_EQ(grid.GridCellCount(), c.cells);
    EXPECT_EQ(grid.FilesPerCell(), c.filesPerCell);
    for (auto [ordinal, cell] : c.ordinalToCell) EXPECT_EQ(grid.CellOf(ordinal), cell) << "ordinal " << ordinal;
  }
}

TEST(MapGrid, ZeroCellsGiveOneCellInsteadOfDividingByZero) {
  MapGrid grid;
  // A cell count of zero becomes one cell holding all 50 files. Ordinal 1000 then clamps to that
  // cell.
  grid.ReInit(0, 50);
  EXPECT_EQ(grid.GridCellCount(), 1u);
  EXPECT_EQ(grid.FilesPerCell(), 50u);
  EXPECT_EQ(grid.TallyFile(1000, true, false, false).cellIndex, 1u);
  grid.ReInit(0, 0);
  // With no files either, filesPerCell still falls back to 1 rather than 0.
  EXPECT_EQ(grid.FilesPerCell(), 1u);
  EXPECT_EQ(grid.TallyFile(3, false, false, false).cellIndex, 1u);
}

TEST(MapGrid, TenFilesOnAHundredCellsFillTheFirstTen) {
  MapGrid grid;
  grid.ReInit(100, 10);
  for (std::uint32_t ordinal = 0; ordinal < 10; ++ordinal) {
    const CellUpdate u = grid.TallyFile(ordinal, false, false, false);
    EXPECT_EQ(u.cellIndex, ordinal + 1);
    EXPECT_EQ(u.changed, 1);  // a fresh cell has no colour yet
  }
  // Colour 0 means a cell that has never been tallied.
  for (std::uint32_t cell = 11; cell <= 100; ++cell) EXPECT_EQ(grid.Cell(cell).colour, 0u) << cell;
}

// The declaration order matches the tie order shown by the colour cases: red beats grey, grey
// beats green, and green beats blue.
enum Class { kFragmented, kUnmovable, kContiguous, kDirectory };

// Contiguous sets no flag. Ordinal 0 sends every file to cell 1.
CellUpdate Tally(MapGrid& grid, Class c) {
  return grid.TallyFile(0, c == kFragmented, c == kUnmovable, c == kDirectory);
}

struct ColourCase {
  std::string name;
  std::vector<Class> files;
  std::uint32_t colour;
};

TEST(MapGrid, CellTakesTheMajorityClassAndTiesGoInClassOrder) {
  const std::vector<ColourCase> cases = {
      {"two_fragmented_two_contiguous", {kFragmented, kFragmented, kContiguous, kContiguous}, kColourRed},
      {"unmovable_and_contiguous", {kUnmovable, kContiguous}, kColourGrey},
      {"contiguous_and_unmovable", {kContiguous, kUnmovable}, kColourGrey},
      {"contiguous_and_folder", {kDirectory, kContiguous}, kColourGreen},
      {"folder_majority", {kDirectory, kDirectory, kFragmented}, kColourBlue},
      {"fragmented_and_folder", {kDirectory, kFragmented}, kColourRed},
      {"contiguous_majority", {kFragmented, kContiguous, kContiguous}, kColourGreen},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    MapGrid grid;
    // One cell with room for 100 files, so every tally lands in cell 1.
    grid.ReInit(1, 100);
    CellUpdate last;
    for (Class file : c.files) last = Tally(grid, file);
    EXPECT_EQ(last.colour, c.colour);
    EXPECT_EQ(grid.Cell(1).colour, c.colour);
  }
}

TEST(MapGrid, UnmovableAndFolderFlagsDecideBeforeFragmentation) {
  MapGrid grid;
  grid.ReInit(1, 100);
  // The first call counts only as unmovable, and the second only as a folder, so the fragmented
  // count stays 0.
  grid.TallyFile(0, true, true, false);  // fragmented but excluded: unmovable
  grid.TallyFile(0, true, true, true);   // a folder whatever else it is
  EXPECT_EQ(grid.Cell(1).unmovable, 1u);
  EXPECT_EQ(grid.Cell(1).directories, 1u);
  EXPECT_EQ(grid.Cell(1).fragmented, 0u);
}

TEST(MapGrid, ChangedOnlyWhenTheColourDiffers) {
  MapGrid grid;
  grid.ReInit(1, 100);
  // Green, coming from no colour. Then a 1:1 tie with fragmented turns red. At 2:1 it stays red,
  // at 2:2 the tie is still red, and at 2:3 it turns green.
  EXPECT_EQ(Tally(grid, kContiguous).changed, 1);
  EXPECT_EQ(Tally(grid, kFragmented).changed, 1);  // tie: red
  EXPECT_EQ(Tally(grid, kFragmented).changed, 0);
  EXPECT_EQ(Tally(grid, kContiguous).changed, 0);  // tie again: still red
  EXPECT_EQ(Tally(grid, kContiguous).changed, 1);  // green
}

TEST(MapGrid, MovesTurnFragmentedIntoContiguousOrUnmovable) {
  MapGrid grid;
  // Ordinals 0 and 1 share cell 1.
  grid.ReInit(2, 4);  // two files per cell
  grid.TallyFile(0, true, false, false);
  grid.TallyFile(1, true, false, false);
  CellUpdate u;
  // true moves a fragmented file into contiguous, and false moves it into unmovable.
  ASSERT_TRUE(grid.RecordMove(0, true, &u));
  EXPECT_EQ(u.cellIndex, 1u);
  EXPECT_EQ(u.colour, kColourRed);  // one each: the tie stays red
  EXPECT_EQ(u.changed, 0);
  ASSERT_TRUE(grid.RecordMove(1, false, &u));
  // Fragmented 0, contiguous 1 and unmovable 1: the tie goes to grey.
  EXPECT_EQ(u.colour, kColourGrey);
  EXPECT_EQ(u.changed, 1);
  EXPECT_EQ(grid.Cell(1).fragmented, 0u);
  EXPECT_EQ(grid.Cell(1).contiguous, 1u);
  EXPECT_EQ(grid.Cell(1).unmovable, 1u);

  // A move reported again never drives the fragmented count below zero.
  ASSERT_TRUE(grid.RecordMove(1, true, &u));
  EXPECT_EQ(grid.Cell(1).fragmented, 0u);
  EXPECT_EQ(grid.Cell(1).contiguous, 2u);
  // Contiguous 2 against unmovable 1 gives green.
  EXPECT_EQ(u.colour, kColourGreen);
}

TEST(MapGrid, MoveIntoAnUntalliedCellGivesItAColour) {
  MapGrid grid;
  // One file per cell, so ordinal 2 maps to cell 3, which has no tallies yet.
  grid.ReInit(3, 3);
  CellUpdate u;
  ASSERT_TRUE(grid.RecordMove(2, true, &u));
  EXPECT_EQ(u.cellIndex, 3u);
  EXPECT_EQ(u.colour, kColourGreen);
  EXPECT_EQ(u.changed, 1);
}

TEST(MapGrid, NoMoveIsRecordedWithoutAGrid) {
  MapGrid grid;
  CellUpdate u;
  // A default-constructed grid has no cells, so the move is refused.
  EXPECT_FALSE(grid.RecordMove(0, true, &u));
  grid.ReInit(5, 5);
  grid.Release();
  EXPECT_FALSE(grid.Exists());
  EXPECT_EQ(grid.GridCellCount(), 0u);
  EXPECT_EQ(grid.FilesPerCell(), 0u);
  EXPECT_FALSE(grid.RecordMove(0, true, &u));
  EXPECT_EQ(grid.CountRedCells(), 0u);
}

TEST(MapGrid, CountRedCellsCountsCellsWhoseColourIsRed) {
  MapGrid grid;
  // One file per cell, so cells 1, 3 and 4 turn red and cell 2 turns green.
  grid.ReInit(4, 4);
  EXPECT_EQ(grid.CountRedCells(), 0u);  // fresh cells have no colour
  grid.TallyFile(0, true, false, false);
  grid.TallyFile(1, false, false, false);
  grid.TallyFile(2, true, false, false);
  grid.TallyFile(3, true, false, false);
  EXPECT_EQ(grid.CountRedCells(), 3u);
  CellUpdate u;
  // Cell 4 now holds one contiguous file and no fragmented ones, so it turns green.
  grid.RecordMove(3, true, &u);
  EXPECT_EQ(grid.CountRedCells(), 2u);
  grid.ReInit(4, 4);  // a fresh grid forgets the colours
  EXPECT_EQ(grid.CountRedCells(), 0u);
}

}  // namespace
}  // namespace vornel
