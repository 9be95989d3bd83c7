// The card walk and pairing against the floor of any walk, on a card of 5,000 shots (10,000 files),
// warm cache. Capture dates are left out: this measures the inventory. The floor is the walk `find
// DCIM -type f` makes (readdir with the entry types it hands over, a stat only where it has none),
// run in this process like Kestrel's, so neither side pays a process start. Repetitions of all
// benchmarks are interleaved, so drift in the machine's speed falls on each alike; compare medians.
#include "media/CardScanner.h"
#include "media/Pairing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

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

// Regular files below path, as find -type f lists them; entries with an unknown type are stat'ed.
void walk(const std::string& path, std::vector<std::string>& files)
{
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : (S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN);
        }
        if (type == DT_DIR)
            walk(path + '/' + name, files);
        else if (type == DT_REG)
            files.push_back(path + '/' + name);
    }
    closedir(dir);
}

// The walk alone, as Kestrel lists a card's files.
void kestrelWalk(benchmark::State& state)
{
    qsizetype files = 0;
    for (auto _ : state) {
        const QStringList list = CardScanner::listFiles(card(), FileManager::defaultManager());
        files = list.size();
        benchmark::DoNotOptimize(list.constData());
    }
    state.counters["files"] = double(files);
}

void walkFloor(benchmark::State& state)
{
    const std::string dcim = QFile::encodeName(card()).toStdString() + "/DCIM";
    size_t files = 0;
    for (auto _ : state) {
        std::vector<std::string> list;
        walk(dcim, list);
        files = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["files"] = double(files);
}

}

BENCHMARK(kestrelWalk)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2)->Repetitions(9);
BENCHMARK(walkFloor)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2)->Repetitions(9);
BENCHMARK(kestrelInventory)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2)->Repetitions(9);
BENCHMARK(kestrelScanWithoutReads)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2)->Repetitions(9);

int main(int argc, char** argv)
{
    // Interleaved repetitions unless the command line says otherwise (later flags win).
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, {interleave, aggregates});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
