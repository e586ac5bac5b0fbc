/*
 * Lays out a column of checkable text buttons by hand in a frame, created once on the frame's
 * first show, with up and down arrows along the bottom that page through them when the frame is
 * too short. An event filter on the frame drives it: Show creates the buttons and lays out the
 * page, and Resize lays it out again once they exist. first_ is the index of the top visible
 * button; ShowPage hides all, shows as many as fit from first_, and shows the arrows only when
 * paging is needed. Each button's group id is its index, and the first is checked at creation.
 */
#include "widgets/OperationColumn.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kButtonLeft = 2;
constexpr int kButtonTop = 4;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 17;
constexpr int kBottomGap = 14;

}  // namespace

TOperationColumn::TOperationColumn(QFrame* box, const QString& buttonPrefix,
                                   const QStringList& captions, const char* upName,
                                   const char* downName)
    : QObject(box), box_(box), prefix_(buttonPrefix), captions_(captions) {
  // 4 + 17 + 14 = 35 pixels, room for one button row above the gap.
  box_->setMinimumHeight(kButtonTop + kButtonHeight + kBottomGap);
  Up = new QToolButton(box_);
  Up->setObjectName(upName);
  Up->setArrowType(Qt::UpArrow);
  Down = new QToolButton(box_);
  Down->setObjectName(downName);
  Down->setArrowType(Qt::DownArrow);
  // The arrows stay hidden until ShowPage finds more buttons than fit.
  for (QToolButton* b : {Up, Down}) b->hide();
  connect(Up, &QToolButton::clicked, this, [this] { ScrollUp(); });
  connect(Down, &QToolButton::clicked, this, [this] { ScrollDown(); });
  box_->installEventFilter(this);
}

bool TOperationColumn::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_) {
    if (event->type() == QEvent::Show) {
      Create();
      // Create returns at once after the first show, so later shows only lay out the page again.
      ShowPage();
    } else if (event->type() == QEvent::Resize && group_) {
      ShowPage();
    }
  }
  return QObject::eventFilter(watched, event);
}

void TOperationColumn::Create() {
  if (group_) return;
  group_ = new QButtonGroup(this);
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  font.setBold(true);
  // The desktop's font may be wider than the one the buttons were sized for: smaller, until the
  // button the style makes for the longest caption is no wider than the column's.
  QToolButton probe;
  probe.setAutoRaise(true);
  const auto widest = [&](const QFont& f) {
    probe.setFont(f);
    int most = 0;
    for (const QString& caption : captions_) {
      probe.setText(caption);
      most = std::max(most, probe.sizeHint().width());
    }
    return most;
  };
  // Shrinks by 0.25 pt per step from 8 pt until the widest caption fits 75 pixels; the last font
  // set is 5 pt (checked at 5.25, set to 5.0), so a caption may still be wider at that size.
  for (qreal size = font.pointSizeF(); size > 5 && widest(font) > kButtonWidth; size -= 0.25)
    font.setPointSizeF(size - 0.25);
  QPalette palette = box_->palette();
  palette.setColor(QPalette::ButtonText, QColor(0, 0, 128));
  for (int i = 0; i < captions_.size(); ++i) {
    auto* b = new QToolButton(box_);
    b->setObjectName(prefix_ + QString::number(i));
    b->setText(captions_[i]);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFont(font);
    b->setPalette(palette);
    // The initial geometry stacks every button; ShowPage then moves the visible ones into place.
    b->setGeometry(kButtonLeft, kButtonTop + kButtonHeight * i, kButtonWidth, kButtonHeight);
    group_->addButton(b, i);
    Buttons.push_back(b);
    // The callback sees each button after it has joined the group with its index as id.
    if (OnCreated) OnCreated(i, b);
  }
  if (!Buttons.empty()) Buttons.front()->setChecked(true);
  // The arrows were created before the buttons and would otherwise lie beneath them.
  Up->raise();
  Down->raise();
}

int TOperationColumn::Checked() const {
  // No group or no checked button reads as 0, the same as the first button.
  return group_ && group_->checkedId() >= 0 ? group_->checkedId() : 0;
}

int TOperationColumn::ButtonsThatFit() const {
  const int room = box_->height() - kBottomGap - kButtonTop;
  // At least one, however short the frame: a height of 100 gives (100 - 14 - 4) / 17 = 4.
  return std::max(1, room / kButtonHeight);
}

void TOperationColumn::ShowPage() {
  if (!group_) return;
  const int count = static_cast<int>(Buttons.size());
  const int fit = ButtonsThatFit();
  const bool paged = fit < count;
  if (!paged) first_ = 0;
  // Keeps first_ a valid index after buttons fit again or the frame grows.
  first_ = std::clamp(first_, 0, std::max(0, count - 1));
  for (QToolButton* b : Buttons) b->hide();
  for (int place = 0; place < fit && first_ + place < count; ++place) {
    QToolButton* b = Buttons[static_cast<std::size_t>(first_ + place)];
    b->move(kButtonLeft, kButtonTop + kButtonHeight * place);
    b->show();
  }
  // The arrows share the bottom row, the left half up and the rest down, so an odd width gives the
  // extra pixel to Down.
  const int top = box_->height() - kButtonHeight;
  const int half = box_->width() / 2;
  Up->setGeometry(0, top, half, kButtonHeight);
  Down->setGeometry(half, top, box_->width() - half, kButtonHeight);
  Up->setVisible(paged);
  Down->setVisible(paged);
}

void TOperationColumn::ScrollDown() {
  const int count = static_cast<int>(Buttons.size());
  // The last visible button becomes the new top, so it stays in view: 10 buttons, 4 fitting,
  // first_ 0 → 3 → 6, then last is 9, the end, and first_ stays 6.
  const int last = std::min(first_ + ButtonsThatFit(), count) - 1;
  if (last < count - 1) first_ = last;
  ShowPage();
}

void TOperationColumn::ScrollUp() {
  // Goes back by one page less one button, keeping one in common: with 4 fitting, first_ 6 → 3 →
  // 0, and never below 0.
  first_ = std::max(0, first_ - (ButtonsThatFit() - 1));
  ShowPage();
}
