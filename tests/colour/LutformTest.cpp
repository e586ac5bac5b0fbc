// The look-up-table dialog opened from the main window: the chart shows the editor's curve, a
// line drawn with the right or middle button reaches the editor only through "OK", the curve
// buttons, and ".LUT" files picked from its list and saved from it.
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

#include <functional>

#include "app/GeneralParams.h"
#include "app/SDIAppForm.h"
#include "app/Usersave1.h"
#include "colour/Lutform1.h"
#include "engine/EditorState.h"
#include "engine/LutCurve.h"
#include "engine/UserFiles.h"
#include "support/Click.h"
#include "support/Modal.h"

using namespace korvane;
using korvane::test::Click;
using korvane::test::WhenModalIs;

namespace {

TLutTable Negative() {
  TLutTable table{};
  for (int i = 0; i < 256; ++i) table[i] = 255 - i;
  return table;
}

// The client pixel of the chart's viewport that shows the value (x, y).
QPoint At(TLUTForm* form, double x, double y) {
  QChart* chart = form->LUTChart->chart();
  const QPointF inChart = chart->mapToPosition(QPointF(x, y), form->Series1);
  return form->LUTChart->mapFromScene(chart->mapToScene(inChart));
}

// The curve the chart draws, read back from its points.
TLutTable Shown(TLUTForm* form) {
  TLutTable table{};
  table.fill(-1);
  const QList<QPointF> points = form->Series1->upperSeries()->points();
  if (points.size() != 256) return table;
  for (int i = 0; i < 256; ++i)
    if (points[i].x() == i) table[i] = static_cast<std::int32_t>(points[i].y());
  return table;
}

int ReadOut(const QLabel* label, const QString& prefix) {
  return label->text().startsWith(prefix) ? label->text().mid(prefix.size()).toInt() : -9999;
}

}  // namespace

class LutformTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    const std::string dir = QFile::encodeName(dir_.path()).toStdString();
    TLutTable stored = Negative();
    stored[0] = 300;  // held to 255 as it loads
    const std::vector<std::uint8_t> bytes = LutTableBytes(stored);
    QVERIFY(WriteUserFile(dir, "Negative", "Negative curve", ".LUT", bytes));
    // A description and a quarter of a table: too short to load.
    QFile shortFile(dir_.filePath("Short.lut"));
    QVERIFY(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(QByteArray::fromStdString(FrameDescription("Cut short")));
    shortFile.write(QByteArray(256, '\x10'));
  }

  void init() {
    form_ = new TSDIAppForm;
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    form_->GeneralParams->UserFilterDir = dir_.path();
    form_->RebuildUserLists();
  }
  void cleanup() { delete form_; }

  void theChartShowsTheEditorsCurve() {
    form_->Editor().LutTable = Negative();
    Edit([](TLUTForm* f) {
      QCOMPARE(f->windowTitle(), QString("User defined LUT..."));
      QVERIFY(f->isModal());
      QCOMPARE(f->LUTChart->chart()->title(),
               QString("LUT definition (use right mouse button for drawing)"));
      QVERIFY(!f->LUTChart->chart()->legend()->isVisible());
      for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        auto* axis = qobject_cast<QValueAxis*>(f->LUTChart->chart()->axes(o).value(0));
        QVERIFY(axis);
        QCOMPARE(axis->min(), 0.0);
        QCOMPARE(axis->max(), 255.0);
      }
      QCOMPARE(f->Series1->brush().color(), QColor(0x00, 0x00, 0xA0));
      QCOMPARE(f->Series1->upperSeries()->count(), 256);
      QCOMPARE(Shown(f), Negative());
      QCOMPARE(f->Label3->text(), QString());
      Click(f->Cancel_btn);
    });
  }

  // A drag from (20, 200) to (200, 60) in chart values, closed in different ways.
  void aDragReachesTheEditorOnlyThroughOk_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("close");
    QTest::addColumn<bool>("draws");
    QTest::addColumn<bool>("kept");
    QTest::newRow("right, OK") << int{Qt::RightButton} << "OK" << true << true;
    QTest::newRow("middle, OK") << int{Qt::MiddleButton} << "OK" << true << true;
    QTest::newRow("right, Cancel") << int{Qt::RightButton} << "Cancel" << true << false;
    QTest::newRow("right, Escape") << int{Qt::RightButton} << "Escape" << true << false;
    QTest::newRow("right, close box") << int{Qt::RightButton} << "close" << true << false;
    QTest::newRow("left, OK") << int{Qt::LeftButton} << "OK" << false << false;
  }
  void aDragReachesTheEditorOnlyThroughOk() {
    QFETCH(int, button);
    QFETCH(QString, close);
    QFETCH(bool, draws);
    QFETCH(bool, kept);
    const auto mouse = static_cast<Qt::MouseButton>(button);
    TLutTable drawn{};
    Edit([&](TLUTForm* f) {
      Drag(f, mouse, draws);
      drawn = f->Curve();
      if (close == "OK")
        Click(f->OK_btn);
      else if (close == "Cancel")
        Click(f->Cancel_btn);
      else if (close == "Escape")
        QTest::keyClick(f, Qt::Key_Escape);
      else
        f->close();
    });
    QVERIFY(!form_->LUTForm->isVisible());
    if (!draws) {
      QCOMPARE(drawn, InitLut());
      QCOMPARE(form_->Editor().LutTable, InitLut());
      return;
    }
    // The line's height at x = 100 is 200 - 140 * 80 / 180, about 137.8.
    QVERIFY2(std::abs(drawn[100] - 137) <= 3, qPrintable(QString::number(drawn[100])));
    QVERIFY(drawn[150] < drawn[100]);
    for (int i : {0, 10, 15, 210, 255}) QCOMPARE(drawn[i], i);
    QCOMPARE(form_->Editor().LutTable, kept ? drawn : InitLut());
  }

  // The dialog starts from the editor's curve each time it opens, not from its last drawing.
  void reopeningStartsFromTheEditorsCurve() {
    Edit([](TLUTForm* f) {
      Click(f->Button2);
      QCOMPARE(Shown(f)[200], 0);
      Click(f->Cancel_btn);
    });
    Edit([](TLUTForm* f) {
      QCOMPARE(f->Curve(), InitLut());
      QCOMPARE(Shown(f), InitLut());
      QVERIFY(!f->LutDrawing);
      QVERIFY(!f->LutLineShown);
      Click(f->Cancel_btn);
    });
  }

  void theCurveButtons() {
    struct Case {
      std::vector<const char*> clicks;
      std::int32_t (*expected)(int i);
    };
    const Case cases[] = {
        {{"Button3"}, [](int i) { return 255 - i; }},
        {{"Button3", "Button1"}, [](int i) { return i; }},
        {{"Button2"}, [](int) { return 0; }},
        {{"Button2", "Button3"}, [](int) { return 255; }},
        {{"Button4"}, [](int i) { return i < 128 ? 0 : i; }},
        {{"Button5"}, [](int i) { return i < 128 ? i : 0; }},
    };
    for (const Case& c : cases) {
      form_->Editor().LutTable = InitLut();
      Edit([&](TLUTForm* f) {
        for (const char* name : c.clicks) Click(f->findChild<QPushButton*>(name));
        QCOMPARE(Shown(f), f->Curve());
        Click(f->OK_btn);
      });
      for (int i = 0; i < 256; ++i)
        QVERIFY2(form_->Editor().LutTable[i] == c.expected(i),
                 qPrintable(QString("%1 at %2").arg(c.clicks.back()).arg(i)));
    }
    const QStringList captions = {"Default", "Clear all", "Invert", "Clear left", "Clear right"};
    for (int k = 0; k < 5; ++k)
      QCOMPARE(form_->LUTForm->findChild<QPushButton*>(QString("Button%1").arg(k + 1))->text(),
               captions[k]);
  }

  void aFileFromTheListLoadsAndAShortOneDoesNot() {
    Edit([](TLUTForm* f) {
      QCOMPARE(f->UserList->count(), 2);
      QCOMPARE(f->UserList->item(0)->data(Qt::UserRole).toString(), QString("Negative.LUT"));
      QCOMPARE(f->UserList->item(1)->data(Qt::UserRole).toString(), QString("Short.lut"));
      ClickItem(f, 0);
      QCOMPARE(f->Label3->text().trimmed(), QString("Negative curve"));
      QCOMPARE(Shown(f), Negative());  // entry 0 was 300 in the file
      ClickItem(f, 1);
      QCOMPARE(f->Label3->text(), QString("?"));
      QCOMPARE(Shown(f), Negative());
      Click(f->OK_btn);
    });
    QCOMPARE(form_->Editor().LutTable, Negative());
  }

  // "Save" writes the curve shown through the save dialog, and the list offers the new file.
  void saveWritesTheCurveAndRefillsTheList() {
    Edit([](TLUTForm* f) {
      Click(f->Button3);
      WhenModalIs<TUserSave>([](TUserSave* dialog) {
        dialog->FileName->setEditText("Saved");
        dialog->FilterName->setText("Saved curve");
        Click(dialog->OKbtn);
      });
      Click(f->Save_btn);
      QCOMPARE(f->UserList->count(), 3);
      Click(f->Button1);
      ClickItem(f, 1);
      QCOMPARE(f->Label3->text().trimmed(), QString("Saved curve"));
      QCOMPARE(f->Curve(), Negative());
      Click(f->Cancel_btn);
    });
    QCOMPARE(form_->Editor().LutTable, InitLut());
    QVERIFY(QFile::remove(dir_.filePath("Saved.LUT")));
  }

 private:
  // Opens the dialog as the host does, runs `act` inside it, and returns when it has closed.
  void Edit(std::function<void(TLUTForm*)> act) {
    WhenModalIs<TLUTForm>([act](TLUTForm* f) {
      act(f);
      // A failed check leaves `act` early; the dialog must still close.
      if (f->isVisible()) f->reject();
    });
    form_->EditLut();
  }

  static void Drag(TLUTForm* f, Qt::MouseButton button, bool draws) {
    QTRY_VERIFY(f->LUTChart->chart()->plotArea().width() > 200);
    QWidget* vp = f->LUTChart->viewport();
    const QPoint from = At(f, 20, 200);
    const QPoint to = At(f, 200, 60);
    QTest::mousePress(vp, button, {}, from);
    QCOMPARE(f->LutDrawing, draws);
    // The read-out follows the cursor whether or not a line is being drawn.
    QTest::mouseMove(vp, At(f, 100.5, 130.5));
    QVERIFY(std::abs(ReadOut(f->Label1, "X = ") - 100) <= 1);
    QVERIFY(std::abs(ReadOut(f->Label2, "Y = ") - 130) <= 1);
    QCOMPARE(f->LutLineShown, draws);
    QTest::mouseMove(vp, to);
    QTest::mouseRelease(vp, button, {}, to);
    QVERIFY(!f->LutDrawing);
    QVERIFY(!f->LutLineShown);
    QCOMPARE(Shown(f), f->Curve());
  }

  static void ClickItem(TLUTForm* f, int row) {
    QListWidgetItem* item = f->UserList->item(row);
    QVERIFY(item);
    QTest::mouseClick(f->UserList->viewport(), Qt::LeftButton, {},
                      f->UserList->visualItemRect(item).center());
  }

  QTemporaryDir dir_;
  TSDIAppForm* form_ = nullptr;
};

QTEST_MAIN(LutformTest)
#include "LutformTest.moc"
