// "Edit Text" driven by clicks: a press with the "Text" shape opens it, "OK" floats the piece
// over the picture, the next click paints it with the Draw panel's colour; "Cancel" paints
// nothing; the floating piece leaves no trace when the panel hides, at Undo or in a saved file.
#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <vector>

#include "app/SDIAppForm.h"
#include "engine/ShapeCodes.h"
#include "paint/Textform1.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"

using namespace korvane;
using korvane::test::ClickShown;
using korvane::test::WorkEqualsClean;

namespace {

constexpr TColor kRed = RGBColor(255, 0, 0);

}  // namespace

class TextformTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    QVERIFY(test::ShowEditor(*form_));
    test::MakeDocument(*form_, 200, 120);
    form_->SetForeColor(kRed);
    QFont font("DejaVu Sans");
    font.setPixelSize(28);
    form_->CanvasFont = font;
    ClickShown(form_->ToolButton(ToolDraw));
    test::ChooseFromViewMenu(*form_, form_->PMenu12, "Text");
    dialog_ = form_->TextForm;
    QVERIFY(dialog_);
  }
  void cleanup() { delete form_; }

  // OK floats the piece from the press point; a move takes it along, the click there paints.
  void okFloatsThePieceAndTheClickPaintsOnlyTheInk() {
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    OpenAndAnswer({60, 50}, [this] {
      QTest::keyClicks(dialog_->TextEdit, "  Kv  ");
      ClickShown(dialog_->TextOK);
    });
    QCOMPARE(form_->Editor().OverlayMode, int{ovTextStamp});
    QVERIFY(form_->Drag().Rubber.TextStampPending);
    QVERIFY(!WorkEqualsClean(*form_));
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
    // The blanks round the trimmed text: the piece is as wide as " Kv ".
    QFont aliased = form_->CanvasFont;
    aliased.setStyleStrategy(QFont::NoAntialias);
    QCOMPARE(form_->Document().PieceBitmap().Width(),
             QFontMetrics(aliased).horizontalAdvance(" Kv "));
    const int w = form_->Document().PieceBitmap().Width();
    const int h = form_->Document().PieceBitmap().Height();

    QTest::mouseMove(View(), At({100, 60}));
    QTRY_COMPARE(form_->Drag().Rubber.RubberAnchor.x, 100);
    QTest::mouseClick(View(), Qt::LeftButton, {}, At({100, 60}));
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(WorkEqualsClean(*form_));
    // Red where the glyphs had ink, inside the piece held by its centre; the rest as it was.
    int red = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) {
        const TColor p = test::WorkPixel(*form_, x, y);
        if (p == RGBColor(x, y, 77)) continue;
        QCOMPARE(p, kRed);
        QVERIFY(x >= 100 - w / 2 && x < 100 - w / 2 + w);
        QVERIFY(y >= 60 - h / 2 && y < 60 - h / 2 + h);
        ++red;
      }
    QVERIFY(red > 50);
    // One undo step takes it away.
    ClickShown(form_->undo);
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
  }

  void cancelMakesNothing() {
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    OpenAndAnswer({60, 50}, [this] {
      QTest::keyClicks(dialog_->TextEdit, "Kv");
      ClickShown(dialog_->TextNOK);
    });
    QCOMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(!form_->Drag().Rubber.TextStampPending);
    QTest::mouseMove(View(), At({100, 60}));
    QVERIFY(WorkEqualsClean(*form_));
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
  }

  // Hiding the panel, Undo and New take a floating piece away; a save writes the picture alone.
  void theFloatingPieceLeavesNoTrace() {
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    const auto floatPiece = [this] {
      OpenAndAnswer({60, 50}, [this] {
        dialog_->TextEdit->setText("Trace");
        ClickShown(dialog_->TextOK);
      });
      QTest::mouseMove(View(), At({80, 45}));
      QTest::mouseMove(View(), At({90, 40}));
      QTRY_COMPARE(form_->Drag().Rubber.RubberAnchor.x, 90);
      QVERIFY(!WorkEqualsClean(*form_));
    };
    const auto gone = [this](const char* after) {
      QVERIFY2(WorkEqualsClean(*form_), after);
      QCOMPARE(form_->Editor().OverlayMode, int{ovNone});
      QVERIFY(!form_->Drag().Rubber.TextStampPending);
      // Moving on draws nothing back.
      QTest::mouseMove(View(), At({30, 30}));
      QVERIFY2(WorkEqualsClean(*form_), after);
    };

    // Undo takes the piece and the text painted before it.
    floatPiece();
    QTest::mouseClick(View(), Qt::LeftButton, {}, At({90, 40}));
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) != before);
    floatPiece();
    ClickShown(form_->undo);
    gone("undo");
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);

    floatPiece();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("text.bmp");
    QVERIFY(form_->WriteDocument(file));
    form_->Document().MarkSaved();
    QVERIFY(form_->OpenFile(file));
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
    gone("open");

    floatPiece();
    ClickShown(form_->ToolButton(ToolAdjust));
    gone("hide");
    ClickShown(form_->ToolButton(ToolDraw));

    // Another shape's stroke commits its own paint, never the piece.
    floatPiece();
    test::ChooseFromViewMenu(*form_, form_->PMenu12, "Line");
    test::DragOnView(*form_, {10, 110}, {190, 110}, {{100, 110}});
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(WorkEqualsClean(*form_));
    const TDib& clean = form_->Document().CleanBitmap();
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) QCOMPARE(test::ColorAt(clean, x, y), RGBColor(x, y, 77));
    test::ChooseFromViewMenu(*form_, form_->PMenu12, "Text");

    floatPiece();
    form_->ClearItemClick();
    gone("clear");
  }

  // Super-sampled and turned: a square piece with partial ink.
  void superSampledAndRotated() {
    OpenAndAnswer({100, 60}, [this] {
      dialog_->TextEdit->setText("Ko");
      ClickShown(dialog_->PPsuper);
      dialog_->UDsuperN->setValue(3);
      ClickShown(dialog_->PPRotoChk);
      dialog_->PPRoto_track->setValue(30);
      ClickShown(dialog_->TextOK);
    });
    const TDib& piece = form_->Document().PieceBitmap();
    QCOMPARE(piece.Width(), piece.Height());
    int partial = 0;
    for (int y = 0; y < piece.Height(); ++y)
      for (int x = 0; x < piece.Width(); ++x) {
        const std::uint8_t v = piece.ScanLine(y)[3 * x + 2];
        partial += v > 0 && v < 255;
      }
    QVERIFY(partial > 20);
  }

  // The track and the edit mirror each other; a field without a number gives its default and
  // numbers are held within the range.
  void controlsMirrorAndFallBack() {
    dialog_->PPRoto_track->setValue(-45);
    QCOMPARE(dialog_->PPRotoEdit->text(), QString("-45"));
    dialog_->PPRotoEdit->setText("120");
    QCOMPARE(dialog_->PPRoto_track->value(), 120);
    QCOMPARE(dialog_->PPRoto_track->minimum(), -360);
    QCOMPARE(dialog_->PPRoto_track->maximum(), 360);
    QCOMPARE(dialog_->UDsuperN->minimum(), 2);
    QCOMPARE(dialog_->UDsuperN->maximum(), 5);
    QVERIFY(dialog_->PPnop->isChecked());
    QCOMPARE(dialog_->Params().SuperN, 1);
    dialog_->PPsuper->setChecked(true);
    dialog_->PPRotoChk->setChecked(true);
    dialog_->PPsuperN->setText("");
    dialog_->PPRotoEdit->setText("-");
    TTextPieceParams p = dialog_->Params();
    QCOMPARE(p.SuperN, 2);
    QCOMPARE(p.Angle, 0);
    QVERIFY(p.Rotate);

    QFont font("DejaVu Sans");
    font.setPointSize(14);
    font.setBold(true);
    font.setUnderline(true);
    QCOMPARE(TTextForm::FontCaption(font),
             QString("Font:  ") + font.family() + " - bold underlined  - 14");
  }

 private:
  QWidget* View() { return form_->Paint1->viewport(); }
  QPoint At(QPoint image) const { return test::OnView(*form_, image); }
  // A press with the "Text" shape at `p` opens the dialog, `answer` runs in it; then the
  // press's release.
  void OpenAndAnswer(QPoint p, const std::function<void()>& answer) {
    bool answered = false;
    test::WhenModalIs<TTextForm>([&](TTextForm*) {
      answer();
      answered = true;
    });
    QTest::mousePress(View(), Qt::LeftButton, {}, At(p));
    QTRY_VERIFY(answered);
    QTRY_VERIFY(!dialog_->isVisible());
    QTest::mouseRelease(View(), Qt::LeftButton, {}, At(p));
  }

  TSDIAppForm* form_ = nullptr;
  TTextForm* dialog_ = nullptr;
};

QTEST_MAIN(TextformTest)
#include "TextformTest.moc"
