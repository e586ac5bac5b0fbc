// The "ImgCtrl" panel; for now its "Grayscale" command.
#pragma once

#include "app/ToolPanel.h"

class QToolButton;

class TMoverPanel : public TToolPanel {
 public:
  TMoverPanel(IToolHost& host, QFrame* frame);

  QToolButton* MovGray;

  // The grey dialog, then, if accepted, the whole picture turned grey in one undo step.
  void MovGrayClick();
};

TToolPanel* BuildMoverPanel(IToolHost& host, QFrame* frame);
