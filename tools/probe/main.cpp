// kestrel-probe: the core library from the command line.
#include "ProbeCommand.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

int usage(FILE* out)
{
    std::fprintf(out, "usage: kestrel-probe COMMAND [ARGS...]\n");
    for (const ProbeCommand& command : ProbeCommand::all())
        std::fprintf(out, "  kestrel-probe %s\n", qUtf8Printable(command.usage));
    return out == stderr ? 2 : 0;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage(stderr);
    const QString name = args.takeFirst();
    if (name == QLatin1String("help") || name == QLatin1String("--help"))
        return usage(stdout);
    for (const ProbeCommand& command : ProbeCommand::all())
        if (command.name == name)
            return command.run(args);
    std::fprintf(stderr, "kestrel-probe: unknown command '%s'\n", qUtf8Printable(name));
    return usage(stderr);
}
