// The buttons of the narrow tool panels: as wide as the panel, 19 pixels high, small text.
#pragma once

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFont>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <QToolButton>

#include <initializer_list>

#include "colour/Bitshift.h"

// A checkable one looks like a speed button: flat until pressed.
inline QToolButton* PanelButton(QWidget* parent, const char* name, const QString& caption,
                                bool checkable = false) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setCheckable(checkable);
  b->setAutoRaise(checkable);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  b->setFixedHeight(19);
  QFont f = b->font();
  f.setPixelSize(11);
  b->setFont(f);
  return b;
}

// Checkable panel buttons stacked in the column, one of them down: the first, at start.
inline QButtonGroup* PanelChoice(QObject* owner, QBoxLayout* column,
                                 std::initializer_list<QToolButton*> buttons) {
  auto* group = new QButtonGroup(owner);
  for (QToolButton* b : buttons) {
    b->setCheckable(true);
    b->setAutoRaise(true);
    group->addButton(b);
    column->addWidget(b);
  }
  if (buttons.size() > 0) (*buttons.begin())->setChecked(true);
  return group;
}

// The "Bit Shifting" up-down, -8..8 from 0; its edit field is named editName.
inline QSpinBox* BitShiftSpin(QWidget* parent, const char* name, const char* editName) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(korvane::kMinShiftBits, korvane::kMaxShiftBits);
  spin->setValue(korvane::kDefaultShiftBits);
  if (auto* edit = spin->findChild<QLineEdit*>()) {
    edit->setObjectName(editName);
    edit->setMaxLength(3);
  }
  return spin;
}
