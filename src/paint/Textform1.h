// "Edit Text": the text, the font it is drawn in, super-sampling and rotation. "OK" draws the
// glyphs white on black in the main window's font, makes the piece from them and lets it float
// over the picture from the point where the dialog was opened; "Cancel" makes nothing.
#pragma once

#include <QDialog>

#include <functional>

#include "base/Geometry.h"
#include "paint/Text.h"

class IToolHost;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

class TTextForm : public QDialog {
  Q_OBJECT

 public:
  // `font` is the main window's, which "Change font" changes through ChangeFont.
  TTextForm(IToolHost& host, const QFont& font, QWidget* parent = nullptr);

  QLineEdit* TextEdit;
  QLabel* LabFont;
  QPushButton* TextFont;
  QPushButton* TextOK;
  QPushButton* TextNOK;
  QRadioButton* PPnop;
  QRadioButton* PPsuper;
  QSpinBox* UDsuperN;  // its edit field is PPsuperN
  QLineEdit* PPsuperN;
  QCheckBox* PPRotoChk;
  QSpinBox* PPRotoUD;  // its edit field is PPRotoEdit
  QLineEdit* PPRotoEdit;
  QSlider* PPRoto_track;

  // The main window's font dialog.
  std::function<void()> ChangeFont;

  // Remembers the image point, shows the dialog modally at the pointer.
  void OpenTextDialog(int x, int y);
  void TextOKClick();
  void TextNOKClick();
  void TextFontClick();
  void FormActivate();
  void PPRoto_trackChange(int position);
  void PPRotoEditChange(const QString& text);

  // What the controls ask for: a field without a number gives its default, numbers are held
  // within their ranges; SuperN is 1 with "normal aliased text".
  korvane::TTextPieceParams Params() const;
  // "Font:  " + name + " - " + style + " - " + size.
  static QString FontCaption(const QFont& font);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  IToolHost& host_;
  const QFont& font_;
  korvane::TPoint at_;
};
