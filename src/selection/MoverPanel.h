// The "ImgCtrl" panel: the image mover's seven modes, the "BCT" tolerance of "Paste BCT", where a
// paste takes its picture from ("Clipboard"), and the "Grayscale" command.
#pragma once

#include "app/ToolPanel.h"

class QButtonGroup;
class QCheckBox;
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
  QToolButton* MovGray;

  // A mode button was pressed: Marker, Marquee and the pastes discard the marking.
  void MovMarkClick(int mode);
  // The grey dialog, then, if accepted, the whole picture turned grey in one undo step.
  void MovGrayClick();
};

TToolPanel* BuildMoverPanel(IToolHost& host, QFrame* frame);
