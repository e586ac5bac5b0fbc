// The main window while a long operation runs: the busy state, which input waits, which is held
// back and which gets through (Escape), and the progress host the operations report to.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/SDIAppForm.h"
#include "view/Vistelview.h"

// --- long operations -----------------------------------------------------------------------

TSDIAppForm::TBusy::TBusy(TSDIAppForm& form) : form_(form) {
  if (form_.busy_++ > 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  form_.escapePressed_ = false;  // a press from before is no stop of this command
}

TSDIAppForm::TBusy::~TBusy() {
  if (--form_.busy_ > 0) return;
  QApplication::restoreOverrideCursor();
  form_.escapePressed_ = false;
  form_.ScheduleImageInput();
}

bool TSDIAppForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
        escapeHeld_ = event->type() == QEvent::KeyPress;
        // The key's state cannot be asked between polls: a tap there would be missed. Every press
        // while a command runs stops it at the next poll, however short.
        if (escapeHeld_ && busy_ > 0) escapePressed_ = true;
      }
      // While an operation runs, only Escape gets through (and it only stops the operation).
      if (busy_ > 0) return true;
      if (event->type() == QEvent::KeyPress && IsTextField(watched) && EditsText(*key))
        editedField_ = watched;
      return false;
    }
    case QEvent::ShortcutOverride:
      if (busy_ > 0) return true;
      // A field keeps Undo and Redo for itself only while it is being edited: once a command has
      // changed the picture, or another field has the focus, the keys undo the picture.
      if (IsHistoryKey(*static_cast<QKeyEvent*>(event)) && IsTextField(watched) &&
          editedField_ != watched) {
        event->ignore();
        return true;
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      // The window itself sees every button, so that Qt's record of them stays true; the image's
      // input waits for the step to end, any other widget's is dropped.
      if (!watched->isWidgetType()) return false;
      return HoldImageInput(watched, event) || busy_ > 0;
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return HoldImageInput(watched, event);
    case QEvent::Wheel:
    case QEvent::Shortcut:
      return busy_ > 0;
    default:
      return QMainWindow::eventFilter(watched, event);
  }
}

bool TSDIAppForm::IsHistoryKey(const QKeyEvent& key) const {
  const QKeySequence pressed(key.keyCombination());
  return UndoItem->shortcuts().contains(pressed) || RedoItem->shortcuts().contains(pressed);
}

bool TSDIAppForm::IsTextField(const QObject* object) {
  return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
         qobject_cast<const QTextEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object);
}

bool TSDIAppForm::EditsText(const QKeyEvent& key) {
  if (key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut)) return true;
  if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete) return true;
  const QString text = key.text();
  return !text.isEmpty() && text.front().isPrint() &&
         !(key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

std::string TSDIAppForm::StatusText() const { return StatusPanelText(0).toStdString(); }

void TSDIAppForm::SetStatusText(const std::string& text) {
  SetStatusPanelText(0, QString::fromStdString(text));
  StatusPanels[0]->repaint();
}

bool TSDIAppForm::EscapeHeld() {
  QCoreApplication::processEvents();
  const bool stop = escapeHeld_ || escapePressed_;
  escapePressed_ = false;
  return stop;
}

void TSDIAppForm::WaitEscapeReleased() {
  QElapsedTimer waited;
  waited.start();
  while (escapeHeld_ && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::int64_t TSDIAppForm::NowMilliseconds() { return clock_.elapsed(); }

void TSDIAppForm::OnAborted() {
  RefreshView();
  escapeHeld_ = false;
  escapePressed_ = false;
}

