// The image button of every window: an SVG picture that carries the button's words, with one
// group per state (normal, hover, pressed, locked, disabled). "Locked" is the pressed look kept
// on, as the step buttons show the current page with it.
#pragma once

#include <QAbstractButton>
#include <QSvgRenderer>

class ImageButton final : public QAbstractButton {
  Q_OBJECT
 public:
  // `picture` is a resource path (":/pictures/button_ok.svg"); `words` name the button for
  // accessibility and tool tips, since the picture carries them.
  ImageButton(const QString& objectName, const QString& picture, const QString& words, QWidget* parent);

  void SetLocked(bool locked);
  bool IsLocked() const { return locked_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString StateName() const;

  QSvgRenderer renderer_;
  bool locked_ = false;
  bool hovered_ = false;
};

// An image button from the picture ":/pictures/<picture>", placed at (x, y) on `parent`.
ImageButton* AddImageButton(const char* objectName, const char* picture, const QString& words, QWidget* parent, int x,
                            int y);
