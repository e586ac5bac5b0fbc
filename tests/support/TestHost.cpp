/*
 * Implements the tool host for panel tests around one plain window whose horizontal layout
 * receives panel frames and, on first request, the image view. Each dialog is created once, on
 * first request, parented to that window and kept for the host's life. Host calls are recorded in
 * public counters and lists rather than acting on a real main window.
 */
#include "support/TestHost.h"

#include <QFont>
#include <QHBoxLayout>

#include "colour/Grayscaleform1.h"
#include "paint/Textform1.h"
#include "selection/Enlargeform1.h"
#include "selection/Resizeform1.h"
#include "selection/Rotateform1.h"
#include "support/Pixels.h"
#include "view/Vistelview.h"

namespace korvane::test {

TTestHost::TTestHost() {
  window_.resize(700, 600);
  // The layout is installed on window_ here because MakeFrame and View add their widgets through
  // window_.layout().
  new QHBoxLayout(&window_);
  userDirectory_ = "/nonexistent/userdef";
}

TTestHost::~TTestHost() = default;

QFrame* TTestHost::MakeFrame(int width) {
  auto* frame = new QFrame(&window_);
  frame->setFixedWidth(width);
  frame->setMinimumHeight(560);
  window_.layout()->addWidget(frame);
  return frame;
}

bool TTestHost::MakePicture(int width, int height) {
  if (!document_.LoadOrCreate(width, height, clWhite)) return false;
  // Both bitmaps get the same pixels, so work equals clean and LoadOrCreate's white fill is
  // overwritten.
  for (TDib* b : {&document_.WorkBitmap(), &document_.CleanBitmap()})
    FillPixels(*b, [](int x, int y) { return RGBColor(x, y, 77); });
  return true;
}

void TTestHost::RunBusy(const std::function<void()>& command) {
  // Each command adds one busy count, and the RefreshView that follows adds one repaint.
  ++BusyCommands;
  command();
  RefreshView();
}

TVistelView& TTestHost::View() {
  if (!view_) {
    view_ = new TVistelView(&window_);
    window_.layout()->addWidget(view_);
  }
  return *view_;
}

QMenu* TTestHost::Popup(int number) {
  // Only numbers 11 to 18 get a menu; each is made once and then reused.
  if (number < 11 || number > 18) return nullptr;
  QMenu*& menu = popups_[number];
  if (!menu) {
    menu = new QMenu(&window_);
    menu->setObjectName(QString("PMenu%1").arg(number));
  }
  return menu;
}

TGrayScaleForm& TTestHost::GrayScale() {
  if (!grayScale_) grayScale_ = std::make_unique<TGrayScaleForm>(&window_);
  return *grayScale_;
}

TResizeForm& TTestHost::ResizeDialog() {
  if (!resize_) resize_ = std::make_unique<TResizeForm>(&window_);
  return *resize_;
}

TRotateForm& TTestHost::RotateDialog() {
  if (!rotate_) rotate_ = std::make_unique<TRotateForm>(&window_);
  return *rotate_;
}

TEnlargeForm& TTestHost::EnlargeDialog() {
  if (!enlarge_) enlarge_ = std::make_unique<TEnlargeForm>(&window_);
  return *enlarge_;
}

TTextForm& TTestHost::TextDialog() {
  if (!text_) text_ = std::make_unique<TTextForm>(*this, QFont(), &window_);
  return *text_;
}

bool TTestHost::Ask(const std::string&, const std::string& message) {
  Questions.push_back(message);
  return Answer;
}

bool TTestHost::NewDocumentFrom(TDib&& picture) {
  // Resizes rises only on success.
  if (!document_.LoadOrCreate(std::move(picture))) return false;
  ++Resizes;
  return true;
}

void TTestHost::SaveUserFile(int, const std::string& caption, std::vector<std::uint8_t> payload) {
  // A later save under the same caption replaces the earlier payload.
  SavedUserFiles[caption] = std::move(payload);
}

}  // namespace korvane::test
