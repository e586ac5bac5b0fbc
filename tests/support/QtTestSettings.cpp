// Qt tests keep the editor's settings in a folder of their own process, never the user's: each
// test program starts from no settings, and tests running side by side do not share a file.
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

void UseTestSettings() {
  QStandardPaths::setTestModeEnabled(true);
  const QString folder = QDir::tempPath() + QString("/korvane-test-settings-%1")
                                               .arg(QCoreApplication::applicationPid());
  QDir(folder).removeRecursively();
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(UseTestSettings)
