#pragma once

#include "SampleCard.h"

#include <QString>
#include <functional>

// What the benchmark programs share: the sample cards they run on, written once below the
// program's own folder (cards/) and kept for later runs, and a wait that keeps the event loop going.
namespace BenchCards {

// The folder the cards live in, with a trailing slash.
QString root();
// The card called name below root(), written with these options in a child process unless it is
// there complete already; call it before anything else allocates. False when it could not be written.
bool ensure(const char* name, const SampleCardOptions& options);
// Runs the event loop until done() holds; false when it did not within the time.
bool spin(const std::function<bool()>& done, int milliseconds = 30000);

}
