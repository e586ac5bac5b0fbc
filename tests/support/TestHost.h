// A host for a tool panel without the main window: a document, an editor state and a drag state
// of its own, a window holding the panel's frame and a view, and a record of what the tool asked
// of its host (status texts, busy commands, repaints, questions, which it answers as told).
// Progress is the test's to choose: none by default, or one that stops where the test says.
#pragma once

#include <QFrame>
#include <QMenu>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Progress.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/ToolHost.h"
#include "engine/ToolPanel.h"

class TGrayScaleForm;
class TResizeForm;
class TRotateForm;
class TEnlargeForm;
class TTextForm;

namespace korvane::test {

class TTestHost final : public IToolHost {
 public:
  TTestHost();
  ~TTestHost() override;
  TTestHost(const TTestHost&) = delete;
  TTestHost& operator=(const TTestHost&) = delete;

  // The panel a builder makes in a frame of the host's window, the window shown.
  template <class Panel>
  Panel& Build(TToolPanel* (*builder)(IToolHost&, QFrame*), int width = 83) {
    panel_.reset(builder(*this, MakeFrame(width)));
    window_.show();
    return PanelAs<Panel>(*panel_);
  }
  // A picture of width x height whose pixel (x, y) is red x, green y, blue 77, as the main
  // window's tests make it.
  bool MakePicture(int width, int height);

  // What the tool asked.
  std::vector<std::string> Statuses;
  std::vector<std::string> Questions;
  int BusyCommands = 0;
  int Repaints = 0;
  int Resizes = 0;
  // The answer to Ask.
  bool Answer = true;
  // Where long operations report; TNoProgress unless the test sets another.
  IProgress* Reporter = nullptr;
  int Shape = 22;  // the shape popup's code (free hand)

  TDocument& Document() override { return document_; }
  TEditorState& Editor() override { return editor_; }
  IProgress& Progress() override { return Reporter ? *Reporter : quiet_; }
  void RunBusy(const std::function<void()>& command) override;
  void RefreshView() override { ++Repaints; }
  void RefreshRect(const TRectI&) override { ++Repaints; }
  int ShapeCode(bool) const override { return Shape; }
  bool FreeHandedCircles() const override { return false; }
  TDragState& Drag() override { return drag_; }
  TVistelView& View() override;
  QMenu* Popup(int number) override;
  void AttachViewPopup(QMenu* popup) override { AttachedPopup = popup; }
  QWidget* DialogParent() override { return &window_; }
  TGrayScaleForm& GrayScale() override;
  TResizeForm& ResizeDialog() override;
  TRotateForm& RotateDialog() override;
  TEnlargeForm& EnlargeDialog() override;
  TTextForm& TextDialog() override;
  void ShowStatus(const std::string& text) override { Statuses.push_back(text); }
  bool Ask(const std::string& title, const std::string& message) override;
  void DocumentResized() override { ++Resizes; }
  void PastedAsNew() override { ++Resizes; }
  bool NewDocumentFrom(TDib&& picture) override;
  std::string UserFilterDirectory() const override { return userDirectory_; }
  void SaveUserFile(int kind, const std::string& caption,
                    std::vector<std::uint8_t> payload) override;
  void EditLut() override {}

  QMenu* AttachedPopup = nullptr;
  // What SaveUserFile was handed, by caption.
  std::map<std::string, std::vector<std::uint8_t>> SavedUserFiles;

 private:
  QFrame* MakeFrame(int width);

  QWidget window_;
  TDocument document_;
  TEditorState editor_;
  TDragState drag_;
  TNoProgress quiet_;
  std::unique_ptr<TToolPanel> panel_;
  TVistelView* view_ = nullptr;
  std::map<int, QMenu*> popups_;
  std::unique_ptr<TGrayScaleForm> grayScale_;
  std::unique_ptr<TResizeForm> resize_;
  std::unique_ptr<TRotateForm> rotate_;
  std::unique_ptr<TEnlargeForm> enlarge_;
  std::unique_ptr<TTextForm> text_;
  std::string userDirectory_;
};

}  // namespace korvane::test
