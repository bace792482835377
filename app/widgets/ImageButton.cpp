/*
 * Paints a button from an SVG, using the element named after its current state, or the whole
 * picture when the SVG has no such element. Hover and the locked look are tracked here; pressed
 * and disabled come from the base button. AddImageButton builds a button from a resource file name
 * and places it.
 */
#include "widgets/ImageButton.h"

#include <QPainter>

ImageButton::ImageButton(const QString& objectName, const QString& picture, const QString& words, QWidget* parent)
    : QAbstractButton(parent), renderer_(picture) {
  setObjectName(objectName);
  setText(words);
  setToolTip(words);
  setAccessibleName(words);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // Starts at the picture's default size, which sizeHint also returns.
  resize(sizeHint());
}

void ImageButton::SetLocked(bool locked) {
  // An unchanged flag causes no repaint.
  if (locked_ == locked) return;
  locked_ = locked;
  update();
}

QSize ImageButton::sizeHint() const { return renderer_.defaultSize(); }

// The checks run in this order, so disabled beats pressed, and a pressed button shows pressed even
// when locked.
QString ImageButton::StateName() const {
  if (!isEnabled()) return QStringLiteral("disabled");
  if (isDown()) return QStringLiteral("pressed");
  if (locked_) return QStringLiteral("locked");
  if (hovered_) return QStringLiteral("hover");
  return QStringLiteral("normal");
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QString state = StateName();
  if (renderer_.elementExists(state)) {
    renderer_.render(&painter, state, QRectF(rect()));
  } else {
    renderer_.render(&painter, QRectF(rect()));
  }
}

void ImageButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  // The base handler still runs, so the button's own hover handling is kept.
  QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

ImageButton* AddImageButton(const char* objectName, const char* picture, const QString& words, QWidget* parent, int x,
                            int y) {
  auto* button = new ImageButton(QString::fromLatin1(objectName),
                                 QStringLiteral(":/pictures/%1").arg(QLatin1String(picture)), words, parent);
  button->move(x, y);
  return button;
}
