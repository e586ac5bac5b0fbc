/*
 * Builds the Shift tool panel and turns its controls into shift parameters. The nine arrow buttons
 * step two offset counters, which two labels show, and the centre button resets both. A button
 * group chooses between Normal and Complement, and a spin box sets the bit shift. The
 * combining-operation buttons are built later, by TOperationColumn inside ShiftBox, when
 * CreateOperationButtons is called. Capture reads the counters, the checked operation, Complement
 * and the spin box into TShiftParams. Both Apply and ShiftCapture, for a press, use it.
 */
#include "colour/ShiftPanel.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "widgets/OperationColumn.h"
#include "widgets/PanelButton.h"

namespace {

// An arrow pointing along (dx, dy) in screen terms, or a dot for (0, 0).
QIcon ArrowGlyph(int dx, int dy) {
  QPixmap pixmap(14, 14);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 128));
  // The origin moves to the pixmap's centre. The arrow is drawn pointing along +x and then turned
  // into place.
  p.translate(7, 7);
  if (dx == 0 && dy == 0) {
    p.drawEllipse(QPointF(0, 0), 2.5, 2.5);
  } else {
    // Screen y grows downward, so dy is negated. For north (0, 1), atan2(-1, 0) gives -90 degrees,
    // and Qt's clockwise rotation then points the arrow up.
    p.rotate(std::atan2(-dy, dx) * 180.0 / 3.14159265358979);
    QPainterPath arrow;
    arrow.moveTo(6, 0);
    arrow.lineTo(0, -5);
    arrow.lineTo(0, -2);
    arrow.lineTo(-6, -2);
    arrow.lineTo(-6, 2);
    arrow.lineTo(0, 2);
    arrow.lineTo(0, 5);
    arrow.closeSubpath();
    p.drawPath(arrow);
  }
  return QIcon(pixmap);
}

}  // namespace

TShiftPanel::TShiftPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  auto* column = new QVBoxLayout(pan);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);

  struct Arrow {
    QToolButton** button;
    const char* name;
    int dx, dy, row, col;
  };
  // A positive dy means up: row 0, the top row, holds the +1 buttons, so ShiftN adds 1 to
  // ShiftOffsetY.
  const Arrow arrows[] = {
      {&ShiftNW, "ShiftNW", -1, 1, 0, 0}, {&ShiftN, "ShiftN", 0, 1, 0, 1},
      {&ShiftNE, "ShiftNE", 1, 1, 0, 2},  {&ShiftW, "ShiftW", -1, 0, 1, 0},
      {&Shift00, "Shift00", 0, 0, 1, 1},  {&ShiftE, "ShiftE", 1, 0, 1, 2},
      {&ShiftSW, "ShiftSW", -1, -1, 2, 0}, {&ShiftS, "ShiftS", 0, -1, 2, 1},
      {&ShiftSE, "ShiftSE", 1, -1, 2, 2}};
  auto* grid = new QGridLayout;
  grid->setSpacing(1);
  for (const Arrow& a : arrows) {
    auto* b = new QToolButton(pan);
    b->setObjectName(a.name);
    b->setIcon(ArrowGlyph(a.dx, a.dy));
    b->setFixedSize(22, 20);
    grid->addWidget(b, a.row, a.col);
    *a.button = b;
    if (a.dx == 0 && a.dy == 0) {
      connect(b, &QToolButton::clicked, this, [this] { Shift00Click(); });
    } else {
      // The struct a is captured by value, because the arrows array ends with the constructor
      // while the connection lives on.
      connect(b, &QToolButton::clicked, this, [this, a] { MoveOffset(a.dx, a.dy); });
    }
  }
  column->addLayout(grid);

  auto* offsets = new QHBoxLayout;
  ShiftLR = new QLabel("0", pan);
  ShiftLR->setObjectName("ShiftLR");
  ShiftUD = new QLabel("0", pan);
  ShiftUD->setObjectName("ShiftUD");
  for (QLabel* l : {ShiftLR, ShiftUD}) {
    l->setAlignment(Qt::AlignCenter);
    offsets->addWidget(l);
  }
  column->addLayout(offsets);

  ShiftNorm = PanelButton(pan, "ShiftNorm", "Normal");
  ShiftComp = PanelButton(pan, "ShiftComp", "Complement");
  // "Normal" starts checked. Capture reads only ShiftComp's state, so any state other than
  // Complement means Normal.
  PanelChoice(this, column, {ShiftNorm, ShiftComp});

  Shift_st = new QLabel("Bit Shifting", pan);
  Shift_st->setObjectName("Shift_st");
  column->addWidget(Shift_st);
  ShiftSBUD = ParamSpin(pan, korvane::kShiftBits, "ShiftSBUD", "ShiftSB");
  column->addWidget(ShiftSBUD);

  ImgShift = PanelButton(pan, "ImgShift", "Apply");
  connect(ImgShift, &QToolButton::clicked, this, [this] { ImgShiftClick(); });
  column->addWidget(ImgShift);

  ShiftBox = new QFrame(pan);
  ShiftBox->setObjectName("ShiftBox");
  ShiftBox->setFrameShape(QFrame::StyledPanel);
  column->addWidget(ShiftBox, 1);
  QStringList captions;
  for (const char* caption : korvane::kShiftOperationCaptions) captions << caption;
  operations_ = new TOperationColumn(ShiftBox, "ShiftOp", captions, "ShiftBoxSU", "ShiftBoxSD");
  ShiftBoxSU = operations_->Up;
  ShiftBoxSD = operations_->Down;
  // The callback runs as each operation button is made. It records the button by index, and only
  // the two bump operations get a right-click menu.
  operations_->OnCreated = [this](int i, QToolButton* b) {
    Operations[static_cast<std::size_t>(i)] = b;
    if (i != korvane::ShiftBump && i != korvane::ShiftBumpColor) return;
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(b, &QToolButton::customContextMenuRequested, this, [this, b](const QPoint& at) {
      // The menu comes from the host. When Popup returns null, nothing is shown.
      if (QMenu* bump = host_.Popup(18)) bump->popup(b->mapToGlobal(at));
    });
  };
}

void TShiftPanel::CreateOperationButtons() { operations_->Create(); }
int TShiftPanel::FirstShown() const { return operations_->FirstShown(); }
void TShiftPanel::ShiftBoxSDClick() { operations_->ScrollDown(); }
void TShiftPanel::ShiftBoxSUClick() { operations_->ScrollUp(); }

void TShiftPanel::MoveOffset(int dx, int dy) {
  // The offsets accumulate. For example, two NE clicks from 0 give X = 2 and Y = 2.
  ShiftOffsetX += dx;
  ShiftOffsetY += dy;
  ShiftUD->setText(QString::number(ShiftOffsetY));
  ShiftLR->setText(QString::number(ShiftOffsetX));
}

void TShiftPanel::Shift00Click() {
  ShiftOffsetX = korvane::kShiftOffset.Default;
  ShiftOffsetY = korvane::kShiftOffset.Default;
  ShiftUD->setText(QString::number(ShiftOffsetY));
  ShiftLR->setText(QString::number(ShiftOffsetX));
}

korvane::TShiftParams TShiftPanel::Capture() const {
  korvane::TShiftParams p;
  p.ShiftOffsetX = ShiftOffsetX;
  p.ShiftOffsetY = ShiftOffsetY;
  // The index of the checked operation button, as the operation column reports it.
  p.ShiftOperation = operations_->Checked();
  p.ShiftComplement = ShiftComp->isChecked();
  p.ShiftBits = ShiftSBUD->value();
  return p;
}

void TShiftPanel::ImgShiftClick() {
  // The parameters are taken through the lambda, from the panel's state at that moment.
  ApplyToImage([this] { return Capture(); }, &korvane::ApplyShift);
}

TToolPanel* BuildShiftPanel(IToolHost& host, QFrame* frame) { return new TShiftPanel(host, frame); }

korvane::TToolCapture ShiftCapture(IToolHost& host, TToolPanel& panel) {
  korvane::TToolCapture capture;
  // Built from the panel's current settings together with the editor and document. The brush
  // colour is the editor's foreground colour.
  capture.Pixel = korvane::MakeShiftRoutine(PanelAs<TShiftPanel>(panel).Capture(), host.Editor(),
                                            host.Document());
  capture.BrushColor = host.Editor().ForeColor;
  return capture;
}
