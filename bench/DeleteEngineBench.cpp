// The delete run over 20,000 files (10,000 shots, RAF + JPG, in 20 folders), against the floor of
// any delete: unlink of each path, run in this process. The files are written again, untimed, before
// every round. Compare medians: repetitions are interleaved.
#include "delete/DeleteEngine.h"
#include "media/CardScanner.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int folders = 20;
constexpr int shotsPerFolder = 500;

const QTemporaryDir& cardDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes the card's files (one byte each) and returns their locations.
QStringList writeCard()
{
    QStringList files;
    const QString root = cardDir().path();
    for (int folder = 0; folder < folders; ++folder) {
        const QString path = root + QString("/DCIM/%1_CAM").arg(100 + folder);
        QDir().mkpath(path);
        for (int shot = 0; shot < shotsPerFolder; ++shot) {
            const QString stem = path + QString("/DSCF%1").arg(folder * shotsPerFolder + shot, 5, 10, QChar('0'));
            for (const char* extension : {".RAF", ".JPG"}) {
                const QByteArray name = QFile::encodeName(stem + extension);
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    (void)::write(fd, "x", 1);
                    ::close(fd);
                }
                files.append(stem + extension);
            }
        }
    }
    return files;
}

void kestrelDelete(benchmark::State& state)
{
    qsizetype deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeCard();
        const CardRecord record = CardScanner::recordCard(cardDir().path(), FileManager::defaultManager());
        const QStringList killList = CardScanner::listFiles(cardDir().path(), FileManager::defaultManager());
        state.ResumeTiming();
        const DeleteResult result =
            DeleteEngine::execute(killList, cardDir().path(), record, FileManager::defaultManager());
        deleted = result.deleted.size();
    }
    state.counters["deleted"] = double(deleted);
}

void unlinkFloor(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList files = writeCard();
        state.ResumeTiming();
        for (const QString& file : files)
            ::unlink(QFile::encodeName(file).constData());
    }
}

BENCHMARK(kestrelDelete)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(unlinkFloor)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}

BENCHMARK_MAIN();
