/*
 * Draws simple charts into an Image32's bitmap. T_SD_Graph_Line keeps a grid of cells filled one
 * at a time by a one-based index. T_SD_Graph_Rect draws a horizontal band split into segments
 * given as percentages of its width. Attach must run first, because it stores the image and
 * colours, sizes the bitmap to its control and draws the empty framed field. Each drawing changes
 * the bitmap inside an Image32::Update scope and asks for a repaint only after that scope has
 * closed.
 */
#include "map/Unit_SD_Graph_Line_Classfun.h"

#include <cmath>

#include "widgets/Image32.h"

using namespace bitmap_ops;

// Takes a colour with red in the low byte, green in the next and blue in the third, and drops the
// top byte. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF, so the result is the
// opaque 0xFF0080FF.
QRgb WindowColourToArgb(std::uint32_t colour) {
  const std::uint32_t red = colour & 0xFFu;
  const std::uint32_t green = (colour >> 8) & 0xFFu;
  const std::uint32_t blue = (colour >> 16) & 0xFFu;
  return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

namespace {

// Clear, fill and frame: the empty field every drawing starts from.
void ClearAndFrame(QImage& bitmap, QRgb back, QRgb line) {
  Clear(bitmap, back);
  FrameRect(bitmap, 0, 0, bitmap.width(), bitmap.height(), line);
}

// A segment of `percent` of the band's width from `start`; its start column stays background.
int DrawSegmentInto(QImage& bitmap, int start, std::uint32_t percent, QRgb colour32) {
  const int width = bitmap.width();
  const int height = bitmap.height();
  // A zero percent, or a start already at or past the right edge, draws nothing and adds no width.
  if (percent == 0 || start >= width) return 0;
  // On a band 200 pixels wide, 25 percent gives 50 columns.
  int segment = static_cast<int>(std::lround(percent / 100.0 * width));
  // A segment that would reach the right edge is cut to the room left, less one column for the
  // frame. From start 180, 25 percent (50) becomes 20 and then 19.
  if (start + segment >= width) {
    segment = width - start;
    if (segment > 1) segment -= 1;
  }
  // Starting at row 1 and stopping at height - 1 leaves the frame's top and bottom lines
  // untouched.
  FillRect(bitmap, start + 1, 1, start + segment, height - 1, colour32);
  return segment;
}

}  // namespace

// ---- T_SD_Graph_Line ------------------------------------------------------------------------------

void T_SD_Graph_Line::Attach(Image32* image, std::uint32_t backColour, std::uint32_t lineColour) {
  // Attach takes colours in the low-byte-red layout; AttachColor32 takes ones already in ARGB.
  AttachColor32(image, WindowColourToArgb(backColour), WindowColourToArgb(lineColour));
}

void T_SD_Graph_Line::AttachColor32(Image32* image, QRgb back32, QRgb line32) {
  image_ = image;
  backColour_ = back32;
  lineColour_ = line32;
  image_->SizeBitmapToControl();
  ClearAll();
}

void T_SD_Graph_Line::ClearAll() {
  {
    Image32::Update update(*image_);
    ClearAndFrame(update.Bitmap(), backColour_, lineColour_);
  }
  image_->RequestRepaint();
}

int T_SD_Graph_Line::DrawGrid(int cellWidth, int cellHeight) {
  // Non-positive cell sizes return 0 and leave the bitmap, the grid and its counts as they were.
  if (cellWidth <= 0 || cellHeight <= 0) return 0;
  {
    Image32::Update update(*image_);
    QImage& bitmap = update.Bitmap();
    ClearAndFrame(bitmap, backColour_, lineColour_);
    const int width = bitmap.width();
    const int height = bitmap.height();
    for (int y = cellHeight; y < height; y += cellHeight) HorizontalLine(bitmap, 0, width, y, lineColour_);
    for (int x = cellWidth; x < width; x += cellWidth) VerticalLine(bitmap, x, 0, height, lineColour_);
    // Only whole cells count: a width of 100 with cells 12 wide gives 8 columns, and the last 4
    // pixels are never filled.
    columns_ = width / cellWidth;
    rows_ = height / cellHeight;
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
  }
  image_->RequestRepaint();
  // The cell count, which is also the highest index FillCell accepts.
  return columns_ * rows_;
}

void T_SD_Graph_Line::FillCell(std::uint32_t index, QRgb colour32) {
  // Does nothing until DrawGrid has set a grid with at least one row and column.
  if (columns_ <= 0 || rows_ <= 0) return;
  const auto columns = static_cast<std::uint32_t>(columns_);
  std::int64_t row = index / columns;
  std::int64_t column = index % columns;
  // Indexes count from 1, row by row. With 8 columns, index 8 is column 8 of row 0 and index 9 is
  // column 1 of row 1; index 0 falls to row -1 and is ignored.
  if (column == 0) {
    column = columns;
    row -= 1;
  }
  if (row < 0 || row >= rows_) return;  // index 0 or past the last cell
  const int left = static_cast<int>((column - 1) * cellWidth_);
  const int top = static_cast<int>(row * cellHeight_);
  int right = left + cellWidth_;
  int bottom = top + cellHeight_;
  // The last column and row give up one pixel so the frame stays visible.
  if (column == columns_) right -= 1;
  if (row + 1 == rows_) bottom -= 1;
  {
    Image32::Update update(*image_);
    // Starting at left + 1 and top + 1 keeps the grid lines on the cell's left and top drawn.
    FillRect(update.Bitmap(), left + 1, top + 1, right, bottom, colour32);
  }
  image_->RequestRepaint();
}

// ---- T_SD_Graph_Rect ------------------------------------------------------------------------------

void T_SD_Graph_Rect::Attach(Image32* image, std::uint32_t backColour, std::uint32_t lineColour) {
  image_ = image;
  backColour_ = WindowColourToArgb(backColour);
  lineColour_ = WindowColourToArgb(lineColour);
  image_->SizeBitmapToControl();
  ClearAll();
}

void T_SD_Graph_Rect::ClearAll() {
  {
    Image32::Update update(*image_);
    ClearAndFrame(update.Bitmap(), backColour_, lineColour_);
  }
  image_->RequestRepaint();
}

int T_SD_Graph_Rect::DrawSegment(int start, std::uint32_t percent, QRgb colour32) {
  int segment = 0;
  {
    Image32::Update update(*image_);
    segment = DrawSegmentInto(update.Bitmap(), start, percent, colour32);
  }
  image_->RequestRepaint();
  return segment;
}

void T_SD_Graph_Rect::DrawBand(const std::uint32_t percents[4], const QRgb colours[4]) {
  // One update for the whole band, so the window never paints it half drawn.
  {
    Image32::Update update(*image_);
    QImage& bitmap = update.Bitmap();
    ClearAndFrame(bitmap, backColour_, lineColour_);
    int x = 0;
    // Each segment starts where the previous one ended. Once the band is full, later segments
    // return 0 and draw nothing.
    for (int i = 0; i < 4; ++i) x += DrawSegmentInto(bitmap, x, percents[i], colours[i]);
  }
  image_->RequestRepaint();
}
