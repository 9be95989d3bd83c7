#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The user's preferences: values stored in the settings file, falling back to defaults
// registered at run time. Registered defaults belong to the whole application: every
// Preferences object answers with them, whenever it was made. They live only in memory and
// are never written, so a later version can change a default the user never touched.
class Preferences {
public:
    // The user's own file: ~/.config/Kestrel/Kestrel.conf (follows XDG_CONFIG_HOME).
    Preferences();
    // A settings file at an explicit path, for tools and tests.
    explicit Preferences(const QString& filePath);

    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Adds to (or replaces within) the application's registered defaults. Any thread.
    static void registerDefaults(const QVariantMap& defaults);

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key) const;
    QString stringValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    // Forgets the stored value; the registered default answers again.
    void remove(const QString& key);
    // True when a value is stored (registered defaults do not count).
    bool isStored(const QString& key) const;

    // Writes pending changes to the file now (they are also written on destruction).
    void sync();
    QString fileName() const { return m_settings.fileName(); }

private:
    mutable QSettings m_settings;
};
