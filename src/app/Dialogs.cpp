#include "app/Dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "engine/Document.h"

namespace {
// A fixed dialog border: title and close box only.
constexpr int kMessageWidth = 225;
constexpr int kMessageHeight = 98;
constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;
}  // namespace

TWngForm::TWngForm(QWidget* parent) : QDialog(parent) {
  setObjectName("WngForm");
  setWindowFlags(kFixedDialog);
  WngSign = new QLabel("!", this);
  WngSign->setObjectName("WngSign");
  QFont sign("Times New Roman");
  sign.setPixelSize(96);
  sign.setBold(true);
  WngSign->setFont(sign);
  WngSign->setStyleSheet("color: red;");
  WngSign->setFixedWidth(56);
  WngSign->setAlignment(Qt::AlignCenter);
  Wngmsg = new QLabel(this);
  Wngmsg->setObjectName("Wngmsg");
  Wngmsg->setWordWrap(true);
  Wngmsg->setFixedWidth(kMessageWidth);
  Wngmsg->setMinimumHeight(kMessageHeight);
  Wngmsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  WngOK = new QPushButton("OK", this);
  WngOK->setObjectName("WngOK");
  WngAlt = new QPushButton(this);
  WngAlt->setObjectName("WngAlt");
  WngAlt->hide();
  WngNOK = new QPushButton("Cancel", this);
  WngNOK->setObjectName("WngNOK");
  WngOK->setDefault(true);

  auto* buttons = new QVBoxLayout;
  buttons->addStretch();
  buttons->addWidget(WngOK);
  buttons->addWidget(WngAlt);
  buttons->addWidget(WngNOK);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(WngSign);
  layout->addWidget(Wngmsg);
  layout->addLayout(buttons);
  // At least the designed size; a long message makes the box taller rather than run under the
  // buttons.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setMinimumSize(363, 105);

  connect(WngOK, &QPushButton::clicked, this, [this] {
    Confirmed = true;
    choice_ = TChoice::First;
    accept();
  });
  connect(WngAlt, &QPushButton::clicked, this, [this] {
    choice_ = TChoice::Second;
    accept();
  });
  connect(WngNOK, &QPushButton::clicked, this, [this] {
    Confirmed = false;
    reject();
  });
}

void TWngForm::showEvent(QShowEvent* event) {
  // Closing by the window's close box answers no.
  Confirmed = false;
  choice_ = TChoice::Third;
  // A click on another button last time left it the default: Enter answers the first again.
  WngOK->setDefault(true);
  WngOK->setFocus();
  QDialog::showEvent(event);
}

void TWngForm::Centre() {
  // Placed anew at every showing: left to itself the box would move on by the window frame's
  // size each time.
  adjustSize();
  const QScreen* screen =
      parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  PlaceClientArea(this, screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void PlaceClientArea(QWidget* window, const QPoint& at) {
  // Before its first showing a window's position is its client area's, afterwards its frame's:
  // the client area is placed in both cases, so the window opens at one place every time.
  if (QWindow* handle = window->windowHandle())
    handle->setPosition(at);
  else
    window->move(at);
}

namespace {

// The message with a break allowed inside long words (paths), which the label cannot wrap.
QString Breakable(const QString& message) {
  constexpr int kLongestRun = 28;
  QString out;
  int run = 0;
  for (const QChar c : message) {
    out += c;
    run = c.isSpace() ? 0 : run + 1;
    if (run >= kLongestRun || c == '/' || c == '\\') {
      out += QChar(0x200B);
      run = 0;
    }
  }
  return out;
}

}  // namespace

void TWngForm::SetMessage(const QString& title, const QString& message) {
  setWindowTitle(title);
  Wngmsg->setText(Breakable(message));
  // The label keeps the designed width and grows in height as the text needs.
  Wngmsg->setMinimumHeight(std::max(kMessageHeight, Wngmsg->heightForWidth(kMessageWidth)));
}

bool TWngForm::Ask(const QString& title, const QString& message) {
  SetMessage(title, message);
  Centre();
  exec();
  return Confirmed;
}

TWngForm::TChoice TWngForm::Choose(const QString& title, const QString& message,
                                   const QString& first, const QString& second,
                                   const QString& third) {
  SetMessage(title, message);
  WngOK->setText(first);
  WngAlt->setText(second);
  WngNOK->setText(third);
  WngAlt->show();
  Centre();
  exec();
  WngAlt->hide();
  WngOK->setText("OK");
  WngNOK->setText("Cancel");
  return choice_;
}

TNewImage::TNewImage(QWidget* parent) : QDialog(parent) {
  setObjectName("NewImage");
  setWindowTitle("Create new image...");
  setWindowFlags(kFixedDialog);
  const auto makeSize = [this](const char* name) {
    auto* box = new QSpinBox(this);
    box->setObjectName(name);
    box->setRange(korvane::kNewImageMinSide, korvane::kNewImageMaxSide);
    box->setValue(korvane::kNewImageDefaultSide);
    return box;
  };
  UDWidth = makeSize("UDWidth");
  UDHeight = makeSize("UDHeight");
  EdWidth = UDWidth->findChild<QLineEdit*>();
  EdHeight = UDHeight->findChild<QLineEdit*>();
  ComboBack = new QComboBox(this);
  ComboBack->setObjectName("ComboBack");
  ComboBack->addItems({"White", "Black", "Foreground color", "Background color"});
  ButOK = new QPushButton("OK", this);
  ButOK->setObjectName("ButOK");
  ButOK->setDefault(true);
  ButCancel = new QPushButton("Cancel", this);
  ButCancel->setObjectName("ButCancel");

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Width", this), 0, 0);
  grid->addWidget(UDWidth, 0, 1);
  grid->addWidget(new QLabel("Height", this), 1, 0);
  grid->addWidget(UDHeight, 1, 1);
  grid->addWidget(new QLabel("Background", this), 2, 0);
  grid->addWidget(ComboBack, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButOK);
  buttons->addWidget(ButCancel);
  grid->addLayout(buttons, 3, 0, 1, 2);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  grid->setColumnMinimumWidth(1, 170);

  connect(ButOK, &QPushButton::clicked, this, [this] {
    Accepted = true;
    BackgroundIndex = ComboBack->currentIndex();
    accept();
  });
  connect(ButCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TNewImage::ImageWidth() const { return UDWidth->value(); }
int TNewImage::ImageHeight() const { return UDHeight->value(); }

void TNewImage::showEvent(QShowEvent* event) {
  Accepted = false;
  ComboBack->setCurrentIndex(BackgroundIndex);
  QDialog::showEvent(event);
}
