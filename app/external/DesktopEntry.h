#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The part of a desktop entry (a program's freedesktop.org menu entry) that starting the
// program takes: whether it is there for the user, and its command line split into arguments.
struct DesktopEntry {
    QString name;
    // The Exec key unquoted into program and arguments, field codes (%f, %U, …) left out.
    QStringList command;

    // None when the file cannot be read, is no application entry, is hidden (a user's deletion),
    // names no command, or its TryExec program is not installed.
    static std::optional<DesktopEntry> read(const QString& path);
    // The Exec value's arguments by the desktop entries' quoting rules; none when the quoting is broken.
    static std::optional<QStringList> splitExec(const QString& exec);
};
