// The main window's popups PMenu11 .. PMenu18 and what their items do.
#include <QActionGroup>
#include <QMenu>

#include <string_view>
#include <utility>

#include "app/SDIAppForm.h"
#include "engine/ShapeMenu.h"
#include "engine/ToolPanel.h"
#include "filters/Convolve7x7Panel.h"
#include "filters/Filter3x3Panel.h"
#include "paint/PaintTools.h"
#include "paint/RetouchPanel.h"
#include "warp/RoiWarp.h"
#include "warp/WarpTools.h"

using namespace korvane;

namespace {

// Adds a radio group of items (a "-" is a separator) with the given tags.
QActionGroup* AddRadioItems(QMenu* menu, const QStringList& captions, const QList<int>& tags) {
  // The group is given the menu as parent, so Qt deletes it with the menu; being exclusive,
  // checking one item unchecks the others.
  auto* group = new QActionGroup(menu);
  group->setExclusive(true);
  // k counts only real items, never separators, so it indexes `tags`; in PMenu11 "Apply on
  // Contour" gets 1 even though a separator precedes it.
  int k = 0;
  for (const QString& caption : captions) {
    if (caption == "-") {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(caption);
    item->setCheckable(true);
    // With no tags, an item's data is its position among the real items; with tags, QList::value
    // gives 0 for any k beyond the list.
    item->setData(tags.isEmpty() ? k : tags.value(k));
    group->addAction(item);
    // The first real item starts checked, so each group shows a selection before any click.
    if (k == 0) item->setChecked(true);
    ++k;
  }
  return group;
}

}  // namespace

void TSDIAppForm::BuildPopups() {
  // Each popup is parented to the form, which owns and deletes it.
  const auto popup = [this](const char* name) {
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    return menu;
  };
  PMenu11 = popup("PMenu11");
  AddRadioItems(PMenu11,
                {"Free Hand (connected)", "-", "Apply on Contour", "Automatic brushing", "-",
                 "Free Handed Circles"},
                {});
  connect(PMenu11, &QMenu::triggered, this, &TSDIAppForm::P11Click);

  PMenu12 = popup("PMenu12");
  {
    QStringList captions;
    QList<int> places;
    // kShapeMenu holds its own separators, so each real item's tag is its index in kShapeMenu,
    // separators counted. If entry 1 is "-", the second real item's tag is 2.
    for (std::size_t k = 0; k < kShapeMenu.size(); ++k) {
      captions << kShapeMenu[k].Caption;
      if (std::string_view(kShapeMenu[k].Caption) != "-") places << static_cast<int>(k);
    }
    AddRadioItems(PMenu12, captions, places);
  }
  connect(PMenu12, &QMenu::triggered, this, &TSDIAppForm::P12Click);

  PMenu13 = popup("PMenu13");
  AddRadioItems(PMenu13,
                {"Soften", "Blur", "Sharpen", "Sharpen +", "Emboss Horizontal", "Emboss Vertical",
                 "Sobel Edges Horizontal", "Sobel Edges Vertical", "Top Hat", "Grease",
                 "Closest Color", "Focus", "UnFocus", "Graver Up", "Graver Down",
                 "Durer Horizontal", "Durer Vertical", "MinMax", "Contour Difference",
                 "Bevel Horizontal", "Bevel Vertical", "Nylon Raster", "Pencil Scratch",
                 "Full Multiply", "Metal Plate"},
                {});
  connect(PMenu13, &QMenu::triggered, this, &TSDIAppForm::P13Click);

  PMenu14 = popup("PMenu14");
  AddRadioItems(PMenu14,
                {"Blur 7x7", "Sharpen+ 7x7", "Grease 7x7", "Litograph 5x5",
                 "Structure Horizontal 7x7", "Structure Vertical 7x7", "Gaussian 7x7",
                 "Top-Hat 7x7", "Variance 7x7", "Psychedelic Distillation  4x5", "Contour 7x7 "},
                {});
  connect(PMenu14, &QMenu::triggered, this, &TSDIAppForm::P14Click);

  // The user-filter popups are filled from the user directory at run time.
  PMenu15 = popup("PMenu15");
  connect(PMenu15, &QMenu::triggered, this, &TSDIAppForm::P15Click);
  PMenu16 = popup("PMenu16");
  connect(PMenu16, &QMenu::triggered, this, &TSDIAppForm::P16Click);

  PMenu17 = popup("PMenu17");
  QMenu* method = PMenu17->addMenu("Warp method");
  // P170Click stores the tag (0 Perspective, 1 Bilinear) in editor_.RoiWarpMethod.
  AddRadioItems(method, {"Perspective", "Bilinear"}, {0, 1});
  connect(method, &QMenu::triggered, this, &TSDIAppForm::P170Click);
  QMenu* movement = PMenu17->addMenu("Movement settings");
  // Movement tags start at 1, not 0, and go to editor_.RoiMoveMode.
  AddRadioItems(movement,
                {"Free points", "X length fixed", "Y length fixed", "X mirror", "Y mirror",
                 "Diagonal mirror", "All points fixed"},
                {1, 2, 3, 4, 5, 6, 7});
  connect(movement, &QMenu::triggered, this, &TSDIAppForm::P171Click);
  PMenu17->addSeparator();
  QAction* reset = PMenu17->addAction("Set ROI to image");
  connect(reset, &QAction::triggered, this, &TSDIAppForm::WROIReset);
  PMenu17->addSeparator();
  // These two items are neither checkable nor grouped; the tag 1 marks "Apply Full House".
  for (const auto& [caption, tag] : {std::pair{"Apply", 0}, std::pair{"Apply Full House", 1}}) {
    QAction* a = PMenu17->addAction(caption);
    a->setData(tag);
    // The lambda captures the action so WROIApply can read its tag.
    connect(a, &QAction::triggered, this, [this, a] { WROIApply(a); });
  }

  PMenu18 = popup("PMenu18");
  // Captions pair with tags: multiplying items carry the factor and dividing ones its negative, so
  // "1 / 4" stores -4 and "Normal" stores 1.
  AddRadioItems(PMenu18, {"Normal", "* 2", "* 3", "* 4", "* 8", "1 / 2", "1 / 3", "1 / 4", "1 / 8"},
                {1, 2, 3, 4, 8, -2, -3, -4, -8});
  connect(PMenu18, &QMenu::triggered, this, &TSDIAppForm::P18Click);
}

// --- what the items do --------------------------------------------------------------------------------

void TSDIAppForm::P11Click(QAction* item) {
  RetouchHide(*this);
  const QString caption = item->text();
  // Both "Free Hand (connected)" and "Free Handed Circles" fall through to RetouchFreeHand; the
  // second is told apart only by the flag passed to SetApplication.
  const int application = caption == "Apply on Contour"     ? RetouchOnContour
                          : caption == "Automatic brushing" ? RetouchAutomatic
                                                            : RetouchFreeHand;
  // With a document open, contour application first copies the mask's contour plane into its stamp
  // plane.
  if (application == RetouchOnContour && document_.HasDocument()) {
    std::uint8_t* mask = document_.MaskPixels();
    document_.CopyPlane(mask, mask, ContourPlane, StampPlane);
  }
  if (TToolPanel* panel = ToolPanel(ToolRetouch)) {
    PanelAs<TRetouchPanel>(*panel).SetApplication(application, caption == "Free Handed Circles");
    // The grid is redrawn only while the retouch frame is on screen.
    if (ToolFrame(ToolRetouch)->isVisible()) RetouchShowGrid(*this, panel);
  }
  UpdateShapeText(PMenu11);
}

// Nothing is stored here; the choice stays as the group's checked item and only the shown text is
// updated.
void TSDIAppForm::P12Click(QAction*) { UpdateShapeText(PMenu12); }
void TSDIAppForm::P13Click(QAction* item) {
  item->setChecked(true);
  // The tag is the item's position in the list, so "Blur" loads predefined 3x3 filter 1.
  PanelAs<TFilter3x3Panel>(*ToolPanel(ToolFilterA)).LoadPredefined3x3(item->data().toInt());
}
void TSDIAppForm::P14Click(QAction* item) {
  item->setChecked(true);
  PanelAs<TConvolve7x7Panel>(*ToolPanel(ToolConvolve7x7)).LoadPredefined7x7(item->data().toInt());
}
void TSDIAppForm::P15Click(QAction* item) {
  item->setChecked(true);
  // User-filter items carry a string in their data, not a position.
  PanelAs<TFilter3x3Panel>(*ToolPanel(ToolFilterA)).LoadUserFilter(item->data().toString());
}
void TSDIAppForm::P16Click(QAction* item) {
  item->setChecked(true);
  PanelAs<TConvolve7x7Panel>(*ToolPanel(ToolConvolve7x7)).LoadUserFilter(item->data().toString());
}
void TSDIAppForm::P170Click(QAction* item) { editor_.RoiWarpMethod = item->data().toInt(); }
void TSDIAppForm::P171Click(QAction* item) { editor_.RoiMoveMode = item->data().toInt(); }
// The stored multiplier is the tag set in BuildPopups, negative for the dividing items.
void TSDIAppForm::P18Click(QAction* item) { editor_.BumpMultiplier = item->data().toInt(); }
void TSDIAppForm::WROIReset() { RoiReset(*this); }
void TSDIAppForm::WROIApply(QAction* item) {
  // A null item counts as a plain Apply.
  const bool fullHouse = item && item->data().toInt() == 1;
  const TApplyOutcome outcome = RoiApply(*this, ToolPanel(ToolWarp), fullHouse);
  // A failure shows a confirmation box; any other outcome puts its status text on the status line,
  // but only when that text is non-empty.
  if (outcome == TApplyOutcome::Failed)
    Confirm(kRoiWarpErrorCaption, kRoiWarpRefused);
  else if (const std::string status = ApplyOutcomeStatus(outcome); !status.empty())
    ShowStatus(status);
}
