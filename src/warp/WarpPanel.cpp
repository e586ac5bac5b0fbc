/*
 * Builds the warp panel on the given frame: a framed column of the fourteen tool buttons joined
 * into one button group, then a box with the strength spin box and two check boxes. Each button's
 * id in the group is its tag, so Tag() reads the checked id directly and Button() maps a tag back
 * to its widget by the same order. A click writes the button's default strength into the spin box
 * and may replace baseFactor_. Capture() later packs that factor, the clamped strength text and
 * the antialias box for a press.
 */
#include "warp/WarpPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/TextConvert.h"
#include "warp/WarpTools.h"
#include "widgets/PanelButton.h"

using namespace korvane;

TWarpPanel::TWarpPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  auto* column = new QVBoxLayout(pan);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);

  WarpBox = new QFrame(pan);
  WarpBox->setObjectName("WarpBox");
  WarpBox->setFrameShape(QFrame::StyledPanel);
  auto* box = new QVBoxLayout(WarpBox);
  box->setContentsMargins(1, 1, 1, 1);
  box->setSpacing(1);
  WarpLine = PanelButton(WarpBox, "WarpLine", "Move");
  WarpLB2 = PanelButton(WarpBox, "WarpLB2", "Smear");
  WarpLB1 = PanelButton(WarpBox, "WarpLB1", "Smudge");
  WarpRipple = PanelButton(WarpBox, "WarpRipple", "Ripples");
  WarpLRipple = PanelButton(WarpBox, "WarpLRipple", "Long Ripple");
  WarpBal = PanelButton(WarpBox, "WarpBal", "Baloon");
  WarpDub = PanelButton(WarpBox, "WarpDub", "DoubleB");
  WarpSplash = PanelButton(WarpBox, "WarpSplash", "Splash");
  WarpBlob = PanelButton(WarpBox, "WarpBlob", "Blob");
  WarpBlub = PanelButton(WarpBox, "WarpBlub", "Blub");
  WarpItwirl = PanelButton(WarpBox, "WarpItwirl", "Inside twirl");
  WarpOtwirl = PanelButton(WarpBox, "WarpOtwirl", "Outside twirl");
  WarpFtwirl = PanelButton(WarpBox, "WarpFtwirl", "Full twirl");
  WarpPersp1 = PanelButton(WarpBox, "WarpPersp1", "ROI Warp");
  // The order of this list must match the array in Button() and the tags 1..14, because the loop
  // below gives Button(tag) the id tag.
  buttons_ = PanelChoice(this, box,
                         {WarpLine, WarpLB2, WarpLB1, WarpRipple, WarpLRipple, WarpBal, WarpDub,
                          WarpSplash, WarpBlob, WarpBlub, WarpItwirl, WarpOtwirl, WarpFtwirl,
                          WarpPersp1});
  // The lambda captures tag by value, so each button's click passes its own tag to
  // WarpButtonClick.
  for (int tag = 1; tag <= kWarpButtonCount; ++tag) {
    QToolButton* b = Button(tag);
    buttons_->setId(b, tag);
    connect(b, &QToolButton::clicked, this, [this, tag] { WarpButtonClick(tag); });
  }
  column->addWidget(WarpBox);

  WarpBoxA = new QFrame(pan);
  WarpBoxA->setObjectName("WarpBoxA");
  WarpBoxA->setFrameShape(QFrame::StyledPanel);
  auto* boxA = new QVBoxLayout(WarpBoxA);
  boxA->setContentsMargins(2, 2, 2, 2);
  boxA->setSpacing(2);
  WarpStrengthLabel = new QLabel("Strength", WarpBoxA);
  WarpStrengthLabel->setObjectName("WarpStrengthLabel");
  boxA->addWidget(WarpStrengthLabel);
  // The spin box is built from Move's declaration; every button shares the range 1..200, so only
  // the default differs, and WarpButtonClick writes that.
  UDWattr = ParamSpin(WarpBoxA, WarpButton(wtMove).Strength, "UDWattr", "EdWattr");
  EdWattr = UDWattr->findChild<QLineEdit*>("EdWattr");
  boxA->addWidget(UDWattr);
  WarpInter = new QCheckBox("Antialias", WarpBoxA);
  WarpInter->setObjectName("WarpInter");
  WarpInter->setChecked(true);
  boxA->addWidget(WarpInter);
  WarpBfill = new QCheckBox("BackFill", WarpBoxA);
  WarpBfill->setObjectName("WarpBfill");
  boxA->addWidget(WarpBfill);
  column->addWidget(WarpBoxA);
  column->addStretch(1);
}

QToolButton* TWarpPanel::Button(int tag) const {
  const std::array<QToolButton*, kWarpButtonCount> all{
      WarpLine, WarpLB2,    WarpLB1,    WarpRipple, WarpLRipple, WarpBal,    WarpDub,
      WarpSplash, WarpBlob, WarpBlub, WarpItwirl, WarpOtwirl,  WarpFtwirl, WarpPersp1};
  // The tag is clamped into 1..14 before the minus one, so tag 0 gives Move and tag 20 gives ROI
  // Warp instead of reading past the array.
  return all[static_cast<std::size_t>(kWarpTagParam.Clamp(tag) - 1)];
}

int TWarpPanel::Tag() const {
  const int id = buttons_->checkedId();
  // Qt's checkedId() is -1 when no button is checked; the panel then reports Move.
  return id > 0 ? id : wtMove;
}

TWarpParams TWarpPanel::Capture() const {
  TWarpParams p;
  p.Tag = Tag();
  const TParamDecl& strength = WarpButton(p.Tag).Strength;
  // The edit text, not the spin box value, is read: "abc" gives the button's default (Move 100,
  // Smear 200), and "500" clamps to 200.
  p.Strength = strength.Clamp(TextToInt(EdWattr->text().toStdString(), strength.Default));
  // The factor comes from the last clicked button among 1..10, so a twirl chosen after Ripples
  // runs with about 1/pi, and one chosen after Move with 1.0.
  p.BaseFactor = baseFactor_;
  p.Antialias = WarpInter->isChecked();
  return p;
}

void TWarpPanel::WarpButtonClick(int tag) {
  const TWarpButton& button = WarpButton(tag);
  UDWattr->setValue(button.Strength.Default);
  // The twirls and ROI Warp have a zero base factor, so clicking them keeps the current one.
  if (button.BaseFactor != 0.0f) baseFactor_ = button.BaseFactor;
  RoiEraseOutline(host_);
  // Only ROI Warp attaches the host's popup 17; every other button passes nullptr.
  host_.AttachViewPopup(tag == wtRoiWarp ? host_.Popup(17) : nullptr);
}

TToolPanel* BuildWarpPanel(IToolHost& host, QFrame* frame) { return new TWarpPanel(host, frame); }
