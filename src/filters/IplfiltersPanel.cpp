/*
 * Builds the library-filter panel: spin boxes for the neighbourhood's columns, rows and anchor,
 * one for iterations, a wrap check box, an Apply button and a paged column of nineteen coloured
 * filter buttons. Changing a size spin box resets the matching anchor's maximum and centres it.
 * Capture reads every control into one parameter set held to its ranges. Both Apply and the brush
 * capture go through Capture: Apply runs the filter over the whole document through
 * RunLibraryApply, and the brush capture hands IplFilter to the brush as a clean-to-scratch
 * operation.
 */
#include "filters/IplfiltersPanel.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/FilterPanelSupport.h"
#include "widgets/OperationColumn.h"
#include "widgets/PanelButton.h"

namespace {

// The button colours: the fixed kernels navy, the neighbourhood filters red, the morphology
// green.
QColor FilterColour(int index) {
  // The index is zero-based and a code is index + 1, so indices 0..10 are codes 1..11, indices
  // 11..14 are codes 12..15, and the rest are codes 16..19.
  if (index < korvane::kIplFixedLast) return QColor(0, 0, 0x80);
  if (index < korvane::kIplNeighbourhoodLast) return QColor(255, 0, 0);
  return QColor(0, 0x80, 0);
}

// Every spin box on the panel is built here, not only the size ones: a ParamSpin whose base colour
// is taken from the palette's Light role.
QSpinBox* SizeSpin(QWidget* parent, const korvane::TParamDecl& decl, const char* name,
                   const char* editName) {
  QSpinBox* spin = ParamSpin(parent, decl, name, editName);
  QPalette palette = spin->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Light));
  spin->setPalette(palette);
  return spin;
}

}  // namespace

TIplfiltersPanel::TIplfiltersPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  auto* column = new QVBoxLayout(pan);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);

  IPLXYord = new QLabel("  X       Y     ", pan);
  IPLXYord->setObjectName("IPLXYord");
  column->addWidget(IPLXYord);
  auto* order = new QHBoxLayout;
  IPLUDXord = SizeSpin(pan, korvane::kIplOrder, "IPLUDXord", "IPLEdXord");
  IPLUDYord = SizeSpin(pan, korvane::kIplOrder, "IPLUDYord", "IPLEdYord");
  order->addWidget(IPLUDXord);
  order->addWidget(IPLUDYord);
  column->addLayout(order);

  IPLXYcent = new QLabel(" Xc      Yc   ", pan);
  IPLXYcent->setObjectName("IPLXYcent");
  column->addWidget(IPLXYcent);
  auto* anchor = new QHBoxLayout;
  // The anchors start with kIplAnchor's range of 0..2 and value 1, which fits the default size of
  // 3, since IplAnchorFor(3) is 1.
  IPLUDXcent = SizeSpin(pan, korvane::kIplAnchor, "IPLUDXcent", "IPLEdXcent");
  IPLUDYcent = SizeSpin(pan, korvane::kIplAnchor, "IPLUDYcent", "IPLEdYcent");
  anchor->addWidget(IPLUDXcent);
  anchor->addWidget(IPLUDYcent);
  column->addLayout(anchor);

  IPLIterate = new QLabel("Iterate", pan);
  IPLIterate->setObjectName("IPLIterate");
  column->addWidget(IPLIterate);
  IPLUDIter = SizeSpin(pan, korvane::kIplIterations, "IPLUDIter", "IPLEdIter");
  column->addWidget(IPLUDIter);

  IPLWrap = new QCheckBox("Wrap", pan);
  IPLWrap->setObjectName("IPLWrap");
  IPLWrap->setChecked(korvane::kFilterWrapParam.Default != 0);
  column->addWidget(IPLWrap);
  IPLApply = PanelButton(pan, "IPLApply", "Apply");
  column->addWidget(IPLApply);
  connect(IPLApply, &QToolButton::clicked, this, [this] { IPLApplyClick(); });
  // Only the size spin boxes are connected; editing an anchor or the iteration count has no
  // immediate effect and is read by Capture.
  connect(IPLUDXord, &QSpinBox::valueChanged, this, [this] { IPLEdXordChange(); });
  connect(IPLUDYord, &QSpinBox::valueChanged, this, [this] { IPLEdYordChange(); });

  IPLBox = new QFrame(pan);
  IPLBox->setObjectName("IPLBox");
  IPLBox->setFrameShape(QFrame::StyledPanel);
  column->addWidget(IPLBox, 1);
  QStringList captions;
  for (const char* caption : korvane::kIplFilterCaptions) captions << caption;
  filters_ = new TOperationColumn(IPLBox, "IPLFilter", captions, "IPLBoxSU", "IPLBoxSD");
  IPLBoxSU = filters_->Up;
  IPLBoxSD = filters_->Down;
  // The callback runs as each button is made, so the colour follows the button's index in the
  // whole list and not its place on the current page.
  filters_->OnCreated = [](int i, QToolButton* b) {
    QPalette palette = b->palette();
    palette.setColor(QPalette::ButtonText, FilterColour(i));
    b->setPalette(palette);
  };
}

const std::vector<QToolButton*>& TIplfiltersPanel::Filters() const {
  return filters_->Buttons;
}
int TIplfiltersPanel::FirstShown() const {
  return filters_->FirstShown();
}
void TIplfiltersPanel::IPLBoxSUClick() {
  filters_->ScrollUp();
}
void TIplfiltersPanel::IPLBoxSDClick() {
  filters_->ScrollDown();
}

void TIplfiltersPanel::IPLEdXordChange() {
  const int n = IPLUDXord->value();
  // Example: size 7 gives an anchor range of 0..6 and the value (7 - 1) / 2 = 3; size 4 gives 0..3
  // and the value 1. Any anchor the user chose is lost whenever the size changes.
  IPLUDXcent->setMaximum(n - 1);
  IPLUDXcent->setValue(korvane::IplAnchorFor(n));
}

void TIplfiltersPanel::IPLEdYordChange() {
  const int n = IPLUDYord->value();
  IPLUDYcent->setMaximum(n - 1);
  IPLUDYcent->setValue(korvane::IplAnchorFor(n));
}

korvane::TIplFilterParams TIplfiltersPanel::Capture() const {
  korvane::TIplFilterParams p;
  // The checked button's index plus one gives the filter code that IplFilter dispatches on.
  p.Code = filters_->Checked() + 1;
  p.Columns = IPLUDXord->value();
  p.Rows = IPLUDYord->value();
  p.AnchorX = IPLUDXcent->value();
  p.AnchorY = IPLUDYcent->value();
  p.Iterations = IPLUDIter->value();
  p.Wrap = IPLWrap->isChecked();
  // Held is applied last, so the anchor stays below its size even if the spin boxes disagree.
  return korvane::Held(p);
}

void TIplfiltersPanel::IPLApplyClick() {
  // With no document open the click does nothing; no parameters are read.
  if (!host_.Document().HasDocument()) return;
  const korvane::TIplFilterParams p = Capture();
  // The parameters are captured by value, so the run uses the controls as they were at the click.
  RunLibraryApply(host_, [p](korvane::TDocument& doc, const korvane::TEditorState& editor,
                             korvane::IProgress& progress) {
    return korvane::ApplyIplFilter(doc, editor, p, progress);
  });
}

TToolPanel* BuildIplfiltersPanel(IToolHost& host, QFrame* frame) {
  return new TIplfiltersPanel(host, frame);
}

korvane::TToolCapture IplCapture(IToolHost& host, TToolPanel& panel) {
  const korvane::TIplFilterParams p = PanelAs<TIplfiltersPanel>(panel).Capture();
  // The brush receives a closure over the parameters as they are now; it filters the clean image
  // into the scratch image.
  return LibraryBrushCapture(
      host, [p](IplImage* clean, IplImage* scratch) { korvane::IplFilter(p, clean, scratch); });
}
