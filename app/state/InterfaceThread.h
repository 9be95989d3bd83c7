#pragma once

#include <functional>

// Runs work on the interface thread, posted from any thread (a WorkReceiver living there). Work still
// queued when the application goes is dropped, not run.
namespace InterfaceThread {

void post(std::function<void()> work);

}
