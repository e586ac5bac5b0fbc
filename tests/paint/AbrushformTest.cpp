// The autobrush dialog driven by clicks, and automatic brushing in the main window: the grid that
// comes and goes with the retouch panel, the dialog's "Filled circles" run by one drag, and no grid
// left in the picture after hiding the panel, Undo or a new picture.
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <vector>

#include "app/SDIAppForm.h"
#include "paint/Abrushform1.h"
#include "paint/RetouchPanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;

std::vector<std::uint8_t> CleanPixels(TSDIAppForm& form) {
  const TDib& c = form.Document().CleanBitmap();
  return {c.Rows(), c.Rows() + c.ByteSize()};
}

// The grid's lines are the picture inverted on rows and columns 0, s, 2s, ...
bool GridShown(TSDIAppForm& form, int spacing) {
  const TDib& work = form.Document().WorkBitmap();
  const TDib& clean = form.Document().CleanBitmap();
  for (int y = 0; y < work.Height(); ++y)
    for (int x = 0; x < work.Width(); ++x) {
      const bool line = x % spacing == 0 || y % spacing == 0;
      const TColor w = test::ColorAt(work, x, y), c = test::ColorAt(clean, x, y);
      if ((w == (c ^ 0xFFFFFF)) != line) return false;
    }
  return true;
}

QAction* Item(QMenu* menu, const QString& caption) {
  for (QAction* a : menu->actions())
    if (a->text() == caption) return a;
  return nullptr;
}

}  // namespace

class AbrushformTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogStoresWhatIsClicked() {
    TAutoBrushParams params;
    TABrushForm form(params);
    QCOMPARE(form.windowTitle(), QString("Automatic Brush Setup ..."));
    QVERIFY(form.Warning->text().startsWith("WARNING: Using jitterring and  brushes"));
    QVERIFY(form.ABLines->isChecked());
    QVERIFY(form.ABMoveAll->isChecked());
    QVERIFY(form.ABrushNPix->isChecked());
    QVERIFY(form.ABrushDPrev->isChecked());
    QVERIFY(!form.ABrushUpdt->isChecked());
    QCOMPARE(form.LabGrid->text(), QString("10"));
    QSignalSpy grid(&form, &TABrushForm::GridChanged);

    test::WhenModalIs<TABrushForm>([](TABrushForm* f) {
      f->TrackGrid->SetPosition(2);
      ClickShown(f->ABRect);
      ClickShown(f->ABMoveEnd);
      ClickShown(f->ABrushUpdt);
      ClickShown(f->ABrushNPix);
      ClickShown(f->ABrushDPrev);
      ClickShown(f->ABOK);
    });
    QCOMPARE(form.exec(), int(QDialog::Accepted));
    QCOMPARE(form.LabGrid->text(), QString("2"));
    QCOMPARE(grid.count(), 1);
    QCOMPARE(grid.front().front().toInt(), 2);
    QCOMPARE(params.GridSize, 2);
    QCOMPARE(params.StrokeStyle, int{AutoRects});
    QCOMPARE(params.JitterTarget, int{JitterEndOnly});
    QVERIFY(params.CopyBack);
    QVERIFY(!params.PickAtJitter);
    QVERIFY(!params.DrawOverPrevious);
  }

  void gridComesAndGoesAndOneDragPaintsCircles() {
    TSDIAppForm form;
    form.resize(900, 800);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Editor().Brush.BrushStyle = SolidBrush;
    form.Editor().Brush.SolidStamp = true;
    form.Editor().Brush.Capacity = kFullCapacity;
    MakeDocument(form, 40, 30);
    const std::vector<std::uint8_t> original = CleanPixels(form);
    auto& retouch = PanelAs<TRetouchPanel>(*form.ToolPanel(ToolRetouch));

    ClickShown(form.ToolButton(ToolRetouch));
    QTRY_COMPARE(int(retouch.Modes().size()), kRetouchModeCount);
    ClickShown(retouch.Modes()[RetouchSpread - 1]);

    // The dialog: filled circles on a grid of 4 (every fifth pixel).
    test::WhenModalIs<TABrushForm>([](TABrushForm* f) {
      f->TrackGrid->SetPosition(4);
      ClickShown(f->ABCircle);
      ClickShown(f->ABOK);
    });
    form.adrawClick();

    test::ChooseFromViewMenu(form, form.PMenu11, "Automatic brushing");
    QVERIFY(GridShown(form, 5));
    QCOMPARE(CleanPixels(form), original);

    // Another tool hides the grid; coming back shows it again.
    ClickShown(form.ToolButton(ToolDraw));
    QVERIFY(WorkEqualsClean(form));
    ClickShown(form.ToolButton(ToolRetouch));
    QVERIFY(GridShown(form, 5));

    // A drag of zero length does nothing; the grid stays.
    test::DragOnView(form, {12, 12}, {12, 12});
    QCOMPARE(CleanPixels(form), original);
    QVERIFY(GridShown(form, 5));

    // One drag of 2 pixels: discs of radius 2 in the colour under each grid point, no grid in
    // the picture, and the popup back to free hand.
    test::DragOnView(form, {12, 12}, {14, 12}, {{13, 12}});
    QVERIFY(Item(form.PMenu11, "Free Hand (connected)")->isChecked());
    QVERIFY(WorkEqualsClean(form));
    const TDib& clean = form.Document().CleanBitmap();
    for (int y = 0; y < 30; y += 5)
      for (int x = 0; x < 40; x += 5) {
        const TColor under = RGBColor(x, y, 77);
        QCOMPARE(test::ColorAt(clean, x, y), under);
        if (x + 2 < 40) QCOMPARE(test::ColorAt(clean, x + 2, y), under);
        if (y + 2 < 30) QCOMPARE(test::ColorAt(clean, x, y + 2), under);
      }
    QVERIFY(CleanPixels(form) != original);

    // Undo with the grid shown: the picture back, the grid drawn again over it, not into it.
    test::ChooseFromViewMenu(form, form.PMenu11, "Automatic brushing");
    form.UndoItemClick();
    QCOMPARE(CleanPixels(form), original);
    QVERIFY(GridShown(form, 5));

    // The bar moves the shown grid.
    auto* dialog = form.findChild<TABrushForm*>();
    QVERIFY(dialog);
    dialog->TrackGrid->SetPosition(6);
    QVERIFY(GridShown(form, 7));

    // A new picture: no grid, free hand again.
    MakeDocument(form, 30, 20);
    QVERIFY(WorkEqualsClean(form));
    QVERIFY(Item(form.PMenu11, "Free Hand (connected)")->isChecked());
  }
};

QTEST_MAIN(AbrushformTest)
#include "AbrushformTest.moc"
