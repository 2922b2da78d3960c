#include "transformer/gui/SettingsStore.h"

#include <QSettings>
#include <QString>

#include "common/ProgramName.h"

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
