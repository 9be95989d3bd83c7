#include "decode/RowBands.h"

#include <QThread>
#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace RowBands {

void run(int rows, const std::function<void(int first, int last)>& work)
{
    if (rows <= 0)
        return;
    // A band under 128 rows is not worth a thread.
    const int bands = std::clamp(rows / 128, 1, std::max(1, QThread::idealThreadCount()));
    const auto start = [&](int band) { return int(qint64(rows) * band / bands); };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(bands - 1));
    for (int band = 1; band < bands; ++band) {
        try {
            helpers.emplace_back(work, start(band), start(band + 1));
        } catch (const std::system_error&) {
            // No thread to be had: this one does the band.
            work(start(band), start(band + 1));
        }
    }
    work(0, start(1));
    for (std::thread& helper : helpers)
        helper.join();
}

}
