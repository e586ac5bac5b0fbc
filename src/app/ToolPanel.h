// The base of every tool panel: the frame the main window made for it (the panel builds all of
// its controls inside), the host, and the one "Apply" path.
#pragma once

#include <QObject>

#include "app/ToolHost.h"

class QFrame;

class TToolPanel : public QObject {
 public:
  TToolPanel(IToolHost& host, QFrame* frame);

  QFrame* Frame() const { return frame_; }

  // The picture may have changed while the panel shows, or the panel was just shown: after a
  // stroke, Undo or Redo, a load. Panels that show something of the picture refresh it here.
  virtual void PictureChanged() {}

 protected:
  // "Apply": nothing without a document; else the panel's parameters read now, the engine run
  // over the whole image while the host is busy, and the view repainted.
  template <class ReadFn, class EngineFn>
  void ApplyToImage(ReadFn read, EngineFn engine) {
    if (!host_.Document().HasDocument()) return;
    const auto params = read();
    host_.RunBusy([&] { engine(host_.Document(), host_.Editor(), params, host_.Progress()); });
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
