/*
 * The open and save dialogs for pictures, built on Qt's widget-based file dialog with a preview
 * panel added beside the file list. Each change of selection runs Preview, which loads the file
 * through the dialog's own TVistelIO into picture_, shows it in a TVistelView and fills the info
 * labels from the loaded parameter record by way of FormatPreviewLines. The filter string is
 * parsed once into filters_, which gives both the names in the type combo and the save dialog's
 * default suffix. The save dialog adds an Advanced button that opens the format options of the
 * attached TVistelIO, and its Execute puts that component's Params back when the dialog is
 * cancelled.
 */
#include "imageio/Vxopensavedlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "imageio/Giffilter.h"
#include "imageio/Iopreviews.h"
#include "imageio/LzwHooks.h"
#include "imageio/Metadata.h"
#include "imageio/Stream.h"
#include "imageio/Tiffilt.h"
#include "view/Vistelview.h"

using namespace korvane;

namespace {

// The zoom steps behind combo items 1 onwards; item 0 is "Fit", so combo index i maps to
// kZoomPercents[i - 1].
constexpr int kZoomPercents[] = {25, 50, 75, 100, 125, 150, 175, 200, 300, 400};

// Images in a GIF or TIFF file, from its headers; 1 when they cannot be counted.
int CountFrames(const QString& path, const QString& ext) {
  // Only these extensions can hold several images; any other returns 1 without opening the file.
  if (ext != "gif" && ext != "tif" && ext != "tiff") return 1;
  try {
    TFileStream file(path.toStdString(), TFileMode::fmOpenRead);
    TDib unused;
    TIOParamsVals params;
    // The reader needs the LZW hooks; with the record's empty defaults GIF and LZW TIFF data could
    // not be decoded.
    InstallLzwCoders(params);
    TProgressRec silent;
    int images = 0;
    // The readers leave the file's image count in `images`; `unused` takes whatever they decode
    // and is dropped.
    if (ext == "gif") ReadGifStream(file, unused, images, true, silent, params);
    else TIFFReadStream(unused, file, images, true, silent, params);
    // A count of 0 still reports 1, so callers get at least one frame.
    return std::max(images, 1);
  } catch (const std::exception&) {
    // A missing or unreadable file counts as one image; the preview load that follows decides
    // whether anything is shown.
    return 1;
  }
}

// Qt reads the patterns from the last parentheses; with the details hidden the combo shows the
// description alone, exactly as the filter gives it.
QStringList QtNameFilters(const std::vector<TFilterEntry>& entries) {
  QStringList out;
  for (const TFilterEntry& e : entries) {
    QStringList patterns;
    for (const QString& ext : e.Extensions) patterns << "*." + ext;
    // For example the entry "JPEG" with extensions jpg and jpeg becomes "JPEG (*.jpg *.jpeg)".
    out << e.Description + " (" + patterns.join(' ') + ")";
  }
  return out;
}

QLabel* PanelLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // Every panel label is at least 180 pixels wide, the same as the preview view's minimum size.
  label->setMinimumWidth(180);
  return label;
}

}  // namespace

// The filter alternates descriptions and pattern lists separated by '|'; a trailing description
// with no pattern list after it is dropped. Patterns split on ';', empty ones are skipped and a
// leading "*." is stripped, so "Bitmap|*.bmp;*.dib" gives the entry "Bitmap" with bmp and dib.
std::vector<TFilterEntry> ParseFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  std::vector<TFilterEntry> entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    TFilterEntry entry{parts[i], {}};
    for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      const QString p = pattern.trimmed();
      entry.Extensions << (p.startsWith("*.") ? p.mid(2) : p);
    }
    entries.push_back(entry);
  }
  return entries;
}

QString ByteSizeText(std::int64_t bytes) {
  // Kilobytes are truncated: 1023 gives "1023 bytes", 1024 and 2047 both give "1 Kb".
  return bytes > 1023 ? QString("%1 Kb").arg(bytes / 1024) : QString("%1 bytes").arg(bytes);
}

TPreviewLines FormatPreviewLines(const TIOParamsVals& params, std::int64_t fileBytes, int frames) {
  TPreviewLines lines;
  lines.PixelSize = QString("%1 x %2 pixel").arg(params.Width).arg(params.Height);
  if (frames > 1) lines.PixelSize += QString(" , %1 frames").arg(frames);
  lines.Dpi = QString("%1 x %2 dpi").arg(params.DpiX).arg(params.DpiY);
  // A record may claim 16 bits of 3 or 4 samples: the count needs 64 bits.
  const std::int64_t bits =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(params.SamplesPerPixel) *
                                   params.BitsPerSample, 0, 62);
  // Samples times bits, clamped to 0..62 so the shift stays inside 64 bits; 3 samples of 8 bits
  // give "16777216 colors (24 bit)".
  lines.Colors = QString("%1 colors (%2 bit)").arg(std::int64_t{1} << bits).arg(bits);
  const bool blackWhite = params.BitsPerSample == 1 && params.SamplesPerPixel == 1;
  // Rows are padded to 32 bits, counted at 24 bits per pixel except for one-bit single-sample
  // pictures; width 100 gives (2400 + 31) / 32 * 4 = 300 bytes, or (100 + 31) / 32 * 4 = 16 bytes
  // in black and white.
  const std::int64_t rowBytes =
      (static_cast<std::int64_t>(std::max(params.Width, 0)) * (blackWhite ? 1 : 24) + 31) / 32 * 4;
  // Negative sizes count as zero, and every frame is assumed to take a full bitmap.
  const std::int64_t mem = rowBytes * std::max(params.Height, 0) * std::max(frames, 1);
  lines.Sizes = "File: " + ByteSizeText(fileBytes) + "   Mem: " + ByteSizeText(mem);
  lines.FileType = QString::fromStdString(GetFileTypeStr(params));
  const TPhotoSummary photo = SummarizeMetadata(params.Metadata);
  // Empty metadata text yields an empty line, which Preview then hides.
  const auto line = [](const char* caption, const std::string& text) {
    return text.empty() ? QString() : QString(caption) + QString::fromStdString(text);
  };
  lines.Camera = line("Camera: ", photo.Camera);
  lines.Date = line("Taken: ", photo.Date);
  lines.Exposure = line("Exposure: ", photo.Exposure);
  lines.Gps = line("GPS: ", photo.Gps);
  return lines;
}

// --- shared dialog ---------------------------------------------------------------------------

TVistelFileDialog::TVistelFileDialog(QWidget* parent, const char* filter)
    : QFileDialog(parent), filters_(ParseFilter(filter)) {
  // The preview panel goes into the dialog's own layout, and children such as "fileNameEdit" and
  // "fileTypeCombo" are looked up by name, so the native dialog cannot be used.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::HideNameFilterDetails, true);
  setNameFilters(QtNameFilters(filters_));
  // Every preview load writes into picture_, which the preview view then shows.
  VistelIO.SetAttachedBitmap(&picture_);
  // The library's own coder defaults are empty: without these no GIF or LZW TIFF would preview.
  InstallLzwCoders(VistelIO.Params);

  ImagePanel = new QFrame(this);
  ImagePanel->setObjectName("ImagePanel");
  ImagePanel->setFont(VistelPanelFont());
  auto* column = new QVBoxLayout(ImagePanel);
  column->setContentsMargins(4, 0, 0, 0);

  InfoPanel = new QFrame(ImagePanel);
  InfoPanel->setObjectName("InfoPanel");
  InfoPanel->setFrameShape(QFrame::StyledPanel);
  auto* info = new QVBoxLayout(InfoPanel);
  FileSizeLabel = PanelLabel(InfoPanel, "FileSizeLabel");
  FileTypeLabel = PanelLabel(InfoPanel, "FileTypeLabel");
  info->addWidget(FileSizeLabel);
  info->addWidget(FileTypeLabel);
  column->addWidget(InfoPanel);

  PreviewCheck = new QCheckBox("Preview", ImagePanel);
  PreviewCheck->setObjectName("PreviewCheck");
  PreviewCheck->setChecked(true);
  column->addWidget(PreviewCheck);

  PicturePanel = new QFrame(ImagePanel);
  PicturePanel->setObjectName("PicturePanel");
  PicturePanel->setFrameShape(QFrame::StyledPanel);
  auto* picture = new QVBoxLayout(PicturePanel);
  PixelSizeLabel = PanelLabel(PicturePanel, "PixelSizeLabel");
  DpiLabel = PanelLabel(PicturePanel, "DpiLabel");
  ColorsLabel = PanelLabel(PicturePanel, "ColorsLabel");
  picture->addWidget(PixelSizeLabel);
  picture->addWidget(DpiLabel);
  picture->addWidget(ColorsLabel);
  CameraLabel = PanelLabel(PicturePanel, "CameraLabel");
  DateLabel = PanelLabel(PicturePanel, "DateLabel");
  ExposureLabel = PanelLabel(PicturePanel, "ExposureLabel");
  GpsLabel = PanelLabel(PicturePanel, "GpsLabel");
  for (QLabel* label : {CameraLabel, DateLabel, ExposureLabel, GpsLabel}) {
    label->hide();
    picture->addWidget(label);
  }

  auto* tools = new QHBoxLayout;
  ZoomCombo = new QComboBox(PicturePanel);
  ZoomCombo->setObjectName("ZoomCombo");
  ZoomCombo->addItem("Fit");
  for (int percent : kZoomPercents) ZoomCombo->addItem(QString("%1%").arg(percent));
  ZoomCombo->setEnabled(false);
  PreviewButton = new QToolButton(PicturePanel);
  PreviewButton->setObjectName("PreviewButton");
  PreviewButton->setText("Show");
  PreviewButton->setToolTip("Preview the selected file");
  // Frames are not played yet; the button says how many there are.
  PlayButton = new QToolButton(PicturePanel);
  PlayButton->setObjectName("PlayButton");
  PlayButton->setText("Play");
  PlayButton->setEnabled(false);
  tools->addWidget(ZoomCombo, 1);
  tools->addWidget(PreviewButton);
  tools->addWidget(PlayButton);
  picture->addLayout(tools);

  ProgressBar = new QProgressBar(PicturePanel);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  ProgressBar->setMaximumHeight(8);
  ProgressBar->hide();
  picture->addWidget(ProgressBar);

  PreviewView = new TVistelView(PicturePanel);
  PreviewView->setObjectName("PreviewView");
  PreviewView->setMinimumSize(180, 180);
  PreviewView->SetCenter(true);
  PreviewView->SetScrollBars(ssBoth);
  PreviewView->SetBackGround(Qt::white);
  picture->addWidget(PreviewView, 1);
  column->addWidget(PicturePanel, 1);

  // Qt's dialog lays out in a grid; the panel becomes a new column spanning all rows, and any
  // other layout simply gets it appended.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(ImagePanel, 0, grid->columnCount(), grid->rowCount(), 1);
  else if (layout())
    layout()->addWidget(ImagePanel);

  // Each progress report of a preview load moves the bar, which Preview shows only while the load
  // runs.
  VistelIO.OnProgress = [this](void*, int percent) { ProgressBar->setValue(percent); };
  connect(this, &QFileDialog::currentChanged, this,
          [this](const QString& path) { SelectionChange(path); });
  // A name typed into the name field previews too, once it names a file of the folder.
  if (auto* name = findChild<QLineEdit*>("fileNameEdit"))
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
      // The typed text is resolved against the current folder; the comparison with current_ keeps
      // the file already previewed from loading again.
      const QFileInfo typed(directory(), text);
      if (!text.isEmpty() && typed.isFile() && typed.absoluteFilePath() != current_)
        SelectionChange(typed.absoluteFilePath());
    });
  resize(860, 500);
  connect(ZoomCombo, &QComboBox::activated, this, [this] { ZoomComboChange(); });
  connect(PreviewCheck, &QCheckBox::clicked, this, [this] { PreviewCheckClick(); });
  connect(PreviewButton, &QToolButton::clicked, this, [this] { PreviewButtonClick(); });
}

// picture_ is a member and is destroyed before the Qt child views, so the view must stop pointing
// at it first.
TVistelFileDialog::~TVistelFileDialog() { PreviewView->SetBitmap(nullptr); }

void TVistelFileDialog::SetInitialDir(const QString& dir) { setDirectory(dir); }

// When the selected filter text is not among the names, the combo's index is used; the result is
// never negative.
int TVistelFileDialog::FilterIndex() const {
  const QStringList names = nameFilters();
  const qsizetype index = names.indexOf(selectedNameFilter());
  if (index >= 0) return static_cast<int>(index);
  if (auto* combo = findChild<QComboBox*>("fileTypeCombo")) return std::max(combo->currentIndex(), 0);
  return 0;
}

void TVistelFileDialog::InsertPanelWidget(QWidget* widget) {
  auto* column = static_cast<QVBoxLayout*>(ImagePanel->layout());
  // Index 1 puts the widget below the info panel and above the Preview check box.
  column->insertWidget(1, widget);
}

bool TVistelFileDialog::RunDialog() {
  // Each run starts with no result and an empty panel, whatever the last run left.
  fileName_.clear();
  ClearPreview();
  ClearFields();
  const int result = exec();
  // Return pressed while the name field's completion list was open leaves that list standing.
  if (auto* name = findChild<QLineEdit*>("fileNameEdit"); name && name->completer())
    name->completer()->popup()->hide();
  // Cancel, or acceptance with no selected file, returns false with fileName_ left empty.
  if (result != QDialog::Accepted) return false;
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return false;
  fileName_ = files.first();
  return true;
}

void TVistelFileDialog::SelectionChange(const QString& path) {
  current_ = path;
  Preview(path);
}

void TVistelFileDialog::PreviewCheckClick() {
  if (PreviewCheck->isChecked()) {
    Preview(current_);
  } else {
    ClearPreview();
    ClearFields();
  }
}

void TVistelFileDialog::PreviewButtonClick() {
  // The Show button previews once even with the check box off, since Preview does nothing unless
  // it is checked, and then restores the user's setting.
  const bool wasChecked = PreviewCheck->isChecked();
  PreviewCheck->setChecked(true);
  Preview(current_);
  PreviewCheck->setChecked(wasChecked);
}

void TVistelFileDialog::ClearPreview() {
  picture_.Release();
  PreviewView->SetBackGround(Qt::white);
  PreviewView->SetBitmap(nullptr);
  PreviewView->Update();
  ZoomCombo->setEnabled(false);
  PlayButton->setEnabled(false);
  PlayButton->setToolTip(QString());
}

void TVistelFileDialog::ClearFields() {
  for (QLabel* label : {FileSizeLabel, FileTypeLabel, PixelSizeLabel, DpiLabel, ColorsLabel})
    label->clear();
  for (QLabel* label : {CameraLabel, DateLabel, ExposureLabel, GpsLabel}) {
    label->clear();
    label->hide();
  }
}

void TVistelFileDialog::Preview(const QString& path) {
  // A load reports progress; whatever that lets run must not start another.
  if (previewing_) return;
  // An empty path or a folder clears the panel even with preview off; a file with preview off
  // leaves the panel as it was.
  const QFileInfo file(path);
  if (path.isEmpty() || !file.isFile()) {
    ClearPreview();
    ClearFields();
    return;
  }
  if (!PreviewCheck->isChecked()) return;
  previewing_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The size is taken before loading, for the "File:" part of the sizes line.
  const std::int64_t fileBytes = file.size();
  ClearPreview();
  ClearFields();

  const QString ext = file.suffix().toLower();
  // Frames are counted by a separate read of the file before the picture itself is loaded.
  const int frames = CountFrames(path, ext);
  bool loaded = false;
  ProgressBar->setValue(0);
  ProgressBar->show();
  try {
    // LoadFromFile picks the codec by extension and throws on unreadable data; an exception, a
    // false result or an empty picture all count as failure.
    loaded = VistelIO.LoadFromFile(path.toStdString()) && !picture_.Empty();
  } catch (const std::exception&) {
    loaded = false;
  }
  ProgressBar->hide();

  if (loaded) {
    PreviewView->SetBitmap(&picture_);
    PreviewView->SetDPI(VistelIO.Params.DpiX, VistelIO.Params.DpiY);
    ZoomCombo->setEnabled(true);
    ApplyZoom();
    if (frames > 1) PlayButton->setToolTip(QString("%1 frames").arg(frames));
    const TPreviewLines lines = FormatPreviewLines(VistelIO.Params, fileBytes, frames);
    PixelSizeLabel->setText(lines.PixelSize);
    DpiLabel->setText(lines.Dpi);
    ColorsLabel->setText(lines.Colors);
    FileSizeLabel->setText(lines.Sizes);
    FileTypeLabel->setText(lines.FileType);
    const std::pair<QLabel*, QString> photo[] = {{CameraLabel, lines.Camera},
                                                 {DateLabel, lines.Date},
                                                 {ExposureLabel, lines.Exposure},
                                                 {GpsLabel, lines.Gps}};
    for (const auto& [label, text] : photo) {
      label->setText(text);
      label->setVisible(!text.isEmpty());
    }
  } else {
    // Only the picture needs clearing here; the labels were already cleared before the load.
    ClearPreview();
  }
  QApplication::restoreOverrideCursor();
  // The flag drops only after the load and the label updates, so a Preview reached from a progress
  // report returns at once.
  previewing_ = false;
}

void TVistelFileDialog::ZoomComboChange() { ApplyZoom(); }

void TVistelFileDialog::ApplyZoom() {
  const int index = ZoomCombo->currentIndex();
  // A fixed percentage for items 1 onwards; "Fit" with no picture leaves the zoom unchanged.
  if (index > 0) {
    PreviewView->SetZoom(kZoomPercents[index - 1]);
  } else if (!picture_.Empty()) {
    // The largest zoom at which the whole picture fits the view; the zoom counts device pixels.
    const double w = picture_.Width() / 100.0, h = picture_.Height() / 100.0;
    const double ratio = PreviewView->devicePixelRatioF();
    const int zoom = std::min(static_cast<int>(PreviewView->width() * ratio / w),
                              static_cast<int>(PreviewView->height() * ratio / h));
    // A very large picture could compute 0; the zoom stays at least 1.
    PreviewView->SetZoom(std::max(zoom, 1));
  }
  PreviewView->Update();
}

// --- open dialog -------------------------------------------------------------------------------

TOpenVistelDialog::TOpenVistelDialog(QWidget* parent) : TVistelFileDialog(parent) {
  setObjectName("OpenDialog");
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
}

bool TOpenVistelDialog::Execute() { return RunDialog(); }

// --- save dialog -------------------------------------------------------------------------------

TSaveVistelDialog::TSaveVistelDialog(QWidget* parent)
    : TVistelFileDialog(parent, kVistelSaveFilter) {
  setObjectName("SaveDialog");
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  AdvancedButton = new QPushButton("Advanced", ImagePanel);
  AdvancedButton->setObjectName("AdvancedButton");
  InsertPanelWidget(AdvancedButton);
  connect(AdvancedButton, &QPushButton::clicked, this, [this] { AdvancedButtonClick(); });
  connect(this, &QFileDialog::filterSelected, this, [this] { FilterChange(); });
  setDefaultSuffix(FilterExtension());
}

QString TSaveVistelDialog::FilterExtension() const {
  const int index = FilterIndex();
  // An index outside the parsed filters, or a filter without extensions, falls back to DefaultExt.
  if (index < 0 || static_cast<std::size_t>(index) >= filters_.size()) return DefaultExt;
  const TFilterEntry& entry = filters_[static_cast<std::size_t>(index)];
  if (entry.Extensions.isEmpty()) return DefaultExt;
  // A filter of several formats leaves the choice to the default.
  const TIOPreviewsPage format = PageForExtension(entry.Extensions.first());
  for (const QString& ext : entry.Extensions)
    if (PageForExtension(ext) != format) return DefaultExt;
  return entry.Extensions.first();
}

QString TSaveVistelDialog::NameText() const {
  auto* edit = findChild<QLineEdit*>("fileNameEdit");
  // Without the name field the dialog reports an empty name.
  return edit ? edit->text() : QString();
}

void TSaveVistelDialog::SetNameText(const QString& name) {
  auto* edit = findChild<QLineEdit*>("fileNameEdit");
  if (!edit) {
    selectFile(name);
    return;
  }
  // On accept a file selected in the list wins over the field, and the field deselects it only
  // while it has the focus: a name set from here would otherwise save over the file first shown.
  for (auto* view : findChildren<QAbstractItemView*>())
    if (view->selectionModel()) view->selectionModel()->clearSelection();
  edit->setText(name);
}

void TSaveVistelDialog::ApplyExOptions() {
  // The sdShowPreview option shows or hides both the check box and the picture panel;
  // sdShowAdvanced decides the button.
  const bool preview = ExOptions.count(sdShowPreview) > 0;
  PreviewCheck->setVisible(preview);
  PicturePanel->setVisible(preview);
  // The user's choice of the check box stands until the option itself changes.
  if (preview != previewShown_) PreviewCheck->setChecked(preview);
  previewShown_ = preview;
  AdvancedButton->setVisible(ExOptions.count(sdShowAdvanced) > 0);
}

void TSaveVistelDialog::FilterChange() {
  const QString ext = FilterExtension();
  setDefaultSuffix(ext);
  QString name = NameText();
  const qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
  const qsizetype dot = name.lastIndexOf('.');
  // Only an existing extension is replaced: "photo" and "photo." stay as typed, and a leading dot
  // such as ".profile" or "dir/.profile" is not treated as one.
  if (dot <= slash + 1 || dot == name.size() - 1) return;  // no extension to replace
  // With the PNG filter chosen, "photo.bmp" becomes "photo.png".
  name = name.left(dot + 1) + ext;
  SetNameText(name);
}

void TSaveVistelDialog::AdvancedButtonClick() {
  if (!AttachedVistelIO) return;
  // The typed name's extension picks the options page; a name without one gets the DefaultExt
  // page.
  QString ext = QFileInfo(NameText()).suffix();
  if (ext.isEmpty()) ext = DefaultExt;
  TfIOPreviews options(*AttachedVistelIO, this);
  options.Execute(PageForExtension(ext));
}

bool TSaveVistelDialog::Execute() {
  ApplyExOptions();
  setDefaultSuffix(FilterExtension());
  std::optional<TIOParamsVals> saved;
  // Params are copied before the dialog opens, so options changed through Advanced are undone on
  // cancel.
  if (AttachedVistelIO) saved = AttachedVistelIO->Params;
  if (!RunDialog()) {
    if (AttachedVistelIO && saved) AttachedVistelIO->Params = *saved;
    return false;
  }
  // QFileInfo gives "photo." an empty suffix too; the check on the trailing dot makes it
  // "photo.png" rather than "photo..png".
  if (QFileInfo(fileName_).suffix().isEmpty()) {
    if (!fileName_.endsWith('.')) fileName_ += '.';
    fileName_ += FilterExtension();
  }
  return true;
}
