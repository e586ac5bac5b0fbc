// The main window: the whole application shell. It owns the document, the view, the tool
// panels, the menus and popups, the status bar, and the dialogs (created once, in a fixed order,
// for the whole run).
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Fileformats.h"
#include "base/Progress.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/ToolHost.h"
#include "imageio/Vistelio.h"

class QAction;
class QActionGroup;
class QButtonGroup;
class QLabel;
class QMenu;
class QMouseEvent;
class QKeyEvent;
class QStatusBar;
class QTabBar;
class QToolButton;
class TColorShape;
class TNewImage;
class TRulerBox;
class TSlideBar;
class TVistelView;
class TWngForm;
class TBrushForm;
class TRestrictForm;
class TABrushForm;
class TContureForm;
class TShadowForm;
class TTextForm;
class TZoomForm;
class TChannelForm;
class TGrayScaleForm;
class TResizeForm;
class TEnlargeForm;
class TRotateForm;
class TGeneralParams;
class TToolPanel;
struct TToolEntry;
class TAboutBox;
class TToolForm;
class TTutorialBox;
class TLUTForm;
class TUserSave;
class TOpenVistelDialog;
class TSaveVistelDialog;
class QDialog;

// The main window: the shell around the document. The tools plug in through the tool table
// (app/ToolTable.h) and see the window only as their host.
class TSDIAppForm : public QMainWindow, public IToolHost, public korvane::IProgressHost {
  Q_OBJECT

 public:
  explicit TSDIAppForm(QWidget* parent = nullptr);
  ~TSDIAppForm() override;

  // IToolHost.
  korvane::TDocument& Document() override { return document_; }
  korvane::TEditorState& Editor() override { return editor_; }
  korvane::IProgress& Progress() override { return progress_; }
  void RunBusy(const std::function<void()>& command) override;
  void RefreshView() override;
  void RefreshRect(const korvane::TRectI& imageRect) override;
  // The shape code of the checked PMenu12 item; twoColor picks the second column.
  int ShapeCode(bool twoColor) const override;
  // Whether the checked shape of PMenu12 is "Free Handed Circles".
  bool FreeHandedCircles() const override;
  // The Draw panel's "Fill tolerance".
  int FillTolerance() const override;
  korvane::TDragState& Drag() override { return drag_; }
  TVistelView& View() override { return *Paint1; }
  QMenu* Popup(int number) override;
  void AttachViewPopup(QMenu* popup) override;
  QWidget* DialogParent() override { return this; }
  TGrayScaleForm& GrayScale() override { return *GrayScaleForm; }
  TResizeForm& ResizeDialog() override { return *ResizeForm; }
  TRotateForm& RotateDialog() override { return *RotateForm; }
  TEnlargeForm& EnlargeDialog() override { return *EnlargeForm; }
  TTextForm& TextDialog() override { return *TextForm; }
  void ShowStatus(const std::string& text) override { SetStatusText(text); }
  bool Ask(const std::string& title, const std::string& message) override;
  void DocumentResized() override;
  void PastedAsNew() override;
  bool NewDocumentFrom(korvane::TDib&& picture) override;
  std::string UserFilterDirectory() const override;
  void SaveUserFile(int kind, const std::string& caption,
                    std::vector<std::uint8_t> payload) override;
  void EditLut() override;

  int Panel1Tag = korvane::ToolNone;
  korvane::TPoint PanAnchor;  // image pixels
  QPoint PressPoint;          // client pixels of the view
  bool Initialized() const { return initialized_; }
  QFont CanvasFont;  // the font dialog's choice, for the text tool

  // Dialogs, in the order they are created.
  TAboutBox* AboutBox = nullptr;
  TTextForm* TextForm = nullptr;
  TWngForm* WngForm = nullptr;
  TBrushForm* BrushForm = nullptr;
  TNewImage* NewImage = nullptr;
  TRestrictForm* RestrictForm = nullptr;
  TABrushForm* ABrushForm = nullptr;
  TContureForm* ContureForm = nullptr;
  TChannelForm* ChannelForm = nullptr;
  TGrayScaleForm* GrayScaleForm = nullptr;
  TZoomForm* ZoomForm = nullptr;
  TGeneralParams* GeneralParams = nullptr;
  TUserSave* UserSave = nullptr;
  TToolForm* ToolForm = nullptr;
  TResizeForm* ResizeForm = nullptr;
  TEnlargeForm* EnlargeForm = nullptr;
  TRotateForm* RotateForm = nullptr;
  TTutorialBox* TutorialBox = nullptr;
  TLUTForm* LUTForm = nullptr;
  TShadowForm* ShadowForm = nullptr;

  // Loading and saving; the record keeps the format options between files.
  korvane::TIOParamsVals& IOParams() { return ImageIO.Params; }
  korvane::TVistelIO ImageIO;
  korvane::TFileFormats FileFormats;  // the defaults kept between runs
  TOpenVistelDialog* OpenDialog = nullptr;
  TSaveVistelDialog* SaveDialog = nullptr;

  // Speed-button bar.
  QWidget* SpeedPanel = nullptr;
  QToolButton *createnew, *open, *save, *saveas, *printer, *fonts, *undo, *revert, *zoomin,
      *zoomout, *fzoom, *repan, *brushes, *restrict, *channels, *conture, *adraw, *shadow, *panic;

  // Tab control and what it holds.
  QWidget* TabControl1 = nullptr;
  QTabBar* TabBar1 = nullptr;
  QFrame* Panel1 = nullptr;
  QButtonGroup* ToolButtons = nullptr;
  // Each tool's button in the tool column (null for a tab's tool), its panel frame and the
  // panel built into it (null until the tool has one).
  QToolButton* ToolButton(int code) const;
  QFrame* ToolFrame(int code) const;
  TToolPanel* ToolPanel(int code) const;
  QFrame* ColorPan = nullptr;
  TColorShape *ColorForg, *ColorBack, *ColorPass;
  QToolButton* ReverseFB = nullptr;
  QLabel *ColorRed, *ColorGreen, *ColorBlue;
  QWidget* PanelPaint = nullptr;
  TVistelView* Paint1 = nullptr;
  TRulerBox* RulerBoxH = nullptr;
  TRulerBox* RulerBoxV = nullptr;

  // Menus.
  QAction *NewItem, *OpenItem, *SaveItem, *SavAsItem, *RevertItem, *PrintItem, *PreferencesItem,
      *ExitItem;
  QAction *UndoItem, *RedoItem, *CClipItem, *EClipItem, *ClearItem;
  QAction *BrushesItem, *RestrictItem, *ChannelsItem, *ContureItem, *AdrawItem;
  QAction *ScrollItem, *HRulerItem, *VRulerItem, *ZoomResetItem, *ZoomFloatItem, *CenterItem,
      *FitItem;
  QMenu *ZoomInMenu, *ZoomOutMenu;
  QAction *About1, *Tutorial1;
  QMenu *PMenu11, *PMenu12, *PMenu13, *PMenu14, *PMenu15, *PMenu16, *PMenu17, *PMenu18;

  QStatusBar* StatusBar = nullptr;
  std::array<QLabel*, 7> StatusPanels{};  // the six of the status bar, then the zoom
  QString StatusPanelText(int panel) const;
  void SetStatusPanelText(int panel, const QString& text);

  // The popup the view shows on the right button, or none.
  QMenu* ViewPopup() const { return viewPopup_; }

  // Handlers.
  void FormActivate();
  void TabControl1Change(int index);
  // Tells the active tool's panel that the picture may have changed under it.
  void PanelPictureChanged();
  void ToolButtonClick(int code);
  void P11Click(QAction* item);
  void P12Click(QAction* item);
  void P13Click(QAction* item);
  void P14Click(QAction* item);
  void P15Click(QAction* item);
  void P16Click(QAction* item);
  void P170Click(QAction* item);
  void P171Click(QAction* item);
  void P18Click(QAction* item);
  void WROIReset();
  void WROIApply(QAction* item);
  void ColorForgMouseDown();
  void ColorBackMouseDown();
  void ReverseFBClick();
  void brushesClick();
  void restrictClick();
  void channelsClick();
  void contureClick();
  void adrawClick();
  void shadowClick();
  void fontsClick();
  void panicClick();
  void ExitItemClick();
  void CClipItemClick();
  void EClipItemClick();
  void NewItemClick();
  void OpenItemClick();
  void SaveItemClick();
  void SavAsItemClick();
  void RevertItemClick();
  void PrintItemClick();
  void PreferencesItemClick();
  // The user-file popups from the files in the user directory.
  void RebuildUserLists();
  // The settings kept between runs: read once at the first activation, written at close.
  void LoadSettings();
  void SaveSettings();
  // Shows the window as it was left at the last close, maximised the first time.
  void ShowAsLastLeft();
  // Open's steps after the dialog: loads `fileName` as the document, or leaves everything as it
  // was and says why. Also used for a file named at start, dropped or chosen from the list.
  bool OpenFile(const QString& fileName);
  // Writes the document to `fileName` in the format of its extension; false (with the reason
  // shown) when it could not, the old file then being untouched.
  bool WriteDocument(const QString& fileName);
  // Unsaved changes, when there are any, go by the user's answer: saved ("Save"), dropped
  // ("Discard") or kept, which stops the command ("Cancel", or a save that fails or is cancelled).
  // True when the command may go on.
  bool SettleUnsavedChanges();
  // Recently opened files, newest first.
  QStringList RecentFiles() const { return recentFiles_; }
  QMenu* RecentMenu = nullptr;
  void UndoItemClick();
  void RedoItemClick();
  void ClearItemClick();
  void About1Click();
  void Tutorial1Click();
  void ImgCtrlZoomInClick();
  void ImgCtrlZoomOutClick();
  void ImgCtrlZoom(QAction* item);
  void ImgCtrlResetClick();
  void fzoomClick();
  void ImgCtrlRePanClick();
  // The largest zoom that shows the whole picture.
  void FitInWindowClick();
  // The largest zoom up to maxZoom at which the whole picture fits the view. A new picture opens
  // at FittingZoom(100): at 1:1 when it fits, else whole.
  int FittingZoom(int maxZoom) const;
  void ScrollItemClick();
  void HRulerItemClick();
  // Zoom steps: false when the limit is reached.
  bool ZoomIn();
  bool ZoomOut();
  static constexpr double kMaxZoomPercent = 1600;
  static constexpr double kMinZoomPercent = 10;
  // Ctrl + wheel: one step, keeping the image point under the cursor where it is.
  void ZoomAround(const QPoint& client, bool in);
  void VRulerItemClick();
  void Paint1MouseDown(QMouseEvent* event);
  void Paint1MouseMove(QMouseEvent* event);
  void Paint1MouseUp(QMouseEvent* event);
  // Input for the image that arrives while a step runs, or while earlier such input still waits,
  // is kept in order and handed to the view once no step runs: a drag always ends with its
  // release and every position reaches the stroke. HoldImageInput is false for any other event.
  bool HoldImageInput(QObject* watched, QEvent* event);
  void ScheduleImageInput();
  // The platform may merge mouse moves the program is too busy to take at once (X11 turns the
  // merging on while the application starts): a painter asks for every one.
  static void AskForEveryMove();

  // Operations other parts of the program call.
  void HideAllPanels();
  void ShowPanelForTool(int code, bool chosen);
  void UpdateShapeText(QMenu* popup);
  void SetForeColor(korvane::TColor color);
  void SetBackColor(korvane::TColor color);
  // Builds the document from a new image (isNew) or the file; false when it could not.
  bool LoadOrCreate(const std::string& fileName, bool isNew);
  // Keeps both rulers counting the image pixels the view shows, and the zoom panel its zoom.
  void RulersFollowView();
  // The message box, answering whether the user pressed OK.
  bool Confirm(const QString& title, const QString& message);
  // Dialog placement of the speed-button launchers: left under the button, top below the bar.
  void PlaceUnderButton(QDialog* dialog, QWidget* button);
  // Puts a dialog's client area at a screen point, alike before its first showing and after.
  void PlaceDialog(QDialog* dialog, const QPoint& at);
  void CentreUnderButton(QDialog* dialog, QWidget* button);

  // Long operations: hourglass cursor, input held back except Escape, until the scope ends.
  class TBusy {
   public:
    explicit TBusy(TSDIAppForm& form);
    ~TBusy();
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

   private:
    TSDIAppForm& form_;
  };

  // IProgressHost.
  std::string StatusText() const override;
  void SetStatusText(const std::string& text) override;
  bool EscapeHeld() override;
  void WaitEscapeReleased() override;
  std::int64_t NowMilliseconds() override;
  void OnAborted() override;

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateForms();
  void BuildSpeedPanel();
  void BuildToolColumn();
  void BuildColorPanel();
  void BuildPaintArea();
  void BuildToolPanels();
  void BuildMenus();
  void BuildFileMenu(QMenu* file);
  void BuildViewMenu(QMenu* view);
  void BuildPopups();
  void BuildStatusBar();
  QMenu* PopupOf(const TToolEntry& tool) const;
  // The panel of the active tool, if it has one built.
  TToolPanel* ActivePanel() const;
  // The active tool's own handler of a drag in its overlay, or the free-hand stroke.
  void RouteToolMove(int x, int y);
  void FinishCtrlGesture(QMouseEvent* event);
  void NoteLeftButton(const QMouseEvent* event);
  void ColorReadout(const QPoint& client);
  void AfterDocumentReplaced();
  // The contour went with the picture or its mask: plane, state, preview and status panel 3.
  void ForgetContour();
  // The autobrush grid after Work was shown anew: drawn again while automatic brushing is on.
  void RedrawAutoBrushGrid();
  void ShowDocumentSize();  // status panel 2
  // Loads the file into a picture and makes it the document; throws the I/O component's error.
  bool LoadFile(const std::string& fileName);
  // The load of Open and Revert: false when it failed, the reason shown once.
  bool LoadWithMessages(const std::string& fileName);
  // Save's and Save As's writing, without their questions; true once written.
  bool SaveToCurrentFile();
  bool SaveAs();
  // "Korvane_24  - name", with " *" while the picture has unsaved changes.
  void UpdateCaption();
  void RememberRecent(const QString& fileName);
  void RebuildRecentMenu();
  void ReportIOProgress(int percent);
  // The status text of a load or save, from start to end.
  class TIOProgress {
   public:
    explicit TIOProgress(TSDIAppForm& form);
    ~TIOProgress();
    TIOProgress(const TIOProgress&) = delete;
    TIOProgress& operator=(const TIOProgress&) = delete;

   private:
    TSDIAppForm& form_;
  };
  void SetZoomPercent(double percent);

  // One per row of the tool table, in its order.
  struct TToolSlot {
    QToolButton* Button = nullptr;
    QFrame* Frame = nullptr;
    TToolPanel* Panel = nullptr;
  };
  std::vector<TToolSlot> tools_;
  const TToolSlot* SlotOf(int code) const;

  // Undo (false) or Redo (true) through the history, with their side effects on the window.
  void StepHistory(bool redo);
  // The Edit menu's Undo and Redo and the undo button follow what the history can do.
  void UpdateHistoryItems();
  // The preferences' undo levels and memory go to the document.
  void ApplyUndoLimits();

  korvane::TDocument document_;
  korvane::TEditorState editor_;
  korvane::TProgressReporter progress_{*this};  // what long operations report to
  korvane::TDragState drag_;
  bool initialized_ = false;
  QMenu* viewPopup_ = nullptr;
  int busy_ = 0;
  bool escapeHeld_ = false;
  bool escapePressed_ = false;  // pressed while a command ran, not yet seen by a poll
  // The text field typed into since the last command on the picture, whose Undo and Redo keys
  // are its own meanwhile.
  QPointer<QObject> editedField_;
  bool IsHistoryKey(const QKeyEvent& key) const;
  static bool IsTextField(const QObject* object);
  static bool EditsText(const QKeyEvent& key);
  bool leftDrag_ = false;  // the left button went down on the image and has not come up
  std::deque<std::unique_ptr<QEvent>> heldInput_;  // the image's input kept while busy
  const QEvent* replaying_ = nullptr;               // the kept event now handed on
  bool replayScheduled_ = false;
  void ReplayImageInput();
  QElapsedTimer clock_;
  QStringList recentFiles_;
  bool hintShown_ = false;
  QString textUnderHint_;  // panel 0's text before a hint covered it
  QString captionName_;        // the file name the caption shows
  bool documentWritten_ = false;  // the picture was read from or written to CurrentFileName
  QString lastFolder_;            // of the last file opened or saved as
  QString newImageFailure_;  // why the last new image could not be made
  QString loadFailure_;      // why the last loaded picture could not become the document
};
