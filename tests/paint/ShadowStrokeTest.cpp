// Shape strokes on the view cast the shadow of the editor's settings: a filled rectangle dragged
// with "Drop shadow" gets the black offset area beside it, and one Undo takes both away.
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include "app/SDIAppForm.h"
#include "engine/Shadow.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"

using namespace korvane;
using korvane::test::ClickShown;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

namespace {
constexpr TColor kWhite = RGBColor(255, 255, 255);
constexpr TColor kBlack = RGBColor(0, 0, 0);
}  // namespace

class ShadowStrokeTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    QVERIFY(test::ShowEditor(*form_));
    form_->Editor().Brush.BrushStyle = SolidBrush;
    form_->Editor().Brush.SolidStamp = true;
    form_->Editor().Brush.BrushSize = 1;
  }
  void cleanup() { delete form_; }

  void filledRectangleCastsItAndUndoTakesBoth() {
    test::MakeDocument(*form_, 120, 90);
    TShadowSettings& shadow = form_->Editor().Shadow;
    shadow.ShadowType = ShadowDrop;
    shadow.ShadowX = 10;
    shadow.ShadowY = 10;
    ClickShown(form_->ToolButton(ToolDraw));
    ChooseShape("Rectangle Filled");
    Drag({20, 20}, {49, 39}, {{30, 30}});
    QCOMPARE(WorkPixel(*form_, 35, 30), kWhite);  // the stroke (the foreground)
    // The offset area outside the stroke is black; beyond it the picture is untouched.
    QCOMPARE(WorkPixel(*form_, 55, 45), kBlack);
    QCOMPARE(WorkPixel(*form_, 35, 45), kBlack);
    QCOMPARE(WorkPixel(*form_, 55, 35), kBlack);
    QCOMPARE(WorkPixel(*form_, 55, 25), RGBColor(55, 25, 77));  // beside the stroke, above it
    QCOMPARE(WorkPixel(*form_, 55, 15), RGBColor(55, 15, 77));
    QCOMPARE(WorkPixel(*form_, 65, 45), RGBColor(65, 45, 77));
    QVERIFY(WorkEqualsClean(*form_));
    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 35, 30), RGBColor(35, 30, 77));
    QCOMPARE(WorkPixel(*form_, 55, 45), RGBColor(55, 45, 77));
  }

  void noShadowTypeCastsNone() {
    test::MakeDocument(*form_, 120, 90);
    ClickShown(form_->ToolButton(ToolDraw));
    ChooseShape("Rectangle Filled");
    Drag({20, 20}, {49, 39}, {{30, 30}});
    QCOMPARE(WorkPixel(*form_, 55, 45), RGBColor(55, 45, 77));
  }

 private:
  QPoint At(QPoint image) const { return test::OnView(*form_, image); }
  void ChooseShape(const QString& caption) {
    test::ChooseFromViewMenu(*form_, form_->PMenu12, caption);
  }
  void Drag(QPoint from, QPoint to, std::initializer_list<QPoint> via) {
    test::DragOnView(*form_, from, to, via);
  }

  TSDIAppForm* form_ = nullptr;
};

QTEST_MAIN(ShadowStrokeTest)
#include "ShadowStrokeTest.moc"
