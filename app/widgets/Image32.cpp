/*
 * Keeps a bitmap the size of the control and paints it unscaled at the top left. A worker may draw
 * into it while the window thread paints it, so every access holds the one mutex. bitmap_ops draws
 * into any 32-bit image, clipping each rectangle to the image, with right and bottom edges
 * exclusive.
 */
#include "widgets/Image32.h"

#include <QPainter>
#include <algorithm>

// paintEvent covers every pixel, so Qt need not erase the background first.
Image32::Image32(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void Image32::SizeBitmapToControl() {
  std::lock_guard lock(mutex_);
  // At the same size nothing is reallocated and no pixel is touched.
  if (bitmap_.size() == size()) return;
  // Premultiplied: the same bits for the opaque colours drawn here, and painted without conversion.
  QImage resized(size(), QImage::Format_ARGB32_Premultiplied);
  // Growing leaves white where the old bitmap does not reach; shrinking crops it at the right and
  // bottom.
  resized.fill(Qt::white);
  if (!bitmap_.isNull()) {
    QPainter painter(&resized);
    painter.drawImage(0, 0, bitmap_);
  }
  bitmap_ = resized;
}

QImage Image32::Snapshot() const {
  std::lock_guard lock(mutex_);
  return bitmap_.copy();
}

void Image32::RequestRepaint() {
  // Posted by name: nothing of the caller's travels with it, and it is dropped if the control is
  // gone before it runs.
  QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

void Image32::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  std::lock_guard lock(mutex_);
  // Before the first sizing the bitmap is null. The white fill is needed because the opaque-paint
  // attribute leaves the area uncleared.
  if (bitmap_.isNull()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  painter.drawImage(0, 0, bitmap_);
}

namespace bitmap_ops {

void Clear(QImage& image, QRgb colour) { image.fill(colour); }

void FillRect(QImage& image, int left, int top, int right, int bottom, QRgb colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  // Clipped to the image: on a 100-pixel-wide image, left -5 and right 120 become 0 and 100.
  right = std::min(right, image.width());
  bottom = std::min(bottom, image.height());
  for (int y = top; y < bottom; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // With left 30 and right 10 this fills nothing rather than a negative range.
    std::fill(line + left, line + std::max(left, right), colour);
  }
}

void HorizontalLine(QImage& image, int x0, int x1, int y, QRgb colour) { FillRect(image, x0, y, x1, y + 1, colour); }

void VerticalLine(QImage& image, int x, int y0, int y1, QRgb colour) { FillRect(image, x, y0, x + 1, y1, colour); }

void FrameRect(QImage& image, int left, int top, int right, int bottom, QRgb colour) {
  // Without this check, left = right = 10 would still draw a column at x 9.
  if (right <= left || bottom <= top) return;
  HorizontalLine(image, left, right, top, colour);
  // Edges are exclusive: FrameRect(0, 0, 4, 3) draws rows 0 and 2 and columns 0 and 3.
  HorizontalLine(image, left, right, bottom - 1, colour);
  VerticalLine(image, left, top, bottom, colour);
  VerticalLine(image, right - 1, top, bottom, colour);
}

}  // namespace bitmap_ops
