#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A photo library program that can take the card over after the cull: darktable imports the
// card's DCIM folder in place, digiKam opens its import tool on it.
class ImportApplication {
public:
    enum class Kind { darktable, digiKam };

    // The programs among darktable and digiKam whose desktop entry is in the XDG application
    // folders (XDG_DATA_HOME, then XDG_DATA_DIRS), in that order.
    static QList<ImportApplication> installed();

    Kind kind() const { return m_kind; }
    // "darktable", "digiKam": the program's own name, as the button shows it.
    QString title() const;
    // The program and every argument that starts it on the card, the desktop entry's own first.
    QStringList commandFor(const QString& cardURL) const;
    // Starts the program on the card, detached from Kestrel and without a shell; false when it
    // could not be started.
    bool open(const QString& cardURL) const;

private:
    ImportApplication(Kind kind, QStringList command) : m_kind(kind), m_command(std::move(command)) {}

    Kind m_kind;
    QStringList m_command;
};
