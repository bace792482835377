#include "widgets/BorderlessWindow.h"

#include <QApplication>
#include <QBitmap>
#include <QDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QWindow>

#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"

namespace {

// Puts a dialog over the middle of the window it belongs to at every showing. Left to itself a
// frameless dialog keeps where it was last shown, or takes the corner a window manager gives it,
// and the user's clicks miss it.
class CentreOnOwner final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = static_cast<QWidget*>(watched);
    if (dialog->parentWidget() == nullptr) return false;
    // A message box sizes itself to its text while it is being shown, after this filter has seen
    // the showing: it is centred again then, unless it was moved meanwhile.
    const bool resizedWhereCentred =
        event->type() == QEvent::Resize && dialog->isVisible() && dialog->pos() == centredAt_;
    if (event->type() == QEvent::Show || resizedWhereCentred) {
      const QRect owner = dialog->parentWidget()->window()->frameGeometry();
      centredAt_ = owner.center() - QPoint(dialog->width() / 2, dialog->height() / 2);
      dialog->move(centredAt_);
    }
    return false;
  }

 private:
  QPoint centredAt_;
};

// Forwards a left press on a label to the window move.
class DragFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::LeftButton) {
        StartWindowMove(static_cast<QWidget*>(watched)->window());
        return true;
      }
    }
    return false;
  }
};

// The accent edge of a standard dialog: a frame over the whole dialog that lets the mouse through
// and follows its size (a dialog's own style sheet draws no border).
class DialogEdge final : public QWidget {
 public:
  explicit DialogEdge(QWidget* dialog) : QWidget(dialog) {
    setObjectName(QStringLiteral("DialogEdge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      setGeometry(static_cast<QWidget*>(watched)->rect());
      raise();
    }
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QColor(QString::fromLatin1(window_style::kAccent)));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// The dark header the program's own dialogs draw in their pictures, for a standard dialog: its
// title and a close button, across the top, moving the dialog when pressed. The close button
// rejects, which a question takes as its safe answer (No).
class DialogHeader final : public QWidget {
 public:
  static constexpr int kHeight = 40;

  explicit DialogHeader(QDialog* dialog) : QWidget(dialog) {
    setObjectName(QStringLiteral("DialogHeader"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#DialogHeader { background: #1E293B; }"));
    title_ = new QLabel(dialog->windowTitle(), this);
    title_->setObjectName(QStringLiteral("DialogHeaderTitle"));
    window_style::MakeHeaderTitle(title_);
    close_ = AddImageButton("DialogHeaderClose", "button_close.svg", QStringLiteral("关闭"), this, 0, 8);
    QObject::connect(close_, &QAbstractButton::clicked, dialog, &QDialog::reject);
    DragWindowBy(this);
    DragWindowBy(title_);
    dialog->setContentsMargins(0, kHeight, 0, 0);
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      auto* dialog = static_cast<QWidget*>(watched);
      setGeometry(0, 0, dialog->width(), kHeight);
      title_->setText(dialog->windowTitle());
      title_->setGeometry(16, 0, dialog->width() - 64, kHeight);
      close_->move(dialog->width() - close_->width() - 8, (kHeight - close_->height()) / 2);
      raise();  // over what the dialog lays out after it was framed
    }
    return false;
  }

 private:
  QLabel* title_;
  ImageButton* close_;
};

}  // namespace

WindowBackground::WindowBackground(const QString& objectName, const QString& picture, QWidget* parent)
    : QWidget(parent), renderer_(new QSvgRenderer(picture, this)) {
  setObjectName(objectName);
  resize(renderer_->defaultSize());
}

WindowBackground::~WindowBackground() = default;

QImage WindowBackground::Rendered() const {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer_->render(&painter, QRectF(rect()));
  return image;
}

QRegion WindowBackground::Shape() const {
  // Pixels the picture covers at least half keep the window; the rest is cut away.
  return QRegion(QBitmap::fromImage(Rendered().createAlphaMask(Qt::ThresholdAlphaDither)));
}

void WindowBackground::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer_->render(&painter, QRectF(rect()));
}

void WindowBackground::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) StartWindowMove(window());
}

void MakeBorderless(QWidget* window, int width, int height) {
  window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
  window->setFixedSize(width, height);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(kSkyBlue));
  window->setPalette(palette);
  window->setAutoFillBackground(true);
}

void ShapeToBackground(QWidget* window, const WindowBackground* background) {
  window->setMask(background->Shape().translated(background->pos()));
}

void DragWindowBy(QWidget* widget) { widget->installEventFilter(new DragFilter(widget)); }

void StartWindowMove(QWidget* window) {
  if (QWindow* handle = window->windowHandle()) handle->startSystemMove();
}

void MinimizeApplication() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->showMinimized();
  }
}

void FrameStandardDialog(QDialog* dialog) {
  dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
  dialog->setFont(window_style::ProgramFont());
  dialog->setStyleSheet(QStringLiteral(R"(
    QDialog { background: #FFFFFF; }
    QLabel { color: #1E293B; }
    QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
    QPushButton {
      background: #FFFFFF; color: #1E293B; border: 1px solid #CBD5E1; border-radius: 6px;
      padding: 5px 16px; min-width: 64px;
    }
    QPushButton:hover { background: #DBEAFE; border-color: %1; }
    QPushButton:default { background: %1; color: #FFFFFF; border-color: %1; }
    QPushButton:default:hover { background: #1D4ED8; }
  )")
                            .arg(QString::fromLatin1(window_style::kAccent)));
  // A message box makes its buttons before it can be styled: their toolkit icons go here, and so
  // does its bitmap icon, which no other window of the program shows. The box is laid out again
  // without it: a hidden icon still holds a long text away from the left edge. Its buttons say
  // what kind of box it is.
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) button->setIcon(QIcon());
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) box->setIcon(QMessageBox::NoIcon);
  new DialogHeader(dialog);
  new DialogEdge(dialog);
  DragWindowBy(dialog);
  CentreOnParent(dialog);
}

void CentreOnParent(QDialog* dialog) { dialog->installEventFilter(new CentreOnOwner(dialog)); }

QWidget* SetUpDialogFrame(QDialog* dialog, const char* objectName, const QString& caption, int width, int height,
                          const char* panelName) {
  dialog->setObjectName(QString::fromLatin1(objectName));
  dialog->setWindowTitle(caption);
  dialog->setModal(true);
  MakeBorderless(dialog, width, height);
  CentreOnParent(dialog);
  auto* panel = new QWidget(dialog);
  panel->setObjectName(QString::fromLatin1(panelName));
  panel->setGeometry(0, 0, width, height);
  return panel;
}
