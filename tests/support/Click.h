// A left click as a user makes it: on the box of a check box or radio button, in the middle of
// anything else.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

namespace korvane::test {

inline void Click(QWidget* widget) {
  QVERIFY(widget);
  const bool indicator = qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget);
  const QPoint at = indicator ? QPoint(6, widget->height() / 2) : widget->rect().center();
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// The same on a window that is shown: the widget must be visible there, as for a user.
inline void ClickShown(QWidget* widget) {
  QVERIFY(widget);
  QVERIFY(widget->isVisible());
  Click(widget);
}

// Opens a popup by its button and clicks the item of that caption, which ends checked.
inline void PickFromPopup(QToolButton* button, QMenu* menu, const QString& caption) {
  ClickShown(button);
  QTRY_VERIFY(menu->isVisible());
  QAction* item = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == caption) item = a;
  QVERIFY2(item, qPrintable(caption));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  QTRY_VERIFY(!menu->isVisible());
  QVERIFY(item->isChecked());
}

// Replaces the text of an up-down's edit field by typing, as a user would.
inline void TypeInto(QSpinBox* spin, const QString& text) {
  QLineEdit* edit = spin->findChild<QLineEdit*>();
  QVERIFY(edit);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// Counts the events of one type that reach a widget, for waiting until input has arrived.
class EventCounter : public QObject {
 public:
  EventCounter(QWidget* widget, QEvent::Type type) : type_(type) { widget->installEventFilter(this); }
  int Count() const { return count_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count_;
    return false;
  }

 private:
  QEvent::Type type_;
  int count_ = 0;
};

}  // namespace korvane::test
