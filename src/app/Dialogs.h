// The small dialogs the shell needs from the start: the confirmation box and the new-image dialog.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QLineEdit;

// The program's only message box: a title, a message, OK and Cancel; in its three-button form
// a middle button between them.
class TWngForm : public QDialog {
  Q_OBJECT

 public:
  explicit TWngForm(QWidget* parent = nullptr);

  // Sets the title and the message, shows the box modally and answers Confirmed.
  bool Ask(const QString& title, const QString& message);

  // The three-button form: the buttons' captions, top to bottom; the close box answers the last.
  enum class TChoice { First, Second, Third };
  TChoice Choose(const QString& title, const QString& message, const QString& first,
                 const QString& second, const QString& third);

  bool Confirmed = false;
  QLabel* WngSign;
  QLabel* Wngmsg;
  QPushButton* WngOK;
  QPushButton* WngAlt;  // the middle button, shown only in the three-button form
  QPushButton* WngNOK;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetMessage(const QString& title, const QString& message);
  // In the middle of the screen, the same place at every showing.
  void Centre();
  TChoice choice_ = TChoice::Third;
};

// Puts a top-level window's client area at a screen point, alike before its first showing and
// after.
void PlaceClientArea(QWidget* window, const QPoint& at);

class TNewImage : public QDialog {
  Q_OBJECT

 public:
  explicit TNewImage(QWidget* parent = nullptr);

  int ImageWidth() const;
  int ImageHeight() const;

  QSpinBox* UDWidth;
  QSpinBox* UDHeight;
  QLineEdit* EdWidth;
  QLineEdit* EdHeight;
  QComboBox* ComboBack;
  QPushButton* ButOK;
  QPushButton* ButCancel;

  int BackgroundIndex = 0;  // kept between showings
  bool Accepted = false;

 protected:
  void showEvent(QShowEvent* event) override;
};
