// A retouch stroke dragged across a clipping contour stops at it; with "Use as clipping contour"
// unchecked the same stroke runs on.
#include <QToolButton>
#include <QtTest>

#include "app/SDIAppForm.h"
#include "engine/Contour.h"
#include "paint/Retouch.h"
#include "paint/RetouchPanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "view/Vistelview.h"

using namespace korvane;
using korvane::test::ClickShown;
using korvane::test::WorkPixel;

namespace {
constexpr TColor kRed = RGBColor(255, 0, 0);
constexpr TColor kBlue = RGBColor(0, 0, 255);
}  // namespace

class ContourClipTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    QVERIFY(test::ShowEditor(*form_));
    form_->Editor().Brush.BrushStyle = SolidBrush;
    form_->Editor().Brush.SolidStamp = true;
    form_->Editor().Brush.BrushSize = 5;
    form_->Editor().Brush.Capacity = kFullCapacity;
  }
  void cleanup() { delete form_; }

  // Three moves, the last across the edge, or a dozen short ones that carry the stroke across
  // and on along the far side: a clipping contour stops it either way.
  void strokeStopsOnlyWhenClipping_data() {
    QTest::addColumn<bool>("clip");
    QTest::addColumn<QList<int>>("moves");
    const QList<int> three{30, 40, 65};
    QList<int> dozen;
    for (int x = 25; x <= 80; x += 5) dozen << x;
    QTest::newRow("clipping") << true << three;
    QTest::newRow("unchecked") << false << three;
    QTest::newRow("clipping, a dozen moves") << true << dozen;
    QTest::newRow("unchecked, a dozen moves") << false << dozen;
  }

  void strokeStopsOnlyWhenClipping() {
    QFETCH(bool, clip);
    QFETCH(QList<int>, moves);
    test::MakeDocument(*form_, 100, 60);
    TDocument& doc = form_->Document();
    for (TDib* b : {&doc.WorkBitmap(), &doc.CleanBitmap()})
      test::FillPixels(*b, [](int x, int) { return x < 50 ? kRed : kBlue; });
    // The edge between red and blue as the contour, kept as "OK" keeps it.
    TContourState& contour = form_->Editor().Contour;
    QVERIFY(CreateContour(doc, contour, ContourSobelV, 100));
    doc.RestoreWork();
    StoreContourSettings(contour, clip, 20);
    form_->RefreshView();
    auto& retouch = PanelAs<TRetouchPanel>(*form_->ToolPanel(ToolRetouch));
    ClickShown(form_->ToolButton(ToolRetouch));
    ClickShown(retouch.Modes()[RetouchSpread - 1]);
    if (!retouch.RtchFixed->isChecked()) ClickShown(retouch.RtchFixed);
    QWidget* vp = form_->Paint1->viewport();
    const auto at = [this](int x, int y) {
      return QPoint(form_->Paint1->XBmp2Scr(x), form_->Paint1->YBmp2Scr(y));
    };
    QTest::mousePress(vp, Qt::LeftButton, {}, at(20, 30));
    // A move crosses the edge: clipped, the stroke ends before it.
    for (int x : moves) QTest::mouseMove(vp, at(x, 30));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(moves.back(), 30));
    QCOMPARE(WorkPixel(*form_, 45, 30), kRed);
    for (int x = 55; x <= moves.back(); ++x)
      QCOMPARE(WorkPixel(*form_, x, 30), clip ? kBlue : kRed);
    QCOMPARE(WorkPixel(*form_, 58, 45), kBlue);
  }

 private:
  TSDIAppForm* form_ = nullptr;
};

QTEST_MAIN(ContourClipTest)
#include "ContourClipTest.moc"
