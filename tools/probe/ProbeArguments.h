#pragma once

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

struct ProbeCommand;

// The command line one command's parser accepted, read by option name, and the way to refuse it.
class ProbeArguments {
public:
    ProbeArguments(const ProbeCommand& command, const QCommandLineParser& parser);

    bool isSet(const QString& option) const;
    QString value(const QString& option) const;
    QStringList values(const QString& option) const;
    QStringList positional() const;

    // "kestrel-probe COMMAND: problem" and the command's usage on standard error; answers the exit
    // status of a bad command line, 2.
    int refuse(const QString& problem) const;
    static constexpr int refused = 2;

    // The one positional argument, named `name` in the usage; none, after refusing the command line,
    // when there is none or more than one.
    std::optional<QString> onlyPositional(const QString& name) const;

private:
    const ProbeCommand& m_command;
    const QCommandLineParser& m_parser;
};
