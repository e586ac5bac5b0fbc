// The brush dialog driven by clicks and keys: what it shows, what "OK" applies, what every other
// close leaves alone, and the limits its controls hold.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <climits>

#include "engine/Brush.h"
#include "paint/Brushform1.h"
#include "support/Click.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

// What the first activation leaves: the defaults put into the dialog and applied.
struct TBrushState {
  // Brush is the live settings object the form is built on and that "OK" writes into; tests
  // compare it against a second, separately built TBrushState taken as the baseline.
  BrushSettings Brush;
  // Kept holds the dialog's own per-style panel values, handed to the form by reference next to
  // Brush, so a closing with "OK" can change it as well as Brush.
  TBrushDialog Kept;
  // DefaultBrushDialog has to run before ApplyBrushDialog, since the apply step reads Kept; each
  // test builds its own TBrushState, so no test sees another test's edits.
  TBrushState() {
    DefaultBrushDialog(Kept);
    ApplyBrushDialog(Kept, Brush);
  }
};

// Sends the key as separate clicks, so a row asking for 12 presses gets 12 single steps through
// the widget's own key handling; a count of zero or less sends nothing.
void Press(QWidget* widget, Qt::Key key, int times = 1) {
  for (int i = 0; i < times; ++i) QTest::keyClick(widget, key);
}

// Check boxes and radios answer only on their indicator and text, not across their whole width.
using korvane::test::Click;

// Maps a field name from controlsHoldTheirLimits_data to the matching BrushSettings member;
// SizeVaryPercent goes through SizeVaryToPercent so the table can state a percent. An unknown name
// gives INT_MIN, which no expected value in the table equals, so a misspelt field fails the
// comparison.
int Field(const BrushSettings& b, const QString& name) {
  if (name == "BrushSize") return b.BrushSize;
  if (name == "Capacity") return b.Capacity;
  if (name == "Jitter") return b.Jitter;
  if (name == "RepeatCount") return b.RepeatCount;
  if (name == "FadeSize") return b.FadeSize;
  if (name == "SizeVaryPercent") return SizeVaryToPercent(b.SizeVary);
  if (name == "ColorVary") return b.ColorVary;
  if (name == "BlurKernel") return b.BlurKernel;
  if (name == "BumpScale") return b.BumpScale;
  if (name == "BumpLimit") return b.BumpLimit;
  if (name == "BumpRoughness") return b.BumpRoughness;
  if (name == "FalloffPercent") return b.FalloffPercent;
  if (name == "LineThickness") return b.LineThickness;
  if (name == "LineCount") return b.LineCount;
  if (name == "IntensityVary") return b.IntensityVary;
  return INT_MIN;
}

// Collects item texts in index order, so a comparison with a QStringList literal checks both the
// wording and the order of the entries.
QStringList Texts(QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// Same as the combo overload but for a fixed array of radio buttons such as Br1_rad; the result
// follows array order, not screen layout.
template <std::size_t N>
QStringList Texts(const std::array<QRadioButton*, N>& radios) {
  QStringList texts;
  for (QRadioButton* r : radios) texts << r->text();
  return texts;
}

}  // namespace

// Each slot builds its own TBrushState and TBrushForm, so slots can run in any order; a slot
// ending in _data feeds rows to the slot of the same name.
class TestBrushForm : public QObject {
  Q_OBJECT

 private slots:
  void showsTheDefaults() {
    TBrushState s;
    TBrushForm form(s.Brush, s.Kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QString("Brush styles & numeric parameters"));
    QVERIFY(form.BrBt_1->isChecked());
    QVERIFY(form.Br1Pan->isVisible());
    for (QWidget* hidden : {form.Br2Pan, form.Br3Pan, form.Br4Pan, form.Br5Pan, form.Br6Pan})
      QVERIFY(!hidden->isVisible());
    // The size track sits one above its edit: position 11 shows size 10, the same offset of 1 that
    // the size row of editsMirrorTheirTracks_data gives.
    QCOMPARE(form.TrackSize->Position(), 11);
    QCOMPARE(form.UDSize->value(), 10);
    QCOMPARE(form.TrackQpct->Position(), 100);
    QCOMPARE(form.TrackJitter->Position(), 0);
    QCOMPARE(form.TrackLoop->Position(), 0);
    QCOMPARE(form.TrackSizeVary->Position(), 0);
    QCOMPARE(form.TrackColorVary->Position(), 0);
    QCOMPARE(form.TrackFade->Position(), form.TrackFade->Min());
    // The fade edit also carries an offset of 1, so edit value 1 means the fade track rests at
    // position 2, the position "Default" restores later.
    QCOMPARE(form.UDFade->value(), 1);
    QCOMPARE(Texts(form.FH_combo1), (QStringList{"No fading", "Fade out", "Fade in",
                                                 "Fade out and back", "Fade in and back"}));
    QCOMPARE(form.FH_combo1->currentIndex(), 0);
    QCOMPARE(form.FH_chk1->text(), QString("Connected drawing"));
    QVERIFY(form.FH_chk1->isChecked());
    QCOMPARE(form.Br_rand->text(), QString("chalk effect"));
    QCOMPARE(form.Br_invert->text(), QString("invert intensity"));
    QCOMPARE(form.Br_blur->text(), QString("blur kernel:"));
    for (QCheckBox* off : {form.Br_rand, form.Br_invert, form.Br_blur, form.Br_bump})
      QVERIFY(!off->isChecked());
    QCOMPARE(form.Br_UD->value(), 3);
    QCOMPARE(form.Br_UD1->value(), 1);
    QCOMPARE(form.Br_UD2->value(), 64);
    QCOMPARE(form.Br_UD3->value(), 0);
    QCOMPARE(form.ShiftLR->text(), QString("1"));
    QCOMPARE(form.ShiftUD->text(), QString("-1"));

    // Style panels at their own defaults.
    QCOMPARE(form.Br1_track1->Position(), 100);
    QCOMPARE(form.TrackLabel(form.Br1_track1)->text(), QString("100%"));
    QCOMPARE(form.Br1_track2->Position(), 2);
    // The thickness label shows the position minus one, so position 2 reads "1";
    // tracksFollowTheSize checks the same rule at every size.
    QCOMPARE(form.TrackLabel(form.Br1_track2)->text(), QString("1"));
    // "Scratches" unchecked: the count track rests at half the size and cannot be moved.
    QCOMPARE(form.Br1_chk1->text(), QString("Scratches"));
    QVERIFY(!form.Br1_chk1->isChecked());
    QVERIFY(!form.Br1_track3->isEnabled());
    // The resting count is half the brush size: size 10 gives 5.
    QCOMPARE(form.TrackLabel(form.Br1_track3)->text(), QString("5"));
    QCOMPARE(form.Br3_chk1->text(), QString("Lines"));
    const QStringList scratches{"No scratch", "Parallel ", "Splash ",
                                "Mesh",       "To point",  "From point"};
    QCOMPARE(Texts(form.Br1_rad), scratches);
    QCOMPARE(Texts(form.Br2_rad), scratches);
    QCOMPARE(Texts(form.Br3_rad), (QStringList{"Parallel ", "Mesh", "To point", "From point"}));
    QCOMPARE(Texts(form.Br6_rad), (QStringList{"Vary ", "Falloff"}));
    QVERIFY(form.Br1_rad[0]->isChecked());
    QVERIFY(form.Br3_rad[0]->isChecked());
    QVERIFY(form.Br6_rad[0]->isChecked());
    QCOMPARE(form.Br6_track2->Position(), 0);
    QCOMPARE(form.TrackLabel(form.Br6_track2)->text(), QString("0"));
    QCOMPARE(form.Br6_track3->Position(), 0);
    QCOMPARE(form.TrackLabel(form.Br6_track4)->text(), QString("100%"));
    QCOMPARE(form.BrushOK->text(), QString("OK"));
    QCOMPARE(form.BrushCancel->text(), QString("Cancel"));
    QCOMPARE(form.BrushDef->text(), QString("Default"));

    // Built after the form exists, so it is still a pure default state; "OK" on an untouched
    // dialog must reproduce it exactly, and those defaults must also equal a value-initialised
    // BrushSettings.
    const TBrushState before;
    Click(form.BrushOK);
    QVERIFY(!form.isVisible());
    QVERIFY(s.Brush == before.Brush);
    QVERIFY(s.Brush == BrushSettings{});
  }

  // Shows that the form rereads Brush each time it is shown, not just when it is constructed.
  void showsTheLiveBrushOnEveryShowing() {
    TBrushState s;
    TBrushForm form(s.Brush, s.Kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Click(form.BrushOK);
    // Changed behind the dialog's back, as the settings reader does.
    s.Brush.BrushSize = 33;
    // One step above 40 percent, so the track shows 41 instead of 40; this is where the rounding
    // up is seen.
    s.Brush.Capacity = CapacityFromPercent(40) + 1;
    // SplashBrush selects style button 4 and its panel, and a ChalkDivisor of 2 is shown by the
    // "chalk effect" box being checked.
    s.Brush.BrushStyle = SplashBrush;
    s.Brush.ChalkDivisor = 2;
    form.show();
    QCOMPARE(form.TrackSize->Position(), 34);
    QCOMPARE(form.UDSize->value(), 33);
    QCOMPARE(form.TrackQpct->Position(), 41);  // rounded up
    QVERIFY(form.BrBt_4->isChecked());
    QVERIFY(form.Br4Pan->isVisible());
    QVERIFY(!form.Br1Pan->isVisible());
    QVERIFY(form.Br_rand->isChecked());
  }

  void styleSwitchKeepsEveryStylesOwnValues() {
    TBrushState s;
    TBrushForm form(s.Brush, s.Kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // PageUp moves the edit by 10, from 10 to 20, and the size track follows to position 21.
    Press(form.UDSize, Qt::Key_PageUp);  // size 20
    QCOMPARE(form.TrackSize->Position(), 21);

    // Style 1: falloff 0 %, scratches on, "Mesh", widest and most scratches.
    Press(form.Br1_track1, Qt::Key_Home);
    Click(form.Br1_chk1);
    Click(form.Br1_rad[3]);
    Press(form.Br1_track2, Qt::Key_End);
    Press(form.Br1_track3, Qt::Key_End);
    // At size 20 the thickness track stops at half the size and the count track at the size, so
    // the labels read 10 and 20, which are positions 11 and 21.
    QCOMPARE(form.TrackLabel(form.Br1_track2)->text(), QString("10"));
    QCOMPARE(form.TrackLabel(form.Br1_track3)->text(), QString("20"));

    // Style 3: strongest variation, "To point", thickness 2, "Lines" left unchecked.
    Click(form.BrBt_3);
    QVERIFY(form.Br3Pan->isVisible());
    QVERIFY(!form.Br1Pan->isVisible());
    Press(form.Br3_track2, Qt::Key_End);
    Click(form.Br3_rad[2]);
    // One step right from position 2 gives position 3, which is applied as thickness 2.
    Press(form.Br3_track1, Qt::Key_Right);

    // Style 6: falloff 90 % over line periods of thickness 1 + spacing 3.
    Click(form.BrBt_6);
    Click(form.Br6_rad[1]);
    // The spacing track starts at 0, and its label shows the position as it is, so three steps
    // give spacing 3.
    Press(form.Br6_track2, Qt::Key_Right, 3);
    Press(form.Br6_track4, Qt::Key_PageDown);
    QCOMPARE(form.TrackLabel(form.Br6_track4)->text(), QString("90%"));

    // Going back to a style must bring back the values set in its panel, not reset them.
    Click(form.BrBt_1);
    QCOMPARE(form.Br1_track1->Position(), 0);
    QCOMPARE(form.TrackLabel(form.Br1_track1)->text(), QString("0%"));
    QVERIFY(form.Br1_chk1->isChecked());
    QVERIFY(form.Br1_rad[3]->isChecked());
    QCOMPARE(form.Br1_track2->Position(), 11);
    QCOMPARE(form.Br1_track3->Position(), 21);
    QVERIFY(form.Br1_track3->isEnabled());

    Click(form.BrBt_3);
    QCOMPARE(form.Br3_track2->Position(), 255);
    QVERIFY(form.Br3_rad[2]->isChecked());
    QCOMPARE(form.Br3_track1->Position(), 3);
    QVERIFY(!form.Br3_chk1->isChecked());

    // Only the shown style, here 3, is applied to Brush. LineCount is 10, half of size 20, because
    // "Lines" is unchecked; style 1's edits survive only in Kept.
    Click(form.BrushOK);
    QCOMPARE(s.Brush.BrushStyle, int{RandomLinesBrush});
    QCOMPARE(s.Brush.LineVariant, 2);
    QCOMPARE(s.Brush.LineThickness, 2);
    QCOMPARE(s.Brush.IntensityVary, 255);
    QCOMPARE(s.Brush.LineCount, 10);  // "Lines" unchecked: half the size
    QCOMPARE(s.Brush.FalloffPercent, 0);
    QVERIFY(s.Kept.Lines(1) == (TBrushStyleLines{0, 3, 11, 21, 0, true}));

    // The kept panels come back with the next showing.
    form.show();
    QVERIFY(form.Br3Pan->isVisible());
    Click(form.BrBt_6);
    QVERIFY(form.Br6_rad[1]->isChecked());
    QCOMPARE(form.Br6_track2->Position(), 3);
    Click(form.BrBt_1);
    QCOMPARE(form.Br1_track3->Position(), 21);
    Click(form.BrBt_6);
    Click(form.BrushOK);
    QCOMPARE(s.Brush.BrushStyle, int{ParallelLinesBrush});
    QCOMPARE(s.Brush.LineThickness, 1);
    QCOMPARE(s.Brush.LineCount, 3);
    QCOMPARE(s.Brush.FalloffPercent, 90);
    // 20 / 4 is the size over one line period of thickness 1 plus spacing 3.
    QCOMPARE(s.Brush.FalloffStep, ComputeFalloffStep(20 / 4, 90));
    QCOMPARE(s.Brush.IntensityVary, 0);
  }

  // Each row closes the dialog a different way: 0 clicks Cancel, 1 presses Escape, 2 calls
  // close().
  void closingWithoutOkChangesNothing_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
  }

  void closingWithoutOkChangesNothing() {
    QFETCH(int, how);
    TBrushState s;
    const TBrushState before;
    TBrushForm form(s.Brush, s.Kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Touches edits, tracks, the combo, a check box, an offset button and a second style's panel,
    // so the check covers both Brush and Kept.
    Press(form.UDSize, Qt::Key_PageUp);
    Press(form.TrackQpct, Qt::Key_Home);
    // Down on the combo moves it from index 0 to 1, which is confirmed before closing.
    Press(form.FH_combo1, Qt::Key_Down);
    Click(form.Br_blur);
    Click(form.ShiftNE);
    Click(form.BrBt_2);
    Click(form.Br2_chk1);
    Click(form.Br2_rad[3]);
    Press(form.Br2_track3, Qt::Key_End);
    QCOMPARE(form.FH_combo1->currentIndex(), 1);

    switch (how) {
      case 0:
        Click(form.BrushCancel);
        break;
      case 1:
        QTest::keyClick(&form, Qt::Key_Escape);
        break;
      default:
        form.close();
        break;
    }
    QVERIFY(!form.isVisible());
    // Comparing with a fresh default state shows that neither the brush nor the kept panels took
    // any of the edits.
    QVERIFY(s.Brush == before.Brush);
    QVERIFY(s.Kept == before.Kept);

    // Showing again reloads every control from Brush and Kept, so the discarded edits are gone
    // from the controls too, not just from the settings.
    form.show();
    QCOMPARE(form.TrackSize->Position(), 11);
    QCOMPARE(form.TrackQpct->Position(), 100);
    QCOMPARE(form.FH_combo1->currentIndex(), 0);
    QVERIFY(!form.Br_blur->isChecked());
    QCOMPARE(form.ShiftLR->text(), QString("1"));
    QVERIFY(form.BrBt_1->isChecked());
    QVERIFY(!form.Br2_chk1->isChecked());
    QVERIFY(form.Br2_rad[0]->isChecked());
  }

  void defaultResetsTheControlsAndTakesEffectOnOk() {
    TBrushState s;
    TBrushForm form(s.Brush, s.Kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // End on the size track gives the largest size, 100, confirmed after "OK".
    Press(form.TrackSize, Qt::Key_End);
    Press(form.TrackFade, Qt::Key_End);
    Press(form.TrackJitter, Qt::Key_End);
    Press(form.Br_UD2, Qt::Key_PageUp);
    Click(form.FH_chk1);
    Click(form.Br_bump);
    Click(form.ShiftW);
    Click(form.BrBt_3);
    Press(form.Br3_track2, Qt::Key_End);
    Click(form.BrushOK);
    const BrushSettings changed = s.Brush;
    QCOMPARE(changed.BrushSize, 100);

    form.show();
    // "Default" resets only the controls; Brush keeps the earlier applied values until "OK" is
    // clicked.
    Click(form.BrushDef);
    QVERIFY(form.BrBt_1->isChecked());
    QVERIFY(form.Br1Pan->isVisible());
    QCOMPARE(form.TrackSize->Position(), 11);
    QCOMPARE(form.TrackFade->Position(), 2);
    QCOMPARE(form.TrackJitter->Position(), 0);
    QCOMPARE(form.Br_UD2->value(), 64);
    QVERIFY(form.FH_chk1->isChecked());
    QVERIFY(!form.Br_bump->isChecked());
    QCOMPARE(form.ShiftLR->text(), QString("1"));
    QCOMPARE(form.ShiftUD->text(), QString("-1"));
    QVERIFY(s.Brush == changed);  // not before "OK"

    Click(form.BrushOK);
    // After "OK" the brush matches a value-initialised BrushSettings, while style 3's kept
    // intensity variation of 255 stays as set.
    QVERIFY(s.Brush == BrushSettings{});
    // The style panels keep what the user set.
    QCOMPARE(s.Kept.Lines(3).VaryIntensity, 255);
  }

  void editsMirrorTheirTracks_data() {
    QTest::addColumn<QString>("track");
    QTest::addColumn<QString>("edit");
    // A position offset of 1 means that, for example, size track position 11 shows size 10 in its
    // edit.
    QTest::addColumn<int>("offset");  // edit value = position - offset
    QTest::newRow("size") << "TrackSize"
                          << "UDSize" << 1;
    QTest::newRow("capacity") << "TrackQpct"
                              << "UDQpct" << 0;
    QTest::newRow("jitter") << "TrackJitter"
                            << "UDJitter" << 0;
    QTest::newRow("repeat") << "TrackLoop"
                            << "UDLoop" << 0;
    QTest::newRow("fade") << "TrackFade"
                          << "UDFade" << 1;
    QTest::newRow("size variation") << "TrackSizeVary"
                                    << "UDSizeVary" << 0;
    QTest::newRow("colour variation") << "TrackColorVary"
                                      << "UDColorVary" << 0;
  }

  // Finds each track and edit by object name, drives the track to its end, then steps the edit
  // down once and checks that both stay in step by the row's offset.
  void editsMirrorTheirTracks() {
    QFETCH(QString, track);
    QFETCH(QString, edit);
    QFETCH(int, offset);
    TBrushState s;
    TBrushForm form(s.Brush, s.Kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* bar = form.findChild<TSlideBar*>(track);
    auto* box = form.findChild<QSpinBox*>(edit);
    QVERIFY(bar && box);
    Press(bar, Qt::Key_End);
    QCOMPARE(box->value(), bar->Max() - offset);
    Press(box, Qt::Key_Down);
    QCOMPARE(bar->Position(), bar->Max() - 1);
    QCOMPARE(box->value(), bar->Max() - 1 - offset);
  }

  void enterInAnEditTakesTheValueAndApplies() {
    TBrushState s;
    TBrushForm form(s.Brush, s.Kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Selecting everything first makes the typed text replace the old value instead of being added
    // to it.
    form.UDSize->selectAll();
    QTest::keyClicks(form.UDSize, "25");
    QCOMPARE(form.TrackSize->Position(), 11);  // nothing taken while typing
    // Enter in an edit takes the typed value and closes the dialog as "OK" does, so the size 25
    // reaches Brush.
    QTest::keyClick(form.UDSize, Qt::Key_Enter);
    QVERIFY(!form.isVisible());
    QCOMPARE(s.Brush.BrushSize, 25);
  }

  void controlsHoldTheirLimits_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("expected");
    // Each row picks a style button, a control by object name, a key and a press count, and the
    // BrushSettings field expected after "OK". The key is stored as int and cast back before
    // pressing.
    const auto row = [](const char* name, int style, const char* control, Qt::Key key, int presses,
                        const char* field, int expected) {
      QTest::newRow(name) << style << QString(control) << int{key} << presses << QString(field)
                          << expected;
    };
    row("size track end", 1, "TrackSize", Qt::Key_End, 1, "BrushSize", 100);
    row("size track home", 1, "TrackSize", Qt::Key_Home, 1, "BrushSize", 1);
    // Twelve PageUps from size 10 would pass 100, so the edit has to stop at 100.
    row("size edit past max", 1, "UDSize", Qt::Key_PageUp, 12, "BrushSize", 100);
    // Fifteen Downs from size 10 would go below 1, so the edit has to stop at 1.
    row("size edit past min", 1, "UDSize", Qt::Key_Down, 15, "BrushSize", 1);
    row("capacity home", 1, "TrackQpct", Qt::Key_Home, 1, "Capacity", CapacityFromPercent(1));
    row("capacity edit past max", 1, "UDQpct", Qt::Key_PageUp, 3, "Capacity", 4194304);
    row("jitter end", 1, "TrackJitter", Qt::Key_End, 1, "Jitter", 20);
    row("jitter edit past max", 1, "UDJitter", Qt::Key_PageUp, 3, "Jitter", 20);
    row("repeat end", 1, "TrackLoop", Qt::Key_End, 1, "RepeatCount", 20);
    row("size variation end", 1, "TrackSizeVary", Qt::Key_End, 1, "SizeVaryPercent", 100);
    row("colour variation past max", 1, "UDColorVary", Qt::Key_PageUp, 20, "ColorVary", 128);
    // The fade cannot pass the brush size, so at default size 10 its end gives 10, both from the
    // track and from the edit.
    row("fade stops at the size", 1, "TrackFade", Qt::Key_End, 1, "FadeSize", 10);
    row("fade edit stops at the size", 1, "UDFade", Qt::Key_PageUp, 3, "FadeSize", 10);
    row("blur kernel past max", 1, "Br_UD", Qt::Key_PageUp, 2, "BlurKernel", 9);
    // The blur kernel starts at 3, which is already its lowest value, so three Downs leave it at
    // 3.
    row("blur kernel past min", 1, "Br_UD", Qt::Key_Down, 3, "BlurKernel", 3);
    row("bump scale past min", 1, "Br_UD1", Qt::Key_PageDown, 2, "BumpScale", -8);
    row("bump scale past max", 1, "Br_UD1", Qt::Key_PageUp, 2, "BumpScale", 8);
    // Thirty PageUps from the default bump level of 64 have to stop at 255.
    row("bump level past max", 1, "Br_UD2", Qt::Key_PageUp, 30, "BumpLimit", 255);
    row("roughness past min", 1, "Br_UD3", Qt::Key_Down, 2, "BumpRoughness", 0);
    row("neon falloff home", 1, "Br1_track1", Qt::Key_Home, 1, "FalloffPercent", 0);
    // With size 10 the scratch thickness stops at half the size, 5.
    row("scratch thickness stops at half the size", 1, "Br1_track2", Qt::Key_End, 1,
        "LineThickness", 5);
    // With "Scratches" unchecked the count track is disabled, so End leaves the count at half the
    // size, 5.
    row("unchecked scratch count does not move", 1, "Br1_track3", Qt::Key_End, 1, "LineCount", 5);
    row("line variation end", 3, "Br3_track2", Qt::Key_End, 1, "IntensityVary", 255);
    row("curve thickness stops at half the size", 5, "Br5_track1", Qt::Key_End, 1, "LineThickness",
        5);
    row("spacing stops at half the size", 6, "Br6_track2", Qt::Key_End, 1, "LineCount", 6);
    row("parallel variation end", 6, "Br6_track3", Qt::Key_End, 1, "IntensityVary", 255);
  }

  void controlsHoldTheirLimits() {
    QFETCH(int, style);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(QString, field);
    QFETCH(int, expected);
    TBrushState s;
    TBrushForm form(s.Brush, s.Kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The style button group's ids are the style numbers 1 to 6 used in the table.
    Click(form.StyleButtons->button(style));
    auto* widget = form.findChild<QWidget*>(control);
    QVERIFY(widget);
    Press(widget, static_cast<Qt::Key>(key), presses);
    Click(form.BrushOK);
    QCOMPARE(Field(s.Brush, field), expected);
  }

  void tracksFollowTheSize_data() {
    QTest::addColumn<int>("sizePosition");
    QTest::addColumn<bool>("fadeOn");
    QTest::addColumn<int>("fadeMax");
    QTest::addColumn<bool>("linesOn");
    QTest::addColumn<int>("thicknessMax");
    // At size positions 2 to 4 the line tracks are disabled and rest at 2; from 5 up they open
    // with a top of about half the position, so 12 gives 6 and 101 gives 51. Fade opens from
    // position 3.
    QTest::addColumn<int>("restingCount");  // unchecked count, and every track at small sizes
    QTest::newRow("2") << 2 << false << 2 << false << 2 << 2;
    QTest::newRow("3") << 3 << true << 3 << false << 2 << 2;
    QTest::newRow("4") << 4 << true << 4 << false << 2 << 2;
    QTest::newRow("5") << 5 << true << 5 << true << 3 << 3;
    QTest::newRow("12") << 12 << true << 12 << true << 6 << 6;
    QTest::newRow("101") << 101 << true << 101 << true << 51 << 51;
  }

  void tracksFollowTheSize() {
    QFETCH(int, sizePosition);
    QFETCH(bool, fadeOn);
    QFETCH(int, fadeMax);
    QFETCH(bool, linesOn);
    QFETCH(int, thicknessMax);
    QFETCH(int, restingCount);
    TBrushState s;
    TBrushForm form(s.Brush, s.Kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Fade, thickness and spacing at the top first, so a smaller size has to pull them down.
    Press(form.TrackSize, Qt::Key_End);
    Press(form.TrackFade, Qt::Key_End);
    Press(form.Br1_track2, Qt::Key_End);
    Click(form.BrBt_6);
    Press(form.Br6_track2, Qt::Key_End);
    // Pressing Left as many times as the gap from the top lands exactly on the row's size
    // position.
    Press(form.TrackSize, Qt::Key_Left, form.TrackSize->Max() - sizePosition);
    QCOMPARE(form.TrackSize->Position(), sizePosition);
    // While fade is enabled it follows the size down; while disabled it rests at 2.
    QCOMPARE(form.TrackFade->Position(), fadeOn ? sizePosition : 2);

    QCOMPARE(form.TrackFade->isEnabled(), fadeOn);
    QCOMPARE(form.TrackFade->Max(), fadeMax);
    QCOMPARE(form.UDFade->isEnabled(), fadeOn);
    // The fade edit's maximum is one below the track's, the offset of 1 between them.
    QCOMPARE(form.UDFade->maximum(), fadeMax - 1);
    const int thickness = linesOn ? thicknessMax : 2;
    // All six thickness tracks share one rule, so each must show the same enabled state and top.
    for (TSlideBar* bar : {form.Br1_track2, form.Br2_track2, form.Br3_track1, form.Br4_track1,
                           form.Br5_track1, form.Br6_track1}) {
      QCOMPARE(bar->isEnabled(), linesOn);
      QCOMPARE(bar->Max(), thicknessMax);
    }
    QCOMPARE(form.Br1_track2->Position(), thickness);
    QCOMPARE(form.TrackLabel(form.Br1_track2)->text(), QString::number(thickness - 1));
    // The five count tracks stay disabled with their checks off and rest at the row's resting
    // count.
    for (TSlideBar* bar :
         {form.Br1_track3, form.Br2_track3, form.Br3_track3, form.Br4_track3, form.Br5_track3}) {
      QVERIFY(!bar->isEnabled());
      QCOMPARE(bar->Position(), restingCount);
    }
    QCOMPARE(form.Br6_track2->isEnabled(), linesOn);
    QCOMPARE(form.Br6_track2->Position(), linesOn ? thicknessMax : 2);

    // Checking "Scratches" frees the count up to the size position.
    Click(form.BrBt_1);
    Click(form.Br1_chk1);
    QCOMPARE(form.Br1_track3->isEnabled(), linesOn);
    Press(form.Br1_track3, Qt::Key_End);
    // With lines enabled, the freed count goes up to the size position; otherwise it stays at 2.
    QCOMPARE(form.Br1_track3->Position(), linesOn ? sizePosition : 2);
  }

  void bumpOffsetButtons() {
    TBrushState s;
    TBrushForm form(s.Brush, s.Kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Each NE click adds 1 to both offsets, so two clicks take the default (1, -1) to (3, 1); SW
    // then takes 1 off each.
    Click(form.ShiftNE);
    Click(form.ShiftNE);
    QCOMPARE(form.ShiftLR->text(), QString("3"));
    QCOMPARE(form.ShiftUD->text(), QString("1"));
    Click(form.ShiftSW);
    QCOMPARE(form.ShiftLR->text(), QString("2"));
    QCOMPARE(form.ShiftUD->text(), QString("0"));
    Click(form.Shift00);
    QCOMPARE(form.ShiftLR->text(), QString("0"));
    QCOMPARE(form.ShiftUD->text(), QString("0"));
    // From (0, 0), W lowers the horizontal offset to -1 and S lowers the vertical one to -1.
    Click(form.ShiftW);
    Click(form.ShiftS);
    QVERIFY(form.isVisible());  // the offset buttons do not close the dialog
    Click(form.BrushOK);
    QCOMPARE(s.Brush.BumpOffsetX, -1);
    QCOMPARE(s.Brush.BumpOffsetY, -1);
  }
};

// Creates the application object that the widget tests need and runs every private slot, feeding
// each _data slot's rows to its test.
QTEST_MAIN(TestBrushForm)
#include "Brushform1Test.moc"
