// The base of every tool panel: the frame the main window made for it (the panel builds all of
// its controls inside), the host, and the one "Apply" path.
#pragma once

#include <QObject>

#include <functional>

#include "engine/ApplyOutcome.h"
#include "engine/ToolHost.h"

class QFrame;

// The one way an Apply runs in the editor: nothing without a document; else the operation over the
// whole image while the host is busy, the view repainted, and an outcome other than completed
// told in the status bar in the command line's words.
void RunApply(IToolHost& host, const std::function<korvane::TApplyOutcome()>& operation);

class TToolPanel : public QObject {
 public:
  TToolPanel(IToolHost& host, QFrame* frame);

  QFrame* Frame() const { return frame_; }

  // The picture may have changed while the panel shows, or the panel was just shown: after a
  // stroke, Undo or Redo, a load. Panels that show something of the picture refresh it here.
  virtual void PictureChanged() {}

 protected:
  // "Apply" through RunApply, with the panel's parameters read now.
  template <class ReadFn, class EngineFn>
  void ApplyToImage(ReadFn read, EngineFn engine) {
    if (!host_.Document().HasDocument()) return;
    const auto params = read();
    RunApply(host_, [&] {
      return engine(host_.Document(), host_.Editor(), params, host_.Progress());
    });
  }

  IToolHost& host_;

 private:
  QFrame* frame_;
};

// The panel a table row built, as its own type.
template <class Panel>
Panel& PanelAs(TToolPanel& panel) {
  return static_cast<Panel&>(panel);
}
