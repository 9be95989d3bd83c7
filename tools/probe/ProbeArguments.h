#pragma once

#include <QCommandLineParser>
#include <QStringList>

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

private:
    const ProbeCommand& m_command;
    const QCommandLineParser& m_parser;
};
