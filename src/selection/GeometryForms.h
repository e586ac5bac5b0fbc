// What the geometry dialogs share: speed buttons, push-button rows, the width and height fields
// with their aspect link, and the interpolation group.
#pragma once

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include <initializer_list>
#include <utility>
#include <vector>

#include "selection/Geometry.h"
#include "widgets/PanelButton.h"

inline QToolButton* DialogSpeedButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setAutoRaise(true);
  return b;
}

// A row of push buttons under `column`, named and captioned as given.
inline std::vector<QPushButton*> DialogButtonRow(
    QWidget* parent, QBoxLayout* column,
    std::initializer_list<std::pair<const char*, const char*>> buttons) {
  auto* row = new QHBoxLayout;
  std::vector<QPushButton*> made;
  for (const auto& [name, caption] : buttons) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    row->addWidget(b);
    made.push_back(b);
  }
  column->addLayout(row);
  return made;
}

// Labelled up-downs in a grid under `column`, one a row.
inline void DialogFields(QWidget* parent, QBoxLayout* column,
                         std::initializer_list<std::pair<const char*, QSpinBox*>> fields) {
  auto* grid = new QGridLayout;
  int row = 0;
  for (const auto& [label, spin] : fields) {
    auto* text = new QLabel(label, parent);
    text->setToolTip(spin->toolTip());
    grid->addWidget(text, row, 0);
    grid->addWidget(spin, row++, 1);
  }
  column->addLayout(grid);
}

// "Maintain aspect ratio": the other side follows the edited one, without hearing its own echo.
inline void FollowAspect(const QSpinBox* edited, const korvane::TParamDecl& decl, int least,
                         QSpinBox* other, double factor) {
  const QSignalBlocker hold(other);
  other->setValue(static_cast<int>(std::max(least, ParamFieldValue(edited, decl)) * factor));
}

// "Interpolation type": a radio button for each of `names` ({object name, caption}), its id the
// interpolation it stands for, the first checked.
inline QGroupBox* InterpolationBox(QWidget* parent, QButtonGroup*& group,
                                   std::initializer_list<std::pair<const char*, const char*>> names,
                                   std::vector<QRadioButton*>& buttons) {
  auto* box = new QGroupBox("Interpolation type", parent);
  auto* column = new QVBoxLayout(box);
  group = new QButtonGroup(parent);
  int id = korvane::kInterNearest;
  for (const auto& [name, caption] : names) {
    auto* r = new QRadioButton(caption, box);
    r->setObjectName(name);
    group->addButton(r, id++);
    column->addWidget(r);
    buttons.push_back(r);
  }
  buttons.front()->setChecked(true);
  return box;
}
