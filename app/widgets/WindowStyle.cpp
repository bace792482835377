/*
 * Gives the application its font and one style sheet for the standard controls, and installs the
 * toolkit's Chinese translation. Labels get one of five inline style sheets, each with a
 * translucent background. The style sheet is set on the application, so it reaches every widget,
 * including dialogs created later.
 */
#include "widgets/WindowStyle.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLibraryInfo>
#include <QTranslator>

namespace window_style {

namespace {

void Style(QLabel* label, const char* css) {
  label->setStyleSheet(QString::fromLatin1(css));
  // The label paints no background of its own, so the window picture shows through behind the
  // text.
  label->setAttribute(Qt::WA_TranslucentBackground);
}

}  // namespace

QFont ProgramFont() {
  QFont font(QString::fromLatin1(kFontFamily));
  // A pixel size, not a point size, so the text keeps its height in pixels whatever the screen's
  // dots per inch.
  font.setPixelSize(13);
  return font;
}

bool LoadToolkitTranslation(QApplication& application) {
  // Parented to the application, so an installed translator lives as long as the application does.
  // A failed one is deleted at once rather than kept until exit.
  auto* translator = new QTranslator(&application);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

void ApplyProgramStyle(QApplication& application) {
  application.setFont(ProgramFont());
  // The font family in the sheet is written out, not taken from kFontFamily, so the two must be
  // changed together.
  application.setStyleSheet(QStringLiteral(R"(
    QWidget { font-family: "WenQuanYi Micro Hei"; color: #1E293B; }
    QStackedWidget, QStackedWidget > QWidget { background: transparent; }
    QTreeWidget {
      background: #FFFFFF; border: 1px solid #CBD5E1; border-radius: 6px;
      selection-background-color: #DBEAFE; selection-color: #1E293B; outline: 0;
    }
    QTreeWidget::item { height: 22px; }
    QHeaderView::section {
      background: #F1F5F9; color: #475569; border: none; border-bottom: 1px solid #E2E8F0;
      border-right: 1px solid #E2E8F0; padding: 4px 6px; font-size: 12px;
    }
    QCheckBox { spacing: 6px; }
    QCheckBox::indicator { width: 15px; height: 15px; }
    QProgressBar {
      background: #FFFFFF; border: 1px solid #C0C0C0; border-radius: 7px;
    }
    QProgressBar::chunk {
      border-radius: 6px;
      background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #A5DEFF, stop:0.5 #6BCEFF, stop:1 #4FB3EA);
    }
    QMenu { background: #FFFFFF; border: 1px solid #CBD5E1; padding: 4px; }
    QMenu::item { padding: 5px 18px; border-radius: 4px; }
    QMenu::item:selected { background: #DBEAFE; color: #1E40AF; }
    QPushButton {
      background: #FFFFFF; border: 1px solid #CBD5E1; border-radius: 6px; padding: 5px 16px;
    }
    QPushButton:hover { background: #DBEAFE; border-color: #2563EB; }
  )"));
}

// Each call replaces the label's whole style sheet, so a later setStyleSheet on the label drops
// this style.
void MakeHeading(QLabel* label) { Style(label, "color: #1E293B; font-size: 15px; font-weight: bold;"); }
void MakeNote(QLabel* label) { Style(label, "color: #64748B; font-size: 12px;"); }
void MakeBody(QLabel* label) { Style(label, "color: #1E293B; font-size: 13px;"); }
void MakeHeaderTitle(QLabel* label) { Style(label, "color: #FFFFFF; font-weight: bold;"); }
void MakeHeaderNote(QLabel* label) { Style(label, "color: #94A3B8; font-size: 12px;"); }

}  // namespace window_style
