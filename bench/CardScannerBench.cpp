// The card walk and pairing against `find DCIM -type f`, the floor of any walk, on a card of
// 5,000 shots (10,000 files), warm cache. Capture dates are left out: this measures the inventory.
#include "media/CardScanner.h"
#include "media/Pairing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

class NoMetadata : public MetadataReading {
public:
    std::optional<ImageMetadata> metadata(const QString&) const override { return std::nullopt; }
};

const QString& card()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        for (int folder = 0; folder < 50; ++folder) {
            const QString path = dir.path() + QString("/DCIM/%1_CAM").arg(100 + folder);
            QDir().mkpath(path);
            for (int shot = 0; shot < 100; ++shot) {
                const QString stem = path + QString("/DSCF%1").arg(folder * 100 + shot, 4, 10, QChar('0'));
                for (const char* extension : {".JPG", ".RAF"}) {
                    QFile file(stem + extension);
                    if (file.open(QIODevice::WriteOnly))
                        file.write("x");
                }
            }
        }
        return dir.path();
    }();
    return root;
}

// Walk, pair and sort: the scan without its metadata reads.
void kestrelInventory(benchmark::State& state)
{
    size_t shots = 0;
    for (auto _ : state) {
        auto items = Pairing::pair(CardScanner::listFiles(card(), FileManager::defaultManager()));
        sortByShotOrder(items);
        shots = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["shots"] = double(shots);
}

// The whole scan with a reader that answers at once: adds the cost of the read window.
void kestrelScanWithoutReads(benchmark::State& state)
{
    const NoMetadata reader;
    for (auto _ : state) {
        const auto inventory = CardScanner::scanBlocking(card(), reader, FileManager::defaultManager());
        benchmark::DoNotOptimize(inventory.items.data());
    }
}

void findFloor(benchmark::State& state)
{
    const QByteArray command = "find '" + QFile::encodeName(card()) + "/DCIM' -type f >/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.constData()));
}

}

BENCHMARK(kestrelInventory)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(kestrelScanWithoutReads)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(findFloor)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK_MAIN();
