// The per-user settings store: texts by application name, section and key.
// An INI file in the user's configuration folder
// (~/.config/<application>/<application>.ini on Linux), written through
// QSettings; the application name is the program name at the time of each
// call, so a renamed executable keeps settings of its own.
#pragma once

#include <optional>
#include <string>

class SettingsStore {
 public:
  // The stored text, `default_value` when the key is missing, or nullopt when
  // the store cannot be read.
  static std::optional<std::string> GetSetting(const std::string& section, const std::string& key,
                                               const std::string& default_value);
  // Stores `value`; false when the store cannot be written.
  static bool SaveSetting(const std::string& section, const std::string& key,
                          const std::string& value);
};
