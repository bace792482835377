/*
 * Builds a tight row of push buttons that never take focus and turns each click into one signal
 * carrying the button's column and a row that is always 0.
 */
#include "widgets/ArrayButton.h"

#include <QHBoxLayout>

ArrayButton::ArrayButton(const QString& objectName, const QStringList& captions, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // Small buttons of a few characters each: the program's wide button padding would hide them.
  setStyleSheet(QStringLiteral("QPushButton { padding: 2px 4px; font-weight: bold; }"));
  for (int column = 0; column < captions.size(); ++column) {
    auto* button = new QPushButton(captions[column], this);
    button->setObjectName(QStringLiteral("%1_%2").arg(objectName).arg(column));
    button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    buttons_ << button;
    // column is captured by value, so each button reports its own index.
    connect(button, &QPushButton::clicked, this, [this, column] { emit ButtonClicked(column, 0); });
  }
}

void ArrayButton::ClickButton(int column) {
  // A column outside the row gives a null button and no click.
  if (QPushButton* button = Button(column)) button->click();
}
