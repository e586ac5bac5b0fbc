/*
 * Builds the mover tool panel as one vertical column: a group of seven mode buttons, a tolerance
 * spin and a "Clipboard" box that the commands read at click time, eight selection command
 * buttons, and seven whole-image buttons. A mode click stores its id in the shared TMoverState,
 * where the mouse handlers in MoverTools read it. Selection commands pass the box and spin values
 * on to the MoverTools functions. Geometry commands go through RunGeometry, which runs them busy,
 * shows their message and forgets the marking afterwards, while PlaceDialog sets each dialog
 * beside the panel before it runs.
 */
#include "selection/MoverPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "colour/Colortwister.h"
#include "colour/Grayscaleform1.h"
#include "engine/ToolHost.h"
#include "selection/Enlargeform1.h"
#include "selection/Geometry.h"
#include "selection/Imagemover.h"
#include "selection/MoverTools.h"
#include "selection/Resizeform1.h"
#include "selection/Rotateform1.h"
#include "view/Vistelview.h"
#include "widgets/PanelButton.h"
#include "widgets/Slidebar.h"

using namespace korvane;

TMoverPanel::TMoverPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  auto* column = new QVBoxLayout(pan);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  MovMark = PanelButton(pan, "MovMark", "Marker");
  MovMarquee = PanelButton(pan, "MovMarquee", "Marquee");
  MovClone = PanelButton(pan, "MovClone", "Clone");
  MovResize = PanelButton(pan, "MovResize", "Resize");
  MovRoto = PanelButton(pan, "MovRoto", "Rotate");
  MovPaste = PanelButton(pan, "MovPaste", "Paste");
  MovTPaste = PanelButton(pan, "MovTPaste", "Paste BCT");
  MoverModes = PanelChoice(this, column, {MovMark, MovMarquee, MovClone, MovResize, MovRoto,
                                          MovPaste, MovTPaste});
  int mode = MoverMarker;
  // Ids count up from MoverMarker in the order buttons() returns them, so MovMark gets MoverMarker
  // and MovMarquee the next value. MovMarkClick and the mouse handlers compare these ids with the
  // mover mode constants, so this order has to match theirs.
  for (QAbstractButton* b : MoverModes->buttons()) MoverModes->setId(b, mode++);
  BCTTolText = new QLabel("BCT", pan);
  column->addWidget(BCTTolText);
  // Its value goes out one higher as the tolerance, both here and in MoverDown's paste modes.
  UDBCT = ParamSpin(pan, kBctTolerance, "UDBCT", "EdBCT");
  column->addWidget(UDBCT);
  MovChk1 = new QCheckBox("Clipboard", pan);
  MovChk1->setObjectName("MovChk1");
  // Checked from the start, so copy, cut and paste use the system clipboard until the box is
  // cleared; unchecked, they use the mover's internal buffer.
  MovChk1->setChecked(true);
  column->addWidget(MovChk1);
  MovClear = PanelButton(pan, "MovClear", "Clear");
  MovCut = PanelButton(pan, "MovCut", "Cut");
  MovCopy = PanelButton(pan, "MovCopy", "Copy");
  MovClearOut = PanelButton(pan, "MovClearOut", "Clear out");
  MovPasteInto = PanelButton(pan, "MovPasteInto", "Paste into");
  MovPastItrans = PanelButton(pan, "MovPastItrans", "Paste I-BCT");
  MovCrop = PanelButton(pan, "MovCrop", "Crop");
  MovPasteNew = PanelButton(pan, "MovPasteNew", "Paste new");
  for (QToolButton* b : {MovClear, MovCut, MovCopy, MovClearOut, MovPasteInto, MovPastItrans,
                         MovCrop, MovPasteNew})
    column->addWidget(b);
  // MovCutClick turns tag 1 into a cut, which copies before clearing; tag 0 only clears.
  connect(MovClear, &QToolButton::clicked, this, [this] { MovCutClick(0); });
  connect(MovCut, &QToolButton::clicked, this, [this] { MovCutClick(1); });
  connect(MovCopy, &QToolButton::clicked, this, [this] { MovCopyClick(); });
  connect(MovClearOut, &QToolButton::clicked, this, [this] { MovClearOutClick(); });
  connect(MovPasteInto, &QToolButton::clicked, this, [this] { MovPasteIntoClick(0); });
  connect(MovPastItrans, &QToolButton::clicked, this, [this] { MovPasteIntoClick(1); });
  connect(MovCrop, &QToolButton::clicked, this, [this] { MovCropClick(); });
  connect(MovPasteNew, &QToolButton::clicked, this, [this] { MovPasteNewClick(); });
  column->addSpacing(6);
  MovMirr = PanelButton(pan, "MovMirr", "Mirror");
  MovFlip = PanelButton(pan, "MovFlip", "Flip");
  MovResamp = PanelButton(pan, "MovResamp", "Resize");
  MovImgRoto = PanelButton(pan, "MovImgRoto", "Rotate");
  MovCanvas = PanelButton(pan, "MovCanvas", "Canvas");
  MovNega = PanelButton(pan, "MovNega", "Negative");
  MovGray = PanelButton(pan, "MovGray", "Grayscale");
  // One a row: the panel is too narrow for two of these captions side by side.
  for (QToolButton* b : {MovMirr, MovFlip, MovResamp, MovImgRoto, MovCanvas, MovNega, MovGray})
    column->addWidget(b);
  column->addStretch(1);
  // idClicked passes the ids set above, not the buttons' positions, so MovMarkClick receives the
  // mode value itself.
  connect(MoverModes, &QButtonGroup::idClicked, this, [this](int id) { MovMarkClick(id); });
  connect(MovMirr, &QToolButton::clicked, this, [this] { MovMirrClick(); });
  connect(MovFlip, &QToolButton::clicked, this, [this] { MovFlipClick(); });
  connect(MovResamp, &QToolButton::clicked, this, [this] { MovResampClick(); });
  connect(MovImgRoto, &QToolButton::clicked, this, [this] { MovImgRotoClick(); });
  connect(MovCanvas, &QToolButton::clicked, this, [this] { MovCanvasClick(); });
  connect(MovNega, &QToolButton::clicked, this, [this] { MovNegaClick(); });
  connect(MovGray, &QToolButton::clicked, this, [this] { MovGrayClick(); });
}

// Clone, Resize and Rotate keep the marking, because their drags move the marked piece. Every
// other mode deselects the view first, even with no document open. Then, only if a document
// exists, it clears the marking, resets the mover to the full picture size, puts the work image
// back and repaints.
void TMoverPanel::MovMarkClick(int mode) {
  TMoverState& mover = host_.Drag().Tools.Get<TMoverState>();
  mover.MoverMode = mode;
  const bool keepsMarking = mode == MoverClone || mode == MoverResize || mode == MoverRotate;
  // Only Marker mode gets a view popup; any other mode passes nullptr.
  host_.AttachViewPopup(mode == MoverMarker ? host_.Popup(12) : nullptr);
  if (keepsMarking) return;
  host_.View().DeSelect();
  TDocument& doc = host_.Document();
  if (!doc.HasDocument()) return;
  doc.ClearMaskPlanes(true, false, true);
  ResetMover(mover, doc.ImageWidth(), doc.ImageHeight());
  doc.RestoreWork();
  host_.RefreshView();
}

void TMoverPanel::MovCutClick(int tag) { MoverCut(host_, tag == 1, MovChk1->isChecked()); }

void TMoverPanel::MovCopyClick() { MoverCopy(host_, MovChk1->isChecked()); }

void TMoverPanel::MovClearOutClick() { MoverClearOut(host_); }

void TMoverPanel::MovPasteIntoClick(int tag) {
  // The spin's value plus one, so a spin showing 10 pastes at tolerance 11.
  MoverPasteInto(host_, MovChk1->isChecked(), tag == 1, UDBCT->value() + 1);
}

void TMoverPanel::MovCropClick() { MoverCrop(host_); }

void TMoverPanel::MovPasteNewClick() { MoverPasteNew(host_, MovChk1->isChecked()); }

void TMoverPanel::MovGrayClick() {
  if (!host_.Document().HasDocument()) return;
  TGrayScaleForm& form = host_.GrayScale();
  // Level with its button, which sits below the middle group's top.
  PlaceDialog(form, MovGray->y() - MiddleTop());
  form.exec();
  // A cancelled dialog changes nothing and saves no undo step.
  if (!form.GrayAccepted) return;
  // Read once here, before the busy run, so the run uses the value the dialog closed with.
  const int position = form.TrackGray->Position();
  host_.RunBusy([&] {
    korvane::TDocument& doc = host_.Document();
    // When the undo step cannot be saved, the picture is left as it was.
    if (!doc.SaveUndo()) return;
    korvane::GrayTwist(position, doc.WorkImage());
    doc.CommitWork();
  });
}

int TMoverPanel::MiddleTop() const {
  // Its first button's top, or below the "Clipboard" box before it exists.
  const QWidget* middle = Frame()->findChild<QWidget*>("MovClear");
  // For example, a box whose geometry ends at 140 gives 141.
  return middle ? middle->y() : MovChk1->geometry().bottom() + 1;
}

void TMoverPanel::PlaceDialog(QDialog& dialog, int below) const {
  // The size is settled first so that frameGeometry() below gives the width the dialog will show
  // with.
  dialog.adjustSize();
  const QPoint at = Frame()->mapToGlobal(QPoint(0, MiddleTop() + below));
  // If the panel's left edge maps to global x 800 and the dialog's frame is 300 wide, the dialog
  // goes to x 500.
  dialog.move(at.x() - dialog.frameGeometry().width(), at.y());
}

// The picture's size is taken before the run so a resize can be noticed afterwards. A non-empty
// message is shown whatever the outcome. Any outcome other than Completed returns without touching
// the marking.
void TMoverPanel::RunGeometry(const std::function<TGeometryResult(TDocument&, IProgress&)>& run) {
  TDocument& doc = host_.Document();
  const int width = doc.ImageWidth();
  const int height = doc.ImageHeight();
  TGeometryResult result;
  // The result is written through a reference and read after RunBusy returns, which relies on
  // RunBusy running the lambda before it returns.
  host_.RunBusy([&] { result = run(doc, host_.Progress()); });
  if (!result.Message.empty()) host_.Ask("Korvane_24", result.Message);
  if (result.Outcome != TApplyOutcome::Completed) return;
  // The marking belonged to the picture as it was.
  if (doc.ImageWidth() != width || doc.ImageHeight() != height) {
    // A changed size goes to DocumentResized instead of resetting the mover here.
    host_.DocumentResized();
    return;
  }
  // Same size: the mask planes are cleared and the mover is reset to the unchanged width and
  // height.
  doc.ClearMaskPlanes(true, false, true);
  ResetMover(host_.Drag().Tools.Get<TMoverState>(), width, height);
}

template <class Params>
void TMoverPanel::RunGeometry(TGeometryResult (*command)(TDocument&, const Params&, IProgress&),
                              const Params& params) {
  // The lambda holds command and params by reference, which holds only because the other overload
  // calls it before returning.
  RunGeometry([&](TDocument& doc, IProgress& progress) { return command(doc, params, progress); });
}

void TMoverPanel::MovMirrClick() {
  // Default parameters; the command needs no dialog.
  if (host_.Document().HasDocument()) RunGeometry(&MirrorImage, TMirrorParams{});
}

void TMoverPanel::MovFlipClick() {
  if (host_.Document().HasDocument()) RunGeometry(&FlipImage, TFlipParams{});
}

void TMoverPanel::MovNegaClick() {
  if (host_.Document().HasDocument()) RunGeometry(&NegativeImage, TNegativeParams{});
}

// Fills the dialog with the picture's size and the view's zoom getter and setter, so the slider
// can preview zoom on the view; resampling runs only when the dialog was accepted.
void TMoverPanel::MovResampClick() {
  TDocument& doc = host_.Document();
  if (!doc.HasDocument()) return;
  TResizeForm& form = host_.ResizeDialog();
  form.PictureWidth = doc.ImageWidth();
  form.PictureHeight = doc.ImageHeight();
  // Both lambdas capture this and stay in the form after exec.
  form.ViewZoom = [this] { return host_.View().Zoom(); };
  form.SetViewZoom = [this](int percent) { host_.View().SetZoom(percent); };
  PlaceDialog(form, 0);
  form.exec();
  if (form.ResizeAccepted) RunGeometry(&ResampleImage, form.Params());
}

void TMoverPanel::MovImgRotoClick() {
  TDocument& doc = host_.Document();
  if (!doc.HasDocument()) return;
  TRotateForm& form = host_.RotateDialog();
  form.MaxX = doc.MaxX();
  form.MaxY = doc.MaxY();
  PlaceDialog(form, 0);
  form.exec();
  if (!form.RotateAccepted) return;
  TRotateParams params = form.Params();
  // The editor's background colour replaces whatever colour the dialog's parameters held.
  params.Background = host_.Editor().BackColor.Color;
  RunGeometry(&RotateImage, params);
}

// The dialog ends in one of three ways: enlarging with the editor's background colour, cutting
// margins, or doing nothing. Its refusals appear in a message box through OnRefused.
void TMoverPanel::MovCanvasClick() {
  TDocument& doc = host_.Document();
  if (!doc.HasDocument()) return;
  TEnlargeForm& form = host_.EnlargeDialog();
  form.PictureWidth = doc.ImageWidth();
  form.PictureHeight = doc.ImageHeight();
  form.OnRefused = [this](const QString& message) {
    host_.Ask("Canvas actions...", message.toStdString());
  };
  PlaceDialog(form, 0);
  form.exec();
  if (form.EnlargeAccepted) {
    TEnlargeParams params = form.EnlargeParams();
    params.Background = host_.Editor().BackColor.Color;
    RunGeometry(&EnlargeCanvas, params);
  } else if (form.CutAccepted) {
    RunGeometry(&CutMargins, form.Margins);
  }
}

TToolPanel* BuildMoverPanel(IToolHost& host, QFrame* frame) {
  // A new panel for the given frame on each call.
  return new TMoverPanel(host, frame);
}
