// What the geometry dialogs share: their flat speed buttons and interpolation radio buttons.
#pragma once

#include <QButtonGroup>
#include <QRadioButton>
#include <QToolButton>

inline QToolButton* DialogSpeedButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setAutoRaise(true);
  return b;
}

// A radio button of `group` whose id is the interpolation it stands for.
inline QRadioButton* InterpolationButton(QWidget* parent, QButtonGroup* group, const char* name,
                                         const char* caption, int interpolation) {
  auto* r = new QRadioButton(caption, parent);
  r->setObjectName(name);
  group->addButton(r, interpolation);
  return r;
}
