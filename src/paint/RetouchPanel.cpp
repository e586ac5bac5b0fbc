/*
 * Builds the Retouch panel's controls and reads them back as TRetouchParams. The mode buttons come
 * from a TOperationColumn, which names each one through OnCreated as it makes it. Capture turns
 * the checked button's index into a mode and adds the application mode and circles flag that
 * SetApplication stored, since no control on this panel holds them.
 */
#include "paint/RetouchPanel.h"

#include <QCheckBox>
#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

#include "widgets/OperationColumn.h"

namespace {

// Object names ordered by mode - 1, the same order as kRetouchCaptions, so button index i is named
// kModeNames[i].
constexpr std::array<const char*, korvane::kRetouchModeCount> kModeNames = {
    "RtchSoft",   "RtchSharp",   "RtchLight",  "RtchDark",  "RtchHigh",  "RtchLow",
    "RtchSpread", "RtchStretch", "RtchSqueez", "RtchEqual", "RtchBurn",  "RtchGray",
    "RtchNeg",    "RtchIntens",  "RtchBump",   "RtchPush",  "RtchSmudge"};

QCheckBox* Check(QWidget* parent, QBoxLayout* column, const char* name, const char* caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  column->addWidget(box);
  return box;
}

}  // namespace

TRetouchPanel::TRetouchPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  auto* column = new QVBoxLayout(pan);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);

  RtchFixed = Check(pan, column, "RtchFixed", "FixedColor");
  // FixedColor starts checked, matching TRetouchParams' default.
  RtchFixed->setChecked(true);
  RtchWrap = Check(pan, column, "RtchWrap", "Wrap FH");
  RtchWatch = Check(pan, column, "RtchWatch", "Watch");

  RtchBox = new QFrame(pan);
  RtchBox->setObjectName("RtchBox");
  RtchBox->setFrameShape(QFrame::StyledPanel);
  column->addWidget(RtchBox, 1);
  QStringList captions;
  for (const char* caption : korvane::kRetouchCaptions) captions << caption;
  modes_ = new TOperationColumn(RtchBox, "RtchMode", captions, "RtchBoxSU", "RtchBoxSD");
  modes_->OnCreated = [](int index, QToolButton* b) {
    b->setObjectName(kModeNames[static_cast<std::size_t>(index)]);
  };
  RtchBoxSU = modes_->Up;
  RtchBoxSD = modes_->Down;
}

const std::vector<QToolButton*>& TRetouchPanel::Modes() const {
  return modes_->Buttons;
}

void TRetouchPanel::SetApplication(int application, bool circles) {
  application_ = application;
  circles_ = circles;
}

korvane::TRetouchParams TRetouchPanel::Capture() const {
  korvane::TRetouchParams p;
  // Button index 0 is mode 1; the clamp keeps the result within Soften..Smudge whatever Checked()
  // returns.
  p.RetouchMode = korvane::kRetouchModeParam.Clamp(modes_->Checked() + 1);
  p.FixedColor = RtchFixed->isChecked();
  p.WrapFreeHand = RtchWrap->isChecked();
  p.Application = application_;
  p.Circles = circles_;
  p.Watch = RtchWatch->isChecked();
  return p;
}

TToolPanel* BuildRetouchPanel(IToolHost& host, QFrame* frame) {
  return new TRetouchPanel(host, frame);
}
