// The map's drawing classes: T_SD_Graph_Line draws the field of square cells, T_SD_Graph_Rect a
// bar of coloured segments (the scan band and the grid band). Both draw into an Image32 that
// they do not own; each operation holds the bitmap for its whole update and then asks for a
// repaint, so the worker thread can draw while the window thread paints.
#pragma once

#include <QRgb>
#include <cstdint>

class Image32;

// 0x00BBGGRR (a Windows colour reference) to opaque 0xFFRRGGBB.
QRgb WindowColourToArgb(std::uint32_t colour);

class T_SD_Graph_Line {
 public:
  // Window colours in.
  void Attach(Image32* image, std::uint32_t backColour, std::uint32_t lineColour);
  // Sizes the bitmap to the control, clears it and frames it.
  void AttachColor32(Image32* image, QRgb back32, QRgb line32);
  void ClearAll();
  // Lays a grid of cells over the cleared field; returns the number of cells.
  int DrawGrid(int cellWidth, int cellHeight);
  // Cell index from 1, row by row from the top left. Outside the field nothing is drawn.
  void FillCell(std::uint32_t index, QRgb colour32);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  Image32* image_ = nullptr;
  QRgb backColour_ = 0;
  QRgb lineColour_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
};

class T_SD_Graph_Rect {
 public:
  void Attach(Image32* image, std::uint32_t backColour, std::uint32_t lineColour);
  void ClearAll();
  // Draws one segment from `start` with `percent` of the band's width; returns its width, which
  // is where the next segment starts. The start column stays background, so segments stay apart.
  int DrawSegment(int start, std::uint32_t percent, QRgb colour32);
  // A whole band: cleared, then four (percent, colour) segments one after another.
  void DrawBand(const std::uint32_t percents[4], const QRgb colours[4]);

 private:
  Image32* image_ = nullptr;
  QRgb backColour_ = 0;
  QRgb lineColour_ = 0;
};
