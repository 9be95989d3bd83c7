#pragma once

#include <QStringList>
#include <functional>
#include <vector>

// One sub-command of kestrel-probe. Each command's source file registers itself with a static
// ProbeCommand::Registration, so adding a command touches no other file.
struct ProbeCommand {
    QString name;
    QString usage; // shown by "kestrel-probe help"
    std::function<int(const QStringList& args)> run;

    static const std::vector<ProbeCommand>& all();

    struct Registration {
        explicit Registration(ProbeCommand command);
    };
};
