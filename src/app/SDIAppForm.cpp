// The main window's construction, its tool column and panels, the tabs, the host the tools see
// and its shut-down.
#include "app/SDIAppForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Dialogs.h"
#include "app/GeneralParams.h"
#include "app/Glyphs.h"
#include "app/ToolTable.h"
#include "app/Toolform1.h"
#include "app/Tutorial.h"
#include "app/Usersave1.h"
#include "app/Zoomform1.h"
#include "base/Random.h"
#include "colour/Channelform1.h"
#include "colour/Grayscaleform1.h"
#include "colour/Lutform1.h"
#include "engine/ToolPanel.h"
#include "imageio/LzwHooks.h"
#include "imageio/Vxopensavedlg.h"
#include "paint/Abrushdraw.h"
#include "paint/Abrushform1.h"
#include "paint/Brushform1.h"
#include "paint/Contureform1.h"
#include "paint/PaintTools.h"
#include "paint/Restrictform1.h"
#include "paint/Shadowform1.h"
#include "paint/Textform1.h"
#include "selection/Enlargeform1.h"
#include "selection/Resizeform1.h"
#include "selection/Rotateform1.h"
#include "view/Vistelview.h"
#include "warp/WarpTools.h"
#include "widgets/ColorShape.h"
#include "widgets/FrameworkColor.h"
#include "widgets/Rulerbox.h"

using namespace korvane;

namespace {

// The working directory's tutorial when there is one, else the one shipped beside the program
// (the build tree's copy, or the installed one).
QString DefaultTutorialDir() {
  // The working directory wins when it holds index.htm. When no candidate does, the working
  // directory's path is still returned, so the setting always names some folder.
  const QString local = QDir::currentPath() + "/htmtutor";
  if (QFileInfo::exists(local + "/index.htm")) return local;
  const QString bin = QCoreApplication::applicationDirPath();
  for (const QString& dir : {bin + "/htmtutor", bin + "/../share/korvane/htmtutor"})
    if (QFileInfo::exists(dir + "/index.htm")) return QDir(dir).absolutePath();
  return local;
}

// The user's own filters and tables: a folder of this application's data, made when first needed.
QString DefaultUserFilterDir() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/userdef";
}

}  // namespace

// --- construction ------------------------------------------------------------------------------

TSDIAppForm::TSDIAppForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("SDIAppForm");
  // The system font at 8 points serves both as the window font and as the text tool's starting
  // CanvasFont.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  setFont(font);
  CanvasFont = font;
  resize(662, 572);
  clock_.start();
  editor_.SetDefaultColors();

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setCentralWidget(central);

  BuildSpeedPanel();
  column->addWidget(SpeedPanel);

  TabControl1 = new QWidget(central);
  TabControl1->setObjectName("TabControl1");
  auto* tabColumn = new QVBoxLayout(TabControl1);
  tabColumn->setContentsMargins(2, 2, 2, 2);
  tabColumn->setSpacing(0);
  TabBar1 = new QTabBar(TabControl1);
  TabBar1->setObjectName("TabBar1");
  QFont bold = font;
  bold.setBold(true);
  TabBar1->setFont(bold);
  TabBar1->setExpanding(false);
  TabBar1->setDrawBase(false);
  // Tab index 0 is Basic, which shows the tool column; TabControl1Change maps any other index to
  // its tool through TabTool.
  for (const char* tab : {"Basic", "Convolve7x7", "ColorTwist", "Histogram"}) TabBar1->addTab(tab);
  tabColumn->addWidget(TabBar1);
  auto* client = new QFrame(TabControl1);
  client->setObjectName("TabClient");
  client->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(client);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  tabColumn->addWidget(client, 1);
  column->addWidget(TabControl1, 1);

  // BuildToolColumn sizes tools_ to the tool table, so it must run before BuildToolPanels, which
  // fills each slot's Frame by index; in the reverse order tools_ would be empty and no panels
  // would be built.
  BuildToolColumn();
  row->addWidget(Panel1);
  // Paint1 is created here and is later dereferenced by CreateForms for the zoom dialog.
  BuildPaintArea();
  row->addWidget(PanelPaint, 1);
  BuildToolPanels();
  // Every tool frame joins the row beside the paint area, hidden until its tool is shown.
  for (const TToolSlot& slot : tools_) row->addWidget(slot.Frame);

  // Menus and popups exist before the tools' Build functions run, so Popup and PopupOf return
  // created menus by then. A row without Build keeps a null Panel, which ToolPanel then returns.
  BuildMenus();
  BuildPopups();
  // Each tool builds its own controls into its frame.
  for (std::size_t i = 0; i < tools_.size(); ++i)
    if (const TToolEntry& tool = ToolTable()[i]; tool.Build)
      tools_[i].Panel = tool.Build(*this, tools_[i].Frame);
  // The status bar exists before CreateForms connects handlers that write to status panels.
  BuildStatusBar();

  connect(TabBar1, &QTabBar::currentChanged, this, &TSDIAppForm::TabControl1Change);
  // An application-wide filter sees every object's events; the destructor removes it before the
  // document is released.
  qApp->installEventFilter(this);
  CreateForms();
  document_.OnModifiedChanged = [this] { UpdateCaption(); };
  document_.OnHistoryChanged = [this] {
    // A command on the picture ends the editing of a field.
    editedField_ = nullptr;
    UpdateHistoryItems();
  };
  // Called once directly, so the Undo and Redo items and the caption match the document before any
  // callback fires.
  UpdateHistoryItems();
  UpdateCaption();
  setAcceptDrops(true);
}

TSDIAppForm::~TSDIAppForm() {
  // Removed first, so no event reaches this window while its members are torn down.
  qApp->removeEventFilter(this);
  document_.Release();
}

void TSDIAppForm::CreateForms() {
  // The dialogs live for the whole run, created in this order after the main window:
  // AboutBox, TextForm, WngForm, BrushForm, NewImage, RestrictForm, ABrushForm, ContureForm,
  // ChannelForm, GrayScaleForm, ZoomForm, GeneralParams, UserSave, ToolForm, ResizeForm,
  // EnlargeForm, RotateForm, TutorialBox, LUTForm, ShadowForm.
  AboutBox = new TAboutBox(this);
  TextForm = new TTextForm(*this, CanvasFont, this);
  TextForm->ChangeFont = [this] { fontsClick(); };
  WngForm = new TWngForm(this);
  BrushForm = new TBrushForm(editor_.Brush, editor_.BrushDialog, this);
  NewImage = new TNewImage(this);
  RestrictForm = new TRestrictForm(editor_.Restrict, this);
  connect(RestrictForm, &TRestrictForm::RestrictChanged, this,
          [this](const QString& text) { SetStatusPanelText(4, text); });
  // The state lives as long as the host, so the dialog and the handlers may hold on to it.
  TAutoBrushState& autoBrush = drag_.Tools.Get<TAutoBrushState>();
  ABrushForm = new TABrushForm(autoBrush.Params, this);
  connect(ABrushForm, &TABrushForm::GridChanged, this, [this, &autoBrush](int gridSize) {
    // A hidden grid is left alone; a shown one is redrawn on Work at the new size, and the view is
    // refreshed.
    if (!autoBrush.Grid.Shown()) return;
    ShowAutoBrushGrid(document_.WorkBitmap(), autoBrush.Grid, gridSize);
    RefreshView();
  });
  ContureForm = new TContureForm(editor_.Contour, document_, this);
  connect(ContureForm, &TContureForm::ContourCleared, this, [this, &autoBrush] {
    autoBrush.Grid = {};  // the clear showed Clean on Work
    RetouchToFreeHand(*this);
  });
  connect(ContureForm, &TContureForm::PictureChanged, this, [this] { RefreshView(); });
  connect(ContureForm, &TContureForm::ContourClosed, this, [this](const QString& text) {
    RefreshView();
    SetStatusPanelText(3, text);
  });
  ChannelForm = new TChannelForm(editor_, this);
  GrayScaleForm = new TGrayScaleForm(this);
  // Needs Paint1, so BuildPaintArea must already have run.
  ZoomForm = new TZoomForm(editor_, *Paint1, this);
  GeneralParams = new TGeneralParams(FileFormats, this);
  GeneralParams->UserFilterDir = DefaultUserFilterDir();
  GeneralParams->TutorialDir = DefaultTutorialDir();
  UserSave = new TUserSave(this);
  ToolForm = new TToolForm(this);
  UserSave->OnRebuild = [this] { RebuildUserLists(); };
  ResizeForm = new TResizeForm(this);
  EnlargeForm = new TEnlargeForm(this);
  RotateForm = new TRotateForm(this);
  TutorialBox = new TTutorialBox(this);
  LUTForm = new TLUTForm(*this, editor_.LutTable, this);
  ShadowForm = new TShadowForm(editor_.Shadow, this);
  // SaveDialog is assigned further down this function, so this handler relies on being called only
  // after CreateForms returns.
  GeneralParams->OnApplied = [this] {
    RebuildUserLists();
    // Each time the preferences are applied, the save dialog's preview option is added to or
    // removed from ExOptions to follow them.
    if (GeneralParams->SavePreview())
      SaveDialog->ExOptions.insert(sdShowPreview);
    else
      SaveDialog->ExOptions.erase(sdShowPreview);
    FormatsToIO(FileFormats, ImageIO.Params);
    ApplyUndoLimits();
  };

  OpenDialog = new TOpenVistelDialog(this);
  OpenDialog->setObjectName("OpenDialog");
  OpenDialog->SetInitialDir(QDir::currentPath());
  SaveDialog = new TSaveVistelDialog(this);
  SaveDialog->setObjectName("SaveDialog");
  SaveDialog->SetInitialDir(QDir::currentPath());
  // The save dialog holds the window's I/O record by address; ImageIO is a member, so it lives as
  // long as the window.
  SaveDialog->AttachedVistelIO = &ImageIO;

  // The program's own LZW coders go into the record once; the record's defaults are empty.
  InstallLzwCoders(ImageIO.Params);
  FormatsToIO(FileFormats, ImageIO.Params);
  // Progress from the I/O component reaches ReportIOProgress; the first argument is ignored.
  ImageIO.OnProgress = [this](void*, int percent) { ReportIOProgress(percent); };
}

void TSDIAppForm::BuildToolColumn() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedWidth(53);
  auto* column = new QVBoxLayout(Panel1);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(0);
  ToolButtons = new QButtonGroup(this);
  ToolButtons->setExclusive(true);
  QFont bold = font();
  bold.setBold(true);
  // There is one slot per table row, index for index. SlotOf finds a code's row in the table and
  // uses the same index in tools_.
  tools_.resize(ToolTable().size());
  for (std::size_t i = 0; i < tools_.size(); ++i) {
    const TToolEntry& tool = ToolTable()[i];
    // Rows without a Button name are tab tools: they get no button here, and their slot's Button
    // stays null.
    if (!tool.Button) continue;
    auto* button = new QToolButton(Panel1);
    button->setObjectName(tool.Button);
    button->setText(tool.Caption);
    button->setFixedSize(49, 20);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFont(bold);
    button->setStyleSheet("QToolButton { color: #0000ff; }");
    // The button's id is the tool's code, which idClicked passes to ToolButtonClick. With an
    // exclusive group, only one button stays checked.
    ToolButtons->addButton(button, tool.Code);
    tools_[i].Button = button;
    column->addWidget(button);
  }
  connect(ToolButtons, &QButtonGroup::idClicked, this, &TSDIAppForm::ToolButtonClick);
  // The stretch pushes the colour panel to the bottom of the column.
  column->addStretch();
  BuildColorPanel();
  column->addWidget(ColorPan);
}

void TSDIAppForm::BuildPaintArea() {
  PanelPaint = new QWidget(this);
  PanelPaint->setObjectName("PanelPaint");
  auto* grid = new QGridLayout(PanelPaint);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  RulerBoxH = new TRulerBox(PanelPaint);
  RulerBoxH->setObjectName("RulerBoxH");
  ApplyMainWindowRuler(*RulerBoxH, TRulerBox::rdHorizontal);
  RulerBoxV = new TRulerBox(PanelPaint);
  RulerBoxV->setObjectName("RulerBoxV");
  ApplyMainWindowRuler(*RulerBoxV, TRulerBox::rdVertical);
  Paint1 = new TVistelView(PanelPaint);
  Paint1->setObjectName("Paint1");
  Paint1->viewport()->setCursor(ViewCursor(1784));
  Paint1->OnMouseDown = [this](QMouseEvent* e) { Paint1MouseDown(e); };
  Paint1->OnMouseMove = [this](QMouseEvent* e) { Paint1MouseMove(e); };
  Paint1->OnMouseUp = [this](QMouseEvent* e) { Paint1MouseUp(e); };
  AskForEveryMove();
  Paint1->OnWheelZoom = [this](const QPoint& client, bool in) { ZoomAround(client, in); };
  Paint1->OnLayoutChanged = [this] { RulersFollowView(); };
  Paint1->SetEmptyText(
      "To start, open a picture (File \u203A Open...), make a new one (File \u203A New...) or drop "
      "a picture file here.");
  // The horizontal ruler spans both columns of row 0; row 1 puts the view on the left and the
  // vertical ruler on its right.
  grid->addWidget(RulerBoxH, 0, 0, 1, 2);
  grid->addWidget(Paint1, 1, 0);
  grid->addWidget(RulerBoxV, 1, 1);
}

void TSDIAppForm::BuildToolPanels() {
  for (std::size_t i = 0; i < tools_.size(); ++i) {
    const TToolEntry& tool = ToolTable()[i];
    auto* panel = new QFrame(this);
    panel->setObjectName(tool.Panel);
    panel->setFrameShape(QFrame::StyledPanel);
    // Each frame's name and width come from its table row.
    panel->setFixedWidth(tool.PanelWidth);
    panel->hide();
    tools_[i].Frame = panel;
  }
}

// A linear search of the table by code, where the row's index picks the slot. An unknown code
// gives null, and so ToolButton, ToolFrame and ToolPanel return null too.
const TSDIAppForm::TToolSlot* TSDIAppForm::SlotOf(int code) const {
  const auto table = ToolTable();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].Code == code) return &tools_[i];
  return nullptr;
}

QToolButton* TSDIAppForm::ToolButton(int code) const {
  const TToolSlot* slot = SlotOf(code);
  return slot ? slot->Button : nullptr;
}

QFrame* TSDIAppForm::ToolFrame(int code) const {
  const TToolSlot* slot = SlotOf(code);
  return slot ? slot->Frame : nullptr;
}

TToolPanel* TSDIAppForm::ToolPanel(int code) const {
  const TToolSlot* slot = SlotOf(code);
  return slot ? slot->Panel : nullptr;
}

// Null when no row has the active tool's code, or when that tool has built no panel.
TToolPanel* TSDIAppForm::ActivePanel() const { return ToolPanel(editor_.ActiveTool); }

// --- activation, panels and tabs ---------------------------------------------------------

void TSDIAppForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // ActivationChange arrives at every activation; FormActivate returns early after the first.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TSDIAppForm::FormActivate() {
  // Runs once, at the first activation rather than in the constructor; initialized_ is set only at
  // the very end.
  if (initialized_) return;
  editor_.ZoomPercent = 100.0;
  editor_.ActiveTool = ToolNone;
  Panel1Tag = ToolNone;
  editor_.OverlayMode = 0;
  editor_.RoiShown = false;
  // Each tool panel is shown once and hidden again, so that its layout exists before first use.
  for (const TToolSlot& slot : tools_) {
    slot.Frame->show();
    slot.Frame->hide();
  }
  UpdateCaption();
  editor_.DocumentLoaded = false;
  // The brush dialog's defaults are applied to the brush itself, so the two agree before the
  // settings load.
  DefaultBrushDialog(editor_.BrushDialog);
  ApplyBrushDialog(editor_.BrushDialog, editor_.Brush);
  SetStatusPanelText(4, RestrictForm->StatusText());
  editor_.SetDefaultColors();
  // The swatches show the editor's default colours, converted to framework colours.
  ColorForg->SetColor(FrameworkColor(editor_.ForeColor.Color));
  ColorBack->SetColor(FrameworkColor(editor_.BackColor.Color));
  // Seeded from the clock's seconds, so runs started in different seconds get different random
  // sequences.
  RandomSeed(static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch()));
  editor_.RoiWarpMethod = 0;
  editor_.RoiMoveMode = 1;
  editor_.BumpMultiplier = 1;
  editor_.CompositeMode = 5;
  // Loaded after all the defaults above, so any value it sets overrides them; the user lists are
  // rebuilt afterwards.
  LoadSettings();
  RebuildUserLists();
  initialized_ = true;
}

void TSDIAppForm::AttachViewPopup(QMenu* popup) { viewPopup_ = popup; }

QMenu* TSDIAppForm::PopupOf(const TToolEntry& tool) const {
  // Shapes maps to PMenu12 and Retouch to PMenu11; None, or any other value, gives no popup.
  switch (tool.Popup) {
    case TToolPopup::Shapes: return PMenu12;
    case TToolPopup::Retouch: return PMenu11;
    case TToolPopup::None: break;
  }
  return nullptr;
}

void TSDIAppForm::HideAllPanels() {
  // The selection, the ROI outline and any floating text are cleared before any panel closes.
  Paint1->DeSelect();
  RoiEraseOutline(*this);
  DropTextPiece(*this);
  const auto table = ToolTable();
  for (std::size_t i = 0; i < tools_.size(); ++i) {
    // A tool's Hide callback runs only when its frame was visible, so a tool that was not showing
    // is not told to hide. Every frame is hidden either way.
    if (tools_[i].Frame->isVisible() && table[i].Hide) table[i].Hide(*this);
    tools_[i].Frame->hide();
  }
  AttachViewPopup(nullptr);
}

void TSDIAppForm::ShowPanelForTool(int code, bool chosen) {
  // ActiveTool takes Panel1Tag before the checks, so a code with no tool-column entry still leaves
  // the column's tool active while no panel is shown.
  editor_.ActiveTool = Panel1Tag;
  const TToolEntry* tool = FindTool(code);
  // Only the tool column's tools; a tab shows its own.
  if (!tool || !tool->Button) return;
  ToolFrame(code)->show();
  SetStatusPanelText(0, tool->StatusText);
  AttachViewPopup(PopupOf(*tool));
  UpdateShapeText(PopupOf(*tool));
  // chosen is true for a button click and false when the Basic tab is shown again, which lets the
  // tool tell a new choice from a return.
  if (tool->Shown) tool->Shown(*this, ToolPanel(code), chosen);
}

void TSDIAppForm::ToolButtonClick(int code) {
  // The previous tool's panel closes, and its Hide runs, before Panel1Tag names the new tool.
  HideAllPanels();
  Panel1Tag = code;
  ShowPanelForTool(code, true);
}

void TSDIAppForm::TabControl1Change(int index) {
  // Back on Basic, the tab tools' frames close and the column and paint area return. The column's
  // last tool is then shown again as not newly chosen.
  if (index == 0) {
    for (const TToolEntry& tool : ToolTable())
      if (!tool.Button) ToolFrame(tool.Code)->hide();
    Panel1->show();
    PanelPaint->show();
    ShowPanelForTool(Panel1Tag, false);
    return;
  }
  // Any other tab hides the tool column and every panel, then shows only that tab's tool frame.
  Panel1->hide();
  HideAllPanels();
  const TToolEntry* tool = TabTool(index);
  // A tab index with no tool leaves every panel hidden and ActiveTool unchanged.
  if (!tool) return;
  const int code = tool->Code;
  ToolFrame(code)->show();
  SetStatusPanelText(0, tool->StatusText);
  AttachViewPopup(PopupOf(*tool));
  editor_.ActiveTool = code;
  PanelPaint->show();
  // The tab's panel is told the picture may have changed while the panel was hidden.
  PanelPictureChanged();
}

void TSDIAppForm::PanelPictureChanged() {
  if (TToolPanel* panel = ToolPanel(editor_.ActiveTool)) panel->PictureChanged();
}

void TSDIAppForm::UpdateShapeText(QMenu* popup) {
  // Without a popup, or with no checked checkable item, status panel 5 keeps its text; the first
  // checked item found sets it.
  if (!popup) return;
  for (QAction* a : popup->actions()) {
    if (a->isCheckable() && a->isChecked()) {
      SetStatusPanelText(5, "Shape: " + a->text());
      return;
    }
  }
}

// --- the host --------------------------------------------------------------------------------

void TSDIAppForm::RunBusy(const std::function<void()>& command) {
  // A command writes Work from Clean and commits: a floating text piece would stay in it.
  DropTextPiece(*this);
  {
    // TBusy's scope ends before RefreshView, so the repaint comes after the busy state is lifted.
    TBusy busy(*this);
    command();
  }
  RefreshView();
}

void TSDIAppForm::RefreshView() { Paint1->Update(); }

void TSDIAppForm::RefreshRect(const TRectI& imageRect) { Paint1->UpdateBitmapRect(imageRect); }

QMenu* TSDIAppForm::Popup(int number) {
  // Numbers 11 to 18 name PMenu11 to PMenu18; any other number gives null.
  switch (number) {
    case 11: return PMenu11;
    case 12: return PMenu12;
    case 13: return PMenu13;
    case 14: return PMenu14;
    case 15: return PMenu15;
    case 16: return PMenu16;
    case 17: return PMenu17;
    case 18: return PMenu18;
    default: return nullptr;
  }
}

// --- shut-down -----------------------------------------------------------------------------

void TSDIAppForm::closeEvent(QCloseEvent* event) {
  // Not while an operation runs, nor while the user keeps unsaved changes.
  if (busy_ > 0 || !SettleUnsavedChanges()) {
    event->ignore();
    return;
  }
  // Settings are written only when the close goes ahead.
  SaveSettings();
  QMainWindow::closeEvent(event);
}

bool TSDIAppForm::event(QEvent* event) {
  // Status tips are consumed here and never reach QMainWindow's own handling, which would show
  // them in the status bar's message area.
  if (event->type() != QEvent::StatusTip) return QMainWindow::event(event);
  // A hint "short|long": the long part (or the short one) in panel 0 while the mouse rests on
  // its control; the other panels stay, and panel 0 gets its text back afterwards.
  const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
  if (tip.isEmpty()) {
    if (hintShown_) StatusPanels[0]->setText(textUnderHint_);
    hintShown_ = false;
    return true;
  }
  // Worked cases: "Open|Open a picture file" shows "Open a picture file", while "Open" and "Open|"
  // both show "Open".
  const qsizetype bar = tip.indexOf('|');
  const QString longPart = bar < 0 ? QString() : tip.mid(bar + 1);
  // The text is saved only when no hint covers it. Moving from one control straight to another
  // therefore restores the original text, not the first hint.
  if (!hintShown_) textUnderHint_ = StatusPanels[0]->text();
  hintShown_ = true;
  StatusPanels[0]->setText(longPart.isEmpty() ? tip.left(bar < 0 ? tip.size() : bar) : longPart);
  return true;
}
