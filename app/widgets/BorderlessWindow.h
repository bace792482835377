// The frame every window of the program shares: no border and no system caption, the shape of
// its background picture (sky blue shows where the picture is transparent and is cut away), and
// dragging by the background picture and the labels that stand on it.
#pragma once

#include <QLabel>
#include <QWidget>

class QDialog;
class QSvgRenderer;

// The background picture; a left press on it (or on a label registered with DragWindowBy) moves
// the window, other buttons do nothing.
class WindowBackground final : public QWidget {
  Q_OBJECT
 public:
  WindowBackground(const QString& objectName, const QString& picture, QWidget* parent);
  ~WindowBackground() override;
  // The window's shape: every pixel the picture covers.
  QRegion Shape() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QImage Rendered() const;
  QSvgRenderer* renderer_;
};

// Sky blue (0x87CEEB): the windows' transparent colour.
inline constexpr QRgb kSkyBlue = 0xFF87CEEBu;

// Makes `window` borderless, sky blue behind its picture, and sized to `width` x `height`.
void MakeBorderless(QWidget* window, int width, int height);
// Shapes the window to its background picture.
void ShapeToBackground(QWidget* window, const WindowBackground* background);
// A left press on `widget` moves its window.
void DragWindowBy(QWidget* widget);
// Starts moving `window` with the mouse (the window system's own move).
void StartWindowMove(QWidget* window);
// Minimises every shown window of the program.
void MinimizeApplication();
// Gives a standard dialog (message box, browse dialog) the program's frame: borderless, white with
// an accent edge, the program font and accent buttons, moved by a left press on its background.
void FrameStandardDialog(QDialog* dialog);
// Centres `dialog` on its parent's window every time it is shown.
void CentreOnParent(QDialog* dialog);
// A borderless modal dialog of `width` x `height` with its background panel; returns the panel.
QWidget* SetUpDialogFrame(QDialog* dialog, const char* objectName, const QString& caption, int width, int height,
                          const char* panelName);
