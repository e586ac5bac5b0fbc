// The main window's file and edit commands: new, open, save, save as, revert, print,
// preferences, the recent files and drops; undo and clear.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <filesystem>

#include "app/Dialogs.h"
#include "app/GeneralParams.h"
#include "app/Printing.h"
#include "app/SDIAppForm.h"
#include "imageio/Vxopensavedlg.h"
#include "paint/Contureform1.h"
#include "paint/Abrushdraw.h"
#include "paint/PaintTools.h"
#include "selection/Imagemover.h"
#include "view/Vistelview.h"
#include "widgets/Rulerbox.h"

using namespace korvane;

namespace {

constexpr const char* kNothingToSave = "Nothing loaded, nothing to save. Press any button. ";

}  // namespace

void TSDIAppForm::NewItemClick() {
  const std::string remembered = editor_.CurrentFileName;
  editor_.CurrentFileName = TempPictureName;
  NewImage->exec();
  bool ok = false;
  // Unsaved changes are saved under the picture's own name.
  editor_.CurrentFileName = remembered;
  if (NewImage->Accepted && SettleUnsavedChanges()) {
    editor_.CurrentFileName = TempPictureName;
    {
      TBusy busy(*this);
      ok = LoadOrCreate(editor_.CurrentFileName, true);
    }
    if (ok) {
      editor_.DocumentLoaded = true;
      documentWritten_ = false;
      captionName_ = QString::fromStdString(editor_.CurrentFileName);
      UpdateCaption();
      ShowDocumentSize();
    } else {
      // After the busy cursor: the message box needs the mouse.
      Confirm("Error...",
              newImageFailure_.isEmpty() ? QString(kWrongImageFormat) : newImageFailure_);
      newImageFailure_.clear();
    }
  }
  if (!ok) editor_.CurrentFileName = remembered;
}

void TSDIAppForm::ShowDocumentSize() {
  SetStatusPanelText(2,
                     QString("%1 * %2").arg(document_.ImageWidth()).arg(document_.ImageHeight()));
}

void TSDIAppForm::OpenItemClick() {
  if (OpenDialog->Execute()) OpenFile(OpenDialog->GetFileName());
}

bool TSDIAppForm::OpenFile(const QString& fileName) {
  // Progress lets events through; a drop or a timer must not start a second load inside one.
  if (busy_ > 0) return false;
  FormActivate();  // a file named at start may come before the window was ever active
  if (!SettleUnsavedChanges()) return false;
  const std::string remembered = editor_.CurrentFileName;
  editor_.CurrentFileName = fileName.toStdString();
  if (!LoadWithMessages(editor_.CurrentFileName)) {
    editor_.CurrentFileName = remembered;
    return false;
  }
  editor_.DocumentLoaded = true;
  documentWritten_ = true;
  captionName_ = fileName;
  UpdateCaption();
  ShowDocumentSize();
  lastFolder_ = QFileInfo(fileName).absolutePath();
  OpenDialog->SetInitialDir(lastFolder_);
  RememberRecent(QFileInfo(fileName).absoluteFilePath());
  // A profile or metadata block the load had to skip.
  if (!ImageIO.Warning.empty()) SetStatusPanelText(0, QString::fromStdString(ImageIO.Warning));
  return true;
}

void TSDIAppForm::SaveItemClick() {
  if (!editor_.DocumentLoaded) {
    Confirm("Error...", kNothingToSave);
    return;
  }
  // A picture with no file of its own (new, pasted) would be written under a placeholder name
  // where the program happens to run: it is given a name first.
  if (!documentWritten_) {
    SaveAs();
    return;
  }
  if (!Confirm("Save...", "Press OK to save all changes !")) return;
  SaveToCurrentFile();
}

bool TSDIAppForm::SaveToCurrentFile() {
  if (!WriteDocument(QString::fromStdString(editor_.CurrentFileName))) return false;
  documentWritten_ = true;
  document_.MarkSaved();
  return true;
}

void TSDIAppForm::SavAsItemClick() {
  if (!editor_.DocumentLoaded) {
    Confirm("Error...", kNothingToSave);
    return;
  }
  SaveAs();
}

bool TSDIAppForm::SaveAs() {
  // At the picture's own file, or for a picture without one in the folder last used, unnamed.
  if (documentWritten_) {
    const QFileInfo file(QString::fromStdString(editor_.CurrentFileName));
    SaveDialog->SetInitialDir(file.absolutePath());
    SaveDialog->SetNameText(file.fileName());
  } else {
    if (!lastFolder_.isEmpty()) SaveDialog->SetInitialDir(lastFolder_);
    SaveDialog->SetNameText(QString());
  }
  // The options window shows the picture and its encoding while the dialog is open.
  ImageIO.SetAttachedBitmap(&document_.WorkBitmap());
  const bool chosen = SaveDialog->Execute();
  ImageIO.SetAttachedBitmap(nullptr);
  if (!chosen) return false;
  const QString fileName = SaveDialog->GetFileName();
  lastFolder_ = QFileInfo(fileName).absolutePath();
  SaveDialog->SetInitialDir(lastFolder_);
  // Named after the file only once it is written: a later Save or Revert must not reach a file
  // that holds something else.
  if (!WriteDocument(fileName)) return false;
  editor_.CurrentFileName = fileName.toStdString();
  documentWritten_ = true;
  document_.MarkSaved();
  captionName_ = fileName;
  UpdateCaption();
  return true;
}

bool TSDIAppForm::SettleUnsavedChanges() {
  if (!document_.HasDocument()) return true;
  // The last command's step, ended now, tells whether it changed any pixel at all.
  document_.EndStep();
  if (!document_.Modified()) return true;
  const QString question =
      documentWritten_
          ? QString("Save changes to \"%1\"?")
                .arg(QFileInfo(QString::fromStdString(editor_.CurrentFileName)).fileName())
          : QString("Save the new picture? It has no file yet.");
  switch (WngForm->Choose("Save...", question, "Save", "Discard", "Cancel")) {
    case TWngForm::TChoice::First:
      // A picture never written has no file to save into yet.
      return documentWritten_ ? SaveToCurrentFile() : SaveAs();
    case TWngForm::TChoice::Second: return true;
    case TWngForm::TChoice::Third: break;
  }
  return false;
}

void TSDIAppForm::UpdateCaption() {
  QString caption = CaptionText;
  if (!captionName_.isEmpty()) caption += " - " + captionName_;
  if (document_.HasDocument() && document_.Modified()) caption += " *";
  setWindowTitle(caption);
}

bool TSDIAppForm::WriteDocument(const QString& fileName) {
  if (busy_ > 0) return false;
  ImageIO.Aborting = false;
  bool written = false;
  QString failure;
  {
    TBusy busy(*this);
    TIOProgress progress(*this);
    // WorkBitmap may show the region outline or the mover's marking: the file gets the
    // committed picture.
    ImageIO.SetAttachedBitmap(&document_.CleanBitmap());
    try {
      written = ImageIO.SaveToFile(std::filesystem::path(fileName.toStdString()));
    } catch (const std::exception& e) {
      failure = QString::fromStdString(e.what());
    }
    ImageIO.SetAttachedBitmap(nullptr);
  }
  if (!failure.isEmpty())
    Confirm("Error...", failure);
  else if (!written && ImageIO.Aborting)
    SetStatusPanelText(0, "Save stopped; the file is as it was.");
  else if (written && !ImageIO.Warning.empty())
    SetStatusPanelText(0, QString::fromStdString(ImageIO.Warning));
  return written;
}

void TSDIAppForm::RevertItemClick() {
  if (!Confirm("Revert...", "Press OK to lose all changes since your last save!")) return;
  if (!LoadWithMessages(editor_.CurrentFileName)) return;
  editor_.DocumentLoaded = true;
  documentWritten_ = true;
  ShowDocumentSize();
  if (!ImageIO.Warning.empty()) SetStatusPanelText(0, QString::fromStdString(ImageIO.Warning));
}

void TSDIAppForm::PrintItemClick() {
  if (!document_.HasDocument()) {
    Confirm("Printing...", "There is no picture to print.");
    return;
  }
  // The committed picture: what a stroke in progress shows is not yet part of it.
  if (const auto failure = PrintWithPreview(this, document_.CleanBitmap(), ImageIO.Params.DpiX,
                                            ImageIO.Params.DpiY))
    Confirm("Printing...", *failure);
}

void TSDIAppForm::PreferencesItemClick() { GeneralParams->exec(); }

bool TSDIAppForm::LoadWithMessages(const std::string& fileName) {
  if (busy_ > 0) return false;
  ImageIO.Aborting = false;
  loadFailure_.clear();
  QString failure;
  {
    TBusy busy(*this);
    if (document_.HasDocument()) RefreshView();
    TIOProgress progress(*this);
    try {
      if (LoadOrCreate(fileName, false)) return true;
      if (!ImageIO.Aborting) failure = loadFailure_.isEmpty() ? kWrongImageFormat : loadFailure_;
    } catch (const std::exception& e) {
      // The component's own words; the document is untouched.
      failure = QString::fromStdString(e.what());
    }
  }
  // Only once the busy cursor is gone: the message box needs the mouse.
  if (failure.isEmpty())
    SetStatusPanelText(0, "Loading stopped.");
  else
    Confirm("Error...", failure);
  return false;
}

bool TSDIAppForm::LoadFile(const std::string& fileName) {
  TDib picture;
  ImageIO.SetAttachedBitmap(&picture);
  bool loaded = false;
  try {
    loaded = ImageIO.LoadFromFile(std::filesystem::path(fileName));
  } catch (...) {
    ImageIO.SetAttachedBitmap(nullptr);
    throw;
  }
  ImageIO.SetAttachedBitmap(nullptr);
  if (!loaded || picture.Empty()) return false;
  // Black-and-white files open as a 24-bit picture in their two colours.
  if (picture.PixelFormat() == TPixelFormat::pf1bit) {
    TDib wide;
    if (const TStatus s = ConvertTo24Bit(picture, wide); !s) {
      loadFailure_ = QString::fromStdString(s.message());
      return false;
    }
    picture = std::move(wide);
  }
  CloseStroke(*this);
  if (const TStatus s = document_.LoadOrCreate(std::move(picture)); !s) {
    loadFailure_ = QString::fromStdString(s.message());
    return false;
  }
  AfterDocumentReplaced();
  return true;
}

void TSDIAppForm::ReportIOProgress(int percent) {
  if (progress_.ReportProgress(std::clamp(percent, 1, 99), 100)) ImageIO.Aborting = true;
}

// The codecs report from wherever they start; the status text is taken and given back here.
TSDIAppForm::TIOProgress::TIOProgress(TSDIAppForm& form) : form_(form) {
  form_.progress_.ReportProgress(0, 100);
}

TSDIAppForm::TIOProgress::~TIOProgress() { form_.progress_.ReportProgress(100, 100); }

void TSDIAppForm::RememberRecent(const QString& fileName) {
  recentFiles_.removeAll(fileName);
  recentFiles_.prepend(fileName);
  constexpr int kRecentCount = 8;
  while (recentFiles_.size() > kRecentCount) recentFiles_.removeLast();
  RebuildRecentMenu();
}

void TSDIAppForm::RebuildRecentMenu() {
  RecentMenu->clear();
  for (int i = 0; i < recentFiles_.size(); ++i) {
    const QString fileName = recentFiles_[i];
    QAction* a = RecentMenu->addAction(QString("&%1 %2").arg(i + 1).arg(fileName));
    connect(a, &QAction::triggered, this, [this, fileName] { OpenFile(fileName); });
  }
  RecentMenu->setEnabled(!recentFiles_.isEmpty());
}

namespace {
// The one local image file a drag carries, or nothing.
QString DroppedImage(const QMimeData* mime) {
  if (!mime->hasUrls() || mime->urls().size() != 1) return {};
  const QUrl url = mime->urls().front();
  if (!url.isLocalFile()) return {};
  static const QStringList kExtensions = {"jpg", "jpeg", "gif", "tif",  "tiff", "pcx", "png",
                                          "bmp", "webp", "heic", "heif", "avif"};
  const QString file = url.toLocalFile();
  return kExtensions.contains(QFileInfo(file).suffix().toLower()) ? file : QString();
}
}  // namespace

void TSDIAppForm::dragEnterEvent(QDragEnterEvent* event) {
  if (busy_ == 0 && !DroppedImage(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TSDIAppForm::dropEvent(QDropEvent* event) {
  const QString file = DroppedImage(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  // Not inside the drop: the message box must not run in the drag's event loop.
  QTimer::singleShot(0, this, [this, file] { OpenFile(file); });
}


bool TSDIAppForm::LoadOrCreate(const std::string& fileName, bool isNew) {
  if (!isNew) return LoadFile(fileName);
  const TColor background = NewImageBackground(NewImage->BackgroundIndex, editor_.ForeColor.Color,
                                                editor_.BackColor.Color);
  CloseStroke(*this);
  const TStatus status =
      document_.LoadOrCreate(NewImage->ImageWidth(), NewImage->ImageHeight(), background);
  if (!status) {
    newImageFailure_ = QString::fromStdString(status.message());
    return false;
  }
  ImageIO.Params.ClearPhotoData();
  AfterDocumentReplaced();
  return true;
}

bool TSDIAppForm::NewDocumentFrom(TDib&& picture) {
  CloseStroke(*this);
  const TStatus status = document_.LoadOrCreate(std::move(picture));
  if (!status) {
    Confirm("Error...", QString::fromStdString(status.message()));
    return false;
  }
  ImageIO.Params.ClearPhotoData();
  AfterDocumentReplaced();
  editor_.CurrentFileName = TempPictureName;
  editor_.DocumentLoaded = true;
  documentWritten_ = false;
  captionName_ = QString::fromStdString(editor_.CurrentFileName);
  UpdateCaption();
  ShowDocumentSize();
  return true;
}

void TSDIAppForm::PastedAsNew() {
  editor_.CurrentFileName = TempPictureName;
  documentWritten_ = false;
  // The caption must not go on naming a file this picture is no longer saved to.
  captionName_ = QString::fromStdString(editor_.CurrentFileName);
  UpdateCaption();
  DocumentResized();
}

void TSDIAppForm::DocumentResized() {
  AfterDocumentReplaced();
  ShowDocumentSize();
}

void TSDIAppForm::AfterDocumentReplaced() {
  // A region outline went with the old picture; erasing it would draw it into the new one.
  editor_.RoiShown = false;
  // So did the mover's marking and any piece in the air.
  ResetMover(drag_.Tools.Get<TMoverState>(), document_.ImageWidth(), document_.ImageHeight());
  Paint1->SetBitmap(&document_.WorkBitmap());
  SetZoomPercent(FittingZoom(100));
  Paint1->SetViewXY(0, 0);
  Paint1->SetBackGround(palette().color(QPalette::Button));
  ForgetContour();
  RulerBoxH->SetViewMin(0);
  RulerBoxH->SetViewMax(document_.ImageWidth());
  RulerBoxH->SetViewPos(0);
  RulerBoxV->SetViewMin(0);
  RulerBoxV->SetViewMax(document_.ImageHeight());
  RulerBoxV->SetViewPos(0);
  RulersFollowView();
  RefreshView();
  PanelPictureChanged();
}

void TSDIAppForm::UndoItemClick() {
  StepHistory(false);
}

void TSDIAppForm::RedoItemClick() {
  StepHistory(true);
}

void TSDIAppForm::StepHistory(bool redo) {
  // Held back while a drag or an operation runs: the stroke in progress owns the bitmaps.
  if (!document_.HasDocument() || leftDrag_ || busy_ > 0) return;
  CloseStroke(*this);
  const int width = document_.ImageWidth(), height = document_.ImageHeight();
  const TStatus status = redo ? document_.Redo() : document_.Undo();
  if (!status) {
    SetStatusText(status.message());
    return;
  }
  if (editor_.RoiShown) {
    editor_.OverlayMode = 0;
    editor_.RoiShown = false;
  }
  // Undo and Redo clear the marking's planes; its box goes with them.
  ResetMover(drag_.Tools.Get<TMoverState>(), document_.ImageWidth(), document_.ImageHeight());
  if (document_.ImageWidth() != width || document_.ImageHeight() != height) {
    ForgetContour();  // the mask was made anew
    Paint1->SetBitmap(&document_.WorkBitmap());
    SetZoomPercent(FittingZoom(100));
    ShowDocumentSize();
  }
  RedrawAutoBrushGrid();
  RefreshView();
  PanelPictureChanged();
}

void TSDIAppForm::ApplyUndoLimits() {
  document_.SetUndoLimits(GeneralParams->UndoLevels,
                          std::int64_t{GeneralParams->UndoMemoryMB} << 20);
}

void TSDIAppForm::UpdateHistoryItems() {
  UndoItem->setEnabled(document_.CanUndo());
  RedoItem->setEnabled(document_.CanRedo());
  undo->setEnabled(document_.CanUndo());
}

void TSDIAppForm::ClearItemClick() {
  if (!document_.HasDocument()) return;
  CloseStroke(*this);
  document_.ClearImage(editor_.BackColor.Color);
  ForgetContour();
  RefreshView();
}

void TSDIAppForm::ForgetContour() {
  ClearContour(document_, editor_.Contour);
  if (ContureForm) ContureForm->ShowEmptyPreview();
  SetStatusPanelText(3, ContourStatusText(editor_.Contour));
  // The grid went with the picture it was drawn on; without a contour the retouch brush is
  // applied free hand again.
  drag_.Tools.Get<TAutoBrushState>().Grid = {};
  RetouchToFreeHand(*this);
}

void TSDIAppForm::RedrawAutoBrushGrid() {
  // Work was shown anew from Clean: the grid is no longer there to be erased.
  drag_.Tools.Get<TAutoBrushState>().Grid = {};
  if (ToolFrame(ToolRetouch)->isVisible()) RetouchShowGrid(*this, ToolPanel(ToolRetouch));
}

