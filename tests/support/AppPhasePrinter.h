#pragma once

#include "state/AppPhase.h"

#include <ostream>

// Readable phases in GoogleTest failures: "cardReady(resumable: true)".
inline void PrintTo(const AppPhase& phase, std::ostream* os) { *os << phase.description().toStdString(); }
