// Input on the main window's image view for Qt tests: image points to client points, left-button
// drags, and an item chosen from the popup a right click opens.
#pragma once

#include <QAction>
#include <QMenu>
#include <QtTest>

#include <initializer_list>

#include "app/SDIAppForm.h"
#include "view/Vistelview.h"

namespace korvane::test {

// The client point of an image point at the view's zoom and scroll.
inline QPoint OnView(TSDIAppForm& form, QPoint image) {
  return {form.Paint1->XBmp2Scr(image.x()), form.Paint1->YBmp2Scr(image.y())};
}

// Press at `from`, move through `via` to `to`, release there.
inline void DragOnView(TSDIAppForm& form, QPoint from, QPoint to,
                       std::initializer_list<QPoint> via = {}) {
  QWidget* vp = form.Paint1->viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, OnView(form, from));
  for (QPoint p : via) QTest::mouseMove(vp, OnView(form, p));
  QTest::mouseMove(vp, OnView(form, to));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, OnView(form, to));
}

// A right click on the image pops `menu`; the item with `caption` is clicked in it and ends up
// checked.
inline void ChooseFromViewMenu(TSDIAppForm& form, QMenu* menu, const QString& caption) {
  QTest::mouseClick(form.Paint1->viewport(), Qt::RightButton, {}, OnView(form, {5, 5}));
  QTRY_VERIFY(menu->isVisible());
  QAction* item = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == caption) item = a;
  QVERIFY(item);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  QTRY_VERIFY(!menu->isVisible());
  QVERIFY(item->isChecked());
}

}  // namespace korvane::test
