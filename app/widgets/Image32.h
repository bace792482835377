// A control that shows a 32-bit ARGB bitmap at scale 1, top left, without resampling.
//
// The bitmap may be drawn from the worker thread of a pass while the window thread paints it:
// every access to the pixels holds the bitmap's mutex, and drawing code asks for a repaint, which
// is posted to the window thread.
#pragma once

#include <QImage>
#include <QWidget>
#include <mutex>

class Image32 final : public QWidget {
  Q_OBJECT
 public:
  explicit Image32(QWidget* parent = nullptr);

  // Holds the pixels while it lives; draw through Bitmap() only inside one.
  class Update {
   public:
    explicit Update(Image32& image) : image_(image), lock_(image.mutex_) {}
    QImage& Bitmap() { return image_.bitmap_; }

   private:
    Image32& image_;
    std::lock_guard<std::mutex> lock_;
  };

  // Sizes the bitmap to the control, keeping the pixels that still fit.
  void SizeBitmapToControl();
  // A copy of the pixels as they are now (tests, screenshots).
  QImage Snapshot() const;
  // From any thread: the window thread repaints the control soon.
  void RequestRepaint();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // A standard mutex, so thread checkers see the drawing and the painting ordered.
  mutable std::mutex mutex_;
  QImage bitmap_;
};

// The bitmap operations the drawing classes use; right and bottom edges exclusive, clipped.
namespace bitmap_ops {
void Clear(QImage& image, QRgb colour);
void FillRect(QImage& image, int left, int top, int right, int bottom, QRgb colour);
void FrameRect(QImage& image, int left, int top, int right, int bottom, QRgb colour);
void HorizontalLine(QImage& image, int x0, int x1, int y, QRgb colour);  // x1 exclusive
void VerticalLine(QImage& image, int x, int y0, int y1, QRgb colour);    // y1 exclusive
}  // namespace bitmap_ops
