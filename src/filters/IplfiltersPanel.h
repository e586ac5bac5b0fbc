// The "FilterB" panel: the library's nineteen filters in a paged column, the neighbourhood's size
// and anchor, the iterations of the morphology, wrap and "Apply".
#pragma once

#include "engine/ToolPanel.h"
#include "filters/Iplfilters.h"

#include <vector>

class QCheckBox;
class QLabel;
class QSpinBox;
class QToolButton;
class TOperationColumn;

class TIplfiltersPanel : public TToolPanel {
 public:
  TIplfiltersPanel(IToolHost& host, QFrame* frame);

  QFrame* IPLBox;
  QToolButton *IPLBoxSU, *IPLBoxSD;
  QLabel *IPLXYord, *IPLXYcent, *IPLIterate;
  // Edit fields IPLEdXord, IPLEdYord, IPLEdXcent, IPLEdYcent, IPLEdIter.
  QSpinBox *IPLUDXord, *IPLUDYord, *IPLUDXcent, *IPLUDYcent, *IPLUDIter;
  QCheckBox* IPLWrap;
  QToolButton* IPLApply;
  // Empty until the panel is first shown.
  const std::vector<QToolButton*>& Filters() const;
  int FirstShown() const;

  // IplFilterCode (the button down's index + 1) and the size controls as they are now.
  korvane::TIplFilterParams Capture() const;

  void IPLEdXordChange();
  void IPLEdYordChange();
  void IPLBoxSUClick();
  void IPLBoxSDClick();
  void IPLApplyClick();

 private:
  TOperationColumn* filters_ = nullptr;
};

TToolPanel* BuildIplfiltersPanel(IToolHost& host, QFrame* frame);
korvane::TToolCapture IplCapture(IToolHost& host, TToolPanel& panel);
