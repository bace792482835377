/*
 * Turns a ClusterMap into terminal lines and a legend. With colour, two map rows share one line:
 * each character is an upper half block whose foreground is the upper cell and whose background is
 * the lower cell, drawn in 24-bit ANSI colours. Without colour, each cell is one letter from
 * CellLetter. The legend uses the same colours or letters.
 */
#include "tools/MapRender.h"

#include <cstdio>
#include <optional>

namespace vornel::cli {

namespace {

struct Rgb {
  int r, g, b;
};

// The colours the desktop program draws: the class colours, white for the background.
Rgb ColourOf(CellClass cls) {
  switch (cls) {
    case CellClass::Fragmented:
      return {255, 0, 0};
    case CellClass::Contiguous:
      return {0, 255, 0};
    case CellClass::Unmovable:
      return {190, 190, 190};
    case CellClass::Directory:
      return {0, 0, 255};
    case CellClass::Empty:
      break;
  }
  return {255, 255, 255};
}

std::string Foreground(Rgb c) {
  char buffer[32];
  // ANSI 24-bit foreground sequence; three values of at most three digits fit well within 32
  // bytes.
  std::snprintf(buffer, sizeof buffer, "\x1b[38;2;%d;%d;%dm", c.r, c.g, c.b);
  return buffer;
}

std::string Background(Rgb c) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "\x1b[48;2;%d;%d;%dm", c.r, c.g, c.b);
  return buffer;
}

const char* const kReset = "\x1b[0m";
const char* const kUpperHalf = "\u2580";
const char* const kFullBlock = "\u2588";

}  // namespace

char CellLetter(CellClass cls) {
  switch (cls) {
    case CellClass::Fragmented:
      return 'F';
    case CellClass::Contiguous:
      return 'C';
    case CellClass::Unmovable:
      return 'U';
    case CellClass::Directory:
      return 'D';
    case CellClass::Empty:
      break;
  }
  return '.';
}

std::vector<std::string> MapLetterRows(const ClusterMap& map) {
  std::vector<std::string> rows;
  // One string per map row, one letter per column, with no colour codes.
  for (uint32_t row = 0; row < kMapRows; ++row) {
    std::string line;
    for (uint32_t column = 0; column < kMapColumns; ++column) line += CellLetter(map.At(row, column));
    rows.push_back(line);
  }
  return rows;
}

std::vector<std::string> RenderMap(const ClusterMap& map, bool colour) {
  if (!colour) return MapLetterRows(map);
  std::vector<std::string> lines;
  // Rows are taken in pairs, row and row + 1, so this relies on kMapRows being even.
  for (uint32_t row = 0; row < kMapRows; row += 2) {
    std::string line;
    // Colours are switched only where they change, which keeps a mostly uniform map short.
    std::optional<CellClass> upper, lower;
    for (uint32_t column = 0; column < kMapColumns; ++column) {
      const CellClass top = map.At(row, column), bottom = map.At(row + 1, column);
      if (upper != top) line += Foreground(ColourOf(top));
      if (lower != bottom) line += Background(ColourOf(bottom));
      upper = top;
      lower = bottom;
      line += kUpperHalf;
    }
    // The reset keeps the last colours from spilling into whatever is printed after the map.
    line += kReset;
    lines.push_back(line);
  }
  return lines;
}

std::string RenderLegend(bool colour) {
  struct Item {
    CellClass cls;
    const char* name;
  };
  const Item items[] = {{CellClass::Contiguous, "contiguous"},
                        {CellClass::Fragmented, "fragmented"},
                        {CellClass::Unmovable, "unmovable"},
                        {CellClass::Empty, "free (no file)"},
                        {CellClass::Directory, "folder"}};
  std::string legend;
  for (const Item& item : items) {
    if (!legend.empty()) legend += "   ";
    if (colour)
      legend += Foreground(ColourOf(item.cls)) + kFullBlock + kFullBlock + kReset;
    else
      legend += std::string(1, CellLetter(item.cls));
    legend += std::string(" ") + item.name;
  }
  return legend;
}

}  // namespace vornel::cli
