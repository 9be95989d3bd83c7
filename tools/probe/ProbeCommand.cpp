#include "ProbeCommand.h"

namespace {
std::vector<ProbeCommand>& registry()
{
    static std::vector<ProbeCommand> commands;
    return commands;
}
}

const std::vector<ProbeCommand>& ProbeCommand::all() { return registry(); }

ProbeCommand::Registration::Registration(ProbeCommand command) { registry().push_back(std::move(command)); }
