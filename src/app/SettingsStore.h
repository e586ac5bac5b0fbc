// The settings' store on this desktop: an INI file in the user's configuration directory
// (organisation and application "Korvane_24"), one group per section.
#pragma once

#include <QSettings>

#include "app/Fileandregistry.h"

class TQtSettingsStore final : public korvane::ISettingsStore {
 public:
  TQtSettingsStore();
  std::optional<std::string> Read(const std::string& section,
                                  const std::string& key) const override;
  void Write(const std::string& section, const std::string& key,
             const std::string& value) override;
  // Writes what is pending to the file.
  void Sync() { settings_.sync(); }

 private:
  mutable QSettings settings_;
};
