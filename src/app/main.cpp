#include <QApplication>
#include <QTimer>
#include <QWindow>

#include "app/SDIAppForm.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The user's files (filters, tables) live in this application's data folder.
  QApplication::setApplicationName("Korvane_24");
  TSDIAppForm form;
  form.ShowAsLastLeft();
  // `korvane FILE` opens FILE once the window is on the screen: a load while the window manager
  // is still mapping the window leaves it at its first size instead of maximised.
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) {
    const QString file = args.at(1);
    auto* waiting = new QTimer(&form);
    QObject::connect(waiting, &QTimer::timeout, &form, [&form, waiting, file] {
      if (!form.windowHandle() || !form.windowHandle()->isExposed()) return;
      waiting->deleteLater();
      waiting->stop();
      form.OpenFile(file);
    });
    waiting->start(20);
  }
  return QApplication::exec();
}
