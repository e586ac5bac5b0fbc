/*
 * Builds the brush-style dialog and keeps it in step with a working TBrushDialog copy, state_,
 * which sits between the live BrushSettings and a TBrushDialog kept across showings. Every control
 * is bound to one field of state_. A change writes that field, runs ApplySizeDependencies, and
 * then ShowState redraws every control from state_ under the updating_ flag, so programmatic
 * updates never write back. Showing the dialog reloads state_ from the kept copy and the brush; OK
 * stores state_ in the kept copy and applies it to the brush. Each style has its own panel page,
 * built from the kPanels table, that edits that style's own line settings.
 */
#include "paint/Brushform1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstddef>

#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

// Title bar and close button only; the fixed size itself also comes from the layout's size
// constraint below.
constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

// Indexed by style minus one, because style numbers run from 1, as the button ids do.
const char* const kStyleCaptions[kBrushStyleCount] = {"Neon",   "Solid",        "Random lines",
                                                      "Splash", "Curved lines", "Parallel lines"};

// Listed in the order of the FadeType values, since the combo's index is stored as FadeType.
const char* const kFadeItems[] = {"No fading", "Fade out", "Fade in", "Fade out and back",
                                  "Fade in and back"};

using F = TStyleField;

// A style panel's track bars in the order they are laid out.
struct TTrackSpec {
  // Which field of the style's lines the bar binds to; BuildPanel uses only the four track fields.
  F Field;
  // Object name of the bar. Its value label takes the same name with "track" replaced by "lab", so
  // Br1_track1 gives Br1_lab1.
  const char* Name;
  const char* Caption;
};
struct TPanelSpec {
  // Up to four bars, as style 6 has; only the first TrackCount entries are read.
  TTrackSpec Tracks[4];
  int TrackCount;
  const char* LinesBox;  // nullptr: no such box
  // Captions indexed by Variant value; a VariantCount of 0 means the panel gets no variant group.
  const char* const* Variants;
  int VariantCount;
  const char* VariantTitle;
};

// Six scratch types, shared by the Neon and Solid panels and indexed by Variant.
const char* const kScratchCaptions[] = {"No scratch", "Parallel ", "Splash ",
                                        "Mesh",       "To point",  "From point"};
// The four line types of the Random lines panel.
const char* const kLineTypeCaptions[] = {"Parallel ", "Mesh", "To point", "From point"};
const char* const kStyle6Captions[] = {"Vary ", "Falloff"};  // the Br6_Scratch values 0, 1

// One entry per style, in style order. A panel gets a Falloff or VaryIntensity bar only where that
// style's declared parameters have the field, because ShowState dereferences the lookup for those
// bars.
const TPanelSpec kPanels[kBrushStyleCount] = {
    {{{F::Falloff, "Br1_track1", "Falloff"},
      {F::Thickness, "Br1_track2", "Scratch thickness"},
      {F::Count, "Br1_track3", "Number of scratches"}},
     3,
     "Scratches",
     kScratchCaptions,
     6,
     "Scratch type"},
    {{{F::Thickness, "Br2_track2", "Scratch thickness"},
      {F::Count, "Br2_track3", "Number of scratches"}},
     2,
     "Scratches",
     kScratchCaptions,
     6,
     "Scratch type"},
    {{{F::Thickness, "Br3_track1", "Line thickness"},
      {F::VaryIntensity, "Br3_track2", "Intensity variation"},
      {F::Count, "Br3_track3", "Number of lines"}},
     3,
     "Lines",
     kLineTypeCaptions,
     4,
     "Line type"},
    {{{F::Thickness, "Br4_track1", "Line thickness"},
      {F::VaryIntensity, "Br4_track2", "Intensity variation"},
      {F::Count, "Br4_track3", "Number of lines"}},
     3,
     "Lines",
     nullptr,
     0,
     nullptr},
    {{{F::Thickness, "Br5_track1", "Line thickness"},
      {F::VaryIntensity, "Br5_track2", "Intensity variation"},
      {F::Count, "Br5_track3", "Number of curves"}},
     3,
     "Lines",
     nullptr,
     0,
     nullptr},
    {{{F::Thickness, "Br6_track1", "Line thickness"},
      {F::Count, "Br6_track2", "Line spacing"},
      {F::VaryIntensity, "Br6_track3", "Intensity variation"},
      {F::Falloff, "Br6_track4", "Falloff"}},
     4,
     nullptr,
     kStyle6Captions,
     2,
     "Line intensity"},
};

// A bar without tick marks and at least 150 pixels wide; its range and position come later from
// ShowState.
TSlideBar* MakeBar(QWidget* parent, const QString& name) {
  auto* bar = new TSlideBar(parent);
  bar->setObjectName(name);
  bar->SetOrientation(TSlideBar::orHorizontal);
  bar->SetTicks(false);
  bar->setMinimumWidth(150);
  return bar;
}

QSpinBox* MakeEdit(QWidget* parent, const char* name) {
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(name);
  // Taken on Enter or leaving the edit: a half-typed size would cut the dependent tracks down.
  edit->setKeyboardTracking(false);
  edit->setMaximumWidth(72);
  return edit;
}

QCheckBox* MakeBox(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  return box;
}

// Right-aligned read-out for a panel bar or a bump offset, with a minimum width so the column
// holds its width as the digit count changes.
QLabel* MakeValueLabel(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setMinimumWidth(32);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// Changes only what differs, so a control the user is working does not lose its grip.
void SetTrack(TSlideBar* bar, int min, int max, int position, bool enabled) {
  if (bar->Min() != min) bar->SetMin(min);  // raises Max first when needed
  if (bar->Max() != max) bar->SetMax(max);
  // The position is set after the range, so the new range applies to it.
  if (bar->Position() != position) bar->SetPosition(position);
  bar->setEnabled(enabled);
}

void SetEdit(QSpinBox* edit, int min, int max, int value, bool enabled = true) {
  // The range is set in one call, so a new minimum above the old maximum (or the reverse) does not
  // first clamp the other bound.
  if (edit->minimum() != min || edit->maximum() != max) edit->setRange(min, max);
  // A value outside the new range is clamped by the spin box.
  if (edit->value() != value) edit->setValue(value);
  edit->setEnabled(enabled);
}

void SetLabel(QLabel* label, const QString& text, bool enabled = true) {
  if (label->text() != text) label->setText(text);
  label->setEnabled(enabled);
}

// For example, 40 gives "40%".
QString Percent(int value) {
  return QString("%1%").arg(value);
}

}  // namespace

// state_ starts as a copy of the kept settings; showEvent reloads it from the brush before each
// showing.
TBrushForm::TBrushForm(BrushSettings& brush, TBrushDialog& kept, QWidget* parent)
    : QDialog(parent), brush_(brush), kept_(kept), state_(kept) {
  setObjectName("BrushForm");
  setWindowTitle("Brush styles & numeric parameters");
  setWindowFlags(kFixedDialog);

  // Styles.
  StyleButtons = new QButtonGroup(this);
  StyleButtons->setExclusive(true);
  auto* styleRow = new QHBoxLayout;
  // Filled by the loop below, so the named members point at the same buttons the group holds.
  QToolButton** styleButtons[] = {&BrBt_1, &BrBt_2, &BrBt_3, &BrBt_4, &BrBt_5, &BrBt_6};
  // Ids 1..6 equal the Style values, so ShowState finds a button with button(Style) and idClicked
  // passes the style straight to StyleClick.
  for (int s = 1; s <= kBrushStyleCount; ++s) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString("BrBt_%1").arg(s));
    button->setText(kStyleCaptions[s - 1]);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    StyleButtons->addButton(button, s);
    styleRow->addWidget(button);
    *styleButtons[s - 1] = button;
  }
  styleRow->addStretch();

  // Numeric parameters: track bar, edit.
  TrackSize = MakeBar(this, "TrackSize");
  UDSize = MakeEdit(this, "UDSize");
  TrackQpct = MakeBar(this, "TrackQpct");
  UDQpct = MakeEdit(this, "UDQpct");
  TrackJitter = MakeBar(this, "TrackJitter");
  UDJitter = MakeEdit(this, "UDJitter");
  TrackLoop = MakeBar(this, "TrackLoop");
  UDLoop = MakeEdit(this, "UDLoop");
  TrackFade = MakeBar(this, "TrackFade");
  UDFade = MakeEdit(this, "UDFade");
  TrackSizeVary = MakeBar(this, "TrackSizeVary");
  UDSizeVary = MakeEdit(this, "UDSizeVary");
  TrackColorVary = MakeBar(this, "TrackColorVary");
  UDColorVary = MakeEdit(this, "UDColorVary");
  FH_combo1 = new QComboBox(this);
  FH_combo1->setObjectName("FH_combo1");
  for (const char* item : kFadeItems) FH_combo1->addItem(item);
  PressureCombo = new QComboBox(this);
  PressureCombo->setObjectName("PressureCombo");
  // In the order of the pressure uses.
  for (const char* item : {"none", "size", "capacity"}) PressureCombo->addItem(item);
  FH_chk1 = MakeBox(this, "FH_chk1", "Connected drawing");
  BrushRFall = MakeBox(this, "BrushRFall", "Recalculate falloff on size variation");

  auto* numeric = new QGridLayout;
  int row = 0;
  // Each main parameter gets one grid row with a caption, a bar and an edit.
  const auto addTrack = [&](const char* caption, TSlideBar* bar, QSpinBox* edit) {
    numeric->addWidget(new QLabel(caption, this), row, 0);
    numeric->addWidget(bar, row, 1);
    numeric->addWidget(edit, row, 2);
    ++row;
  };
  addTrack("Brush size", TrackSize, UDSize);
  addTrack("Capacity %", TrackQpct, UDQpct);
  addTrack("Jitter", TrackJitter, UDJitter);
  addTrack("Repeat", TrackLoop, UDLoop);
  addTrack("Size variation %", TrackSizeVary, UDSizeVary);
  addTrack("Color variation", TrackColorVary, UDColorVary);
  addTrack("Fade to size", TrackFade, UDFade);
  // The rows after the tracks have no caption and are lined up under the bars.
  numeric->addWidget(FH_combo1, row++, 1);
  numeric->addWidget(FH_chk1, row++, 1, 1, 2);
  numeric->addWidget(BrushRFall, row++, 1, 1, 2);
  numeric->addWidget(new QLabel("Pressure:", this), row, 0);
  numeric->addWidget(PressureCombo, row++, 1);

  // Stamp options: chalk, invert, blur.
  Br_rand = MakeBox(this, "Br_rand", "chalk effect");
  Br_invert = MakeBox(this, "Br_invert", "invert intensity");
  Br_blur = MakeBox(this, "Br_blur", "blur kernel:");
  Br_UD = MakeEdit(this, "Br_UD");
  auto* stamp = new QGridLayout;
  stamp->addWidget(Br_rand, 0, 0);
  stamp->addWidget(Br_invert, 1, 0);
  stamp->addWidget(Br_blur, 2, 0);
  stamp->addWidget(Br_UD, 2, 1);

  // Bump.
  Br_bump = MakeBox(this, "Br_bump", "Bump");
  Br_UD1 = MakeEdit(this, "Br_UD1");
  Br_UD2 = MakeEdit(this, "Br_UD2");
  Br_UD3 = MakeEdit(this, "Br_UD3");
  ShiftLR = MakeValueLabel(this, "ShiftLR");
  ShiftUD = MakeValueLabel(this, "ShiftUD");
  auto* bumpBox = new QGroupBox(this);
  auto* bump = new QGridLayout(bumpBox);
  bump->addWidget(Br_bump, 0, 0, 1, 2);
  bump->addWidget(new QLabel("Scale", bumpBox), 1, 0);
  bump->addWidget(Br_UD1, 1, 1);
  bump->addWidget(new QLabel("Level", bumpBox), 2, 0);
  bump->addWidget(Br_UD2, 2, 1);
  bump->addWidget(new QLabel("Roughness", bumpBox), 3, 0);
  bump->addWidget(Br_UD3, 3, 1);
  auto* shifts = new QGridLayout;
  QPushButton** shiftButtons[] = {&ShiftNW, &ShiftN,  &ShiftNE, &ShiftW, &Shift00,
                                  &ShiftE,  &ShiftSW, &ShiftS,  &ShiftSE};
  const char* const shiftNames[] = {"ShiftNW", "ShiftN",  "ShiftNE", "ShiftW", "Shift00",
                                    "ShiftE",  "ShiftSW", "ShiftS",  "ShiftSE"};
  // Arrows by compass direction, with 0 in the middle for the centre button.
  const char* const shiftGlyphs[] = {"\u2196", "\u2191", "\u2197", "\u2190", "0",
                                     "\u2192", "\u2199", "\u2193", "\u2198"};
  // Tag t sits at row t / 3 and column t % 3, so tag 4 is the centre and tags 0, 2, 6 and 8 are
  // the corners; ShiftBumpOffset receives the tag as it is.
  for (int tag = 0; tag < 9; ++tag) {
    auto* button = new QPushButton(QString::fromUtf8(shiftGlyphs[tag]), bumpBox);
    button->setObjectName(shiftNames[tag]);
    button->setFixedSize(24, 24);
    // Not auto-default, so Enter in the dialog still reaches OK rather than a shift button.
    button->setAutoDefault(false);
    shifts->addWidget(button, tag / 3, tag % 3);
    *shiftButtons[tag] = button;
    connect(button, &QPushButton::clicked, this, [this, tag] { ShiftClick(tag); });
  }
  bump->addLayout(shifts, 0, 2, 3, 1);
  auto* offsets = new QHBoxLayout;
  offsets->addWidget(new QLabel("x", bumpBox));
  offsets->addWidget(ShiftLR);
  offsets->addWidget(new QLabel("y", bumpBox));
  offsets->addWidget(ShiftUD);
  bump->addLayout(offsets, 3, 2);

  // Style panels.
  StylePanels = new QStackedWidget(this);
  StylePanels->setObjectName("StylePanels");
  // Built in style order, so the page index style - 1 matches the setCurrentIndex in ShowState.
  for (int s = 1; s <= kBrushStyleCount; ++s) BuildPanel(s);
  // The named members below are aliases for the pages and widgets kept in panels_.
  Br1Pan = panels_[0].Page;
  Br2Pan = panels_[1].Page;
  Br3Pan = panels_[2].Page;
  Br4Pan = panels_[3].Page;
  Br5Pan = panels_[4].Page;
  Br6Pan = panels_[5].Page;
  Br1_track1 = panels_[0].Falloff;
  Br1_track2 = panels_[0].Thickness;
  Br1_track3 = panels_[0].Count;
  Br2_track2 = panels_[1].Thickness;
  Br2_track3 = panels_[1].Count;
  Br3_track1 = panels_[2].Thickness;
  Br3_track2 = panels_[2].Vary;
  Br3_track3 = panels_[2].Count;
  Br4_track1 = panels_[3].Thickness;
  Br4_track2 = panels_[3].Vary;
  Br4_track3 = panels_[3].Count;
  Br5_track1 = panels_[4].Thickness;
  Br5_track2 = panels_[4].Vary;
  Br5_track3 = panels_[4].Count;
  Br6_track1 = panels_[5].Thickness;
  Br6_track2 = panels_[5].Count;
  Br6_track3 = panels_[5].Vary;
  Br6_track4 = panels_[5].Falloff;
  Br1_chk1 = panels_[0].Lines;
  Br2_chk1 = panels_[1].Lines;
  Br3_chk1 = panels_[2].Lines;
  Br4_chk1 = panels_[3].Lines;
  Br5_chk1 = panels_[4].Lines;
  // into[i] gets the radio whose id is Variant value i, not the i-th one on screen. For style 6,
  // Br6_rad[0] is "Vary ", which is shown second.
  const auto radios = [this](int style, auto& into) {
    for (std::size_t i = 0; i < into.size(); ++i)
      into[i] = qobject_cast<QRadioButton*>(
          panels_[static_cast<std::size_t>(style - 1)].Variants->button(static_cast<int>(i)));
  };
  // Called only for the styles that have a variant group, because Variants is dereferenced.
  radios(1, Br1_rad);
  radios(2, Br2_rad);
  radios(3, Br3_rad);
  radios(6, Br6_rad);

  BrushOK = new QPushButton("OK", this);
  BrushOK->setObjectName("BrushOK");
  BrushOK->setDefault(true);
  BrushCancel = new QPushButton("Cancel", this);
  BrushCancel->setObjectName("BrushCancel");
  // Not auto-default either, so Enter goes to OK.
  BrushCancel->setAutoDefault(false);
  BrushDef = new QPushButton("Default", this);
  BrushDef->setObjectName("BrushDef");
  BrushDef->setAutoDefault(false);

  auto* left = new QVBoxLayout;
  left->addLayout(numeric);
  auto* options = new QHBoxLayout;
  options->addLayout(stamp);
  options->addWidget(bumpBox);
  left->addLayout(options);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(StylePanels);
  right->addStretch();
  auto* body = new QHBoxLayout;
  body->addLayout(left);
  body->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BrushOK);
  buttons->addWidget(BrushCancel);
  buttons->addWidget(BrushDef);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(styleRow);
  layout->addLayout(body);
  layout->addLayout(buttons);
  // The dialog takes the layout's size and cannot be resized; the stacked panels take the size of
  // their largest page.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Every control writes its own field of the working state.
  Bind(TrackSize, state_.TrackSize);
  // The edit shows the size minus one, so offset 1 turns the typed value back into the track
  // value: typing 9 stores TrackSize 10.
  Bind(UDSize, state_.TrackSize, 1);
  Bind(TrackQpct, state_.TrackQpct);
  // Offset 0: these edits show the track value itself.
  Bind(UDQpct, state_.TrackQpct, 0);
  Bind(TrackJitter, state_.TrackJitter);
  Bind(UDJitter, state_.TrackJitter, 0);
  Bind(TrackLoop, state_.TrackLoop);
  Bind(UDLoop, state_.TrackLoop, 0);
  Bind(TrackFade, state_.TrackFade);
  // Same one-off shift as the size edit.
  Bind(UDFade, state_.TrackFade, 1);
  Bind(TrackSizeVary, state_.TrackSizeVary);
  Bind(UDSizeVary, state_.TrackSizeVary, 0);
  Bind(TrackColorVary, state_.TrackColorVary);
  Bind(UDColorVary, state_.TrackColorVary, 0);
  Bind(FH_chk1, state_.Connected);
  Bind(BrushRFall, state_.RecalcFalloff);
  Bind(Br_rand, state_.Chalk);
  Bind(Br_invert, state_.Invert);
  Bind(Br_blur, state_.Blur);
  Bind(Br_UD, state_.BlurKernel, 0);
  Bind(Br_bump, state_.Bump);
  Bind(Br_UD1, state_.BumpScale, 0);
  Bind(Br_UD2, state_.BumpLimit, 0);
  Bind(Br_UD3, state_.BumpRoughness, 0);
  // Index -1 arrives when the combo has no current item, and it is not stored.
  connect(FH_combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (updating_ || index < 0) return;
    state_.FadeType = index;
    Changed();
  });
  connect(PressureCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (updating_ || index < 0) return;
    state_.PressureUse = index;
    Changed();
  });
  connect(StyleButtons, &QButtonGroup::idClicked, this, [this](int style) { StyleClick(style); });
  connect(BrushOK, &QPushButton::clicked, this, [this] { BrushOKClick(); });
  // Cancel only closes; state_ keeps the edits until the next show overwrites it.
  connect(BrushCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BrushDef, &QPushButton::clicked, this, [this] { BrushDefClick(); });

  // Fills every control from the kept copy for the first show.
  ShowState();
}

void TBrushForm::BuildPanel(int style) {
  // The style must be in 1..kBrushStyleCount, because it indexes the tables directly.
  const TPanelSpec& spec = kPanels[style - 1];
  TPanel& panel = panels_[static_cast<std::size_t>(style - 1)];
  // The bindings below capture addresses inside state_. These stay valid because FormActivate and
  // the others assign or modify state_ in place.
  TBrushStyleLines& lines = state_.Lines(style);
  auto* page = new QGroupBox(kStyleCaptions[style - 1], StylePanels);
  page->setObjectName(QString("Br%1Pan").arg(style));
  auto* grid = new QGridLayout(page);
  int row = 0;
  for (int i = 0; i < spec.TrackCount; ++i) {
    const TTrackSpec& t = spec.Tracks[i];
    TSlideBar* bar = MakeBar(page, t.Name);
    // Br3_track2, for example, gives Br3_lab2.
    QLabel* label = MakeValueLabel(page, QString(t.Name).replace("track", "lab"));
    grid->addWidget(new QLabel(t.Caption, page), row, 0);
    grid->addWidget(bar, row, 1);
    grid->addWidget(label, row, 2);
    ++row;
    // Each field goes to its own slot in the panel, so ShowState finds a bar by the field it edits
    // rather than by its position.
    switch (t.Field) {
      case F::Falloff:
        panel.Falloff = bar;
        panel.FalloffLab = label;
        Bind(bar, lines.Falloff);
        break;
      case F::Thickness:
        panel.Thickness = bar;
        panel.ThicknessLab = label;
        Bind(bar, lines.Thickness);
        break;
      case F::Count:
        panel.Count = bar;
        panel.CountLab = label;
        Bind(bar, lines.Count);
        break;
      case F::VaryIntensity:
        panel.Vary = bar;
        panel.VaryLab = label;
        Bind(bar, lines.VaryIntensity);
        break;
      // These fields have their own controls below, not bars.
      case F::Variant:
      case F::LinesChecked:
        break;
    }
  }
  // Style 6 has no lines box, so Br6_chk1 is never made.
  if (spec.LinesBox) {
    panel.Lines = MakeBox(page, qPrintable(QString("Br%1_chk1").arg(style)), spec.LinesBox);
    grid->addWidget(panel.Lines, row++, 1);
    Bind(panel.Lines, lines.LinesChecked);
  }
  if (spec.VariantCount > 0) {
    auto* box = new QGroupBox(spec.VariantTitle, page);
    auto* column = new QVBoxLayout(box);
    panel.Variants = new QButtonGroup(page);
    panel.Variants->setExclusive(true);
    // Style 6 lists "Falloff" above "Vary ".
    for (int k = 0; k < spec.VariantCount; ++k) {
      // For style 6, k 0 gives value 1 ("Falloff") and k 1 gives value 0 ("Vary "). Ids and object
      // names follow the value, so Br6_rad1 is "Falloff".
      const int value = style == ParallelLinesBrush ? spec.VariantCount - 1 - k : k;
      auto* radio = new QRadioButton(spec.Variants[value], box);
      radio->setObjectName(QString("Br%1_rad%2").arg(style).arg(value));
      panel.Variants->addButton(radio, value);
      column->addWidget(radio);
    }
    grid->addWidget(box, row++, 0, 1, 3);
    // A pointer into state_, kept valid for the same reason as the bindings above.
    int* variant = &lines.Variant;
    connect(panel.Variants, &QButtonGroup::idToggled, this, [this, variant](int id, bool on) {
      // idToggled also fires for the button being unchecked; only the newly checked one stores its
      // id.
      if (updating_ || !on) return;
      *variant = id;
      Changed();
    });
  }
  // The stretch below the last row keeps the controls at the top of a taller page.
  grid->setRowStretch(row, 1);
  panel.Page = page;
  // Added in build order, so this page's index is style - 1.
  StylePanels->addWidget(page);
}

// The three overloads share one shape: they ignore signals while ShowState sets the controls,
// store the new value, and then run Changed.
void TBrushForm::Bind(TSlideBar* bar, int& field) {
  // The slot reads the bar's position rather than taking a signal argument.
  connect(bar, &TSlideBar::OnChange, this, [this, bar, &field] {
    if (updating_) return;
    field = bar->Position();
    Changed();
  });
}

// offset converts the edit's shown value into the stored one.
void TBrushForm::Bind(QSpinBox* edit, int& field, int offset) {
  connect(edit, &QSpinBox::valueChanged, this, [this, &field, offset](int value) {
    if (updating_) return;
    field = value + offset;
    Changed();
  });
}

void TBrushForm::Bind(QCheckBox* box, bool& field) {
  connect(box, &QCheckBox::toggled, this, [this, &field](bool on) {
    if (updating_) return;
    field = on;
    Changed();
  });
}

void TBrushForm::Changed() {
  // The dependency step runs before the redraw, so the controls show the state as it stands after
  // it. ShowState then recomputes the fade, thickness and count ranges from the size.
  ApplySizeDependencies(state_);
  ShowState();
}

// Finds a panel bar's value label by scanning all the panels; a bar of the main parameters gives
// nullptr.
QLabel* TBrushForm::TrackLabel(const TSlideBar* bar) const {
  for (const TPanel& p : panels_) {
    if (bar == p.Falloff) return p.FalloffLab;
    if (bar == p.Thickness) return p.ThicknessLab;
    if (bar == p.Count) return p.CountLab;
    if (bar == p.Vary) return p.VaryLab;
  }
  return nullptr;
}

void TBrushForm::ShowState() {
  // Set for the whole refresh. Each control set below may emit its change signal, and the bound
  // slots then return at once instead of writing back and calling Changed again.
  updating_ = true;
  const TBrushDialog& d = state_;
  const int size = d.TrackSize;

  // A style outside the buttons' ids leaves the buttons as they are.
  if (QAbstractButton* button = StyleButtons->button(d.Style)) button->setChecked(true);
  StylePanels->setCurrentIndex(d.Style - 1);

  SetTrack(TrackSize, kSizeTrack.Min, kSizeTrack.Max, size, true);
  // The edit shows one less than the track, so size 10 appears as 9.
  SetEdit(UDSize, kSizeTrack.Min - 1, kSizeTrack.Max - 1, size - 1);
  SetTrack(TrackQpct, kCapacityTrack.Min, kCapacityTrack.Max, d.TrackQpct, true);
  SetEdit(UDQpct, kCapacityTrack.Min, kCapacityTrack.Max, d.TrackQpct);
  SetTrack(TrackJitter, kJitter.Min, kJitter.Max, d.TrackJitter, true);
  SetEdit(UDJitter, kJitter.Min, kJitter.Max, d.TrackJitter);
  SetTrack(TrackLoop, kRepeatCount.Min, kRepeatCount.Max, d.TrackLoop, true);
  SetEdit(UDLoop, kRepeatCount.Min, kRepeatCount.Max, d.TrackLoop);
  SetTrack(TrackSizeVary, kSizeVary.Min, kSizeVary.Max, d.TrackSizeVary, true);
  SetEdit(UDSizeVary, kSizeVary.Min, kSizeVary.Max, d.TrackSizeVary);
  SetTrack(TrackColorVary, kColorVary.Min, kColorVary.Max, d.TrackColorVary, true);
  SetEdit(UDColorVary, kColorVary.Min, kColorVary.Max, d.TrackColorVary);
  // The fade range and its enabled state depend on the brush size; its edit shows one less, as the
  // size edit does.
  const TTrackState fade = FadeTrackState(size);
  SetTrack(TrackFade, fade.Min, fade.Max, d.TrackFade, fade.Enabled);
  SetEdit(UDFade, fade.Min - 1, fade.Max - 1, d.TrackFade - 1, fade.Enabled);
  if (FH_combo1->currentIndex() != d.FadeType) FH_combo1->setCurrentIndex(d.FadeType);
  if (PressureCombo->currentIndex() != d.PressureUse) PressureCombo->setCurrentIndex(d.PressureUse);
  FH_chk1->setChecked(d.Connected);
  BrushRFall->setChecked(d.RecalcFalloff);

  Br_rand->setChecked(d.Chalk);
  Br_invert->setChecked(d.Invert);
  Br_blur->setChecked(d.Blur);
  SetEdit(Br_UD, kBlurKernel.Min, kBlurKernel.Max, d.BlurKernel);
  Br_bump->setChecked(d.Bump);
  SetEdit(Br_UD1, kBumpScale.Min, kBumpScale.Max, d.BumpScale);
  SetEdit(Br_UD2, kBumpLimit.Min, kBumpLimit.Max, d.BumpLimit);
  SetEdit(Br_UD3, kBumpRoughness.Min, kBumpRoughness.Max, d.BumpRoughness);
  SetLabel(ShiftLR, QString::number(d.BumpOffsetX));
  SetLabel(ShiftUD, QString::number(d.BumpOffsetY));

  // Every panel is refreshed, not only the one shown, so switching style shows current values.
  for (int s = 1; s <= kBrushStyleCount; ++s) {
    const TPanel& p = panels_[static_cast<std::size_t>(s - 1)];
    const TBrushStyleLines& l = d.Lines(s);
    const TStyleParams& decl = BrushStyleParams(s);
    if (p.Falloff) {
      // The range comes from the style's declared parameter; kPanels gives a Falloff bar only to
      // styles that declare it.
      const TBrushParam f = *decl.Find(F::Falloff);
      SetTrack(p.Falloff, f.Min, f.Max, l.Falloff, true);
      SetLabel(p.FalloffLab, Percent(l.Falloff));
    }
    if (p.Vary) {
      const TBrushParam v = *decl.Find(F::VaryIntensity);
      SetTrack(p.Vary, v.Min, v.Max, l.VaryIntensity, true);
      SetLabel(p.VaryLab, QString::number(l.VaryIntensity));
    }
    if (p.Thickness) {
      // The thickness range and enabled state come from the style and the brush size. The label
      // shows one less, so a stored thickness of 1 reads 0.
      const TTrackState t = ThicknessTrackState(s, size);
      SetTrack(p.Thickness, t.Min, t.Max, l.Thickness, t.Enabled);
      SetLabel(p.ThicknessLab, QString::number(l.Thickness - 1), t.Enabled);
    }
    if (p.Count) {
      // The count range also depends on the lines box, so ticking that box can change this track's
      // range or enabled state.
      const TTrackState c = CountTrackState(s, size, l.LinesChecked);
      SetTrack(p.Count, c.Min, c.Max, l.Count, c.Enabled);
      // Style 6 shows the spacing itself, the others the line count.
      const int shown = s == ParallelLinesBrush ? l.Count : l.Count - 1;
      // A stored Count of 5 reads 4 for styles 1 to 5 and 5 for style 6.
      SetLabel(p.CountLab, QString::number(shown), c.Enabled);
    }
    if (p.Lines) p.Lines->setChecked(l.LinesChecked);
    // A Variant with no matching button leaves the checked radio as it was.
    if (p.Variants)
      if (QAbstractButton* radio = p.Variants->button(l.Variant)) radio->setChecked(true);
  }
  // Cleared only at the end; ShowState has no early return, so the flag cannot stay set.
  updating_ = false;
}

void TBrushForm::FormActivate() {
  // Starts from the kept copy, then LoadBrushDialog fills it from the live brush; any edits left
  // after a Cancel are dropped here.
  state_ = kept_;
  LoadBrushDialog(brush_, state_);
  ShowState();
}

void TBrushForm::BrushOKClick() {
  // The kept copy is updated first and then applied, so the brush gets exactly what will be
  // reloaded on the next show.
  kept_ = state_;
  ApplyBrushDialog(kept_, brush_);
  accept();
}

void TBrushForm::BrushDefClick() {
  // Resets only the working state; nothing reaches the brush or the kept copy before OK.
  DefaultBrushDialog(state_);
  ShowState();
}

void TBrushForm::StyleClick(int style) {
  // Each panel edits its own style's state, so a switch only changes which one is shown and
  // which one "OK" applies; the panel left keeps its values for the next visit.
  state_.Style = kBrushStyle.Clamp(style);
  ShowState();
}

void TBrushForm::ShiftClick(int tag) {
  // The offset change itself belongs to ShiftBumpOffset; here only the x and y read-outs follow,
  // through ShowState.
  ShiftBumpOffset(state_, tag);
  ShowState();
}

void TBrushForm::showEvent(QShowEvent* event) {
  // Loaded before the base show, so the dialog first appears with current values.
  FormActivate();
  QDialog::showEvent(event);
}
