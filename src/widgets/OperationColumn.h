// A column of flat mode buttons inside a frame, one checked at a time: the combining operations of
// the Shift and Draw panels, the filters of the library panel. The buttons are made the first
// time the frame is shown (75 x 17, bold navy captions, 17 pixels apart from 4 below the top);
// when they do not all fit above the frame's bottom less 14 pixels, a page of them is shown and a
// scroll-up and scroll-down pair, pinned 17 pixels above the bottom, pages through the rest.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QButtonGroup;
class QFrame;
class QToolButton;

class TOperationColumn : public QObject {
 public:
  // Buttons are named buttonPrefix + index; the scroll pair upName and downName.
  TOperationColumn(QFrame* box, const QString& buttonPrefix, const QStringList& captions,
                   const char* upName, const char* downName);

  QToolButton* Up = nullptr;
  QToolButton* Down = nullptr;
  // Empty until the frame is first shown (or Create is called).
  std::vector<QToolButton*> Buttons;
  // Called for each button as it is made.
  std::function<void(int index, QToolButton* button)> OnCreated;

  void Create();
  // The index of the checked button; 0 before the buttons exist.
  int Checked() const;
  // The index of the first button on the page shown.
  int FirstShown() const { return first_; }
  int ButtonsThatFit() const;
  void ScrollUp();
  void ScrollDown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPage();

  QFrame* box_;
  QString prefix_;
  QStringList captions_;
  QButtonGroup* group_ = nullptr;
  int first_ = 0;
};
