/*
 * Builds the "Edit Text" dialog, opens it at the pointer, and on OK renders the text with Qt into
 * a grayscale image. That image goes to MakeTextPiece, and the resulting piece floats with
 * ShowTextPiece at the point remembered when the dialog opened. The font is held by reference, so
 * a change made through ChangeFont shows in the caption the next time FormActivate runs. The angle
 * slider and the angle field mirror each other. The slider sets the spin box, and the field's text
 * sets the slider while the slider's signals are blocked, so the two do not keep updating each
 * other.
 */
#include "paint/Textform1.h"

#include <QCheckBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/TextConvert.h"
#include "engine/ToolHost.h"
#include "view/Vistelview.h"
#include "widgets/PanelButton.h"

using namespace korvane;

namespace {

// A fixed-size dialog whose title bar has only a close button.
constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

int FieldValue(const QLineEdit* edit, const TParamDecl& decl) {
  // Text that is not a number gives the declared default, and the result is then clamped into the
  // declared range.
  return decl.Clamp(TextToInt(edit->text().toStdString(), decl.Default));
}

// The font drawn n times as large.
QFont Enlarged(QFont font, int n) {
  // A pixel-sized font is scaled in pixels and a point-sized one in points; 12 pt with n = 3 gives
  // 36 pt.
  if (font.pixelSize() > 0)
    font.setPixelSize(font.pixelSize() * n);
  else
    font.setPointSizeF(font.pointSizeF() * n);
  return font;
}

}  // namespace

TTextForm::TTextForm(IToolHost& host, const QFont& font, QWidget* parent)
    : QDialog(parent), host_(host), font_(font) {
  setObjectName("TextForm");
  setWindowTitle("Edit Text");
  setWindowFlags(kFixedDialog);
  setModal(true);

  TextEdit = new QLineEdit(this);
  TextEdit->setObjectName("TextEdit");
  TextEdit->setMinimumWidth(320);
  LabFont = new QLabel(this);
  LabFont->setObjectName("LabFont");
  TextFont = new QPushButton("Change font", this);
  TextFont->setObjectName("TextFont");
  TextOK = new QPushButton("OK", this);
  TextOK->setObjectName("TextOK");
  TextOK->setDefault(true);
  TextNOK = new QPushButton("Cancel", this);
  TextNOK->setObjectName("TextNOK");

  PPnop = new QRadioButton("normal aliased text", this);
  PPnop->setObjectName("PPnop");
  PPnop->setChecked(true);
  PPsuper = new QRadioButton("super sampling antialias : ", this);
  PPsuper->setObjectName("PPsuper");
  UDsuperN = ParamSpin(this, kTextSuperN, "UDsuperN", "PPsuperN");
  // The spin box's own line edit is kept so that Params reads the typed text.
  PPsuperN = UDsuperN->findChild<QLineEdit*>();

  PPRotoChk = new QCheckBox("Rotate", this);
  PPRotoChk->setObjectName("PPRotoChk");
  PPRotoUD = ParamSpin(this, kTextAngle, "PPRotoUD", "PPRotoEdit");
  PPRotoEdit = PPRotoUD->findChild<QLineEdit*>();
  PPRoto_track = new QSlider(Qt::Horizontal, this);
  PPRoto_track->setObjectName("PPRoto_track");
  PPRoto_track->setRange(kTextAngle.Min, kTextAngle.Max);
  PPRoto_track->setValue(kTextAngle.Default);
  // The slider covers the declared angle range, and a page step moves it 15 degrees.
  PPRoto_track->setPageStep(15);
  PPRoto_track->setMinimumWidth(240);

  auto* grid = new QGridLayout(this);
  grid->addWidget(TextEdit, 0, 0, 1, 3);
  grid->addWidget(LabFont, 1, 0, 1, 2);
  grid->addWidget(TextFont, 1, 2);
  grid->addWidget(PPnop, 2, 0, 1, 3);
  grid->addWidget(PPsuper, 3, 0, 1, 2);
  grid->addWidget(UDsuperN, 3, 2);
  grid->addWidget(PPRotoChk, 4, 0);
  grid->addWidget(PPRoto_track, 4, 1);
  grid->addWidget(PPRotoUD, 4, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(TextOK);
  buttons->addWidget(TextNOK);
  grid->addLayout(buttons, 5, 0, 1, 3);
  // SetFixedSize keeps the dialog at exactly its layout's size.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  connect(TextOK, &QPushButton::clicked, this, &TTextForm::TextOKClick);
  connect(TextNOK, &QPushButton::clicked, this, &TTextForm::TextNOKClick);
  connect(TextFont, &QPushButton::clicked, this, &TTextForm::TextFontClick);
  connect(PPRoto_track, &QSlider::valueChanged, this, &TTextForm::PPRoto_trackChange);
  connect(PPRotoEdit, &QLineEdit::textChanged, this, &TTextForm::PPRotoEditChange);
}

QString TTextForm::FontCaption(const QFont& font) {
  QString style = font.bold() && font.italic() ? "bold italic "
                  : font.bold()                ? "bold "
                  : font.italic()              ? "italic "
                                               : "regular ";
  if (font.underline()) style += "underlined ";
  if (font.strikeOut()) style += "strikeout ";
  // A pixel-sized font reports no point size, so its pixel size is shown instead.
  const int size = font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
  return "Font:  " + font.family() + " - " + style + " - " + QString::number(size);
}

void TTextForm::FormActivate() { LabFont->setText(FontCaption(font_)); }

void TTextForm::showEvent(QShowEvent* event) {
  FormActivate();
  QDialog::showEvent(event);
}

void TTextForm::OpenTextDialog(int x, int y) {
  at_ = {x, y};
  // The size is settled before height() is used below.
  adjustSize();
  QPoint topLeft = QCursor::pos();
  // Over the lower half of the picture the dialog opens above the pointer.
  TVistelView& view = host_.View();
  const int middle = host_.Document().ImageHeight() / 2;
  // The view counts device pixels; the screen, logical ones.
  const double middleInView = view.YBmp2Scr(middle) / view.Ratio();
  const int middleOnScreen =
      view.viewport()->mapToGlobal(QPoint(0, static_cast<int>(middleInView))).y();
  // When the pointer is below the screen line of the picture's middle row, the dialog moves up by
  // its own height so its bottom edge sits at the pointer.
  if (topLeft.y() > middleOnScreen) topLeft.ry() -= height();
  move(topLeft);
  // Blocks until OK or Cancel ends the dialog.
  exec();
}

TTextPieceParams TTextForm::Params() const {
  TTextPieceParams p;
  p.SuperN = PPsuper->isChecked() ? FieldValue(PPsuperN, kTextSuperN) : 1;
  p.Rotate = PPRotoChk->isChecked();
  p.Angle = FieldValue(PPRotoEdit, kTextAngle);
  return p;
}

void TTextForm::TextOKClick() {
  TDocument& doc = host_.Document();
  TRubberBand& rubber = host_.Drag().Rubber;
  // Any piece still floating is taken off and its area repainted first, before any step can fail,
  // so an old piece never stays drawn.
  host_.RefreshRect(DropTextPiece(doc, host_.Editor(), rubber));
  const TTextPieceParams params = Params();
  // Blanks on both sides keep the glyphs' overhangs inside the piece.
  const QString text = " " + TextEdit->text().trimmed() + " ";
  QFont font = font_;
  // The glyphs are drawn with hard edges; the only smoothing comes from the reduction when super
  // sampling is chosen.
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  const int w = metrics.horizontalAdvance(text), h = metrics.height();
  // An empty advance or no open document closes the dialog without making anything.
  if (w <= 0 || h <= 0 || !doc.HasDocument()) {
    accept();
    return;
  }
  // When super sampling, the text is drawn N times as large (for example about 300 x 60 for a 100
  // x 20 text with N = 3), and MakeTextPiece reduces it back to w x h.
  const QFont drawn = params.SuperN > 1 ? Enlarged(font, params.SuperN) : font;
  const QFontMetrics drawnMetrics(drawn);
  const int dw = params.SuperN > 1 ? drawnMetrics.horizontalAdvance(text) : w;
  const int dh = params.SuperN > 1 ? drawnMetrics.height() : h;
  // An Ok status means the size is accepted; only then is the image allocated, and a null image
  // turns the status into the memory message.
  TStatus refused = CheckPieceSide(dw, dh);
  QImage glyphs;
  if (refused) {
    glyphs = QImage(dw, dh, QImage::Format_Grayscale8);
    if (glyphs.isNull())
      refused = TStatus::Error("Not enough memory for the text piece: no piece was made");
  }
  if (!refused) {
    host_.ShowStatus(refused.message());
    accept();
    return;
  }
  // Ink is drawn white on a black background with the baseline at the ascent, so the text's top
  // touches row 0.
  glyphs.fill(0);
  {
    QPainter painter(&glyphs);
    painter.setFont(drawn);
    painter.setPen(Qt::white);
    painter.drawText(0, drawnMetrics.ascent(), text);
  }
  const TTextPieceOutcome made =
      MakeTextPiece(doc, {glyphs.constBits(), glyphs.bytesPerLine(), dw, dh}, w, h, params,
                    host_.Editor().Brush);
  if (!made.Status) {
    host_.ShowStatus(made.Status.message());
    accept();
    return;
  }
  // A failed turn still floats the piece, which is then black, and the status bar shows the
  // rotation message.
  if (made.RotationFailed) host_.ShowStatus(kRotationError);
  host_.RefreshRect(ShowTextPiece(doc, host_.Editor(), rubber, at_.x, at_.y));
  accept();
}

void TTextForm::TextNOKClick() { reject(); }

void TTextForm::TextFontClick() {
  // ChangeFont may be unset; the caption is refreshed either way.
  if (ChangeFont) ChangeFont();
  FormActivate();
}

// Setting the spin box changes its edit text, which moves the slider back through PPRotoEditChange
// with the slider's signals blocked.
void TTextForm::PPRoto_trackChange(int position) { PPRotoUD->setValue(position); }

void TTextForm::PPRotoEditChange(const QString& text) {
  const QSignalBlocker hold(PPRoto_track);
  // A field that holds no number gives angle 0, and anything else is clamped to the declared angle
  // range.
  PPRoto_track->setValue(kTextAngle.Clamp(TextToInt(text.toStdString(), kTextAngle.Default)));
}
