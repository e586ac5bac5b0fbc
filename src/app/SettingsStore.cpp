/*
 * Reads and writes settings as strings in the INI-format QSettings of the user scope, addressing
 * each value as "section/key". A key that was never written reads back as no value, while a stored
 * empty string reads back as an empty string.
 */
#include "app/SettingsStore.h"

namespace {

// For example, section "View" and key "Scroll" give the path "View/Scroll".
QString Path(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + "/" + QString::fromStdString(key);
}

}  // namespace

TQtSettingsStore::TQtSettingsStore()
    : settings_(QSettings::IniFormat, QSettings::UserScope, "Korvane_24", "Korvane_24") {}

std::optional<std::string> TQtSettingsStore::Read(const std::string& section,
                                                  const std::string& key) const {
  const QVariant value = settings_.value(Path(section, key));
  // An invalid variant means the key is absent, which is kept distinct from an empty stored value.
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void TQtSettingsStore::Write(const std::string& section, const std::string& key,
                             const std::string& value) {
  settings_.setValue(Path(section, key), QString::fromStdString(value));
}
