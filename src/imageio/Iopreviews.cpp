/*
 * Lets the user set how a picture will be saved in one of seven formats and previews the result
 * beside the source before committing. Execute calls SetPage, which shows only that format's tab
 * and fills every control from io_.Params through ReadParams, with reading_ raised so the setters'
 * change signals are ignored. After that, any control change goes through ParamsChange; when Lock
 * preview is on, this re-runs ComputeResult. ComputeResult encodes a copy of the source with a
 * private encoder whose parameters come from WriteParams. It then shows either the decoded
 * JPEG/WebP or a colour-reduced copy, along with the byte count. The colour tables turn a Colors
 * combo index into bits, samples and a palette size, and ReadParams, WriteParams, ShowOriginalSize
 * and ComputeResult all rely on them; only OKClick writes back into io_.Params.
 */
#include "imageio/Iopreviews.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "widgets/ColorShape.h"
#include "imageio/FormatParams.h"
#include "imageio/Stream.h"
#include "view/Vistelview.h"

using namespace korvane;

namespace {

// A stream that keeps nothing: the writers seek back to fill their headers, so it tracks the
// position and the furthest byte written.
class TCountingStream final : public TStream {
 public:
  // Nothing is stored, so any read yields zero bytes.
  std::size_t Read(void*, std::size_t) override { return 0; }
  // Reports every byte as written so that encoders see success. Only the position and the
  // high-water mark move: for example, 10 bytes written at position 4 of a 6-byte stream leave
  // position 14 and size 14.
  std::size_t Write(const void*, std::size_t count) override {
    position_ += static_cast<std::int64_t>(count);
    size_ = std::max(size_, position_);
    return count;
  }
  // The soEnd origin counts from size_, the furthest byte written. A target before 0 throws;
  // seeking past the end does not grow size_ until a write lands there. For example, with size
  // 100, Seek(-10, soEnd) gives 90, and Seek(-200, soCurrent) from there throws EReadError.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    const std::int64_t base =
        origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : size_;
    if (base + offset < 0) throw EReadError("Stream read error");
    position_ = base + offset;
    return position_;
  }
  std::int64_t Size() override { return size_; }

 private:
  // Where the next write lands; header back-patching moves it backwards.
  std::int64_t position_ = 0;
  // The largest position ever reached by a write. This is the encoded file's length, which
  // ComputeResult reports.
  std::int64_t size_ = 0;
};

// One entry of a Colors combo. The entry's index in its table is the combo index, so table order
// and combo order must stay the same.
struct TChoiceItem {
  const char* Caption;
  TColorChoice Choice;
};

// The fields run BitsPerSample, SamplesPerPixel, Colors. Colors 0 means the preview keeps the
// colours as they are. kTiffBW and kTiff16M index into this table.
constexpr TChoiceItem kTiffColors[] = {
    {"B/W", {1, 1, 2}}, {"16", {4, 1, 16}}, {"256", {8, 1, 256}},
    {"65536", {16, 1, 0}}, {"16M", {8, 3, 0}}};
// The two 24-bit rows share the same choice. Reading 8 bits × 3 samples back through
// ColorChoiceIndex therefore lands on "16M", the first exact match.
constexpr TChoiceItem kBmpColors[] = {
    {"B/W", {1, 1, 2}},     {"16", {4, 1, 16}}, {"256", {8, 1, 256}},
    {"65536", {5, 3, 0}}, {"16M", {8, 3, 0}}, {"16M (32bit)", {8, 3, 0}}};
constexpr TChoiceItem kPcxColors[] = {
    {"B/W", {1, 1, 2}}, {"16", {4, 1, 16}}, {"256", {8, 1, 256}}, {"16M", {8, 3, 0}}};
constexpr TChoiceItem kPngColors[] = {{"B/W", {1, 1, 2}}, {"256", {8, 1, 256}}, {"16M", {8, 3, 0}}};
// Entry i stands for i+1 bits per sample and 2^(i+1) colours, so "4" is 2 bits and "256" is 8
// bits; kGifColorCount must equal the number of captions.
constexpr const char* kGifColors[] = {"B/W", "4", "8", "16", "32", "64", "128", "256"};
constexpr int kGifColorCount = 8;

// Indexes into kTiffColors that TiffPhotometChange forces when the photometric choice fixes the
// colour depth.
constexpr int kTiffBW = 0;
constexpr int kTiff16M = 4;

// Copies a fixed table into a vector so ColorItems can return every table as the same type.
template <std::size_t N>
std::vector<TChoiceItem> Items(const TChoiceItem (&items)[N]) {
  return std::vector<TChoiceItem>(items, items + N);
}

// JPEG and WebP have no colour table. GIF returns empty here too, because its choices are computed
// from the index rather than listed.
std::vector<TChoiceItem> ColorItems(TIOPreviewsPage page) {
  switch (page) {
    case ppTIFF: return Items(kTiffColors);
    case ppBMP: return Items(kBmpColors);
    case ppPCX: return Items(kPcxColors);
    case ppPNG: return Items(kPngColors);
    case ppJPEG:
    case ppGIF:
    case ppWEBP: break;
  }
  return {};
}

// The text shown for both the compressed and the original size.
QString SizeText(std::int64_t bytes) { return QString("%1 bytes").arg(bytes); }
const QString kUnavailable = QStringLiteral("unavailable");

// The widgets get object names so they can be found by name; the combo's parent here is replaced
// once a layout adopts it.
QComboBox* Combo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  for (const char* item : items) combo->addItem(item);
  return combo;
}

QSpinBox* Spin(QWidget* parent, const char* name, int min, int max) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(min, max);
  return spin;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
  auto* check = new QCheckBox(caption, parent);
  check->setObjectName(name);
  return check;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// A clickable colour swatch. Mouse clicks are handled through OnMouseDown, which the constructor
// sets.
TColorShape* Panel(QWidget* parent, const char* name) {
  auto* panel = new TColorShape(parent);
  panel->setObjectName(name);
  panel->setFixedSize(40, 20);
  panel->setCursor(Qt::PointingHandCursor);
  panel->setFocusPolicy(Qt::StrongFocus);  // a caption's mnemonic can reach it
  return panel;
}

// A quality from 0 to 100: a spin box and a track bar that follow each other.
QSlider* QualityTrack(QWidget* parent, const char* name, QSpinBox* edit) {
  auto* track = new QSlider(Qt::Horizontal, parent);
  track->setObjectName(name);
  track->setRange(0, 100);
  track->setPageStep(10);
  track->setTickPosition(QSlider::TicksBelow);
  track->setTickInterval(10);
  // The two connections form a loop, but Qt emits valueChanged only when the value actually
  // changes, so an edit propagates once and stops.
  QObject::connect(track, &QSlider::valueChanged, edit, &QSpinBox::setValue);
  QObject::connect(edit, &QSpinBox::valueChanged, track, &QSlider::setValue);
  return track;
}

// A caption whose mnemonic moves the focus to `buddy`, in the next free row of `grid`.
void Row(QGridLayout* grid, const char* caption, QWidget* buddy, QWidget* extra = nullptr) {
  // Every call appends a new row, so rows appear in the order of the calls.
  const int row = grid->rowCount();
  // Column 1, which holds the editing widget, takes the spare width, leaving captions and extras
  // at their natural size.
  grid->setColumnStretch(1, 1);
  auto* label = new QLabel(caption, grid->parentWidget());
  label->setBuddy(buddy);
  grid->addWidget(label, row, 0);
  grid->addWidget(buddy, row, 1);
  if (extra) grid->addWidget(extra, row, 2);
}

QColor ToQColor(TRGB c) { return QColor(c.r, c.g, c.b); }

}  // namespace

// The comparison is case-insensitive and a leading dot is optional, so ".JPEG" maps to ppJPEG. Any
// unknown or empty extension falls back to ppBMP.
TIOPreviewsPage PageForExtension(const QString& extension) {
  QString ext = extension.toLower();
  if (ext.startsWith('.')) ext.remove(0, 1);
  if (ext == "jpg" || ext == "jpeg") return ppJPEG;
  if (ext == "tif" || ext == "tiff") return ppTIFF;
  if (ext == "gif") return ppGIF;
  if (ext == "pcx") return ppPCX;
  if (ext == "png") return ppPNG;
  if (ext == "webp") return ppWEBP;
  return ppBMP;
}

// For GIF, the index is clamped to 0..7 and then one is added to get the bit count. Index 3 gives
// {4, 1, 16}, and index 12 is clamped to 7, giving {8, 1, 256}. For other formats the index is
// clamped into that format's table, so TIFF index 9 yields "16M". Formats without a table get
// 24-bit with no reduction.
TColorChoice ColorChoiceOf(TIOPreviewsPage page, int index) {
  if (page == ppGIF) {
    const int bits = std::clamp(index, 0, kGifColorCount - 1) + 1;
    return {bits, 1, 1 << bits};
  }
  const std::vector<TChoiceItem> items = ColorItems(page);
  if (items.empty()) return {8, 3, 0};
  return items[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(items.size()) - 1))]
      .Choice;
}

// This is the reverse of ColorChoiceOf. It looks for an exact bits-and-samples match first, then
// the first entry at least as deep, then falls back to the last entry. For example, PCX with 16×1
// has no exact match; the first entry of depth ≥ 16 is "16M" (24), so the index is 3. BMP with 8×4
// (depth 32) exceeds every entry, so it gets the last index, 5. GIF ignores samples and maps bits
// 1..8 to index 0..7.
int ColorChoiceIndex(TIOPreviewsPage page, int bitsPerSample, int samplesPerPixel) {
  if (page == ppGIF) return std::clamp(bitsPerSample, 1, kGifColorCount) - 1;
  const std::vector<TChoiceItem> items = ColorItems(page);
  if (items.empty()) return 0;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].Choice.BitsPerSample == bitsPerSample &&
        items[i].Choice.SamplesPerPixel == samplesPerPixel)
      return static_cast<int>(i);
  const long depth = static_cast<long>(bitsPerSample) * samplesPerPixel;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (static_cast<long>(items[i].Choice.BitsPerSample) * items[i].Choice.SamplesPerPixel >= depth)
      return static_cast<int>(i);
  return static_cast<int>(items.size()) - 1;
}

// Built from the system's general font, at a fixed small size so the dense pages fit.
QFont VistelPanelFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

// --- palette picker ------------------------------------------------------------------------------

TPalettePicker::TPalettePicker(const std::vector<TRGB>& palette, TRGB current, QWidget* parent)
    : QDialog(parent), palette_(palette), chosen_(current) {
  // Shows one swatch per palette entry, 16 to a row. A click stores that entry in chosen_ and
  // accepts the dialog; closing it otherwise leaves the caller's colour untouched.
  setObjectName("PalettePicker");
  setWindowTitle("Palette");
  auto* grid = new QGridLayout(this);
  grid->setSpacing(1);
  constexpr int kColumns = 16;
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    auto* swatch = new TColorShape(this);
    swatch->setObjectName(QString("Swatch%1").arg(i));
    swatch->setFixedSize(14, 14);
    swatch->SetColor(ToQColor(palette_[i]));
    swatch->setToolTip(QString("%1").arg(i));
    const TRGB colour = palette_[i];
    // The colour is captured by value, so each swatch returns its own entry even though the loop
    // variable moves on.
    swatch->OnMouseDown = [this, colour](QMouseEvent*) {
      chosen_ = colour;
      accept();
    };
    // Entry i sits at row i/16 and column i%16; entry 37, for example, lands at row 2, column 5.
    grid->addWidget(swatch, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
    Swatches.push_back(swatch);
  }
  // The dialog takes the grid's size and cannot be resized.
  grid->setSizeConstraint(QLayout::SetFixedSize);
}

// --- the window ----------------------------------------------------------------------------------

TfIOPreviews::TfIOPreviews(TVistelIO& io, QWidget* parent) : QDialog(parent), io_(io) {
  setObjectName("fIOPreviews");
  setWindowTitle("Paramters preview");
  setFont(VistelPanelFont());

  // Both views get the same setup: they centre the picture, scroll in both directions and start
  // blank white.
  const auto view = [this](const char* name) {
    auto* v = new TVistelView(this);
    v->setObjectName(name);
    v->setMinimumSize(160, 140);
    v->SetCenter(true);
    v->SetScrollBars(ssBoth);
    v->SetBackGround(Qt::white);
    return v;
  };
  SourceView = view("SourceView");
  ResultView = view("ResultView");
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  PageControl->setTabPosition(QTabWidget::South);
  // Tabs are added in the order of TIOPreviewsPage, because SetPage uses the page value directly
  // as the tab index.
  PageControl->addTab(BuildJpegPage(), "JPEG");
  PageControl->addTab(BuildTiffPage(), "TIFF");
  PageControl->addTab(BuildGifPage(), "GIF");
  PageControl->addTab(BuildBmpPage(), "BMP");
  PageControl->addTab(BuildPcxPage(), "PCX");
  PageControl->addTab(BuildPngPage(), "PNG");
  PageControl->addTab(BuildWebpPage(), "WebP");
  KeepMetadataCheck = Check(this, "KeepMetadataCheck", "&Keep metadata");

  LockPreviewButton = new QToolButton(this);
  LockPreviewButton->setObjectName("LockPreviewButton");
  LockPreviewButton->setText("Lock preview");
  LockPreviewButton->setCheckable(true);
  // Lock preview starts pressed when the defaults for previews ask for it.
  LockPreviewButton->setChecked(io_.PreviewsParams.count(ioppDefaultLockPreview) > 0);
  PreviewButton = new QPushButton("&Preview", this);
  PreviewButton->setObjectName("PreviewButton");
  CompressedSizeLabel = new QLabel(this);
  CompressedSizeLabel->setObjectName("CompressedSizeLabel");
  OriginalSizeLabel = new QLabel(this);
  OriginalSizeLabel->setObjectName("OriginalSizeLabel");
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");

  auto* pictures = new QGridLayout;
  pictures->addWidget(new QLabel("Source:", this), 0, 0);
  pictures->addWidget(new QLabel("Result:", this), 0, 1);
  pictures->addWidget(SourceView, 1, 0);
  pictures->addWidget(ResultView, 1, 1);
  pictures->addWidget(ProgressBar, 2, 0, 1, 2);
  auto* sizes = new QGridLayout;
  sizes->addWidget(new QLabel("Compressed size:", this), 0, 0);
  sizes->addWidget(CompressedSizeLabel, 0, 1);
  sizes->addWidget(new QLabel("Original size:", this), 1, 0);
  sizes->addWidget(OriginalSizeLabel, 1, 1);
  sizes->setColumnStretch(1, 1);
  auto* previewRow = new QHBoxLayout;
  previewRow->addWidget(LockPreviewButton);
  previewRow->addWidget(PreviewButton);
  previewRow->addStretch();
  auto* left = new QVBoxLayout;
  left->addLayout(pictures, 1);
  left->addLayout(previewRow);
  left->addLayout(sizes);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto* right = new QVBoxLayout;
  right->addWidget(PageControl, 1);
  right->addWidget(KeepMetadataCheck);
  right->addLayout(buttons);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addLayout(right);

  connect(OKButton, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(PreviewButton, &QPushButton::clicked, this, [this] { PreviewClick(); });
  // Turning the lock on refreshes the preview at once. Turning it off keeps whatever preview is
  // shown.
  connect(LockPreviewButton, &QToolButton::toggled, this, [this](bool on) {
    if (on) ParamsChange();
  });

  // Every control reports a change the same way.
  const auto changed = [this] { ParamsChange(); };
  // This must come after all the pages are built, because findChildren only finds widgets that
  // exist by then. It also covers combos such as TiffColorsCombo, which the code itself changes;
  // ReadParams silences those changes through reading_.
  for (QComboBox* c : findChildren<QComboBox*>())
    connect(c, &QComboBox::currentIndexChanged, this, changed);
  for (QSpinBox* s : findChildren<QSpinBox*>())
    connect(s, &QSpinBox::valueChanged, this, changed);
  for (QCheckBox* c : findChildren<QCheckBox*>()) connect(c, &QCheckBox::toggled, this, changed);
  // The line edits are listed by name rather than gathered with findChildren.
  for (QLineEdit* e : {TiffNameEdit, TiffDescriptionEdit, TiffPageNameEdit})
    connect(e, &QLineEdit::textChanged, this, changed);
  // activated fires only when the user picks an entry, unlike currentIndexChanged. This is how
  // TiffPhotometChange tells a user's choice from ReadParams' own call.
  connect(TiffPhotometCombo, &QComboBox::activated, this, [this] { TiffPhotometChange(true); });
  GifTranspColorPanel->OnMouseDown = [this](QMouseEvent*) { GifTranspColorClick(); };
  GifBackgroundPanel->OnMouseDown = [this](QMouseEvent*) { GifBackgroundClick(); };
  PngBackgroundPanel->OnMouseDown = [this](QMouseEvent*) { PngBackgroundClick(); };

  // Starting on the BMP page means every control is filled and the views are set before the first
  // Execute.
  SetPage(ppBMP);
}

TfIOPreviews::~TfIOPreviews() {
  // The views keep pointers to bitmaps that go before them.
  SourceView->SetBitmap(nullptr);
  ResultView->SetBitmap(nullptr);
}

// The spin box allows 0 up to kJpegQuality.Max, and WriteParams clamps the value into the record's
// range.
QWidget* TfIOPreviews::BuildJpegPage() {
  auto* page = new QWidget;
  page->setObjectName("JpegPage");
  auto* grid = new QGridLayout(page);
  JpegQualityEdit = Spin(page, "JpegQualityEdit", 0, kJpegQuality.Max);
  JpegQualityTrack = QualityTrack(page, "JpegQualityTrack", JpegQualityEdit);
  Row(grid, "&Quality:", JpegQualityEdit, JpegQualityTrack);
  JpegDCTCombo = Combo(page, "JpegDCTCombo", {"ISLOW", "IFAST", "FLOAT"});
  Row(grid, "&DCT method:", JpegDCTCombo);
  JpegSmoothEdit = Spin(page, "JpegSmoothEdit", 0, 100);
  Row(grid, "&Smoothing factor:", JpegSmoothEdit);
  JpegOptimalCheck = Check(page, "JpegOptimalCheck", "&Optimal Huffman");
  JpegProgressiveCheck = Check(page, "JpegProgressiveCheck", "P&rogressive");
  // Each check box takes a whole row across all three columns.
  grid->addWidget(JpegOptimalCheck, grid->rowCount(), 0, 1, 3);
  grid->addWidget(JpegProgressiveCheck, grid->rowCount(), 0, 1, 3);
  JpegPhotometCombo =
      Combo(page, "JpegPhotometCombo", {"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"});
  Row(grid, "P&hotometric:", JpegPhotometCombo);
  // The empty last row takes the spare height, so the rows stay at the top.
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

QWidget* TfIOPreviews::BuildTiffPage() {
  auto* page = new QWidget;
  page->setObjectName("TiffPage");
  auto* column = new QVBoxLayout(page);
  auto* grid = new QGridLayout;
  column->addLayout(grid);
  // WriteParams casts the index straight to TIOTIFFCompression, so the order of these entries is
  // the enum's order.
  TiffCompressionCombo =
      Combo(page, "TiffCompressionCombo",
            {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX", "LZW", "OLDJPEG", "JPEG",
             "PACKBITS"});
  Row(grid, "&Compression:", TiffCompressionCombo);
  TiffImageIndexEdit = Spin(page, "TiffImageIndexEdit", 0, 1000);
  Row(grid, "&Image index:", TiffImageIndexEdit);
  // TiffPhotometChange compares the index with the ioTIFF_ constants, and WriteParams casts it to
  // TIOTIFFPhotometInterpret, so the order must follow that enum.
  TiffPhotometCombo = Combo(page, "TiffPhotometCombo",
                            {"WHITEISZERO", "BLACKISZERO", "RGB", "RGBPALETTE", "TRANSPMASK",
                             "CMYK", "YCBCR", "CIELAB"});
  Row(grid, "P&hotometric:", TiffPhotometCombo);
  TiffColorsCombo = Combo(page, "TiffColorsCombo", {});
  // Filled from kTiffColors so that combo indexes and table indexes agree.
  for (const TChoiceItem& item : kTiffColors) TiffColorsCombo->addItem(item.Caption);
  Row(grid, "C&olors:", TiffColorsCombo);

  auto* group = new QGroupBox(" Scanned document info ", page);
  group->setObjectName("TiffDocumentGroup");
  column->addWidget(group);
  auto* info = new QGridLayout(group);
  TiffXPosEdit = Spin(group, "TiffXPosEdit", 0, 65535);
  Row(info, "H&oriz. Position (inch):", TiffXPosEdit);
  TiffYPosEdit = Spin(group, "TiffYPosEdit", 0, 65535);
  Row(info, "&Vert. Position (inch):", TiffYPosEdit);
  TiffNameEdit = Edit(group, "TiffNameEdit");
  Row(info, "&Name:", TiffNameEdit);
  TiffDescriptionEdit = Edit(group, "TiffDescriptionEdit");
  Row(info, "&Description:", TiffDescriptionEdit);
  TiffPageNameEdit = Edit(group, "TiffPageNameEdit");
  Row(info, "P&age name:", TiffPageNameEdit);
  TiffPageNumberEdit = Spin(group, "TiffPageNumberEdit", 0, 65535);
  TiffPageCountEdit = Spin(group, "TiffPageCountEdit", 0, 65535);
  // The mnemonic on "of" moves the focus to the page count, while the row's own caption reaches
  // the page number.
  auto* of = new QLabel("o&f", group);
  of->setBuddy(TiffPageCountEdit);
  auto* numbers = new QWidget(group);
  auto* numbersRow = new QHBoxLayout(numbers);
  numbersRow->setContentsMargins(0, 0, 0, 0);
  numbersRow->addWidget(of);
  numbersRow->addWidget(TiffPageCountEdit);
  Row(info, "Page N&umber:", TiffPageNumberEdit, numbers);
  column->addStretch();
  return page;
}

QWidget* TfIOPreviews::BuildGifPage() {
  auto* page = new QWidget;
  page->setObjectName("GifPage");
  auto* column = new QVBoxLayout(page);
  auto* grid = new QGridLayout;
  column->addLayout(grid);
  GifImageIndexEdit = Spin(page, "GifImageIndexEdit", 0, 1000);
  Row(grid, "&Image index:", GifImageIndexEdit);
  GifColorsCombo = Combo(page, "GifColorsCombo", {});
  // The combo index is the bit count minus one, as ColorChoiceOf expects.
  for (const char* item : kGifColors) GifColorsCombo->addItem(item);
  Row(grid, "&Colors:", GifColorsCombo);
  GifTransparentCheck = Check(page, "GifTransparentCheck", "&Transparent:");
  GifTranspColorPanel = Panel(page, "GifTranspColorPanel");
  grid->addWidget(GifTransparentCheck, grid->rowCount(), 0, 1, 2);
  auto* transpLabel = new QLabel("T&ransparent color:", page);
  transpLabel->setBuddy(GifTranspColorPanel);
  // The colour panel has a row of its own and is reached by its caption's mnemonic.
  const int transpRow = grid->rowCount();
  grid->addWidget(transpLabel, transpRow, 0);
  grid->addWidget(GifTranspColorPanel, transpRow, 1);
  GifInterlacedCheck = Check(page, "GifInterlacedCheck", "I&nterlaced:");
  grid->addWidget(GifInterlacedCheck, grid->rowCount(), 0, 1, 2);
  GifBackgroundPanel = Panel(page, "GifBackgroundPanel");
  auto* backLabel = new QLabel("&Background:", page);
  backLabel->setBuddy(GifBackgroundPanel);
  const int backRow = grid->rowCount();
  grid->addWidget(backLabel, backRow, 0);
  grid->addWidget(GifBackgroundPanel, backRow, 1);

  auto* group = new QGroupBox(" Advanced ", page);
  group->setObjectName("GifAdvancedGroup");
  column->addWidget(group);
  auto* advanced = new QGridLayout(group);
  GifDelayEdit = Spin(group, "GifDelayEdit", 0, 65535);
  // The delay is entered in hundredths of a second, as the label beside it says.
  Row(advanced, "&Delay time:", GifDelayEdit, new QLabel("1/100 s", group));
  GifXPosEdit = Spin(group, "GifXPosEdit", 0, 65535);
  Row(advanced, "&Horiz. Position:", GifXPosEdit);
  GifYPosEdit = Spin(group, "GifYPosEdit", 0, 65535);
  Row(advanced, "&Vert. Position:", GifYPosEdit);
  column->addStretch();
  return page;
}

QWidget* TfIOPreviews::BuildBmpPage() {
  auto* page = new QWidget;
  page->setObjectName("BmpPage");
  auto* grid = new QGridLayout(page);
  // Index 1 is read as RLE and any other index as uncompressed.
  BmpCompressionCombo = Combo(page, "BmpCompressionCombo", {"UNCOMPRESSED", "RLE"});
  Row(grid, "&Compression:", BmpCompressionCombo);
  BmpColorsCombo = Combo(page, "BmpColorsCombo", {});
  for (const TChoiceItem& item : kBmpColors) BmpColorsCombo->addItem(item.Caption);
  Row(grid, "C&olors:", BmpColorsCombo);
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

QWidget* TfIOPreviews::BuildPcxPage() {
  auto* page = new QWidget;
  page->setObjectName("PcxPage");
  auto* grid = new QGridLayout(page);
  PcxCompressionCombo = Combo(page, "PcxCompressionCombo", {"UNCOMPRESSED", "RLE"});
  Row(grid, "&Compression:", PcxCompressionCombo);
  PcxColorsCombo = Combo(page, "PcxColorsCombo", {});
  for (const TChoiceItem& item : kPcxColors) PcxColorsCombo->addItem(item.Caption);
  Row(grid, "C&olors:", PcxColorsCombo);
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

QWidget* TfIOPreviews::BuildPngPage() {
  auto* page = new QWidget;
  page->setObjectName("PngPage");
  auto* column = new QVBoxLayout(page);
  auto* grid = new QGridLayout;
  column->addLayout(grid);
  PngColorsCombo = Combo(page, "PngColorsCombo", {});
  for (const TChoiceItem& item : kPngColors) PngColorsCombo->addItem(item.Caption);
  Row(grid, "C&olors:", PngColorsCombo);
  PngBackgroundPanel = Panel(page, "PngBackgroundPanel");
  auto* backLabel = new QLabel("&Background:", page);
  backLabel->setBuddy(PngBackgroundPanel);
  const int backRow = grid->rowCount();
  grid->addWidget(backLabel, backRow, 0);
  grid->addWidget(PngBackgroundPanel, backRow, 1);

  auto* group = new QGroupBox(" Advanced ", page);
  group->setObjectName("PngAdvancedGroup");
  column->addWidget(group);
  auto* advanced = new QGridLayout(group);
  // WriteParams casts the index to TIOPNGFilter.
  PngFilterCombo = Combo(group, "PngFilterCombo", {"NONE", "SUB", "PAETH"});
  Row(advanced, "&Filter", PngFilterCombo);
  PngInterlacedCheck = Check(group, "PngInterlacedCheck", "I&nterlaced:");
  advanced->addWidget(PngInterlacedCheck, advanced->rowCount(), 0, 1, 2);
  // The index is stored directly as the compression level, so "NONE" is 0 and "MAX" is 9.
  PngCompressionCombo = Combo(group, "PngCompressionCombo",
                              {"NONE", "1", "2", "3", "4", "5", "6", "7", "8", "MAX"});
  Row(advanced, "Co&mpression", PngCompressionCombo);
  column->addStretch();
  return page;
}

QWidget* TfIOPreviews::BuildWebpPage() {
  auto* page = new QWidget;
  page->setObjectName("WebpPage");
  auto* grid = new QGridLayout(page);
  WebpQualityEdit = Spin(page, "WebpQualityEdit", 0, 100);
  WebpQualityTrack = QualityTrack(page, "WebpQualityTrack", WebpQualityEdit);
  Row(grid, "&Quality:", WebpQualityEdit, WebpQualityTrack);
  WebpLosslessCheck = Check(page, "WebpLosslessCheck", "&Lossless");
  // In lossless mode every pixel is kept exactly, and the quality setting then controls the effort
  // instead.
  WebpLosslessCheck->setToolTip("Every pixel exactly; the quality then sets the effort");
  grid->addWidget(WebpLosslessCheck, grid->rowCount(), 0, 1, 3);
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

// Returns null for JPEG and WebP. Callers either check for null or call this only on pages that
// have a colour table.
QComboBox* TfIOPreviews::ColorsComboOf(TIOPreviewsPage page) const {
  switch (page) {
    case ppTIFF: return TiffColorsCombo;
    case ppGIF: return GifColorsCombo;
    case ppBMP: return BmpColorsCombo;
    case ppPCX: return PcxColorsCombo;
    case ppPNG: return PngColorsCombo;
    case ppJPEG:
    case ppWEBP: break;
  }
  return nullptr;
}

// Only the chosen format's tab stays visible. Keep metadata is enabled only for the formats that
// can carry metadata, and WriteParams leaves KeepMetadata alone while the box is disabled.
void TfIOPreviews::SetPage(TIOPreviewsPage page) {
  page_ = page;
  for (int i = 0; i < kIOPreviewsPageCount; ++i) PageControl->setTabVisible(i, i == page);
  PageControl->setCurrentIndex(page);
  KeepMetadataCheck->setEnabled(page == ppJPEG || page == ppTIFF || page == ppPNG ||
                                page == ppWEBP);
  // The controls are filled before the sizes are computed, because ShowOriginalSize reads the
  // colour choice.
  ReadParams(io_.Params);

  TDib* source = io_.Bitmap();
  // An empty bitmap is shown as no bitmap.
  SourceView->SetBitmap(source && !source->Empty() ? source : nullptr);
  SourceView->Update();
  // A preview left from another format or an earlier run is dropped.
  ClearResult();
  ShowOriginalSize();
  if (LockPreviewButton->isChecked()) ComputeResult();
}

bool TfIOPreviews::Execute(TIOPreviewsPage page) {
  SetPage(page);
  return exec() == QDialog::Accepted;
}

// reading_ stays raised until the end, so every setter's change signal reaches ParamsChange and is
// ignored there. The clamps turn out-of-range enum values into valid combo indexes.
void TfIOPreviews::ReadParams(const TIOParamsVals& p) {
  reading_ = true;
  JpegQualityEdit->setValue(p.JPEG_Quality);
  JpegDCTCombo->setCurrentIndex(std::clamp(static_cast<int>(p.JPEG_DCTMethod), 0, 2));
  JpegSmoothEdit->setValue(p.JPEG_Smooth);
  JpegOptimalCheck->setChecked(p.JPEG_OptimalHuffman);
  JpegProgressiveCheck->setChecked(p.JPEG_Progressive);
  JpegPhotometCombo->setCurrentIndex(std::clamp(static_cast<int>(p.JPEG_ColorSpace), 0, 4));

  TiffCompressionCombo->setCurrentIndex(std::clamp(static_cast<int>(p.TIFF_Compression), 0, 8));
  TiffImageIndexEdit->setValue(p.TIFF_ImageIndex);
  // All the colour combos read the same shared BitsPerSample and SamplesPerPixel, each mapping
  // them to its own nearest entry.
  TiffColorsCombo->setCurrentIndex(ColorChoiceIndex(ppTIFF, p.BitsPerSample, p.SamplesPerPixel));
  TiffPhotometCombo->setCurrentIndex(
      std::clamp(static_cast<int>(p.TIFF_PhotometInterpret), 0, 7));
  // This runs after the colour combo is set, so the photometric choice has the last word. For
  // example, CMYK switches the colours to "16M" even if the record held 1 bit.
  TiffPhotometChange(false);
  TiffXPosEdit->setValue(p.TIFF_XPos);
  TiffYPosEdit->setValue(p.TIFF_YPos);
  TiffNameEdit->setText(QString::fromStdString(p.TIFF_DocumentName));
  TiffDescriptionEdit->setText(QString::fromStdString(p.TIFF_ImageDescription));
  TiffPageNameEdit->setText(QString::fromStdString(p.TIFF_PageName));
  TiffPageNumberEdit->setValue(p.TIFF_PageNumber);
  TiffPageCountEdit->setValue(p.TIFF_PageCount);

  GifImageIndexEdit->setValue(p.GIF_ImageIndex);
  GifColorsCombo->setCurrentIndex(ColorChoiceIndex(ppGIF, p.BitsPerSample, p.SamplesPerPixel));
  GifTransparentCheck->setChecked(p.GIF_Transparent);
  // The colours are kept in members because the panels only display them; WriteParams reads these
  // members.
  gifTranspColor_ = p.GIF_TranspColor;
  GifTranspColorPanel->SetColor(ToQColor(gifTranspColor_));
  GifInterlacedCheck->setChecked(p.GIF_Interlaced);
  gifBackground_ = p.GIF_Background;
  GifBackgroundPanel->SetColor(ToQColor(gifBackground_));
  GifDelayEdit->setValue(p.GIF_DelayTime);
  GifXPosEdit->setValue(p.GIF_XPos);
  GifYPosEdit->setValue(p.GIF_YPos);

  BmpCompressionCombo->setCurrentIndex(p.BMP_Compression == ioBMP_RLE ? 1 : 0);
  BmpColorsCombo->setCurrentIndex(ColorChoiceIndex(ppBMP, p.BitsPerSample, p.SamplesPerPixel));

  PcxCompressionCombo->setCurrentIndex(p.PCX_Compression == ioPCX_RLE ? 1 : 0);
  PcxColorsCombo->setCurrentIndex(ColorChoiceIndex(ppPCX, p.BitsPerSample, p.SamplesPerPixel));

  PngColorsCombo->setCurrentIndex(ColorChoiceIndex(ppPNG, p.BitsPerSample, p.SamplesPerPixel));
  pngBackground_ = p.PNG_Background;
  PngBackgroundPanel->SetColor(ToQColor(pngBackground_));
  PngFilterCombo->setCurrentIndex(std::clamp(static_cast<int>(p.PNG_Filter), 0, 2));
  PngInterlacedCheck->setChecked(p.PNG_Interlaced);
  PngCompressionCombo->setCurrentIndex(std::clamp(p.PNG_Compression, 0, 9));

  WebpQualityEdit->setValue(p.WEBP_Quality);
  WebpLosslessCheck->setChecked(p.WEBP_Lossless);
  KeepMetadataCheck->setChecked(p.KeepMetadata);
  reading_ = false;
}

// Only the fields of the visible page are written, along with the shared colour depth; the other
// formats' fields keep what p already held.
void TfIOPreviews::WriteParams(TIOParamsVals& p) const {
  // Valid only on pages that have a colour table; otherwise ColorsComboOf returns null.
  const auto colours = [&p, this](TIOPreviewsPage page) {
    const TColorChoice c = ColorChoiceOf(page, ColorsComboOf(page)->currentIndex());
    p.BitsPerSample = c.BitsPerSample;
    p.SamplesPerPixel = c.SamplesPerPixel;
  };
  switch (page_) {
    case ppJPEG:
      // The record's quality runs from 1; the track bar's 0 is the coarsest quality there is.
      p.JPEG_Quality = kJpegQuality.Clamp(JpegQualityEdit->value());
      p.JPEG_DCTMethod = static_cast<TIOJPEGDctMethod>(JpegDCTCombo->currentIndex());
      p.JPEG_Smooth = JpegSmoothEdit->value();
      p.JPEG_OptimalHuffman = JpegOptimalCheck->isChecked();
      p.JPEG_Progressive = JpegProgressiveCheck->isChecked();
      p.JPEG_ColorSpace = static_cast<TIOJPEGColorspace>(JpegPhotometCombo->currentIndex());
      break;
    case ppTIFF:
      p.TIFF_Compression = static_cast<TIOTIFFCompression>(TiffCompressionCombo->currentIndex());
      p.TIFF_ImageIndex = TiffImageIndexEdit->value();
      p.TIFF_PhotometInterpret =
          static_cast<TIOTIFFPhotometInterpret>(TiffPhotometCombo->currentIndex());
      colours(ppTIFF);
      p.TIFF_XPos = TiffXPosEdit->value();
      p.TIFF_YPos = TiffYPosEdit->value();
      p.TIFF_DocumentName = TiffNameEdit->text().toStdString();
      p.TIFF_ImageDescription = TiffDescriptionEdit->text().toStdString();
      p.TIFF_PageName = TiffPageNameEdit->text().toStdString();
      p.TIFF_PageNumber = TiffPageNumberEdit->value();
      p.TIFF_PageCount = TiffPageCountEdit->value();
      break;
    case ppGIF:
      p.GIF_ImageIndex = GifImageIndexEdit->value();
      // GIF writes only BitsPerSample; SamplesPerPixel keeps its previous value.
      p.BitsPerSample = ColorChoiceOf(ppGIF, GifColorsCombo->currentIndex()).BitsPerSample;
      p.GIF_Transparent = GifTransparentCheck->isChecked();
      p.GIF_TranspColor = gifTranspColor_;
      p.GIF_Interlaced = GifInterlacedCheck->isChecked();
      p.GIF_Background = gifBackground_;
      p.GIF_DelayTime = GifDelayEdit->value();
      p.GIF_XPos = GifXPosEdit->value();
      p.GIF_YPos = GifYPosEdit->value();
      break;
    case ppBMP:
      p.BMP_Compression = BmpCompressionCombo->currentIndex() == 1 ? ioBMP_RLE : ioBMP_UNCOMPRESSED;
      colours(ppBMP);
      break;
    case ppPCX:
      p.PCX_Compression = PcxCompressionCombo->currentIndex() == 1 ? ioPCX_RLE : ioPCX_UNCOMPRESSED;
      colours(ppPCX);
      break;
    case ppPNG:
      colours(ppPNG);
      p.PNG_Background = pngBackground_;
      p.PNG_Filter = static_cast<TIOPNGFilter>(PngFilterCombo->currentIndex());
      p.PNG_Interlaced = PngInterlacedCheck->isChecked();
      p.PNG_Compression = PngCompressionCombo->currentIndex();
      break;
    case ppWEBP:
      p.WEBP_Quality = WebpQualityEdit->value();
      p.WEBP_Lossless = WebpLosslessCheck->isChecked();
      break;
  }
  // When the box is disabled for a format, the record's own KeepMetadata is left as it is.
  if (KeepMetadataCheck->isEnabled()) p.KeepMetadata = KeepMetadataCheck->isChecked();
}

// Only here do the dialog's settings reach io_.Params. A preview uses its own copy, and Cancel
// changes nothing.
void TfIOPreviews::OKClick() {
  WriteParams(io_.Params);
  accept();
}

void TfIOPreviews::CancelClick() { reject(); }

void TfIOPreviews::PreviewClick() { ComputeResult(); }

// A change may alter the colour depth, so the original size is recomputed before a locked preview
// runs.
void TfIOPreviews::ParamsChange() {
  if (reading_) return;
  ShowOriginalSize();
  if (LockPreviewButton->isChecked()) ComputeResult();
}

// CMYK, YCbCr and CIELAB force "16M", and WhiteIsZero and BlackIsZero force "B/W"; in both cases
// the combo is locked. Any other choice unlocks it. Only a user's choice lifts a "B/W" setting to
// "16M": picking RGB while "B/W" is selected switches to 16M, while ReadParams keeps it. Changing
// TiffColorsCombo here emits its own change signal.
void TfIOPreviews::TiffPhotometChange(bool byUser) {
  switch (TiffPhotometCombo->currentIndex()) {
    case ioTIFF_CMYK:
    case ioTIFF_YCBCR:
    case ioTIFF_CIELAB:
      TiffColorsCombo->setCurrentIndex(kTiff16M);
      TiffColorsCombo->setEnabled(false);
      break;
    case ioTIFF_WHITEISZERO:
    case ioTIFF_BLACKISZERO:
      TiffColorsCombo->setCurrentIndex(kTiffBW);
      TiffColorsCombo->setEnabled(false);
      break;
    default:
      if (byUser && TiffColorsCombo->currentIndex() == kTiffBW)
        TiffColorsCombo->setCurrentIndex(kTiff16M);
      TiffColorsCombo->setEnabled(true);
      break;
  }
}

// The palette has min(ColorMap size, ColorMapCount) entries, with a negative count treated as 0.
// For example, a count of 300 with 256 entries gives 256. An empty palette falls back to the
// system colour dialog. If either chooser is cancelled, the colour, the panel and the preview stay
// as they were.
void TfIOPreviews::ChooseColor(TColorShape* panel, TRGB& color) {
  const std::vector<TRGB>& map = io_.Params.ColorMap;
  const std::size_t count =
      std::min(map.size(), static_cast<std::size_t>(std::max(0, io_.Params.ColorMapCount)));
  if (count > 0) {
    TPalettePicker picker(std::vector<TRGB>(map.begin(), map.begin() + static_cast<long>(count)),
                          color, this);
    if (picker.exec() != QDialog::Accepted) return;
    color = picker.Chosen();
  } else {
    const QColor chosen = QColorDialog::getColor(ToQColor(color), this);
    if (!chosen.isValid()) return;
    color = TRGB{static_cast<std::uint8_t>(chosen.blue()), static_cast<std::uint8_t>(chosen.green()),
                 static_cast<std::uint8_t>(chosen.red())};
  }
  panel->SetColor(ToQColor(color));
  ParamsChange();
}

void TfIOPreviews::GifTranspColorClick() { ChooseColor(GifTranspColorPanel, gifTranspColor_); }
void TfIOPreviews::GifBackgroundClick() { ChooseColor(GifBackgroundPanel, gifBackground_); }
void TfIOPreviews::PngBackgroundClick() { ChooseColor(PngBackgroundPanel, pngBackground_); }

// Estimates the uncompressed size as RowBytes × height. It uses 1-bit rows when the page's colour
// choice is 1 bit with 1 sample, and 24-bit rows otherwise; pages without a colour table always
// count 24-bit.
void TfIOPreviews::ShowOriginalSize() {
  const TDib* source = io_.Bitmap();
  if (!source || source->Empty()) {
    OriginalSizeLabel->clear();
    return;
  }
  QComboBox* colours = ColorsComboOf(page_);
  const bool blackWhite =
      colours && ColorChoiceOf(page_, colours->currentIndex()).BitsPerSample == 1 &&
      ColorChoiceOf(page_, colours->currentIndex()).SamplesPerPixel == 1;
  const std::int64_t bytes =
      RowBytes(source->Width(), blackWhite ? TPixelFormat::pf1bit : TPixelFormat::pf24bit) *
      source->Height();
  OriginalSizeLabel->setText(SizeText(bytes));
}

// Drops the preview picture, blanks its view and size, and resets the progress bar.
void TfIOPreviews::ClearResult() {
  result_.Release();
  ResultView->SetBitmap(nullptr);
  ResultView->Update();
  CompressedSizeLabel->clear();
  ProgressBar->setValue(0);
}

// A call made while a preview is still running returns at once; computing_ is cleared only at the
// end.
void TfIOPreviews::ComputeResult() {
  if (computing_) return;
  TDib* source = io_.Bitmap();
  ClearResult();
  if (!source || source->Empty()) {
    CompressedSizeLabel->setText(kUnavailable);
    return;
  }
  computing_ = true;
  setCursor(Qt::WaitCursor);
  TDib picture;
  std::int64_t size = -1;
  try {
    // The encoder gets io_.Params overlaid with the dialog's settings, so io_.Params stays as it
    // was until OK.
    TVistelIO encoder;
    encoder.StreamHeaders = false;
    encoder.Params = io_.Params;
    WriteParams(encoder.Params);
    encoder.OnProgress = [this](void*, int percent) { ProgressBar->setValue(percent); };
    TDib work;
    // The source is copied so that encoding and colour reduction never touch it. A failed copy is
    // turned into an exception, which the handler below reports as "unavailable".
    if (!work.Assign(*source)) throw std::runtime_error("out of memory");
    encoder.SetAttachedBitmap(&work);
    // For JPEG and WebP, the bytes go to memory and are decoded back. The size is the stream
    // length, and a failed decode marks the preview unavailable.
    if (page_ == ppJPEG || page_ == ppWEBP) {
      // Lossy: what comes back is what the file will show.
      const bool jpeg = page_ == ppJPEG;
      TMemoryStream stream;
      if (jpeg ? encoder.SaveToStreamJpeg(stream) : encoder.SaveToStreamWebP(stream)) {
        size = stream.Size();
        stream.SetPosition(0);
        TVistelIO decoder;
        decoder.StreamHeaders = false;
        decoder.Params = encoder.Params;
        // The numbers as written, whatever profile goes with them.
        decoder.Params.KeepFileColors = true;
        decoder.SetAttachedBitmap(&picture);
        if (!(jpeg ? decoder.LoadFromStreamJpeg(stream) : decoder.LoadFromStreamWebP(stream)))
          size = -1;
      }
    } else {
      // For the other formats, only the length is needed, so the counting stream takes the bytes
      // without keeping them. The preview is the working copy itself.
      TCountingStream counter;
      bool written = false;
      switch (page_) {
        case ppTIFF: written = encoder.SaveToStreamTIFF(counter); break;
        case ppGIF: written = encoder.SaveToStreamGif(counter); break;
        case ppPCX: written = encoder.SaveToStreamPCX(counter); break;
        case ppPNG: written = encoder.SaveToStreamPNG(counter); break;
        default: written = encoder.SaveToStreamBMP(counter); break;
      }
      if (written) {
        size = counter.Size();
        // This branch is never reached for JPEG or WebP, so the page always has a colour combo
        // here.
        const int colours = ColorChoiceOf(page_, ColorsComboOf(page_)->currentIndex()).Colors;
        picture = std::move(work);
        // When the choice has a palette size, the copy is reduced to that many colours; GIF index
        // 3, for example, gives 16. Choices with Colors 0, such as "16M", are shown unreduced.
        if (colours > 0) {
          TVistelProc proc;
          proc.SetAttachedBitmap(&picture);
          if (!proc.ConvertTo(colours)) size = -1;
        }
      }
    }
  } catch (const std::exception&) {
    size = -1;
  }
  // A preview needs both a known size and a non-empty picture.
  if (size >= 0 && !picture.Empty()) {
    // result_ owns the picture, so the view's pointer stays valid until ClearResult or the
    // destructor detaches it.
    result_ = std::move(picture);
    ResultView->SetBitmap(&result_);
    ResultView->Update();
    CompressedSizeLabel->setText(SizeText(size));
  } else {
    CompressedSizeLabel->setText(kUnavailable);
  }
  // The progress bar, cursor and guard are reset on both success and failure.
  ProgressBar->setValue(0);
  unsetCursor();
  computing_ = false;
}
