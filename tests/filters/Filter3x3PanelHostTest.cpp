// The 3x3 filter panel on a test host, without the main window: its controls as they start, and
// what it reads from fields that hold no number.
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include <limits>

#include "engine/Filter3x3.h"
#include "filters/Filter3x3Panel.h"
#include "support/Click.h"
#include "support/TestHost.h"

using namespace korvane;
using korvane::test::ClickShown;

class Filter3x3PanelHostTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    host_ = std::make_unique<test::TTestHost>();
    panel_ = &host_->Build<TFilter3x3Panel>(&BuildFilter3x3Panel);
    QVERIFY(QTest::qWaitForWindowExposed(panel_->Frame()->window()));
  }
  void cleanup() { host_.reset(); }

  void controlsStartWithSoften() {
    QCOMPARE(Coefficients(), (QStringList{"1", "1", "1", "1", "9", "1", "1", "1", "1"}));
    QCOMPARE(panel_->EdFlt3Div->text(), QString("17"));
    QVERIFY(panel_->Flt3Line->isChecked());
    QCOMPARE(panel_->Fields[4]->geometry(), QRect(29, 128, 26, 21));
    QCOMPARE(panel_->Fields[8]->geometry(), QRect(56, 152, 26, 21));
    QCOMPARE(panel_->Flt3DivBias->text(), QString("  Div       Bias"));
  }

  // What a user types that is not a number reads as 0, 1 and 0; a divisor of 0 acts as 1 and
  // the field then says so.
  void fieldsThatAreNotNumbers() {
    panel_->Fields[0]->setText("x");
    panel_->Fields[4]->setText("-2147483648");
    panel_->EdFlt3Bias->setText("1.5");
    panel_->EdFlt3Div->setText("");
    ClickShown(panel_->Flt3Bool);
    ClickShown(panel_->Flt3CWrap);
    TFilterRecord r = panel_->Capture();
    QCOMPARE(r.Coef[0], 0);
    QCOMPARE(r.Coef[4], std::numeric_limits<std::int32_t>::min());
    QCOMPARE(r.Bias, 0);
    QCOMPARE(r.Divisor, 1);
    QCOMPARE(r.Mode, int{FilterArithBool});
    QCOMPARE(int(r.Wrap), 1);
    QCOMPARE(r.Applied, 9);
    panel_->EdFlt3Div->setText("0");
    r = panel_->Capture();
    QCOMPARE(r.Divisor, 1);
    QCOMPARE(panel_->EdFlt3Div->text(), QString("1"));
  }

 private:
  QStringList Coefficients() const {
    QStringList texts;
    for (const QLineEdit* f : panel_->Fields) texts << f->text();
    return texts;
  }

  std::unique_ptr<test::TTestHost> host_;
  TFilter3x3Panel* panel_ = nullptr;
};

QTEST_MAIN(Filter3x3PanelHostTest)
#include "Filter3x3PanelHostTest.moc"
