// Qt tests keep the editor's settings and user files in folders of their own process, never the
// user's: each test program starts from no settings and no user files, and tests running side by
// side do not share them.
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The application's data folder (the user files), below the test location, for this process.
void RemoveTestData() {
  QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

void UseTestSettings() {
  QStandardPaths::setTestModeEnabled(true);
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const QString folder = QDir::tempPath() + "/korvane-test-settings-" + pid;
  QDir(folder).removeRecursively();
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
  QCoreApplication::setApplicationName(QCoreApplication::applicationName() + "-" + pid);
  RemoveTestData();
  qAddPostRoutine(RemoveTestData);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(UseTestSettings)
