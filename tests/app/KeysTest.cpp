// The keys a user stops and takes back commands with, in the real window: a tap of Escape while a
// long command runs, and Ctrl+Z / Ctrl+Y once a panel's field has been typed into.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "app/SDIAppForm.h"
#include "base/Parallel.h"
#include "engine/ApplyOutcome.h"
#include "engine/Document.h"
#include "engine/ToolPanel.h"
#include "filters/Filter3x3Panel.h"
#include "filters/Iplfilters.h"
#include "filters/IplfiltersPanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Pixels.h"

using namespace korvane;
using korvane::test::ClickShown;

namespace {

void PostKey(QObject* to, QEvent::Type type) {
  QCoreApplication::postEvent(to, new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier));
}

// A picture with no two neighbours alike, so that a median changes nearly every pixel.
void FillNoise(TDib& picture) {
  std::uint32_t state = 12345;
  for (int row = 0; row < picture.Height(); ++row) {
    std::uint8_t* p = picture.Row(row);
    for (int k = 0; k < 3 * picture.Width(); ++k) {
      state = state * 1664525u + 1013904223u;
      p[k] = static_cast<std::uint8_t>(state >> 24);
    }
  }
}

}  // namespace

class KeysTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    QVERIFY(test::ShowEditor(*form_));
  }
  void cleanup() {
    delete form_;
    SetThreadCount(0);
  }

  // The key cannot be asked for between two looks at it: a press and its release that both come
  // in between still stop the command at the next look, and only a command.
  void aTapBetweenTwoLooksStopsACommand_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("released");
    QTest::addColumn<bool>("stops");
    QTest::newRow("tap while a command runs") << true << true << true;
    QTest::newRow("key held while a command runs") << true << false << true;
    QTest::newRow("tap with no command") << false << true << false;
  }
  void aTapBetweenTwoLooksStopsACommand() {
    QFETCH(bool, busy);
    QFETCH(bool, released);
    QFETCH(bool, stops);
    std::optional<TSDIAppForm::TBusy> command;
    if (busy) command.emplace(*form_);
    PostKey(form_, QEvent::KeyPress);
    if (released) PostKey(form_, QEvent::KeyRelease);
    QCOMPARE(form_->EscapeHeld(), stops);
    // A tap is seen once; a key held down is seen until it is let go.
    QCOMPARE(form_->EscapeHeld(), stops && !released);
    if (!released) PostKey(form_, QEvent::KeyRelease);
    QCOMPARE(form_->EscapeHeld(), false);
  }

  // FilterB's Median 15 x 15 on one thread, and a tap of Escape a tenth of a second long while it
  // runs: it stops, keeping the rows [0, k) filtered as the whole picture would be and the rest as
  // they were; the status bar gets its text back.
  void aTapOfEscapeStopsALongApply() {
    constexpr int kWidth = 1400, kHeight = 1000;
    form_->NewImage->UDWidth->setValue(kWidth);
    form_->NewImage->UDHeight->setValue(kHeight);
    QVERIFY(form_->LoadOrCreate(TempPictureName, true));
    TDocument& doc = form_->Document();
    FillNoise(doc.CleanBitmap());
    doc.RestoreWork();
    const std::vector<std::uint8_t> original = test::BitmapBytes(doc.CleanBitmap());

    auto& panel = PanelAs<TIplfiltersPanel>(*form_->ToolPanel(ToolFilterB));
    ClickShown(form_->ToolButton(ToolFilterB));
    QTRY_COMPARE(int(panel.Filters().size()), kIplFilterCount);
    ClickShown(panel.Filters()[12]);
    panel.IPLUDXord->setValue(15);
    panel.IPLUDYord->setValue(15);
    const TIplFilterParams median = panel.Capture();
    QCOMPARE(median.Code, 13);
    QCOMPARE(median.AnchorX, 7);

    // What the whole picture gives.
    TDocument whole;
    TDib copy;
    QVERIFY(copy.SetSize(kWidth, kHeight));
    std::memcpy(copy.Rows(), original.data(), original.size());
    QVERIFY(whole.LoadOrCreate(std::move(copy)));
    TNoProgress quiet;
    QCOMPARE(ApplyIplFilter(whole, form_->Editor(), median, quiet), TApplyOutcome::Completed);

    SetThreadCount(1);
    std::thread tapper;
    QObject waiting;  // its end cancels a wait still pending
    // Once the command runs (its cursor is up), a press, and its release a tenth of a second
    // later, come as the keyboard would send them.
    std::function<void()> tapWhenBusy = [&] {
      if (!QApplication::overrideCursor()) {
        QTimer::singleShot(0, &waiting, tapWhenBusy);
        return;
      }
      PostKey(form_, QEvent::KeyPress);
      tapper = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PostKey(form_, QEvent::KeyRelease);
      });
    };
    QTimer::singleShot(0, &waiting, tapWhenBusy);
    const QString status = form_->StatusPanelText(0);
    ClickShown(panel.IPLApply);
    if (tapper.joinable()) tapper.join();
    QApplication::processEvents();  // the release

    const std::ptrdiff_t stride = doc.RowStride();
    const std::size_t rowBytes = 3 * kWidth;
    const auto rowIs = [&](const TDib& picture, const std::uint8_t* expected, int row) {
      return std::memcmp(picture.Row(row), expected + row * stride, rowBytes) == 0;
    };
    int kept = 0;
    while (kept < kHeight && rowIs(doc.CleanBitmap(), whole.CleanBitmap().Rows(), kept)) ++kept;
    QVERIFY2(kept > 0 && kept < kHeight, qPrintable(QString::number(kept)));
    for (int row = kept; row < kHeight; ++row)
      QVERIFY2(rowIs(doc.CleanBitmap(), original.data(), row), qPrintable(QString::number(row)));
    QVERIFY(test::WorkEqualsClean(*form_));
    QCOMPARE(form_->StatusPanelText(0).toStdString(), ApplyOutcomeStatus(TApplyOutcome::Stopped));
    QVERIFY(!QApplication::overrideCursor());
  }

  // Every Apply runs one way: an outcome other than completed is told in the status bar, in the
  // words the command line uses; a completed one leaves the status as it was.
  void anApplyThatDidNotCompleteSaysSo_data() {
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("told");
    QTest::newRow("completed") << int(TApplyOutcome::Completed) << QString();
    QTest::newRow("no undo copy")
        << int(TApplyOutcome::NoUndo)
        << "The operation found no memory for its copy; the picture is unchanged.";
    QTest::newRow("refused")
        << int(TApplyOutcome::Failed)
        << "The operation could not be applied to this picture; the picture is unchanged.";
    QTest::newRow("stopped") << int(TApplyOutcome::Stopped)
                             << "The operation was stopped; the part done is kept.";
  }
  void anApplyThatDidNotCompleteSaysSo() {
    QFETCH(int, outcome);
    QFETCH(QString, told);
    test::MakeDocument(*form_, 40, 30);
    const QString before = form_->StatusPanelText(0);
    bool ran = false;
    RunApply(*form_, [&] {
      ran = true;
      return static_cast<TApplyOutcome>(outcome);
    });
    QVERIFY(ran);
    QCOMPARE(form_->StatusPanelText(0), told.isEmpty() ? before : told);
    // The panel keeps its width; a sentence longer than it shows whole under the pointer.
    if (!told.isEmpty()) QCOMPARE(form_->findChild<QLabel*>("StatusPanel0")->toolTip(), told);
  }

  // "Sharpen +", 10 typed into the centre field: before Apply, Ctrl+Z takes the typing back;
  // after Apply it takes the picture back and the field keeps its 10, and Ctrl+Y redoes the
  // picture.
  void ctrlZAfterAFieldIsTypedInto_data() {
    QTest::addColumn<bool>("apply");
    QTest::newRow("while typing") << false;
    QTest::newRow("after Apply") << true;
  }
  void ctrlZAfterAFieldIsTypedInto() {
    QFETCH(bool, apply);
    test::MakeDocument(*form_, 40, 30);
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    auto& panel = PanelAs<TFilter3x3Panel>(*form_->ToolPanel(ToolFilterA));
    ClickShown(form_->ToolButton(ToolFilterA));
    test::PickFromPopup(panel.Flt3Pred, form_->PMenu13, "Sharpen +");
    // The offscreen platform hands the activation to the closed popup once events run; a window
    // manager gives it back to the main window.
    QApplication::processEvents();
    QApplication::setActiveWindow(form_);
    QTRY_COMPARE(QApplication::activeWindow(), form_);
    QLineEdit* centre = panel.Fields[4];
    QCOMPARE(centre->text(), QString("9"));
    centre->setFocus();
    centre->selectAll();
    QTest::keyClicks(centre, "10");
    QCOMPARE(centre->text(), QString("10"));
    std::vector<std::uint8_t> filtered;
    if (apply) {
      ClickShown(panel.ImgFlt3);
      filtered = test::BitmapBytes(form_->Document().CleanBitmap());
      QVERIFY(filtered != before);
    }
    QCOMPARE(QApplication::focusWidget(), centre);
    QTest::keyClick(centre, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(centre->text(), QString(apply ? "10" : "9"));
    QCOMPARE(test::BitmapBytes(form_->Document().CleanBitmap()), before);
    if (!apply) return;
    QTest::keyClick(centre, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(test::BitmapBytes(form_->Document().CleanBitmap()), filtered);
    QCOMPARE(centre->text(), QString("10"));
  }

 private:
  TSDIAppForm* form_ = nullptr;
};

QTEST_MAIN(KeysTest)
#include "KeysTest.moc"
