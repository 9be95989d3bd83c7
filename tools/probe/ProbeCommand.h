#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <vector>

class ProbeArguments;

// One sub-command of kestrel-probe. Each command's source file registers itself with a static
// ProbeCommand::Registration, so adding a command touches no other file. A command declares its
// options and arguments on a QCommandLineParser of its own, which gives it its own --help.
struct ProbeCommand {
    Q_DECLARE_TR_FUNCTIONS(ProbeCommand)

public:
    QString name;
    QString usage;           // "scan CARD [--json]": listed by "kestrel-probe help", repeated when refused
    const char* description; // the command's --help; marked with QT_TRANSLATE_NOOP("ProbeCommand", …)
    std::function<void(QCommandLineParser& parser)> declare;
    std::function<int(const ProbeArguments& arguments)> run;

    static const std::vector<ProbeCommand>& all();

    // args are the words after the command's name. --help is answered on standard output with
    // status 0; a command line the parser refuses, on standard error with the usage and status 2.
    int execute(const QStringList& args) const;

    struct Registration {
        explicit Registration(ProbeCommand command);
    };
};
