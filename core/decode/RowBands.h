#pragma once

#include <functional>

// Work over the rows of a picture split into bands, one per core, each on a thread of its own and
// the first on the calling thread; returns once every band is done.
namespace RowBands {

void run(int rows, const std::function<void(int first, int last)>& work);

}
