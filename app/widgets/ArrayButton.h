// A row of push buttons that act as one control: a click reports the button's column and row, so
// one handler serves the whole row (the analysis report's "<<", "<", ">", ">>").
#pragma once

#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

class ArrayButton final : public QWidget {
  Q_OBJECT
 public:
  // One row of buttons with `captions`, left to right; each button is named "<objectName>_<column>".
  ArrayButton(const QString& objectName, const QStringList& captions, QWidget* parent);

  QPushButton* Button(int column) const { return buttons_.value(column); }
  // As a click on the button of `column` in row 0.
  void ClickButton(int column);

 signals:
  void ButtonClicked(int column, int row);

 private:
  QList<QPushButton*> buttons_;
};
