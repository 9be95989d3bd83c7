/*
 * Turns a desktop entry file into a name and a command line split into arguments. Reading goes
 * line by line through the main group, undoes the general escapes of each value, applies the
 * checks that can reject the entry and only then splits the command. The Exec value is thus
 * unescaped twice, first as a string value and then by the quoting rules, and the second pass
 * depends on the first having run.
 */
#include "external/DesktopEntry.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// The general escapes of string values (\s, \n, \t, \r, \\); others stay as they are.
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value.at(i) != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(value.at(i));
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        case '\\': out.append(QLatin1Char('\\')); break;
        default: out.append(QLatin1Char('\\')).append(next);
        }
    }
    return out;
}

// Matches a whole argument of a percent sign and one character, so "%%" matches too and the caller
// has to exempt it.
bool isFieldCode(const QString& argument)
{
    return argument.size() == 2 && argument.at(0) == QLatin1Char('%');
}

}

std::optional<QStringList> DesktopEntry::splitExec(const QString& exec)
{
    QStringList arguments;
    QString current;
    // Kept apart from current being empty, so that "" yields an empty argument while a run of
    // blanks yields none.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                const QChar next = exec.at(i + 1);
                // Within quotes a backslash escapes only these four characters. Before any other
                // it stays, and that character is read on the next turn.
                if (QStringLiteral("\"`$\\").contains(next)) {
                    current.append(next);
                    ++i;
                } else {
                    current.append(c);
                }
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            // A quote may open in the middle of an argument: a"b c"d becomes the single argument
            // ab cd.
            quoted = true;
            inArgument = true;
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    QStringList command;
    for (QString& argument : arguments) {
        // Field codes stand for what the launcher hands over; this launcher hands over its own arguments.
        // "%%" is a literal percent sign. A flatpak export's file-forwarding marks go with the codes.
        if (isFieldCode(argument) && argument != QLatin1String("%%"))
            continue;
        if (argument == QLatin1String("@@") || argument == QLatin1String("@@u"))
            continue;
        // Done after the field code test, so "%%f" is kept and becomes the literal text "%f".
        argument.replace(QLatin1String("%%"), QLatin1String("%"));
        command.append(argument);
    }
    return command;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inMainGroup = false;
    QString type, name, exec, tryExec;
    bool hidden = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches reading off, so a Name or Exec in a later group
            // cannot replace the main one.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        // Only the first equals sign separates, so "Exec=env A=b prog" keeps "env A=b prog" as its
        // value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Name"))
            name = value;
        else if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("TryExec"))
            tryExec = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    if (type != QLatin1String("Application") || hidden || exec.isEmpty())
        return std::nullopt;
    // findExecutable takes an absolute path as it is and looks a bare name up in PATH.
    if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty())
        return std::nullopt;
    std::optional<QStringList> command = splitExec(exec);
    // An Exec of nothing but field codes, such as "%U", splits into an empty list. Refusing it
    // guarantees that a returned entry has a program as its first element.
    if (!command || command->isEmpty())
        return std::nullopt;
    return DesktopEntry{name, *command};
}
