// What the main window offers the tools. Tool panels, tool dialogs and the tools' mouse handlers
// receive this host and never the main window: the document and the editor's state, progress,
// running a command busy, repainting, the shape popup's choice, and the state of a drag.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Progress.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/RubberBand.h"
#include "engine/Stroke.h"
#include "engine/ToolStates.h"

class QMenu;
class QWidget;
class TEnlargeForm;
class TGrayScaleForm;
class TResizeForm;
class TRotateForm;
class TTextForm;
class TVistelView;

namespace korvane {

// What lives from a press to its release: the stroke being painted and the rubber band; and what
// the tools keep between drags.
struct TDragState {
  std::unique_ptr<TStroke> Stroke;
  bool StrokeUsesScratch = false;  // the scratch image's pixels go with the stroke
  TRubberBand Rubber;
  TToolStates Tools;
};

}  // namespace korvane

class IToolHost {
 public:
  virtual ~IToolHost() = default;

  virtual korvane::TDocument& Document() = 0;
  virtual korvane::TEditorState& Editor() = 0;
  // What long operations report to; Escape stops them.
  virtual korvane::IProgress& Progress() = 0;
  // A command that changes the picture: hourglass, all input but Escape held back while it runs,
  // then the view repainted.
  virtual void RunBusy(const std::function<void()>& command) = 0;
  virtual void RefreshView() = 0;
  // Repaints the part of the view that shows an image rectangle (y down from the top).
  virtual void RefreshRect(const korvane::TRectI& imageRect) = 0;

  // The shape chosen in the shape popup: its code (the two-colour column when asked), and
  // whether it is "Free Handed Circles".
  virtual int ShapeCode(bool twoColor) const = 0;
  virtual bool FreeHandedCircles() const = 0;
  // How far the flood fill's colours may lie from the clicked pixel's, whichever tool fills.
  virtual int FillTolerance() const { return 0; }

  virtual korvane::TDragState& Drag() = 0;
  virtual TVistelView& View() = 0;
  // The popups PMenu11 .. PMenu18 by number; null for others.
  virtual QMenu* Popup(int number) = 0;
  // The view's right-click menu from now on: `popup`, or none.
  virtual void AttachViewPopup(QMenu* popup) = 0;
  // The parent of the tools' dialogs and message boxes.
  virtual QWidget* DialogParent() = 0;
  // The grey dialog ("Convert to GrayScale"), kept between uses.
  virtual TGrayScaleForm& GrayScale() = 0;
  // The geometry dialogs ("Resize image...", "Rotate image...", "Canvas actions..."), kept
  // between uses.
  virtual TResizeForm& ResizeDialog() = 0;
  virtual TRotateForm& RotateDialog() = 0;
  virtual TEnlargeForm& EnlargeDialog() = 0;
  // "Edit Text", which a text press opens.
  virtual TTextForm& TextDialog() = 0;
  // Panel 0 of the status bar.
  virtual void ShowStatus(const std::string& text) = 0;
  // The program's message box: `title`, `message`, OK and Cancel; true for OK.
  virtual bool Ask(const std::string& title, const std::string& message) = 0;
  // A command gave the document another size: the view, the rulers and the size panel follow,
  // and the mover forgets its marking.
  virtual void DocumentResized() = 0;
  // Paste new replaced the open picture: as DocumentResized, and the picture has no file of its
  // own any more (named "temp_picture.bmp"; the caption keeps its name), so Save asks for one.
  virtual void PastedAsNew() = 0;
  // No document yet: `picture` becomes one at its own size, named "temp_picture.bmp" in the
  // caption. False, with the reason shown, when it cannot be made.
  virtual bool NewDocumentFrom(korvane::TDib&& picture) = 0;
  // The directory of the user-defined filters and tables (the file system's encoding).
  virtual std::string UserFilterDirectory() const = 0;
  // The save dialog of a user filter or table of `kind` (33 ".F33", 44 ".LUT", 77 ".F77") under
  // `caption`, writing `payload` on OK; the user lists and popups are rebuilt after it.
  virtual void SaveUserFile(int kind, const std::string& caption,
                            std::vector<std::uint8_t> payload) = 0;
  // The look-up-table dialog ("User defined LUT..."), modal, over the editor's `LutTable`.
  virtual void EditLut() = 0;
};
