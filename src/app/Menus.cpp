// The main window's speed buttons, colour panel, menus, popups and status bar, and the commands
// of the popups, the colour panel and the settings dialogs.
#include <QActionGroup>
#include <QClipboard>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>

#include "app/Dialogs.h"
#include "app/GeneralParams.h"
#include "app/Glyphs.h"
#include "app/SDIAppForm.h"
#include "app/Toolform1.h"
#include "app/Tutorial.h"
#include "app/Usersave1.h"
#include "colour/Channelform1.h"
#include "colour/Lutform1.h"
#include "engine/UserFiles.h"
#include "filters/Convolve7x7Panel.h"
#include "filters/Filter3x3Panel.h"
#include "paint/Abrushform1.h"
#include "paint/Brushform1.h"
#include "paint/Contureform1.h"
#include "paint/PaintTools.h"
#include "paint/Restrictform1.h"
#include "paint/RetouchPanel.h"
#include "paint/Shadowform1.h"
#include "selection/MoverTools.h"
#include "warp/RoiWarp.h"
#include "warp/WarpTools.h"
#include "widgets/ColorShape.h"
#include "widgets/FrameworkColor.h"

using namespace korvane;

namespace {

// The platform's keys for a standard command, with the usual one added where the platform lacks
// it (Save As and Quit have none on a plain X11 desktop).
QList<QKeySequence> StandardKeys(QKeySequence::StandardKey command, QKeyCombination usual) {
  // Qt's key bindings list comes from the platform. The usual combination is put at the front only
  // when the platform lacks it, and QAction treats the first entry as the primary shortcut shown
  // in the menu. So on a desktop without a Save As binding, Ctrl+Shift+S becomes the only and
  // primary key; where the platform already lists it, its own order stands.
  QList<QKeySequence> keys = QKeySequence::keyBindings(command);
  if (!keys.contains(QKeySequence(usual))) keys.prepend(QKeySequence(usual));
  return keys;
}

// Hints carry the tooltip and an empty long hint, as "text|".
QString Hint(const char* tooltip) { return QString::fromUtf8(tooltip) + "|"; }

}  // namespace

// The row is built from a table: each entry holds the address of the form's button field to fill,
// the object name, a tooltip and the click handler. The loop stores each new button back through
// that address, so the rest of the form reaches them through the named fields. The 19 buttons of
// 25 pixels each fill 475 pixels plus the margins.
void TSDIAppForm::BuildSpeedPanel() {
  SpeedPanel = new QWidget(this);
  SpeedPanel->setObjectName("SpeedPanel");
  // 29 = a 25-pixel button plus the 2-pixel margins above and below.
  SpeedPanel->setFixedHeight(29);
  auto* row = new QHBoxLayout(SpeedPanel);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(0);
  // `field` points at the form's own pointer member, so one loop can set a different member for
  // each row.
  struct Button {
    QToolButton** field;
    const char* name;
    const char* tooltip;
    void (TSDIAppForm::*handler)();
  };
  const Button buttons[] = {
      {&createnew, "createnew", "New", &TSDIAppForm::NewItemClick},
      {&open, "open", "Open", &TSDIAppForm::OpenItemClick},
      {&save, "save", "Save", &TSDIAppForm::SaveItemClick},
      {&saveas, "saveas", "Save As", &TSDIAppForm::SavAsItemClick},
      {&printer, "printer", "Print", &TSDIAppForm::PrintItemClick},
      {&fonts, "fonts", "Font", &TSDIAppForm::fontsClick},
      {&undo, "undo", "Undo", &TSDIAppForm::UndoItemClick},
      {&revert, "revert", "Revert", &TSDIAppForm::RevertItemClick},
      {&zoomin, "zoomin", "Zoom in", &TSDIAppForm::ImgCtrlZoomInClick},
      {&zoomout, "zoomout", "Zoom out", &TSDIAppForm::ImgCtrlZoomOutClick},
      {&fzoom, "fzoom", "Zoom floating", &TSDIAppForm::fzoomClick},
      {&repan, "repan", "Center image on/off", &TSDIAppForm::ImgCtrlRePanClick},
      {&brushes, "brushes", "Brushes", &TSDIAppForm::brushesClick},
      {&restrict, "restrict", "Restrictions", &TSDIAppForm::restrictClick},
      {&channels, "channels", "Transparency & channels", &TSDIAppForm::channelsClick},
      {&conture, "conture", "Contour", &TSDIAppForm::contureClick},
      {&adraw, "adraw", "Autobrush parameters", &TSDIAppForm::adrawClick},
      {&shadow, "shadow", "Shadow settings", &TSDIAppForm::shadowClick},
      {&panic, "panic", "Panic button", &TSDIAppForm::panicClick},
  };
  for (const Button& b : buttons) {
    auto* button = new QToolButton(SpeedPanel);
    button->setObjectName(b.name);
    button->setFixedSize(25, 25);
    button->setIconSize(QSize(20, 20));
    // The object name also serves as the key for the button's glyph.
    button->setIcon(SpeedGlyph(b.name));
    button->setAutoRaise(true);
    button->setToolTip(b.tooltip);
    // The status tip uses the "tooltip|" hint form built by Hint, not the bare tooltip.
    button->setStatusTip(Hint(b.tooltip));
    connect(button, &QToolButton::clicked, this, b.handler);
    *b.field = button;
    row->addWidget(button);
  }
  // The trailing stretch takes the spare width, so the buttons stay packed at the left however
  // wide the window is.
  row->addStretch();
}

// The panel is laid out by fixed pixel positions inside a 49×162 frame. The background swatch is
// created before the foreground one, and later siblings draw on top, so the foreground square at
// (3,4) overlaps the background square at (16,20). Only the swatches get their starting colours
// here; the editor's colour records are not touched.
void TSDIAppForm::BuildColorPanel() {
  ColorPan = new QFrame(Panel1);
  ColorPan->setObjectName("ColorPan");
  ColorPan->setFixedSize(49, 162);
  ColorBack = new TColorShape(ColorPan);
  ColorBack->setObjectName("ColorBack");
  ColorBack->setGeometry(16, 20, 30, 30);
  ColorBack->SetColor(Qt::black);
  ColorBack->setToolTip("Click to choose background color");
  ColorBack->setStatusTip(Hint("Click to choose background color"));
  ColorForg = new TColorShape(ColorPan);
  ColorForg->setObjectName("ColorForg");
  ColorForg->setGeometry(3, 4, 30, 30);
  ColorForg->SetColor(Qt::white);
  ColorForg->setToolTip("Click to choose foreground color");
  ColorForg->setStatusTip(Hint("Click to choose foreground color"));
  ReverseFB = new QToolButton(ColorPan);
  ReverseFB->setObjectName("ReverseFB");
  ReverseFB->setText("R");
  ReverseFB->setGeometry(3, 36, 12, 14);
  QFont bold = font();
  bold.setBold(true);
  ReverseFB->setFont(bold);
  ReverseFB->setStyleSheet("QToolButton { color: red; }");
  ReverseFB->setAutoRaise(true);
  ReverseFB->setToolTip("Click to revert colors");
  ReverseFB->setStatusTip(Hint("Click to revert colors"));
  // Every readout label has the same left edge and size, and only its top differs, 16 pixels
  // apart.
  const auto label = [this](const char* name, const char* text, int top) {
    auto* l = new QLabel(text, ColorPan);
    l->setObjectName(name);
    l->setGeometry(3, top, 45, 14);
    return l;
  };
  ColorRed = label("ColorRed", "R: 0", 56);
  ColorGreen = label("ColorGreen", "G: 0", 72);
  ColorBlue = label("ColorBlue", "B: 0", 88);
  ColorPass = new TColorShape(ColorPan);
  ColorPass->setObjectName("ColorPass");
  ColorPass->setGeometry(3, 108, 43, 48);
  // The readout swatch starts in the palette's button colour, so it blends into the panel until a
  // readout paints it.
  ColorPass->SetColor(palette().color(QPalette::Button));

  // The swatches are not buttons, so their mouse-down callbacks open the colour dialogs. The event
  // itself is ignored.
  ColorForg->OnMouseDown = [this](QMouseEvent*) { ColorForgMouseDown(); };
  ColorBack->OnMouseDown = [this](QMouseEvent*) { ColorBackMouseDown(); };
  connect(ReverseFB, &QToolButton::clicked, this, &TSDIAppForm::ReverseFBClick);
}

// Each `item` call adds an action, names it, connects its handler and returns it. The caller keeps
// the returned action in a field and may give it shortcuts afterwards.
void TSDIAppForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  const auto item = [this](QMenu* menu, const QString& caption, void (TSDIAppForm::*handler)(),
                           const char* name) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QMenu* file = bar->addMenu("&File");
  NewItem = item(file, "&New...", &TSDIAppForm::NewItemClick, "NewItem");
  NewItem->setShortcuts(StandardKeys(QKeySequence::New, Qt::CTRL | Qt::Key_N));
  OpenItem = item(file, "&Open...", &TSDIAppForm::OpenItemClick, "OpenItem");
  OpenItem->setShortcuts(StandardKeys(QKeySequence::Open, Qt::CTRL | Qt::Key_O));
  SaveItem = item(file, "&Save", &TSDIAppForm::SaveItemClick, "SaveItem");
  SaveItem->setShortcuts(StandardKeys(QKeySequence::Save, Qt::CTRL | Qt::Key_S));
  SavAsItem = item(file, "Save &As...", &TSDIAppForm::SavAsItemClick, "SavAsItem");
  SavAsItem->setShortcuts(StandardKeys(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  RevertItem = item(file, "&Revert", &TSDIAppForm::RevertItemClick, "RevertItem");
  // The recent-files submenu is created empty and disabled.
  RecentMenu = file->addMenu("Open R&ecent");
  RecentMenu->setObjectName("RecentMenu");
  RecentMenu->setEnabled(false);
  file->addSeparator();
  PrintItem = item(file, "Print", &TSDIAppForm::PrintItemClick, "PrintItem");
  file->addSeparator();
  PreferencesItem =
      item(file, "Preferences...", &TSDIAppForm::PreferencesItemClick, "PreferencesItem");
  file->addSeparator();
  ExitItem = item(file, "E&xit", &TSDIAppForm::ExitItemClick, "ExitItem");
  // Quit gets the platform's keys plus Ctrl+Q where missing. Alt+X is then appended as an extra
  // key that never becomes the primary one.
  QList<QKeySequence> exitKeys = StandardKeys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q);
  exitKeys << QKeySequence(Qt::ALT | Qt::Key_X);
  ExitItem->setShortcuts(exitKeys);

  QMenu* edit = bar->addMenu("&Edit");
  UndoItem = item(edit, "&Undo", &TSDIAppForm::UndoItemClick, "UndoItem");
  UndoItem->setShortcuts(StandardKeys(QKeySequence::Undo, Qt::CTRL | Qt::Key_Z));
  RedoItem = item(edit, "&Redo", &TSDIAppForm::RedoItemClick, "RedoItem");
  // Redo uses a fixed pair rather than the platform list, so both Ctrl+Y and Ctrl+Shift+Z work
  // everywhere.
  RedoItem->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  edit->addSeparator();
  CClipItem = item(edit, "Copy image to clipboard", &TSDIAppForm::CClipItemClick, "CClipItem");
  EClipItem = item(edit, "Empty clipboard", &TSDIAppForm::EClipItemClick, "EClipItem");
  edit->addSeparator();
  ClearItem = item(edit, "Clear Image", &TSDIAppForm::ClearItemClick, "ClearItem");

  QMenu* settings = bar->addMenu("Settings");
  BrushesItem = item(settings, "Brush specifications...", &TSDIAppForm::brushesClick, "BrushesItem");
  RestrictItem = item(settings, "Restrictions... ", &TSDIAppForm::restrictClick, "RestrictItem");
  // A doubled ampersand shows one.
  ChannelsItem =
      item(settings, "Transparency && channels...", &TSDIAppForm::channelsClick, "ChannelsItem");
  ContureItem = item(settings, "Contour definition...", &TSDIAppForm::contureClick, "ContureItem");
  AdrawItem = item(settings, "Autobrush parameters...", &TSDIAppForm::adrawClick, "AdrawItem");

  QMenu* view = bar->addMenu("View");
  ScrollItem = item(view, "&Scroll bars", &TSDIAppForm::ScrollItemClick, "ScrollItem");
  HRulerItem = item(view, "&Horizontal ruller", &TSDIAppForm::HRulerItemClick, "HRulerItem");
  VRulerItem = item(view, "&Vertical ruller", &TSDIAppForm::VRulerItemClick, "VRulerItem");
  // Only these three toggles are checkable. Their checked state is not set here.
  for (QAction* a : {ScrollItem, HRulerItem, VRulerItem}) a->setCheckable(true);
  view->addSeparator();
  ZoomInMenu = view->addMenu("Zoom In");
  ZoomOutMenu = view->addMenu("Zoom Out");
  // Each zoom action carries its percentage in its data, and one handler reads it from the action
  // it is given. `captions` and `tags` are indexed together and must be the same length. For
  // example, "1:3" carries 300, and "3:1" carries 33, which is 100/3 rounded down.
  const auto ratios = [this](QMenu* menu, const QStringList& captions, const QList<int>& tags) {
    for (int k = 0; k < captions.size(); ++k) {
      QAction* a = menu->addAction(captions[k]);
      a->setData(tags[k]);
      // Capturing the action pointer lets a single ImgCtrlZoom serve all eight entries.
      connect(a, &QAction::triggered, this, [this, a] { ImgCtrlZoom(a); });
    }
  };
  ratios(ZoomInMenu, {"1:2", "1:3", "1:4", "1:5"}, {200, 300, 400, 500});
  ratios(ZoomOutMenu, {"2:1", "3:1", "4:1", "5:1"}, {50, 33, 25, 20});
  ZoomResetItem = item(view, "Reset to 1:1", &TSDIAppForm::ImgCtrlResetClick, "ZoomResetItem");
  ZoomFloatItem = item(view, "Float zooming...", &TSDIAppForm::fzoomClick, "ZoomFloatItem");
  CenterItem = item(view, "Toggle center image", &TSDIAppForm::ImgCtrlRePanClick, "CenterItem");
  FitItem = item(view, "Fit in window", &TSDIAppForm::FitInWindowClick, "FitItem");
  FitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_9));
  // The usual viewer keys, beside the menu's own commands.
  const auto shortcut = [this](const QList<QKeySequence>& keys, void (TSDIAppForm::*handler)()) {
    // These actions belong to no menu. Added to the window with window context, they fire whenever
    // the window is active. Ctrl+= is listed beside Ctrl++ because the plus key usually needs
    // Shift.
    auto* a = new QAction(this);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, handler);
    addAction(a);
  };
  shortcut({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
           &TSDIAppForm::ImgCtrlZoomInClick);
  shortcut({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, &TSDIAppForm::ImgCtrlZoomOutClick);
  shortcut({QKeySequence(Qt::CTRL | Qt::Key_0)}, &TSDIAppForm::ImgCtrlResetClick);

  QMenu* help = bar->addMenu("&Help");
  About1 = item(help, "&About...", &TSDIAppForm::About1Click, "About1");
  Tutorial1 = item(help, "&Tutorial", &TSDIAppForm::Tutorial1Click, "Tutorial1");
}

// Builds seven sunken label panels with their starting texts. Most have fixed widths, panel 5
// stretches, and panel 6 is permanent, so it stays at the right end.
void TSDIAppForm::BuildStatusBar() {
  StatusBar = statusBar();
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setFixedHeight(19);
  // Panel 6, the zoom, sits after the rest at the right end.
  constexpr int widths[7] = {150, 100, 80, 100, 65, 50, 55};
  const char* initial[7] = {"Korvane_24 running....", "X =  Y =", "", "Conture OFF ",
                            "Restrict 0", "", "100 %"};
  // Panel 1's width is the larger of its table width (100) and the measured width of " X = -99999
  // Y = -99999", plus both content margins, the frame on both sides and 2 spare pixels.
  for (int k = 0; k < 7; ++k) {
    auto* panel = new QLabel(initial[k], StatusBar);
    panel->setObjectName(QString("StatusPanel%1").arg(k));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setContentsMargins(2, 0, 2, 0);
    // Panel 5 takes the rest of the bar; the position fits five digits and a sign each way in
    // whatever font the desktop gives.
    if (k == 1)
      panel->setFixedWidth(
          std::max(widths[k], panel->fontMetrics().horizontalAdvance(" X = -99999 Y = -99999") +
                                  panel->contentsMargins().left() +
                                  panel->contentsMargins().right() + 2 * panel->frameWidth() + 2));
    else if (k != 5)
      panel->setFixedWidth(widths[k]);
    else
      panel->setMinimumWidth(widths[k]);
    // Only panel 5 gets stretch 1, so it absorbs any extra bar width. Panel 6, added as permanent,
    // is placed after all the normal widgets.
    if (k == 6)
      StatusBar->addPermanentWidget(panel);
    else
      StatusBar->addWidget(panel, k == 5 ? 1 : 0);
    // The labels are kept by index; the panel number is the index used by StatusPanelText and
    // SetStatusPanelText.
    StatusPanels[static_cast<std::size_t>(k)] = panel;
  }
}

// `panel` indexes StatusPanels, 0 to 6. While a hint is over panel 0, the text saved beneath the
// hint is returned instead of the label's current text.
QString TSDIAppForm::StatusPanelText(int panel) const {
  // A hint only covers panel 0 for a moment.
  if (panel == 0 && hintShown_) return textUnderHint_;
  return StatusPanels[static_cast<std::size_t>(panel)]->text();
}

// Writing panel 0 clears the hint flag, so a later StatusPanelText(0) returns this text rather
// than the saved one.
void TSDIAppForm::SetStatusPanelText(int panel, const QString& text) {
  // A command's own text ends a hint shown over it.
  if (panel == 0) hintShown_ = false;
  QLabel* label = StatusPanels[static_cast<std::size_t>(panel)];
  label->setText(text);
  // The panels keep their widths: a longer text is cut, and shows whole under the pointer.
  const bool cut = label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width();
  label->setToolTip(cut ? text : QString());
}


// --- colours -------------------------------------------------------------------------------

void TSDIAppForm::SetForeColor(TColor color) {
  // Updates the editor's colour record first, then the swatch, converting through FrameworkColor
  // for display.
  SetColorRecord(editor_.ForeColor, color);
  ColorForg->SetColor(FrameworkColor(color));
}

void TSDIAppForm::SetBackColor(TColor color) {
  SetColorRecord(editor_.BackColor, color);
  ColorBack->SetColor(FrameworkColor(color));
}

void TSDIAppForm::ColorForgMouseDown() {
  // getColor returns an invalid colour when the dialog is cancelled, so a cancel leaves both the
  // editor and the swatch unchanged.
  const QColor chosen = QColorDialog::getColor(ColorForg->Color(), this);
  if (chosen.isValid()) SetForeColor(ToFrameworkColor(chosen));
}

void TSDIAppForm::ColorBackMouseDown() {
  const QColor chosen = QColorDialog::getColor(ColorBack->Color(), this);
  if (chosen.isValid()) SetBackColor(ToFrameworkColor(chosen));
}

void TSDIAppForm::ReverseFBClick() {
  // Whole colour records are swapped, not just their colours. Both swatches are then repainted
  // from the swapped records.
  std::swap(editor_.ForeColor, editor_.BackColor);
  ColorForg->SetColor(FrameworkColor(editor_.ForeColor.Color));
  ColorBack->SetColor(FrameworkColor(editor_.BackColor.Color));
}

// --- dialogs and commands ------------------------------------------------------------------

bool TSDIAppForm::Confirm(const QString& title, const QString& message) {
  return WngForm->Ask(title, message);
}

bool TSDIAppForm::Ask(const std::string& title, const std::string& message) {
  return Confirm(QString::fromStdString(title), QString::fromStdString(message));
}

void TSDIAppForm::brushesClick() {
  // Positions the dialog against its speed button, then runs it modally.
  PlaceUnderButton(BrushForm, brushes);
  BrushForm->exec();
}
void TSDIAppForm::restrictClick() {
  PlaceUnderButton(RestrictForm, restrict);
  RestrictForm->exec();
}

// The dialog is centred horizontally on the button's left edge (the button's x within its parent),
// 43 pixels below the window frame's top. adjustSize runs first so the width used is final. For
// example, with the frame at (100,50), a button at x 350 and a 300-wide dialog, the dialog goes to
// (300,93).
void TSDIAppForm::CentreUnderButton(QDialog* dialog, QWidget* button) {
  const QPoint origin = frameGeometry().topLeft();
  dialog->adjustSize();
  PlaceDialog(dialog, {origin.x() + button->x() - dialog->width() / 2, origin.y() + 43});
}

void TSDIAppForm::channelsClick() {
  CentreUnderButton(ChannelForm, channels);
  ChannelForm->exec();
}
void TSDIAppForm::contureClick() {
  PlaceUnderButton(ContureForm, conture);
  ContureForm->exec();
}
void TSDIAppForm::adrawClick() {
  CentreUnderButton(ABrushForm, adraw);
  ABrushForm->exec();
}
void TSDIAppForm::shadowClick() {
  PlaceUnderButton(ShadowForm, shadow);
  ShadowForm->exec();
}

void TSDIAppForm::fontsClick() {
  bool accepted = false;
  // The chosen font is kept only when the dialog is accepted and a document is open. Otherwise
  // CanvasFont stays as it was.
  const QFont chosen = QFontDialog::getFont(&accepted, CanvasFont, this);
  if (accepted && document_.HasDocument()) CanvasFont = chosen;
}

// After confirmation, the brush dialog record is reset and applied to the brush. Then each form is
// reset to its defaults before its OK step commits them, first restrictions, then channels.
void TSDIAppForm::panicClick() {
  if (!Confirm("Reset all...", "Press OK to set all parameters to default!")) return;
  DefaultBrushDialog(editor_.BrushDialog);
  ApplyBrushDialog(editor_.BrushDialog, editor_.Brush);
  RestrictForm->Default();
  RestrictForm->OK();
  ChannelForm->Chann_defClick();
  ChannelForm->Chann_OKClick();
}

void TSDIAppForm::ExitItemClick() { close(); }

void TSDIAppForm::CClipItemClick() {
  // Copies the document's clean bitmap. Without a document, nothing is copied.
  if (document_.HasDocument()) PutClipboardPicture(document_.CleanBitmap());
}

void TSDIAppForm::EClipItemClick() { QGuiApplication::clipboard()->clear(); }


void TSDIAppForm::About1Click() { AboutBox->About1Click(); }
void TSDIAppForm::Tutorial1Click() { TutorialBox->Tutorial1Click(GeneralParams->TutorialDir); }

std::string TSDIAppForm::UserFilterDirectory() const {
  // encodeName converts the folder to the local 8-bit file-name encoding before it becomes a
  // std::string.
  return QFile::encodeName(GeneralParams->UserFilterDir).toStdString();
}

void TSDIAppForm::SaveUserFile(int kind, const std::string& caption,
                               std::vector<std::uint8_t> payload) {
  // The folder is made when first needed; if it cannot be, the write says why.
  QDir().mkpath(GeneralParams->UserFilterDir);
  // The save dialog's list is refilled for this kind before it opens. The payload moves into the
  // dialog, and the result fields are reset so an earlier save's outcome cannot carry over.
  UserSave->FillUserNames(*ToolForm, GeneralParams->UserFilterDir, kind);
  UserSave->setWindowTitle(QString::fromStdString(caption));
  UserSave->Payload = std::move(payload);
  UserSave->Written = false;
  UserSave->Failure.clear();
  UserSave->exec();
  // An error is shown only when nothing was written and a failure text was set. A cancelled dialog
  // leaves the failure text empty and shows nothing.
  if (!UserSave->Written && !UserSave->Failure.isEmpty()) Confirm("Error...", UserSave->Failure);
}

void TSDIAppForm::RebuildUserLists() {
  // The popups' own connections run P15Click and P16Click.
  ::RebuildUserLists(*ToolForm, GeneralParams->UserFilterDir,
                     {PMenu15, PMenu16, {}, {},
                      [this](const QStringList& descriptions, const QStringList& fileNames) {
                        // The LUT form is checked for null before its list is refilled.
                        if (LUTForm) LUTForm->FillUserList(descriptions, fileNames);
                      }},
                     // Where user files were kept before they had a folder of their own.
                     {QCoreApplication::applicationDirPath() + "/userdef"});
}

void TSDIAppForm::EditLut() { LUTForm->exec(); }

