// The main window's settings: gathered from the window and the core into the settings model, and
// put back into them after a read.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSpinBox>

#include "app/Dialogs.h"
#include "app/Fileandregistry.h"
#include "app/GeneralParams.h"
#include "app/SDIAppForm.h"
#include "app/SettingsStore.h"
#include "colour/Channelform1.h"
#include "imageio/Vxopensavedlg.h"
#include "paint/DrawPanel.h"
#include "paint/Restrictform1.h"
#include "view/Vistelview.h"
#include "widgets/ColorShape.h"
#include "widgets/FrameworkColor.h"
#include "widgets/Rulerbox.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

// The window's state as the settings model sees it.
TSettings Gather(TSDIAppForm& form, TEditorState& editor) {
  // The settings start from the editor state, the file formats and the image I/O parameters, and
  // the lines below copy the window's own values over them one field at a time.
  TSettings s(editor, form.FileFormats, form.ImageIO.Params);
  s.TransparencyPercent = form.ChannelForm->TrackTrans->Position();
  s.ImageOpen = form.OpenDialog->directory().absolutePath().toStdString();
  s.ImageSave = form.SaveDialog->directory().absolutePath().toStdString();
  s.ImageUser = form.GeneralParams->UserFilterDir.toStdString();
  s.TutorHtml = form.GeneralParams->TutorialDir.toStdString();
  s.NewWidth = form.NewImage->UDWidth->value();
  s.NewHeight = form.NewImage->UDHeight->value();
  s.NewColorIndex = form.NewImage->BackgroundIndex;
  s.ScrollBars = form.ScrollItem->isChecked();
  s.HorizontalRuler = form.HRulerItem->isChecked();
  s.VerticalRuler = form.VRulerItem->isChecked();
  // The geometry bytes are base64-encoded so they can be stored as text; ShowAsLastLeft decodes
  // them again before restoring.
  s.WindowGeometry = form.saveGeometry().toBase64().toStdString();
  s.FontName = form.CanvasFont.family().toStdString();
  s.FontSize = form.CanvasFont.pointSize();
  s.FontBold = form.CanvasFont.bold();
  s.FontItalic = form.CanvasFont.italic();
  s.FontUnderline = form.CanvasFont.underline();
  s.FontStrikeOut = form.CanvasFont.strikeOut();
  // Recent files keep the menu's order, so reading them back rebuilds the same list.
  for (const QString& file : form.RecentFiles()) s.RecentFiles.push_back(file.toStdString());
  s.UndoLevels = form.GeneralParams->UndoLevels;
  s.UndoMemoryMB = form.GeneralParams->UndoMemoryMB;
  // The fill tolerance is read from the Draw tool's panel through its table row, so that row must
  // build a TDrawPanel.
  s.FillTolerance = PanelAs<TDrawPanel>(*form.ToolPanel(ToolDraw)).FillTolUD->value();
  return s;
}

}  // namespace

void TSDIAppForm::LoadSettings() {
  // The settings are gathered first, so s holds the window's current values before the store is
  // read into it; the steps below then push s back into the widgets.
  TSettings s = Gather(*this, editor_);
  const TQtSettingsStore store;
  korvane::LoadSettings(store, s);

  // The colour swatches are set from editor_ rather than from s, because s was built over editor_.
  ColorForg->SetColor(FrameworkColor(editor_.ForeColor.Color));
  ColorBack->SetColor(FrameworkColor(editor_.BackColor.Color));
  ChannelForm->LoadFromSettings();
  // The brush is clamped before the dialog is loaded, so the dialog never shows an out-of-range
  // brush.
  ClampBrushSettings(editor_.Brush);
  LoadBrushDialog(editor_.Brush, editor_.BrushDialog);
  OpenDialog->SetInitialDir(QString::fromStdString(s.ImageOpen));
  SaveDialog->SetInitialDir(QString::fromStdString(s.ImageSave));
  GeneralParams->UserFilterDir = QString::fromStdString(s.ImageUser);
  GeneralParams->TutorialDir = QString::fromStdString(s.TutorHtml);
  NewImage->UDWidth->setValue(s.NewWidth);
  NewImage->UDHeight->setValue(s.NewHeight);
  NewImage->BackgroundIndex = s.NewColorIndex;
  // The restrict form is activated before its status text is read into status panel 4, so the text
  // matches its current state.
  RestrictForm->FormActivate();
  SetStatusPanelText(4, RestrictForm->StatusText());
  ScrollItem->setChecked(s.ScrollBars);
  Paint1->SetScrollBars(s.ScrollBars ? ssBoth : ssNone);
  HRulerItem->setChecked(s.HorizontalRuler);
  RulerBoxH->setVisible(s.HorizontalRuler);
  VRulerItem->setChecked(s.VerticalRuler);
  RulerBoxV->setVisible(s.VerticalRuler);
  CanvasFont.setFamily(QString::fromStdString(s.FontName));
  CanvasFont.setPointSize(s.FontSize);
  CanvasFont.setBold(s.FontBold);
  CanvasFont.setItalic(s.FontItalic);
  CanvasFont.setUnderline(s.FontUnderline);
  CanvasFont.setStrikeOut(s.FontStrikeOut);
  // The list is cleared first, so a second load replaces the recent files instead of appending
  // duplicates.
  recentFiles_.clear();
  for (const std::string& file : s.RecentFiles) recentFiles_ << QString::fromStdString(file);
  RebuildRecentMenu();
  GeneralParams->UndoLevels = s.UndoLevels;
  GeneralParams->UndoMemoryMB = s.UndoMemoryMB;
  PanelAs<TDrawPanel>(*ToolPanel(ToolDraw)).FillTolUD->setValue(s.FillTolerance);
  // The undo limits are applied last, after both undo values above have been set.
  ApplyUndoLimits();
}

// The geometry is read straight from the store; a missing or empty value, or a restore that fails,
// falls back to a maximized window.
void TSDIAppForm::ShowAsLastLeft() {
  const TQtSettingsStore store;
  const auto kept = store.Read(kWindowGeometrySection, kWindowGeometryKey);
  if (kept && !kept->empty() &&
      restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*kept))))
    show();
  else
    showMaximized();
}

void TSDIAppForm::SaveSettings() {
  TSettings s = Gather(*this, editor_);
  TQtSettingsStore store;
  // Sync flushes the written values to the file at once rather than when the store is destroyed.
  korvane::SaveSettings(store, s);
  store.Sync();
}
