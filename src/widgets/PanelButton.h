// The controls the tool panels share: buttons as wide as the panel, 19 pixels high, small text;
// groups of them; and up-downs whose range and start come from a parameter's declaration.
#pragma once

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFont>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>

#include "base/Param.h"
#include "base/TextConvert.h"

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

// An up-down over the declared range, starting at the default; its edit field is named editName
// and takes as many characters as the range needs.
inline QSpinBox* ParamSpin(QWidget* parent, const korvane::TParamDecl& decl, const char* name,
                           const char* editName) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(decl.Min, decl.Max);
  spin->setValue(decl.Default);
  if (auto* edit = spin->findChild<QLineEdit*>()) {
    edit->setObjectName(editName);
    const int width = std::max(QString::number(decl.Min).size(), QString::number(decl.Max).size());
    edit->setMaxLength(static_cast<int>(width));
  }
  return spin;
}

// What an up-down's edit field says, clamped to the declared range; text that is not a number
// gives the declared default.
inline int ParamFieldValue(const QSpinBox* spin, const korvane::TParamDecl& decl) {
  const QLineEdit* edit = spin->findChild<QLineEdit*>();
  const int value =
      edit ? korvane::TextToInt(edit->text().toStdString(), decl.Default) : spin->value();
  return decl.Clamp(value);
}
