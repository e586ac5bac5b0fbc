// The Adjust panel on a test host, without the main window: its modes and bases as Capture reads
// them, and the lock that moves all three sliders.
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <utility>

#include "colour/AdjustPanel.h"
#include "support/Click.h"
#include "support/TestHost.h"
#include "widgets/Slidebar.h"

using namespace korvane;
using korvane::test::ClickShown;

// Each test slot gets a fresh test host and panel from init and loses them in cleanup, so slider
// positions, the lock and the checked mode never carry over from one slot to the next.
class AdjustPanelHostTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    host_ = std::make_unique<test::TTestHost>();
    // Build runs BuildAdjustPanel on the host and hands back the panel it made; only a pointer is
    // kept, and it is valid until cleanup resets the host.
    adjust_ = &host_->Build<TAdjustPanel>(&BuildAdjustPanel);
    // ClickShown is meant for shown widgets, so every slot waits here until the panel's window is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(adjust_->Frame()->window()));
  }
  void cleanup() { host_.reset(); }

  // Each button maps to the AdjustMode number that Capture reports, and brightness (1) is clicked
  // last. Because of that, each of the five clicks has to switch away from the mode before it.
  void adjustModesAndBasesAreCaptured() {
    const std::pair<QToolButton*, int> modes[] = {{adjust_->AdjCos, 2}, {adjust_->AdjMax, 3},
                                                  {adjust_->AdjMid, 4}, {adjust_->AdjMin, 5},
                                                  {adjust_->AdjBri, 1}};
    for (const auto& [button, mode] : modes) {
      ClickShown(button);
      QCOMPARE(adjust_->Capture().AdjustMode, mode);
    }
    // The two percent buttons exclude each other: checking "current %" unchecks "max %", and
    // Capture then reports AdjustFromMax as false.
    ClickShown(adjust_->AdjCurPerc);
    QVERIFY(!adjust_->Capture().AdjustFromMax);
    QVERIFY(!adjust_->AdjMaxPerc->isChecked());
  }

  void lockMovesAllThreeSlidersAndResets() {
    // Without the lock, moving one slider leaves the others alone, so red stays at 0 when blue
    // moves to -40.
    adjust_->TrackBlue->SetPosition(-40);
    QCOMPARE(adjust_->TrackRed->Position(), 0);
    // The first click turns the lock on. After that, setting green to 30 moves red and blue to 30
    // and updates all three labels.
    ClickShown(adjust_->AdjChkBox);
    adjust_->TrackGreen->SetPosition(30);
    for (TSlideBar* bar : {adjust_->TrackRed, adjust_->TrackGreen, adjust_->TrackBlue})
      QCOMPARE(bar->Position(), 30);
    for (QLabel* l : {adjust_->TrackRedLab, adjust_->TrackGreenLab, adjust_->TrackBlueLab})
      QCOMPARE(l->text(), QString("30"));
    // A reset while locked clears every slider, not just the green one.
    ClickShown(adjust_->ResetGreen);
    for (TSlideBar* bar : {adjust_->TrackRed, adjust_->TrackGreen, adjust_->TrackBlue})
      QCOMPARE(bar->Position(), 0);
    // The second click turns the lock off. From here ResetRed clears only red, and blue keeps its
    // 20.
    ClickShown(adjust_->AdjChkBox);
    adjust_->TrackRed->SetPosition(10);
    adjust_->TrackBlue->SetPosition(20);
    ClickShown(adjust_->ResetRed);
    QCOMPARE(adjust_->TrackRed->Position(), 0);
    QCOMPARE(adjust_->TrackRedLab->text(), QString("0"));
    QCOMPARE(adjust_->TrackBlue->Position(), 20);
  }

 private:
  std::unique_ptr<test::TTestHost> host_;
  TAdjustPanel* adjust_ = nullptr;
};

QTEST_MAIN(AdjustPanelHostTest)
#include "AdjustPanelHostTest.moc"
