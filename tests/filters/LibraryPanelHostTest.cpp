// The library filter panel on a test host, without the main window: its sizes, Median on a
// picture, and what an Apply that stops tells the host.
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include "engine/ApplyOutcome.h"
#include "filters/IplfiltersPanel.h"
#include "support/Click.h"
#include "support/Pixels.h"
#include "support/StopAt.h"
#include "support/TestHost.h"

using namespace korvane;
using korvane::test::ClickShown;
using korvane::test::ColorAt;

class LibraryPanelHostTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    host_ = std::make_unique<test::TTestHost>();
    ipl_ = &host_->Build<TIplfiltersPanel>(&BuildIplfiltersPanel);
    QTRY_COMPARE(int(ipl_->Filters().size()), kIplFilterCount);
  }
  void cleanup() { host_.reset(); }

  // Changing the columns limits the anchor and puts it in the middle; Median removes a speck,
  // and Undo brings it back.
  void sizesAndMedian() {
    QVERIFY(host_->MakePicture(30, 20));
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) {
        std::uint8_t* p = host_->Document().CleanBitmap().Row(19 - y) + 3 * x;
        p[0] = p[1] = p[2] = (x == 12 && y == 9) ? 255 : 0;
      }
    host_->Document().RestoreWork();
    ipl_->IPLUDXord->setValue(4);
    QCOMPARE(ipl_->IPLUDXcent->maximum(), 3);
    QCOMPARE(ipl_->IPLUDXcent->value(), 1);
    ipl_->IPLUDXord->setValue(3);
    QCOMPARE(ipl_->Filters()[12]->text(), QString("Median"));
    ClickShown(ipl_->Filters()[12]);
    QCOMPARE(ipl_->Capture().Code, 13);
    ClickShown(ipl_->IPLApply);
    QCOMPARE(ColorAt(host_->Document().WorkBitmap(), 12, 9), RGBColor(0, 0, 0));
    QVERIFY(host_->Document().Undo());
    QCOMPARE(ColorAt(host_->Document().WorkBitmap(), 12, 9), RGBColor(255, 255, 255));
    // It ran busy, once, and had nothing to tell.
    QCOMPARE(host_->BusyCommands, 1);
    QVERIFY(host_->Statuses.empty());
  }

  // An Apply stopped at its first look tells the host so, in the command line's words; without
  // a picture Apply does nothing and says nothing.
  void aStoppedApplyIsToldToTheHost() {
    ClickShown(ipl_->IPLApply);
    QCOMPARE(host_->BusyCommands, 0);
    QVERIFY(host_->Statuses.empty());

    QVERIFY(host_->MakePicture(2000, 1000));  // wide enough for many bands
    test::StopAt stop(0);
    host_->Reporter = &stop;
    ClickShown(ipl_->Filters()[12]);
    ClickShown(ipl_->IPLApply);
    host_->Reporter = nullptr;
    QCOMPARE(host_->BusyCommands, 1);
    QCOMPARE(host_->Statuses, std::vector<std::string>{ApplyOutcomeStatus(TApplyOutcome::Stopped)});
  }

 private:
  std::unique_ptr<test::TTestHost> host_;
  TIplfiltersPanel* ipl_ = nullptr;
};

QTEST_MAIN(LibraryPanelHostTest)
#include "LibraryPanelHostTest.moc"
