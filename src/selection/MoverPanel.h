// The "ImgCtrl" panel: the image mover's seven modes, the "BCT" tolerance of "Paste BCT", where a
// paste takes its picture from ("Clipboard"), and the whole-image geometry with "Grayscale".
#pragma once

#include <functional>

#include "engine/ToolPanel.h"
#include "selection/Geometry.h"

class QButtonGroup;
class QCheckBox;
class QDialog;
class QLabel;
class QSpinBox;
class QToolButton;

class TMoverPanel : public TToolPanel {
 public:
  TMoverPanel(IToolHost& host, QFrame* frame);

  QToolButton* MovMark;
  QToolButton* MovMarquee;
  QToolButton* MovClone;
  QToolButton* MovResize;
  QToolButton* MovRoto;
  QToolButton* MovPaste;
  QToolButton* MovTPaste;
  QButtonGroup* MoverModes;
  QLabel* BCTTolText;
  QSpinBox* UDBCT;
  QCheckBox* MovChk1;
  // The selection commands; Clear and Cut share a handler (tags 0, 1), as do the two pastes.
  QToolButton* MovClear;
  QToolButton* MovCut;
  QToolButton* MovCopy;
  QToolButton* MovClearOut;
  QToolButton* MovPasteInto;
  QToolButton* MovPastItrans;
  QToolButton* MovCrop;
  QToolButton* MovPasteNew;
  // The whole-image geometry; Resize, Rotate and Canvas ask in their dialogs first.
  QToolButton* MovMirr;
  QToolButton* MovFlip;
  QToolButton* MovResamp;
  QToolButton* MovImgRoto;
  QToolButton* MovCanvas;
  QToolButton* MovNega;
  QToolButton* MovGray;

  // A mode button was pressed: Marker, Marquee and the pastes discard the marking.
  void MovMarkClick(int mode);
  void MovCutClick(int tag);
  void MovCopyClick();
  void MovClearOutClick();
  void MovPasteIntoClick(int tag);
  void MovCropClick();
  void MovPasteNewClick();
  void MovMirrClick();
  void MovFlipClick();
  void MovResampClick();
  void MovImgRotoClick();
  void MovCanvasClick();
  void MovNegaClick();
  // The grey dialog, then, if accepted, the whole picture turned grey in one undo step.
  void MovGrayClick();

 private:
  // A dialog's right edge at the panel's left, its top at the middle group's top plus `below`.
  void PlaceDialog(QDialog& dialog, int below) const;
  // The top of the middle group of buttons, in the panel.
  int MiddleTop() const;
  // A geometry command run busy (Escape stops it); a refusal is said in the message box, and
  // the mover's marking is forgotten with the picture it marked.
  void RunGeometry(
      const std::function<korvane::TGeometryResult(korvane::TDocument&, korvane::IProgress&)>& run);
  template <class Params>
  void RunGeometry(korvane::TGeometryResult (*command)(korvane::TDocument&, const Params&,
                                                       korvane::IProgress&),
                   const Params& params);
};

TToolPanel* BuildMoverPanel(IToolHost& host, QFrame* frame);
