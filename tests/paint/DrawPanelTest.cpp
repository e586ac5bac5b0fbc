// The Draw panel inside the main window, driven by clicks: shapes chosen from the view's popup and
// dragged on the image, "Apply", undo, and the same shapes serving the Adjust panel.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include "app/SDIAppForm.h"
#include "colour/AdjustPanel.h"
#include "paint/DrawPanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

constexpr TColor kWhite = RGBColor(255, 255, 255);

using korvane::test::ClickShown;

}  // namespace

class DrawPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    draw_ = &PanelAs<TDrawPanel>(*form_->ToolPanel(ToolDraw));
    QVERIFY(draw_);
    QVERIFY(test::ShowEditor(*form_));
    form_->Editor().Brush.BrushStyle = SolidBrush;
    form_->Editor().Brush.SolidStamp = true;
    form_->Editor().Brush.BrushSize = 1;
  }
  void cleanup() { delete form_; }

  void controlsAreBuiltOnFirstShow() {
    ClickShown(form_->ToolButton(ToolDraw));
    QTest::qWait(1);
    QCOMPARE(int(draw_->Operations().size()), kDrawOperationCount);
    for (int i = 0; i < kDrawOperationCount; ++i) {
      QToolButton* b = draw_->Operations()[static_cast<std::size_t>(i)];
      QCOMPARE(b->text(), QString(kShiftOperationCaptions[static_cast<std::size_t>(i)]));
      QCOMPARE(b->size(), QSize(75, 17));
      QVERIFY(b->font().bold());
    }
    QCOMPARE(draw_->Operations().back()->text(), QString("Intensity"));
    QVERIFY(draw_->Operations()[0]->isChecked());
    QVERIFY(draw_->DrawNorm->isChecked());
    QVERIFY(draw_->DrawFor->isChecked());
    QCOMPARE(draw_->DrawGrad->text(), QString("SolidMix"));
    QCOMPARE(draw_->DrawWrap->text(), QString("Wrap FH"));
    QCOMPARE(draw_->DrawSBUD->minimum(), -8);
    QCOMPARE(draw_->DrawSBUD->maximum(), 8);
    QVERIFY(draw_->DrawSBUD->findChild<QLineEdit*>("DrawSB"));
    QCOMPARE(draw_->ImgDraw->text(), QString("Apply"));

    ClickShown(draw_->Operations()[ShiftXor]);
    ClickShown(draw_->DrawComp);
    ClickShown(draw_->DrawBack);
    ClickShown(draw_->DrawWrap);
    draw_->DrawSBUD->setValue(-3);
    const TDrawParams p = draw_->Capture();
    QCOMPARE(p.DrawOperation, int{ShiftXor});
    QVERIFY(p.DrawComplement);
    QCOMPARE(p.ColourSource, int{DrawBackground});
    QVERIFY(p.WrapFreeHand);
    QCOMPARE(p.DrawShift, -3);
  }

  void operationsPageWhenTheyDoNotFit() {
    form_->resize(900, 480);
    ClickShown(form_->ToolButton(ToolDraw));
    QTest::qWait(1);
    const int fit = (draw_->DrawBox->height() - 14 - 4) / 17;
    QVERIFY(fit < kDrawOperationCount);
    ClickShown(draw_->DrawBoxSD);
    QCOMPARE(draw_->FirstShown(), fit - 1);
    QCOMPARE(draw_->Operations()[static_cast<std::size_t>(fit - 1)]->y(), 4);
    ClickShown(draw_->DrawBoxSU);
    QCOMPARE(draw_->FirstShown(), 0);
  }

  // The user's path: choose a shape from the popup, drag it, look, undo.
  void lineThenFilledRectangleThenUndo() {
    MakeDocument(*form_, 120, 90);
    form_->Editor().Brush.BrushSize = 3;
    ClickShown(form_->ToolButton(ToolDraw));
    ChooseShape("Line");
    QCOMPARE(form_->StatusPanelText(5), QString("Shape: Line"));
    Drag({10, 20}, {60, 20}, {{30, 25}, {50, 30}});
    QCOMPARE(form_->Editor().OverlayMode, 0);
    for (int x : {10, 35, 60})
      for (int y : {19, 20, 21}) QCOMPARE(WorkPixel(*form_, x, y), kWhite);
    QCOMPARE(WorkPixel(*form_, 35, 23), RGBColor(35, 23, 77));  // beyond the brush's width
    QCOMPARE(WorkPixel(*form_, 40, 28), RGBColor(40, 28, 77));  // where the band was
    QVERIFY(WorkEqualsClean(*form_));

    ChooseShape("Rectangle Filled");
    Drag({20, 40}, {50, 70}, {{80, 80}, {40, 60}});
    QCOMPARE(WorkPixel(*form_, 35, 55), kWhite);
    QCOMPARE(WorkPixel(*form_, 51, 55), kWhite);  // the brush's half width around the box
    QCOMPARE(WorkPixel(*form_, 53, 55), RGBColor(53, 55, 77));
    QCOMPARE(WorkPixel(*form_, 70, 75), RGBColor(70, 75, 77));
    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 35, 55), RGBColor(35, 55, 77));
    QCOMPARE(WorkPixel(*form_, 35, 20), kWhite);  // the line stays
  }

  // "Flood Fill", the popup's last item behind a separator: a press, a drag elsewhere and a
  // release fill the area around the pressed pixel within "Fill tolerance", as one undo step.
  void floodFillFillsAroundThePressWithinTheTolerance() {
    const QList<QAction*> items = form_->PMenu12->actions();
    QCOMPARE(items.back()->text(), QString("Flood Fill"));
    QVERIFY(items[items.size() - 2]->isSeparator());
    QCOMPARE(draw_->FillTol_st->text(), QString("Fill tolerance"));
    QCOMPARE(draw_->FillTolUD->minimum(), 0);
    QCOMPARE(draw_->FillTolUD->maximum(), 255);
    QCOMPARE(draw_->FillTolUD->value(), 0);

    MakeDocument(*form_, 60, 40);
    ClickShown(form_->ToolButton(ToolDraw));
    auto* edit = draw_->FillTolUD->findChild<QLineEdit*>("FillTolEd");
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, "5");
    QTest::keyClick(edit, Qt::Key_Enter);
    QTRY_COMPARE(draw_->FillTolUD->value(), 5);
    ChooseShape("Flood Fill");
    QCOMPARE(form_->StatusPanelText(5), QString("Shape: Flood Fill"));
    // Pixel (x, y) is red x, green y: the area is the square within 5 of the press.
    Drag({20, 10}, {50, 30}, {{40, 20}});
    QCOMPARE(form_->Editor().OverlayMode, 0);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) {
        const bool inside = std::abs(x - 20) <= 5 && std::abs(y - 10) <= 5;
        QCOMPARE(WorkPixel(*form_, x, y), inside ? kWhite : RGBColor(x, y, 77));
      }
    QVERIFY(WorkEqualsClean(*form_));
    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 20, 10), RGBColor(20, 10, 77));
    QCOMPARE(WorkPixel(*form_, 25, 15), RGBColor(25, 15, 77));
  }

  // SolidMix with a solid brush: the filled rectangle has a background outline.
  void twoColourRectangle() {
    MakeDocument(*form_, 80, 60);
    form_->Editor().Brush.BrushSize = 3;
    form_->SetBackColor(RGBColor(0, 0, 255));
    ClickShown(form_->ToolButton(ToolDraw));
    ClickShown(draw_->DrawGrad);
    ChooseShape("Rectangle Filled");
    Drag({10, 10}, {40, 30}, {{25, 25}});
    QCOMPARE(WorkPixel(*form_, 25, 20), kWhite);
    QCOMPARE(WorkPixel(*form_, 10, 20), RGBColor(0, 0, 255));
    QCOMPARE(WorkPixel(*form_, 25, 31), RGBColor(0, 0, 255));
  }

  void freeHandPaintsAlongThePath() {
    MakeDocument(*form_, 100, 60);
    ClickShown(form_->ToolButton(ToolDraw));
    ClickShown(draw_->Operations()[ShiftAnd]);
    Drag({10, 30}, {50, 30}, {{20, 30}, {30, 30}, {40, 30}, {50, 30}});
    // White AND the pixel is the pixel: only a combining operation that changes it shows.
    QCOMPARE(WorkPixel(*form_, 25, 30), RGBColor(25, 30, 77));
    ClickShown(draw_->Operations()[ShiftXor]);
    Drag({10, 30}, {50, 30}, {{20, 30}, {30, 30}, {40, 30}, {50, 30}});
    QCOMPARE(WorkPixel(*form_, 25, 30), RGBColor(255 - 25, 255 - 30, 255 - 77));
    QCOMPARE(WorkPixel(*form_, 25, 40), RGBColor(25, 40, 77));
    QVERIFY(WorkEqualsClean(*form_));
  }

  void applyPaintsTheWholeImageAndUndoes() {
    MakeDocument(*form_, 30, 20);
    ClickShown(form_->ToolButton(ToolDraw));
    ClickShown(draw_->DrawBack);  // black
    ClickShown(draw_->ImgDraw);
    QCOMPARE(WorkPixel(*form_, 0, 0), RGBColor(0, 0, 0));
    QCOMPARE(WorkPixel(*form_, 29, 19), RGBColor(0, 0, 0));
    QVERIFY(WorkEqualsClean(*form_));
    QCOMPARE(form_->StatusPanelText(0), QString("Drawing ..."));
    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 29, 19), RGBColor(29, 19, 77));
  }

  // Adjust paints through the same shapes: its routine, the Draw tool's geometry.
  void adjustAppliesInsideAFilledRectangle() {
    MakeDocument(*form_, 80, 60);
    ClickShown(form_->ToolButton(ToolAdjust));
    PanelAs<TAdjustPanel>(*form_->ToolPanel(ToolAdjust)).TrackRed->SetPosition(100);
    ChooseShape("Rectangle Filled");
    Drag({10, 10}, {30, 20}, {{20, 15}});
    QCOMPARE(WorkPixel(*form_, 20, 15), RGBColor(255, 15, 77));
    QCOMPARE(WorkPixel(*form_, 40, 15), RGBColor(40, 15, 77));
    QVERIFY(WorkEqualsClean(*form_));
  }

  // Another button during a drag neither pops the menu, picks a colour nor ends the drag.
  void otherButtonsDuringADragAreIgnored() {
    MakeDocument(*form_, 100, 60);
    ClickShown(form_->ToolButton(ToolDraw));
    ChooseShape("Line");
    const TColor back = form_->Editor().BackColor.Color;
    QWidget* vp = form_->Paint1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, At({10, 20}));
    QTest::mouseMove(vp, At({40, 20}));
    const korvane::test::EventCounter releases(vp, QEvent::MouseButtonRelease);
    QTest::mouseClick(vp, Qt::RightButton, {}, At({40, 20}));
    QTest::mouseClick(vp, Qt::RightButton, Qt::ControlModifier, At({40, 20}));
    // A popup would open at a release: both have reached the view.
    QTRY_COMPARE(releases.Count(), 2);
    QVERIFY(!form_->PMenu12->isVisible());
    QCOMPARE(form_->Editor().BackColor.Color, back);
    QCOMPARE(form_->Editor().OverlayMode, int{ovLine});
    QTest::mouseMove(vp, At({60, 20}));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, At({60, 20}));
    QCOMPARE(WorkPixel(*form_, 60, 20), kWhite);
    QCOMPARE(WorkPixel(*form_, 40, 23), RGBColor(40, 23, 77));
    QVERIFY(WorkEqualsClean(*form_));
    // After the drag the right button pops the menu again.
    QTest::mouseClick(vp, Qt::RightButton, {}, At({40, 40}));
    QTRY_VERIFY(form_->PMenu12->isVisible());
    form_->PMenu12->close();
  }

  // A stroke whose release has not come ends when another picture replaces the document.
  void aNewDocumentEndsTheStrokeInProgress() {
    MakeDocument(*form_, 100, 60);
    ClickShown(form_->ToolButton(ToolDraw));
    QWidget* vp = form_->Paint1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, At({10, 10}));
    QTest::mouseMove(vp, At({30, 10}));
    QVERIFY(form_->Drag().Stroke && form_->Drag().Stroke->Open());
    MakeDocument(*form_, 300, 200);
    QVERIFY(!form_->Drag().Stroke);
    QCOMPARE(form_->Editor().OverlayMode, 0);
    QTest::mouseMove(vp, At({250, 150}));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, At({250, 150}));
    QCOMPARE(WorkPixel(*form_, 250, 150), RGBColor(250, 150, 77));
    QCOMPARE(WorkPixel(*form_, 20, 10), RGBColor(20, 10, 77));
    QVERIFY(WorkEqualsClean(*form_));
  }

  void applyWithoutDocumentDoesNothing() {
    ClickShown(form_->ToolButton(ToolDraw));
    ClickShown(draw_->ImgDraw);
    QVERIFY(!form_->Document().HasDocument());
  }

 private:
  QPoint At(QPoint image) const { return test::OnView(*form_, image); }

  // A right click on the image pops the shape menu; the item is clicked in it.
  void ChooseShape(const QString& caption) {
    test::ChooseFromViewMenu(*form_, form_->PMenu12, caption);
  }

  void Drag(QPoint from, QPoint to, std::initializer_list<QPoint> via) {
    test::DragOnView(*form_, from, to, via);
  }

  TSDIAppForm* form_ = nullptr;
  TDrawPanel* draw_ = nullptr;
};

QTEST_MAIN(DrawPanelTest)
#include "DrawPanelTest.moc"
