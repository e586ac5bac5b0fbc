/*
 * Runs the modal shadow-settings dialog: shadow type, X and Y offsets, blur kernel, colour and
 * capacity, with each number shown as a slide bar paired with an up-down. Mirror keeps each pair
 * in step, and the X and Y pairs also move the preview's black square against the centred white
 * one. ToControls and FromControls convert between the settings and the controls, clamping on the
 * way in. FormActivate reloads the settings at every show the program asks for, OK writes the
 * controls back, and Default writes the defaults at once while keeping the chosen colour.
 */
#include "paint/Shadowform1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "widgets/ColorShape.h"
#include "widgets/FrameworkColor.h"
#include "widgets/PanelButton.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

constexpr int kPreviewSide = 160;
constexpr int kSquare = 40;
constexpr int kPreviewScale = 3;  // offsets of +-100 move the preview's shadow +-33 pixels

// An up-down whose field, left without a number, falls back to its declared default rather
// than to the last number it held.
class TDefaultingSpin : public QSpinBox {
 public:
  TDefaultingSpin(QWidget* parent, const TParamDecl& decl)
      : QSpinBox(parent), default_(decl.Default) {}
  // Qt calls fixup when editing ends with text that is not an acceptable number; the field then
  // shows the declared default.
  void fixup(QString& input) const override { input = QString::number(default_); }

 private:
  int default_;
};

QSpinBox* Spin(QWidget* parent, const TParamDecl& decl, const char* name, const char* editName) {
  auto* spin = new TDefaultingSpin(parent, decl);
  spin->setObjectName(name);
  spin->setRange(decl.Min, decl.Max);
  spin->setValue(decl.Default);
  if (auto* edit = spin->findChild<QLineEdit*>()) {
    edit->setObjectName(editName);
    // The field's length fits the longer of the two bounds' texts: for -100..100 that is 4
    // characters.
    edit->setMaxLength(static_cast<int>(
        std::max(QString::number(decl.Min).size(), QString::number(decl.Max).size())));
  }
  return spin;
}

TSlideBar* Track(QWidget* parent, const char* name, const TParamDecl& decl) {
  auto* bar = new TSlideBar(parent);
  bar->setObjectName(name);
  bar->SetOrientation(TSlideBar::orHorizontal);
  bar->SetMin(decl.Min);
  bar->SetMax(decl.Max);
  // Page step and tick spacing are a tenth of the range, at least 1: a range of 0..5 gives 1, and
  // -100..100 gives 20.
  bar->SetStepPage(std::max(1, (decl.Max - decl.Min) / 10));
  bar->SetFrequency(std::max(1, (decl.Max - decl.Min) / 10));
  bar->SetPosition(decl.Default);
  bar->setMinimumWidth(180);
  return bar;
}

// The bar and the up-down follow each other; neither hears its own echo.
void Mirror(TSlideBar* bar, QSpinBox* spin, QObject* owner, const std::function<void()>& after) {
  QObject::connect(bar, &TSlideBar::OnChange, owner, [bar, spin, after] {
    // Blocking the other control's signals stops its handler from firing back, so after runs once
    // per change.
    const QSignalBlocker hold(spin);
    spin->setValue(bar->Position());
    if (after) after();
  });
  QObject::connect(spin, &QSpinBox::valueChanged, owner, [bar, after](int v) {
    const QSignalBlocker hold(bar);
    bar->SetPosition(v);
    if (after) after();
  });
}

QFrame* Square(QWidget* parent, const char* name, const QColor& colour) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFixedSize(kSquare, kSquare);
  f->setFrameShape(QFrame::Box);
  // Auto-fill makes the frame paint its palette's window colour as a solid square.
  f->setAutoFillBackground(true);
  QPalette p = f->palette();
  p.setColor(QPalette::Window, colour);
  f->setPalette(p);
  return f;
}

}  // namespace

TShadowForm::TShadowForm(TShadowSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName("ShadowForm");
  setWindowTitle("Shadow settings...");
  setWindowFlags(kFixedDialog);
  setModal(true);

  auto* typeBox = new QGroupBox("Shadow type", this);
  typeBox->setObjectName("ShadowType");
  TypeGroup = new QButtonGroup(this);
  auto* typeColumn = new QVBoxLayout(typeBox);
  const auto radio = [&](const char* name, const char* caption, int id) {
    auto* r = new QRadioButton(caption, typeBox);
    r->setObjectName(name);
    TypeGroup->addButton(r, id);
    typeColumn->addWidget(r);
    return r;
  };
  ShNOP = radio("ShNOP", "No shadow", ShadowNone);
  ShDrop = radio("ShDrop", "Drop shadow", ShadowDrop);
  // Button ids are the shadow type values, so checkedId() and button() convert between them
  // directly.
  ShBDrop = radio("ShBDrop", "Drop shadow with dark border on shape", ShadowDarkBorder);

  X_track = Track(this, "X_track", kShadowXDecl);
  XUD = Spin(this, kShadowXDecl, "XUD", "XEdit");
  Y_track = Track(this, "Y_track", kShadowYDecl);
  YUD = Spin(this, kShadowYDecl, "YUD", "YEdit");
  BlurChk = new QCheckBox("Blur kernel", this);
  BlurChk->setObjectName("BlurChk");
  Blur_track = Track(this, "Blur_track", kShadowKernelDecl);
  BlurUD = Spin(this, kShadowKernelDecl, "BlurUD", "BlurEdit");
  Shape3 = new TColorShape(this);
  Shape3->setObjectName("Shape3");
  Shape3->setFixedSize(40, 18);
  Shape3->SetColor(FrameworkColor(settings_.ShadowColor));
  Qpct_track = Track(this, "Qpct_track", kShadowCapacityDecl);
  QpctUD = Spin(this, kShadowCapacityDecl, "QpctUD", "QpctEdit");

  auto* preview = new QFrame(this);
  preview->setObjectName("ShadowPreview");
  preview->setFixedSize(kPreviewSide, kPreviewSide);
  preview->setFrameShape(QFrame::StyledPanel);
  Shape1 = Square(preview, "Shape1", Qt::black);
  Shape2 = Square(preview, "Shape2", Qt::white);
  // Centred at (160 - 40) / 2 = 60 on each axis, and raised so the white square stays above the
  // black shadow square.
  Shape2->move((kPreviewSide - kSquare) / 2, (kPreviewSide - kSquare) / 2);
  Shape2->raise();

  OK_bnt = new QPushButton("OK", this);
  OK_bnt->setObjectName("OK_bnt");
  OK_bnt->setDefault(true);
  Default_btn = new QPushButton("Default", this);
  Default_btn->setObjectName("Default_btn");

  auto* grid = new QGridLayout(this);
  grid->addWidget(typeBox, 0, 0, 1, 3);
  grid->addWidget(preview, 0, 3, 3, 1);
  int row = 1;
  const auto line = [&](const char* caption, QWidget* bar, QWidget* spin) {
    if (caption) grid->addWidget(new QLabel(caption, this), row, 0);
    grid->addWidget(bar, row, 1);
    grid->addWidget(spin, row, 2);
    ++row;
  };
  line("X offset:", X_track, XUD);
  line("Y offset:", Y_track, YUD);
  grid->addWidget(BlurChk, row, 0);
  // This line has no caption because the blur checkbox already sits in column 0 of the same row.
  line(nullptr, Blur_track, BlurUD);
  grid->addWidget(new QLabel("Shadow color:", this), row, 0);
  grid->addWidget(Shape3, row, 1, Qt::AlignLeft);
  ++row;
  line("Shadow capacity", Qpct_track, QpctUD);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OK_bnt);
  buttons->addWidget(Default_btn);
  grid->addLayout(buttons, row, 0, 1, 4);
  // The fixed size constraint lets the layout set the dialog's size and keep it there.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  Mirror(X_track, XUD, this, [this] { PlacePreview(); });
  Mirror(Y_track, YUD, this, [this] { PlacePreview(); });
  Mirror(Blur_track, BlurUD, this, nullptr);
  Mirror(Qpct_track, QpctUD, this, nullptr);
  connect(OK_bnt, &QPushButton::clicked, this, [this] { OK_bntClick(); });
  connect(Default_btn, &QPushButton::clicked, this, [this] { Default_btnClick(); });
  Shape3->OnMouseDown = [this](QMouseEvent*) { Shape3MouseDown(); };
  // Loads the settings into the controls once all the controls exist.
  FormActivate();
}

void TShadowForm::ToControls(const TShadowSettings& given) {
  // The settings are clamped first, so button() finds a button for the type and every control gets
  // a value inside its range.
  const TShadowSettings s = ClampShadow(given);
  TypeGroup->button(s.ShadowType)->setChecked(true);
  XUD->setValue(s.ShadowX);
  X_track->SetPosition(s.ShadowX);
  YUD->setValue(s.ShadowY);
  Y_track->SetPosition(s.ShadowY);
  BlurChk->setChecked(s.ShadowBlur);
  BlurUD->setValue(s.ShadowKernel);
  Blur_track->SetPosition(s.ShadowKernel);
  QpctUD->setValue(s.ShadowCapacity);
  Qpct_track->SetPosition(s.ShadowCapacity);
  // The preview is placed here as well, because setValue does not signal when a value is
  // unchanged.
  PlacePreview();
}

TShadowSettings TShadowForm::FromControls() const {
  TShadowSettings s;
  s.ShadowType = kShadowTypeDecl.Clamp(TypeGroup->checkedId());
  s.ShadowX = ParamFieldValue(XUD, kShadowXDecl);
  s.ShadowY = ParamFieldValue(YUD, kShadowYDecl);
  s.ShadowBlur = BlurChk->isChecked();
  s.ShadowKernel = ParamFieldValue(BlurUD, kShadowKernelDecl);
  // The colour comes from the swatch, which ToControls never sets.
  s.ShadowColor = ToFrameworkColor(Shape3->Color());
  s.ShadowCapacity = ParamFieldValue(QpctUD, kShadowCapacityDecl);
  return s;
}

void TShadowForm::FormActivate() {
  ToControls(settings_);
  // The swatch is set here because ToControls leaves it alone; this drops any colour picked since
  // the last OK.
  Shape3->SetColor(FrameworkColor(settings_.ShadowColor));
}

void TShadowForm::OK_bntClick() {
  settings_ = FromControls();
  accept();
}

void TShadowForm::Default_btnClick() {
  TShadowSettings defaults;
  // Everything takes its default except the colour, which stays as currently shown.
  defaults.ShadowColor = ToFrameworkColor(Shape3->Color());
  ToControls(defaults);
  // The defaults are written to the settings at once, without waiting for OK.
  settings_ = defaults;
}

void TShadowForm::Shape3MouseDown() {
  const QColor chosen = QColorDialog::getColor(Shape3->Color(), this);
  // An invalid colour means the colour dialog was cancelled, and the swatch stays as it was.
  if (chosen.isValid()) Shape3->SetColor(chosen);
}

void TShadowForm::PlacePreview() {
  const int x = kShadowXDecl.Clamp(XUD->value()), y = kShadowYDecl.Clamp(YUD->value());
  // Integer division truncates toward zero: an offset of -50 moves the shadow -16 pixels, and +100
  // moves it 33.
  Shape1->move(Shape2->x() + x / kPreviewScale, Shape2->y() + y / kPreviewScale);
}

void TShadowForm::showEvent(QShowEvent* event) {
  // Only shows the program asks for reload the settings; a spontaneous show from the window system
  // keeps what the controls hold.
  if (!event->spontaneous()) FormActivate();
  QDialog::showEvent(event);
}
