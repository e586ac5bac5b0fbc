// The 3x3 filter panel inside the main window, driven by clicks: a predefined filter chosen from
// its popup and applied, undo, the brush, and user filters saved and picked again (its controls
// on their own, on a test host: Filter3x3PanelHostTest.cpp).
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "app/GeneralParams.h"
#include "app/SDIAppForm.h"
#include "app/Usersave1.h"
#include "engine/Filter3x3.h"
#include "filters/Filter3x3Panel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "view/Vistelview.h"

using namespace korvane;
using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

class Filter3x3PanelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    panel_ = &PanelAs<TFilter3x3Panel>(*form_->ToolPanel(ToolFilterA));
    QVERIFY(test::ShowEditor(*form_));
    QVERIFY(dir_.isValid());
    form_->GeneralParams->UserFilterDir = dir_.path();
    form_->RebuildUserLists();
  }
  void cleanup() { delete form_; }

  // The user's path: "Filters" → "Sobel Edges Vertical", the fields follow, "Apply", Undo.
  void pickFromTheListApplyAndUndo() {
    MakeDocument(*form_, 40, 30);  // red x, green y, blue 77
    ClickShown(form_->ToolButton(ToolFilterA));
    ClickShown(panel_->ImgFlt3);  // Soften first: a ramp stays a ramp inside
    QCOMPARE(WorkPixel(*form_, 10, 10), RGBColor(10, 10, 77));
    Pick(panel_->Flt3Pred, form_->PMenu13, "Sobel Edges Vertical");
    QCOMPARE(Coefficients(), (QStringList{"-1", "0", "1", "-2", "0", "2", "-1", "0", "1"}));
    QCOMPARE(panel_->EdFlt3Div->text(), QString("1"));
    QCOMPARE(panel_->EdFlt3Bias->text(), QString("0"));
    QVERIFY(panel_->Flt3Line->isChecked());
    ClickShown(panel_->ImgFlt3);
    // Red rises by 1 a column: 1 + 2 + 1 times 2; green and blue are flat across.
    QCOMPARE(WorkPixel(*form_, 10, 10), RGBColor(8, 0, 0));
    QVERIFY(WorkEqualsClean(*form_));
    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 10, 10), RGBColor(10, 10, 77));

    Pick(panel_->Flt3Pred, form_->PMenu13, "Metal Plate");
    QVERIFY(panel_->Flt3Bool->isChecked());
  }

  // The brush filters only where it passes.
  void theBrushFiltersUnderTheStroke() {
    MakeDocument(*form_, 60, 40);
    form_->Editor().Brush.BrushStyle = SolidBrush;
    form_->Editor().Brush.SolidStamp = true;
    form_->Editor().Brush.BrushSize = 3;
    ClickShown(form_->ToolButton(ToolFilterA));
    Pick(panel_->Flt3Pred, form_->PMenu13, "Emboss Horizontal");
    QWidget* vp = form_->Paint1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, At({10, 20}));
    QTest::mouseMove(vp, At({30, 20}));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, At({30, 20}));
    // Red and blue are flat down the column: the bias alone; green rises down the picture.
    const TColor embossed = WorkPixel(*form_, 20, 20);
    QCOMPARE(int{RedOf(embossed)}, 128);
    QCOMPARE(int{BlueOf(embossed)}, 128);
    QVERIFY(GreenOf(embossed) > 128);
    QCOMPARE(WorkPixel(*form_, 20, 30), RGBColor(20, 30, 77));
    QVERIFY(WorkEqualsClean(*form_));
  }

  // Saved as "MyFile", listed in "User defined", picked again after the fields changed; the
  // item still loads its own file after another save re-read the list.
  void saveAndPickAUserFilter() {
    ClickShown(form_->ToolButton(ToolFilterA));
    Pick(panel_->Flt3Pred, form_->PMenu13, "Grease");
    SaveAs("MyFile", "greasy");
    QCOMPARE(form_->UserSave->windowTitle(), QString("Save 3x3 user defined filter..."));
    QVERIFY(QFile::exists(dir_.filePath("MyFile.F33")));
    QCOMPARE(QFileInfo(dir_.filePath("MyFile.F33")).size(), qint64(270));
    QCOMPARE(form_->PMenu15->actions().size(), 1);

    Pick(panel_->Flt3Pred, form_->PMenu13, "Pencil Scratch");
    SaveAs("Another", "scratch");  // sorts first: the list positions move
    QCOMPARE(form_->PMenu15->actions().size(), 2);
    Pick(panel_->Flt3User, form_->PMenu15, QString("greasy").leftJustified(30));
    QCOMPARE(Coefficients(), (QStringList{"1", "1", "1", "1", "-7", "1", "1", "1", "1"}));
    QVERIFY(panel_->Flt3Line->isChecked());

    // A file cut short since the list was read: nothing changes, the status says why.
    QFile cut(dir_.filePath("MyFile.F33"));
    QVERIFY(cut.resize(269));
    Pick(panel_->Flt3Pred, form_->PMenu13, "Blur");
    Pick(panel_->Flt3User, form_->PMenu15, QString("greasy").leftJustified(30));
    QCOMPARE(Coefficients(), (QStringList{"1", "1", "1", "1", "1", "1", "1", "1", "1"}));
    QVERIFY(form_->StatusPanelText(0).contains("MyFile.F33"));
  }

 private:
  QStringList Coefficients() const {
    QStringList texts;
    for (const QLineEdit* f : panel_->Fields) texts << f->text();
    return texts;
  }

  QPoint At(QPoint image) const {
    return {form_->Paint1->XBmp2Scr(image.x()), form_->Paint1->YBmp2Scr(image.y())};
  }

  void Pick(QToolButton* button, QMenu* menu, const QString& caption) {
    test::PickFromPopup(button, menu, caption);
  }

  void SaveAs(const QString& name, const QString& description) {
    korvane::test::WhenModalIs<TUserSave>([name, description](TUserSave* dialog) {
      dialog->FileName->setEditText(name);
      dialog->FilterName->setText(description);
      korvane::test::Click(dialog->OKbtn);
    });
    ClickShown(panel_->Flt3Save);
  }

  QTemporaryDir dir_;
  TSDIAppForm* form_ = nullptr;
  TFilter3x3Panel* panel_ = nullptr;
};

QTEST_MAIN(Filter3x3PanelTest)
#include "Filter3x3PanelTest.moc"
