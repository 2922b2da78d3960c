#include "SettingsStore.h"

#include <QSettings>
#include <QString>
#include <charconv>
#include <cfenv>
#include <cmath>
#include <regex>

#include "ProgramName.h"

namespace {

QString Key(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + u'/' + QString::fromStdString(key);
}

QSettings Store() {
  const QString application = QString::fromStdString(ProgramName());
  return QSettings(QSettings::IniFormat, QSettings::UserScope, application, application);
}

}  // namespace

std::optional<std::string> SettingsStore::GetSetting(const std::string& section,
                                                     const std::string& key,
                                                     const std::string& default_value) {
  QSettings settings = Store();
  if (settings.status() != QSettings::NoError) return std::nullopt;
  const QVariant value = settings.value(Key(section, key));
  if (!value.isValid()) return default_value;
  return value.toString().toStdString();
}

bool SettingsStore::SaveSetting(const std::string& section, const std::string& key,
                                const std::string& value) {
  QSettings settings = Store();
  if (!settings.isWritable()) return false;
  settings.setValue(Key(section, key), QString::fromStdString(value));
  settings.sync();
  return settings.status() == QSettings::NoError;
}

std::optional<long long> RoundedNumber(const std::string& text) {
  static const std::regex number(R"(\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*)");
  if (!std::regex_match(text, number)) return std::nullopt;
  // from_chars ignores the locale (the application sets the user's own).
  const size_t first = text.find_first_not_of(" \t\r\n\f\v");
  const size_t last = text.find_last_not_of(" \t\r\n\f\v");
  const char* begin = text.data() + first;
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + last + 1, value);
  if (error != std::errc() || end != text.data() + last + 1) return std::nullopt;
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
  // nearbyint rounds in the current mode: to nearest, halves to even.
  std::fesetround(FE_TONEAREST);
  return static_cast<long long>(std::nearbyint(value));
}
