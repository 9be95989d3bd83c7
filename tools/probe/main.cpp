// kestrel-probe: the core library from the command line.
#include "ProbeCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

// Picks a command by the first word on the command line and passes it the remaining words. The
// usage list and the lookup both walk ProbeCommand::all(), so a command found there needs no
// change here. Help that was asked for goes to stdout with exit code 0; a missing or unknown
// command, or a bad option, gets the same list on stderr with exit code 2.
int usage(FILE* out)
{
    std::fprintf(out, "usage: kestrel-probe COMMAND [ARGS...]\n");
    for (const ProbeCommand& command : ProbeCommand::all())
        std::fprintf(out, "  kestrel-probe %s\n", qUtf8Printable(command.usage));
    const QString more = ProbeCommand::tr("kestrel-probe COMMAND --help describes a command and its options.");
    std::fprintf(out, "%s\n", qUtf8Printable(more));
    return out == stderr ? 2 : 0;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The command's own options follow its name and are left to its own parser.
    QCommandLineParser parser;
    // Without this mode, "volumes --json" would fail here on an unknown option; with it, only
    // options before the command name are parsed.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, ProbeCommand::tr("List the commands."));
    parser.addOption(help);
    parser.addPositionalArgument(QStringLiteral("COMMAND"), ProbeCommand::tr("The command to run."),
                                 QStringLiteral("COMMAND [ARGS...]"));
    // parse() reports failure to the caller, whereas process() would print and exit by itself.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "kestrel-probe: %s\n", qUtf8Printable(parser.errorText()));
        return usage(stderr);
    }
    if (parser.isSet(help))
        return usage(stdout);
    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usage(stderr);
    // Taking the name off leaves just the command's own words: "volumes --json" passes on
    // "--json".
    const QString name = args.takeFirst();
    if (name == QLatin1String("help"))
        return usage(stdout);
    for (const ProbeCommand& command : ProbeCommand::all())
        if (command.name == name)
            return command.execute(args);
    std::fprintf(stderr, "kestrel-probe: unknown command '%s'\n", qUtf8Printable(name));
    return usage(stderr);
}
