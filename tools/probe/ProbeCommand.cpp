#include "ProbeCommand.h"

#include "ProbeArguments.h"

#include <cstdio>

namespace {
std::vector<ProbeCommand>& registry()
{
    static std::vector<ProbeCommand> commands;
    return commands;
}
}

const std::vector<ProbeCommand>& ProbeCommand::all() { return registry(); }

ProbeCommand::Registration::Registration(ProbeCommand command) { registry().push_back(std::move(command)); }

int ProbeCommand::execute(const QStringList& args) const
{
    QCommandLineParser parser;
    parser.setApplicationDescription(tr(description));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, tr("Show this help."));
    parser.addOption(help);
    declare(parser);
    const ProbeArguments arguments(*this, parser);
    // The parser takes the program's name first, as in argv.
    const QString program = QCoreApplication::arguments().value(0, QStringLiteral("kestrel-probe"));
    if (!parser.parse(QStringList{program} + args))
        return arguments.refuse(parser.errorText());
    if (parser.isSet(help)) {
        // The parser names the program as it was started; the command is part of its name here.
        QString text = parser.helpText();
        const qsizetype at = text.indexOf(program);
        if (at >= 0)
            text.replace(at, program.size(), QStringLiteral("kestrel-probe ") + name);
        std::fputs(qUtf8Printable(text), stdout);
        return 0;
    }
    return run(arguments);
}
