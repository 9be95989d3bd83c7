/*
 * Finds photo programs through their desktop entries and starts one on a card's DCIM folder. For
 * each program the known entry names are tried in order, and the first entry that can be read
 * supplies the command. That command is stored with the program, extended by the card's folder
 * when needed, and split into program and arguments just before the start.
 */
#include "external/ImportApplication.h"

#include "external/DesktopEntry.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The names the programs' desktop entries have in Debian and in their Flatpak builds.
QStringList desktopIDs(ImportApplication::Kind kind)
{
    switch (kind) {
    case ImportApplication::Kind::darktable:
        return {QStringLiteral("org.darktable.darktable.desktop"), QStringLiteral("darktable.desktop"),
                QStringLiteral("org.darktable.Darktable.desktop")};
    case ImportApplication::Kind::digiKam:
        return {QStringLiteral("org.kde.digikam.desktop"), QStringLiteral("digikam.desktop")};
    }
    return {};
}

QString dcimOf(const QString& cardURL)
{
    return QDir(cardURL).filePath(QStringLiteral("DCIM"));
}

}

QList<ImportApplication> ImportApplication::installed()
{
    QList<ImportApplication> found;
    for (const Kind kind : {Kind::darktable, Kind::digiKam}) {
        for (const QString& id : desktopIDs(kind)) {
            const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
            if (path.isEmpty())
                continue;
            if (const std::optional<DesktopEntry> entry = DesktopEntry::read(path)) {
                found.append(ImportApplication(kind, entry->command));
                // One usable entry is enough; going on would list the same program twice.
                break;
            }
        }
    }
    return found;
}

QString ImportApplication::title() const
{
    return m_kind == Kind::darktable ? QStringLiteral("darktable") : QStringLiteral("digiKam");
}

QStringList ImportApplication::commandFor(const QString& cardURL) const
{
    QStringList command = m_command;
    // The folder appended next is this option's value, so nothing may come between them.
    if (m_kind == Kind::digiKam)
        command.append(QStringLiteral("--download-from"));
    command.append(dcimOf(cardURL));
    return command;
}

bool ImportApplication::open(const QString& cardURL) const
{
    QStringList command = commandFor(cardURL);
    // Needs a non-empty list, which DesktopEntry::read ensures by rejecting empty commands.
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command);
}
