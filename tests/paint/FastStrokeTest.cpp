// A drag on the image as the platform delivers it: a fast free-hand circle on a large picture,
// its positions queued behind the press, is stamped through every position in order; a release
// that arrives while a step of the editor still runs ends the drag once the step is over.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/SDIAppForm.h"
#include "engine/Brush.h"
#include "engine/ShapeCodes.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"

using namespace korvane;
using korvane::test::ClickShown;

namespace {

constexpr TColor kBlack = RGBColor(0, 0, 0);
constexpr TColor kWhite = RGBColor(255, 255, 255);

// A circle drawn in about 150 ms, as the pointer reported it: 48 positions, the last one where
// it started.
std::vector<QPoint> RecordedCircle(QPoint centre, int radius) {
  std::vector<QPoint> path;
  for (int k = 0; k <= 48; ++k) {
    const double a = 2 * std::numbers::pi * k / 48;
    path.emplace_back(centre.x() + static_cast<int>(std::lround(radius * std::cos(a))),
                      centre.y() + static_cast<int>(std::lround(radius * std::sin(a))));
  }
  return path;
}

// The distance from p to the segment from a to b.
double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double length2 = QPointF::dotProduct(ab, ab);
  const double t =
      length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
  const QPointF d = p - (a + t * ab);
  return std::sqrt(QPointF::dotProduct(d, d));
}

}  // namespace

class FastStrokeTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    QVERIFY(test::ShowEditor(*form_));
    BrushSettings& brush = form_->Editor().Brush;
    brush.BrushStyle = SolidBrush;
    brush.SolidStamp = true;
    brush.BrushSize = 1;
    brush.FalloffStep = kSolidFalloffStep;
    SetColorRecord(form_->Editor().ForeColor, kWhite);
    ClickShown(form_->ToolButton(ToolDraw));
  }
  void cleanup() { delete form_; }

  // X11 turns the merging of moves on while the application starts; the editor turns it off.
  void platformMergesNoMoves() {
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
    TSDIAppForm other;
    QVERIFY(!QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
  }

  // A 13-megapixel picture; the press, the 48 positions and the release all wait behind each
  // other, as a fast drag's do behind a press that takes its time. Every position is painted and
  // nothing off the path between consecutive positions is: no position dropped, none out of
  // order, no chord.
  void fastCircleOnALargePictureFollowsEveryPosition() {
    Blank(4608, 2880);
    const QPoint centre(300, 260);
    const std::vector<QPoint> path = RecordedCircle(centre, 120);
    QWidget* vp = form_->Paint1->viewport();
    const auto post = [&](QEvent::Type type, QPoint image, Qt::MouseButtons buttons) {
      const QPointF at = test::OnView(*form_, image);
      QCoreApplication::postEvent(
          vp, new QMouseEvent(type, at, vp->mapToGlobal(at),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier));
    };
    post(QEvent::MouseButtonPress, path.front(), Qt::LeftButton);
    for (std::size_t k = 1; k < path.size(); ++k) post(QEvent::MouseMove, path[k], Qt::LeftButton);
    post(QEvent::MouseButtonRelease, path.back(), Qt::NoButton);
    QTRY_VERIFY(DragEnded());

    const TDib& clean = form_->Document().CleanBitmap();
    for (const QPoint& p : path) QCOMPARE(test::ColorAt(clean, p.x(), p.y()), kWhite);
    int painted = 0;
    for (int y = centre.y() - 125; y <= centre.y() + 125; ++y)
      for (int x = centre.x() - 125; x <= centre.x() + 125; ++x) {
        if (test::ColorAt(clean, x, y) == kBlack) continue;
        ++painted;
        double nearest = 1e9;
        for (std::size_t k = 1; k < path.size(); ++k)
          nearest = std::min(nearest, DistanceToSegment(QPointF(x, y), path[k - 1], path[k]));
        QVERIFY2(nearest < 1.5, qPrintable(QString("painted off the path at %1, %2").arg(x).arg(y)));
      }
    QVERIFY(painted > 600);  // the whole circumference: a one-pixel circle of radius 120
  }

  // The left button comes up while a long step runs (a command started during the drag, which
  // lets events through between its rows). The move and the release it brings are kept and
  // handed on once the step is over: the drag ends, its last segment painted, and Ctrl+Z takes
  // the stroke back.
  void releaseDuringASlowStepEndsTheDrag() {
    Blank(300, 200);
    QWidget* vp = form_->Paint1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, test::OnView(*form_, {20, 50}));
    QTest::mouseMove(vp, test::OnView(*form_, {120, 50}));
    bool stepDone = false;
    form_->RunBusy([&] {
      QTest::mouseMove(vp, test::OnView(*form_, {120, 150}));
      QTest::mouseRelease(vp, Qt::LeftButton, {}, test::OnView(*form_, {120, 150}));
      for (int row = 0; row < 5; ++row) form_->EscapeHeld();
      stepDone = true;
    });
    QVERIFY(stepDone);
    QCOMPARE(form_->Editor().OverlayMode, int{ovFreeHand});  // the release waits for the step
    QTRY_VERIFY(DragEnded());
    QVERIFY(test::WorkEqualsClean(*form_));
    QCOMPARE(test::WorkPixel(*form_, 70, 50), kWhite);
    QCOMPARE(test::WorkPixel(*form_, 120, 100), kWhite);  // the move the step held back
    QTest::keyClick(form_, Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(test::WorkPixel(*form_, 70, 50), kBlack);
    QCOMPARE(test::WorkPixel(*form_, 120, 100), kBlack);
  }

 private:
  // The drag's stroke is committed: an undo step, and no overlay any more.
  bool DragEnded() const {
    return form_->Document().CanUndo() && form_->Editor().OverlayMode == ovNone;
  }
  // A black picture of the given size, made as File > New makes one.
  void Blank(int w, int h) {
    form_->NewImage->UDWidth->setValue(w);
    form_->NewImage->UDHeight->setValue(h);
    QVERIFY(form_->LoadOrCreate(TempPictureName, true));
    form_->ImgCtrlResetClick();  // a large picture opens fitted; the path is drawn at 1:1
    for (TDib* b : {&form_->Document().WorkBitmap(), &form_->Document().CleanBitmap()})
      FillBitmap(*b, kBlack);
    form_->RefreshView();
  }

  TSDIAppForm* form_ = nullptr;
};

QTEST_MAIN(FastStrokeTest)
#include "FastStrokeTest.moc"
