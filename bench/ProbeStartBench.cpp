// Process start: kestrel-probe from spawn to exit for `help` (the dynamic linker's work, static
// initialisers and main's first lines), for `scan` of a small card of stills, and for a first poster
// frame, which loads FFmpeg on demand. /bin/true is the floor of a spawn. Each carries the shared
// objects and relocations of one run, as the dynamic linker counts them (LD_DEBUG).
#include "SampleCard.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string probe = KESTREL_BINARY_DIR "/tools/kestrel-probe";

const QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Eight shots: stills only, no clip.
const std::string& stillsCard()
{
    static const std::string root = [] {
        const QString path = workDir().filePath("stills");
        QString error;
        if (!SampleCard::write(path, SampleCardOptions{8, 0.05, 1}, &error))
            qFatal("%s", qPrintable(error));
        return path.toStdString();
    }();
    return root;
}

const std::string& clip()
{
    static const std::string path = [] {
        const QString root = workDir().filePath("clips");
        QString error;
        if (!SampleCard::write(root, SampleCardOptions{9, 0.05, 1}, &error))
            qFatal("%s", qPrintable(error));
        return (root + "/DCIM/100_CAM/IMG_0009.MP4").toStdString();
    }();
    return path;
}

// Runs the command to its end with its output thrown away; false when it could not run or failed.
bool runToExit(const std::vector<std::string>& command, char** environment = environ)
{
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Shared objects loaded and relocations processed by one run, from the dynamic linker's own report.
void countLinking(benchmark::State& state, const std::vector<std::string>& command)
{
    const QString log = workDir().filePath("ld");
    std::vector<std::string> variables = {"LD_DEBUG=files,statistics", "LD_DEBUG_OUTPUT=" + log.toStdString()};
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    if (!runToExit(command, environment.data()))
        return;
    QSet<QString> objects;
    qint64 relocations = 0;
    const QDir dir(workDir().path());
    for (const QString& name : dir.entryList({"ld.*"}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLocal8Bit(file.readAll());
        for (const QRegularExpressionMatch& match : QRegularExpression("file=(\\S+)").globalMatch(text))
            objects.insert(match.captured(1));
        const QRegularExpressionMatch final = QRegularExpression("final number of relocations: (\\d+)").match(text);
        relocations += final.captured(1).toLongLong();
        file.remove();
    }
    state.counters["objects"] = double(objects.size());
    state.counters["relocations"] = double(relocations);
}

void spawnToExit(benchmark::State& state, const std::vector<std::string>& command)
{
    for (auto _ : state) {
        if (!runToExit(command)) {
            state.SkipWithError("the command failed");
            return;
        }
    }
    countLinking(state, command);
}

void ProbeHelp(benchmark::State& state) { spawnToExit(state, {probe, "help"}); }
void ProbeScanStills(benchmark::State& state) { spawnToExit(state, {probe, "scan", stillsCard()}); }
void ProbeFirstPoster(benchmark::State& state) { spawnToExit(state, {probe, "poster", clip()}); }
void SpawnFloor(benchmark::State& state) { spawnToExit(state, {"/bin/true"}); }

}

BENCHMARK(SpawnFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ProbeHelp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ProbeScanStills)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ProbeFirstPoster)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
