// The Retouch panel inside the main window, driven by clicks: its mode buttons, the retouch popup's
// items, and strokes dragged on the view (Soften, Spread with and without "FixedColor", Push to the
// right edge, a press outside the picture), each undone byte for byte.
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <array>
#include <vector>

#include "app/SDIAppForm.h"
#include "filters/Filter3x3Panel.h"
#include "paint/RetouchPanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"

using namespace korvane;

namespace {

using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

constexpr TColor kRed = RGBColor(255, 0, 0);
constexpr TColor kBlue = RGBColor(0, 0, 255);

std::vector<std::uint8_t> PicturePixels(TSDIAppForm& form) {
  const TDib& w = form.Document().WorkBitmap();
  return {w.Rows(), w.Rows() + w.ByteSize()};
}

}  // namespace

class RetouchPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    retouch_ = &PanelAs<TRetouchPanel>(*form_->ToolPanel(ToolRetouch));
    QVERIFY(test::ShowEditor(*form_));
    form_->Editor().Brush.BrushStyle = SolidBrush;
    form_->Editor().Brush.SolidStamp = true;
    form_->Editor().Brush.BrushSize = 5;
    form_->Editor().Brush.Capacity = kFullCapacity;
  }
  void cleanup() { delete form_; }

  void controlsAreBuiltOnFirstShow() {
    ClickShown(form_->ToolButton(ToolRetouch));
    QTRY_COMPARE(int(retouch_->Modes().size()), kRetouchModeCount);
    const std::array<const char*, kRetouchModeCount> names = {
        "RtchSoft",   "RtchSharp",   "RtchLight",  "RtchDark",  "RtchHigh",  "RtchLow",
        "RtchSpread", "RtchStretch", "RtchSqueez", "RtchEqual", "RtchBurn",  "RtchGray",
        "RtchNeg",    "RtchIntens",  "RtchBump",   "RtchPush",  "RtchSmudge"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      QCOMPARE(retouch_->Modes()[i]->objectName(), QString(names[i]));
      QCOMPARE(retouch_->Modes()[i]->text(), QString(kRetouchCaptions[i]));
    }
    QVERIFY(retouch_->Modes()[0]->isChecked());
    QCOMPARE(retouch_->RtchFixed->text(), QString("FixedColor"));
    QVERIFY(retouch_->RtchFixed->isChecked());
    QCOMPARE(retouch_->RtchWrap->text(), QString("Wrap FH"));
    QCOMPARE(retouch_->RtchWatch->text(), QString("Watch"));
    QCOMPARE(form_->StatusPanelText(0), QString("Retouch tools ..."));
    QCOMPARE(retouch_->Capture().RetouchMode, int{RetouchSoften});

    ClickShown(retouch_->Modes()[RetouchNegative - 1]);
    ClickShown(retouch_->RtchFixed);
    ClickShown(retouch_->RtchWrap);
    const TRetouchParams p = retouch_->Capture();
    QCOMPARE(p.RetouchMode, int{RetouchNegative});
    QVERIFY(!p.FixedColor);
    QVERIFY(p.WrapFreeHand);
  }

  void modesPageWhenTheyDoNotFit() {
    form_->resize(900, 420);
    ClickShown(form_->ToolButton(ToolRetouch));
    QTRY_VERIFY(retouch_->RtchBoxSD->isVisible());
    ClickShown(retouch_->RtchBoxSD);
    ClickShown(retouch_->RtchBoxSD);
    QToolButton* smudge = retouch_->Modes().back();
    QTRY_VERIFY(smudge->isVisible());
    ClickShown(smudge);
    QCOMPARE(retouch_->Capture().RetouchMode, int{RetouchSmudge});
  }

  // The popup's items set how the brush is applied; "Automatic brushing" runs once per drag.
  void popupItemsSetTheApplication() {
    MakeDocument(*form_, 120, 90);
    ClickShown(form_->ToolButton(ToolRetouch));
    ChooseItem("Free Handed Circles");
    QCOMPARE(form_->StatusPanelText(5), QString("Shape: Free Handed Circles"));
    QVERIFY(retouch_->Capture().Circles);
    QCOMPARE(retouch_->Capture().Application, int{RetouchFreeHand});
    ChooseItem("Apply on Contour");
    QCOMPARE(retouch_->Capture().Application, int{RetouchOnContour});
    QVERIFY(!retouch_->Capture().Circles);
    ChooseItem("Automatic brushing");
    QCOMPARE(retouch_->Capture().Application, int{RetouchAutomatic});
    Drag({10, 40}, {100, 40}, {{40, 40}, {70, 40}});
    QCOMPARE(form_->Editor().OverlayMode, 0);
    QCOMPARE(retouch_->Capture().Application, int{RetouchFreeHand});
    QVERIFY(WorkEqualsClean(*form_));
  }

  // Along the contour the contour's values are the strengths: Negative inverts the contour's
  // pixels at the release and nothing else; the thin line band leaves no trace.
  void negativeAlongTheContour() {
    MakeDocument(*form_, 80, 60);
    TDib& mask = form_->Document().MaskBitmap();
    for (int x = 10; x < 70; ++x) mask.ScanLine(20)[3 * x + ContourPlane] = 255;
    ClickShown(form_->ToolButton(ToolRetouch));
    ClickShown(retouch_->Modes()[RetouchNegative - 1]);
    ChooseItem("Apply on Contour");
    Drag({5, 50}, {70, 5}, {{30, 30}, {50, 10}});
    QCOMPARE(form_->Editor().OverlayMode, 0);
    QCOMPARE(WorkPixel(*form_, 40, 20), RGBColor(255 - 40, 255 - 20, 255 - 77));
    QCOMPARE(WorkPixel(*form_, 40, 21), RGBColor(40, 21, 77));
    QCOMPARE(WorkPixel(*form_, 30, 30), RGBColor(30, 30, 77));
    QVERIFY(WorkEqualsClean(*form_));
  }

  // Soften follows the brush, leaves everything else, and leaves the 3x3 tool's own filter alone.
  void softenAStrokeAndUndo() {
    MakeDocument(*form_, 120, 90);
    // A sharp spot that softening must spread.
    for (TDib* b : {&form_->Document().WorkBitmap(), &form_->Document().CleanBitmap()})
      test::SetColorAt(*b, 60, 40, RGBColor(255, 255, 255));
    auto& filter = PanelAs<TFilter3x3Panel>(*form_->ToolPanel(ToolFilterA));
    filter.LoadPredefined3x3(4);
    const TFilterRecord fields = filter.Capture();  // which also keeps the fields in the record
    const TFilterRecord record = form_->Editor().FilterRecord;
    const auto before = PicturePixels(*form_);
    ClickShown(form_->ToolButton(ToolRetouch));
    Drag({40, 40}, {80, 40}, {{50, 40}, {60, 40}, {70, 40}});
    // (1 1 1 / 1 9 1 / 1 1 1) / 17 of the spot and of the pixel below it, channel by channel.
    QCOMPARE(WorkPixel(*form_, 60, 40),
             RGBColor((480 + 9 * 255) / 17, (320 + 9 * 255) / 17, (8 * 77 + 9 * 255) / 17));
    QCOMPARE(WorkPixel(*form_, 60, 41),
             RGBColor((675 + 9 * 60) / 17, (543 + 9 * 41) / 17, (7 * 77 + 255 + 9 * 77) / 17));
    QCOMPARE(WorkPixel(*form_, 60, 50), RGBColor(60, 50, 77));
    QVERIFY(WorkEqualsClean(*form_));
    QCOMPARE(form_->Editor().FilterRecord, record);
    QCOMPARE(filter.Capture(), fields);
    ClickShown(form_->undo);
    QCOMPARE(PicturePixels(*form_), before);
  }

  // Spread paints the colour under the press, or, without "FixedColor", the colour under the
  // pointer at each move, dragging it along.
  void spreadWithAndWithoutFixedColor() {
    for (bool fixed : {true, false}) {
      MakeSplitDocument();
      ClickShown(form_->ToolButton(ToolRetouch));
      ClickShown(retouch_->Modes()[RetouchSpread - 1]);
      if (retouch_->RtchFixed->isChecked() != fixed) ClickShown(retouch_->RtchFixed);
      Drag({20, 30}, {80, 30}, {{40, 30}, {60, 30}});
      QCOMPARE(WorkPixel(*form_, 70, 30), fixed ? kRed : kBlue);
      QCOMPARE(WorkPixel(*form_, 30, 30), kRed);
      QCOMPARE(WorkPixel(*form_, 70, 40), kBlue);
    }
  }

  // A press beyond the picture paints with the foreground colour.
  void aPressOutsidePaintsTheForegroundColour() {
    MakeDocument(*form_, 120, 90);
    form_->SetForeColor(RGBColor(0, 255, 0));
    ClickShown(form_->ToolButton(ToolRetouch));
    ClickShown(retouch_->Modes()[RetouchSpread - 1]);
    Drag({130, 40}, {100, 40}, {{115, 40}});
    QCOMPARE(WorkPixel(*form_, 110, 40), RGBColor(0, 255, 0));
  }

  // Push toward the right edge drags the grabbed piece there and no further; nothing turns white.
  void pushToTheRightEdge() {
    MakeDocument(*form_, 120, 90);
    const auto before = PicturePixels(*form_);
    ClickShown(form_->ToolButton(ToolRetouch));
    ClickShown(retouch_->Modes()[RetouchPush - 1]);
    Drag({90, 45}, {119, 45}, {{100, 45}, {110, 45}});
    QCOMPARE(WorkPixel(*form_, 119, 45), RGBColor(90, 45, 77));
    QCOMPARE(WorkPixel(*form_, 118, 44), RGBColor(89, 44, 77));
    QCOMPARE(WorkPixel(*form_, 60, 45), RGBColor(60, 45, 77));
    QVERIFY(WorkEqualsClean(*form_));
    ClickShown(form_->undo);
    QCOMPARE(PicturePixels(*form_), before);
  }

  // Smudge carries red into blue; Undo restores.
  void smudgeCarriesColour() {
    MakeSplitDocument();
    const auto before = PicturePixels(*form_);
    ClickShown(form_->ToolButton(ToolRetouch));
    ClickShown(retouch_->Modes()[RetouchSmudge - 1]);
    Drag({40, 30}, {56, 30}, {{48, 30}});
    QVERIFY(RedOf(WorkPixel(*form_, 56, 30)) > 128);
    QCOMPARE(WorkPixel(*form_, 56, 45), kBlue);
    QVERIFY(WorkEqualsClean(*form_));
    ClickShown(form_->undo);
    QCOMPARE(PicturePixels(*form_), before);
  }

 private:
  QPoint At(QPoint image) const { return test::OnView(*form_, image); }

  // Red left of x = 50, blue from there.
  void MakeSplitDocument() {
    MakeDocument(*form_, 100, 60);
    for (TDib* b : {&form_->Document().WorkBitmap(), &form_->Document().CleanBitmap()})
      test::FillPixels(*b, [](int x, int) { return x < 50 ? kRed : kBlue; });
    form_->RefreshView();
  }

  // A right click on the image pops the retouch menu; the item is clicked in it.
  void ChooseItem(const QString& caption) {
    test::ChooseFromViewMenu(*form_, form_->PMenu11, caption);
  }

  void Drag(QPoint from, QPoint to, std::initializer_list<QPoint> via) {
    test::DragOnView(*form_, from, to, via);
  }

  TSDIAppForm* form_ = nullptr;
  TRetouchPanel* retouch_ = nullptr;
};

QTEST_MAIN(RetouchPanelTest)
#include "RetouchPanelTest.moc"
