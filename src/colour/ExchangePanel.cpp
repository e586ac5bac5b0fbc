/*
 * Builds the Colors panel: one group of eighteen checkable buttons whose ids are their exchange
 * codes, an Apply button, a cast-colour swatch and the palette-size spin box. Capture reads the
 * checked code, CastColor, the spin box and the editor's colours into one parameter set. Apply
 * hands that set to ApplyExchange for the whole picture, while ExchCapture turns a fresh capture
 * into a per-pixel routine for each brush press. The swatch's click handler updates the swatch and
 * CastColor together.
 */
#include "colour/ExchangePanel.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/ColorShape.h"
#include "widgets/PanelButton.h"

namespace {

// Splits a packed colour into its three channels for Qt; no alpha is passed, so the QColor is
// opaque.
QColor ShownColor(korvane::TColor c) {
  return QColor(korvane::RedOf(c), korvane::GreenOf(c), korvane::BlueOf(c));
}

// A named label with its font pinned to 11 pixels, whatever the application font is; Qt's object
// tree gives ownership to parent.
QLabel* SmallLabel(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  QFont f = l->font();
  f.setPixelSize(11);
  l->setFont(f);
  return l;
}

}  // namespace

TExchangePanel::TExchangePanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  auto* column = new QVBoxLayout(pan);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(2);

  // Each entry ties a member pointer to its object name and code, so one loop can create, caption,
  // group and place every button.
  struct Code {
    QToolButton** button;
    const char* name;
    int code;
  };
  using namespace korvane;
  const Code codes[] = {
      {&ExchRG, "ExchRG", ExchangeRedGreen},
      {&ExchGB, "ExchGB", ExchangeGreenBlue},
      {&ExchBR, "ExchBR", ExchangeBlueRed},
      {&ExchRGMax, "ExchRGMax", ExchangeMaxRedGreen},
      {&ExchGBMax, "ExchGBMax", ExchangeMaxGreenBlue},
      {&ExchBRMax, "ExchBRMax", ExchangeMaxBlueRed},
      {&ExchRGBMax, "ExchRGBMax", ExchangeMaxAll},
      {&ExchRGMin, "ExchRGMin", ExchangeMinRedGreen},
      {&ExchGBMin, "ExchGBMin", ExchangeMinGreenBlue},
      {&ExchBRMin, "ExchBRMin", ExchangeMinBlueRed},
      {&ExchRGBMin, "ExchRGBMin", ExchangeMinAll},
      {&ExchMinMax, "ExchMinMax", ExchangeMinMax},
      {&ExchRound, "ExchRound", ExchangeCircular},
      {&ExchForg, "ExchForg", ExchangeForeground},
      {&ExchBack, "ExchBack", ExchangeBackground},
      {&ExchCast, "ExchCast", ExchangeCast},
      {&ExchTresh, "ExchTresh", ExchangeThreshold},
      {&ExchReduct, "ExchReduct", ExchangeReduction},
  };
  codes_ = new QButtonGroup(this);
  auto* codeColumn = new QVBoxLayout;
  codeColumn->setSpacing(0);
  for (const Code& c : codes) {
    // Captions are indexed by code minus ExchangeRedGreen, which fits codes 1..17 only
    // (ExchangeCircular 13 gives index 12, "Circular"); Reduction's 101 lies past the seventeen
    // entries, so it takes its own caption.
    const char* caption = c.code == ExchangeReduction
                              ? kExchangeReductionCaption
                              : kExchangeCaptions[static_cast<std::size_t>(c.code - ExchangeRedGreen)];
    *c.button = PanelButton(pan, c.name, caption, true);
    // The id is the exchange code itself, so checkedId in Capture yields the code with no lookup.
    codes_->addButton(*c.button, c.code);
    codeColumn->addWidget(*c.button);
  }
  // The group is exclusive by default, so checking another button later unchecks this one.
  ExchRG->setChecked(true);
  column->addLayout(codeColumn);

  ExchApp = PanelButton(pan, "ExchApp", "Apply");
  column->addWidget(ExchApp);

  auto* cast = new QHBoxLayout;
  cast->setSpacing(3);  // the caption must fit beside the swatch in the narrow panel
  ExchCastColor = new TColorShape(pan);
  ExchCastColor->setObjectName("ExchCastColor");
  ExchCastColor->setFixedSize(16, 19);
  ExchCastColor->setToolTip("Click to casting color");
  // CastColor starts at kExchangeCastStart, so the swatch and the parameter agree before any
  // choice.
  ExchCastColor->SetColor(ShownColor(CastColor.Color));
  ExchText1 = SmallLabel(pan, "ExchText1", "Cast color");
  cast->addWidget(ExchCastColor);
  cast->addWidget(ExchText1, 1);
  column->addLayout(cast);

  ExchText2 = SmallLabel(pan, "ExchText2", "MaxPal");
  column->addWidget(ExchText2);
  ExchPalUD = ParamSpin(pan, kExchangePalette, "ExchPalUD", "ExchEdPal");
  column->addWidget(ExchPalUD);
  column->addStretch();

  // The code buttons only select; nothing is applied until Apply is pressed.
  connect(ExchApp, &QToolButton::clicked, this, [this] { ExchAppClick(); });
  ExchCastColor->OnMouseDown = [this](QMouseEvent* e) { ExchCastColorMouseDown(e); };
}

korvane::TExchangeParams TExchangePanel::Capture() const {
  // checkedId returns -1 when no button is checked, and the default code is used then; Reduction's
  // 101 passes through unchanged.
  const int code = codes_->checkedId() < 0 ? korvane::kExchangeCodeParam.Default : codes_->checkedId();
  // The editor's foreground and background are read at this moment, so the run uses the colours as
  // they are at the click.
  return korvane::TExchangeParams::From(code, CastColor.Color, ExchPalUD->value(), host_.Editor());
}

void TExchangePanel::ExchAppClick() {
  // The outcome stays Completed unless the lambda runs and records something else.
  auto outcome = korvane::TApplyOutcome::Completed;
  ApplyToImage([this] { return Capture(); },
               [&outcome](korvane::TDocument& doc, const korvane::TEditorState& editor,
                          const korvane::TExchangeParams& params, korvane::IProgress& progress) {
                 // The outcome is stored by reference as well as returned, because the message
                 // below depends on it and ApplyToImage's own result is not kept.
                 outcome = korvane::ApplyExchange(doc, editor, params, progress);
                 return outcome;
               });
  // Only Failed, which a reduction that runs out of memory returns, gets a message; Stopped and
  // the other outcomes pass silently.
  if (outcome == korvane::TApplyOutcome::Failed)
    host_.ShowStatus("Not enough memory to reduce the colours: the picture is unchanged");
}

void TExchangePanel::ExchCastColorMouseDown(QMouseEvent*) {
  // The dialog opens on the swatch's colour; cancelling returns an invalid QColor, which leaves
  // both the swatch and CastColor as they were.
  const QColor chosen = QColorDialog::getColor(ExchCastColor->Color(), host_.DialogParent());
  if (!chosen.isValid()) return;
  ExchCastColor->SetColor(chosen);
  // Only red, green and blue reach CastColor; the dialog's alpha is dropped.
  korvane::SetColorRecord(CastColor, korvane::RGBColor(chosen.red(), chosen.green(), chosen.blue()));
}

TToolPanel* BuildExchangePanel(IToolHost& host, QFrame* frame) {
  return new TExchangePanel(host, frame);
}

korvane::TToolCapture ExchCapture(IToolHost& host, TToolPanel& panel) {
  korvane::TToolCapture capture;
  // Capture runs at each press, so settings changed between presses take effect at the next one.
  capture.Pixel =
      korvane::MakeExchangeRoutine(PanelAs<TExchangePanel>(panel).Capture(), host.Editor());
  // The brush paints in the editor's foreground colour as it is at this press.
  capture.BrushColor = host.Editor().ForeColor;
  return capture;
}
