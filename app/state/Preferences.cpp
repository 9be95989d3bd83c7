#include "state/Preferences.h"

#include <mutex>

namespace {

const QString kName = QStringLiteral("Kestrel");

// One set for the process, read by every Preferences object.
struct RegisteredDefaults {
    std::mutex lock;
    QVariantMap values;
};

RegisteredDefaults& registeredDefaults()
{
    static RegisteredDefaults defaults;
    return defaults;
}

}

Preferences::Preferences() : m_settings(QSettings::NativeFormat, QSettings::UserScope, kName, kName) {}

Preferences::Preferences(const QString& filePath) : m_settings(filePath, QSettings::IniFormat) {}

void Preferences::registerDefaults(const QVariantMap& defaults)
{
    RegisteredDefaults& registered = registeredDefaults();
    const std::lock_guard guard(registered.lock);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        registered.values.insert(it.key(), it.value());
}

QVariant Preferences::value(const QString& key) const
{
    if (m_settings.contains(key))
        return m_settings.value(key);
    RegisteredDefaults& registered = registeredDefaults();
    const std::lock_guard guard(registered.lock);
    return registered.values.value(key);
}

// The INI format reads every scalar back as text ("true", "false"); QVariant's conversion
// understands those, so a stored false is false and not "a non-empty string".
bool Preferences::boolValue(const QString& key) const { return value(key).toBool(); }

QString Preferences::stringValue(const QString& key) const { return value(key).toString(); }

void Preferences::setValue(const QString& key, const QVariant& value) { m_settings.setValue(key, value); }

void Preferences::remove(const QString& key) { m_settings.remove(key); }

bool Preferences::isStored(const QString& key) const { return m_settings.contains(key); }

void Preferences::sync() { m_settings.sync(); }
