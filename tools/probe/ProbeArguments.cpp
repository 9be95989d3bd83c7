/*
 * Passes a command's questions about its options and arguments on to the parser, and prints the
 * problem with the usage when the command line is wrong. Nothing is cached, so answers are
 * meaningful only once the parser has parsed.
 */
#include "ProbeArguments.h"

#include "ProbeCommand.h"

#include <cstdio>

// Both are kept as references and must outlive this object; in ProbeCommand::execute all of them
// last for the whole call.
ProbeArguments::ProbeArguments(const ProbeCommand& command, const QCommandLineParser& parser)
    : m_command(command), m_parser(parser)
{
}

bool ProbeArguments::isSet(const QString& option) const { return m_parser.isSet(option); }

QString ProbeArguments::value(const QString& option) const { return m_parser.value(option); }

QStringList ProbeArguments::values(const QString& option) const { return m_parser.values(option); }

QStringList ProbeArguments::positional() const { return m_parser.positionalArguments(); }

int ProbeArguments::refuse(const QString& problem) const
{
    std::fprintf(stderr, "kestrel-probe %s: %s\nusage: kestrel-probe %s\n", qUtf8Printable(m_command.name),
                 qUtf8Printable(problem), qUtf8Printable(m_command.usage));
    return refused;
}

std::optional<QString> ProbeArguments::onlyPositional(const QString& name) const
{
    const QStringList given = positional();
    if (given.isEmpty()) {
        refuse(ProbeCommand::tr("no %1 given").arg(name));
        return std::nullopt;
    }
    // Only the first extra word is named: for "a b c" the message is about 'b'.
    if (given.size() > 1) {
        refuse(ProbeCommand::tr("unexpected argument '%1'").arg(given[1]));
        return std::nullopt;
    }
    return given.first();
}
