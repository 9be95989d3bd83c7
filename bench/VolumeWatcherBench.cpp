// One rescan of the volume watcher with 50 mounts in the table: the pure candidate reading over a
// recorded table, and a real rescan (mount table through libmount, udev lookups) in a private mount
// namespace topped up to 50 mounts with tmpfs cards under /run/media.
#include "cards/MountTable.h"
#include "cards/VolumeCandidates.h"
#include "cards/VolumeWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/mount.h>

namespace {

constexpr int mounts = 50;

// The rows follow the layout of /proc/self/mountinfo: five system mounts, then 45 generated ones
// shared evenly between vfat cards, NFS shares and cgroup mounts, 15 of each.
QByteArray recordedTable()
{
    QByteArray table = "26 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                       "22 26 0:20 / /proc rw - proc proc rw\n"
                       "21 26 0:19 / /sys rw - sysfs sysfs rw\n"
                       "23 26 0:5 / /dev rw - devtmpfs udev rw\n"
                       "27 26 8:2 / /home rw - ext4 /dev/sda2 rw\n";
    for (int i = 5; i < mounts; ++i) {
        // For i = 6 the row is mount 16 on device 8:22 at CARD6; the leading 1 keeps the generated
        // mount IDs apart from those of the fixed rows.
        if (i % 3 == 0)
            table += QByteArray("1") + QByteArray::number(i) + " 26 8:" + QByteArray::number(16 + i) +
                " / /run/media/anna/CARD" + QByteArray::number(i) + " rw - vfat /dev/sd" + QByteArray::number(i) + " rw\n";
        else if (i % 3 == 1)
            table += QByteArray("1") + QByteArray::number(i) + " 26 0:" + QByteArray::number(40 + i) +
                " / /media/nas" + QByteArray::number(i) + " rw - nfs4 nas:/x rw\n";
        else
            table += QByteArray("1") + QByteArray::number(i) + " 26 0:" + QByteArray::number(40 + i) +
                " / /sys/fs/cgroup/x" + QByteArray::number(i) + " rw - cgroup2 cgroup2 rw\n";
    }
    return table;
}

void candidateReading(benchmark::State& run)
{
    const QByteArray table = recordedTable();
    // One USB reader serves for all disks: the 15 cards and the two ext4 partitions have major 8,
    // so 17 of the 50 volumes carry a copy of it.
    const BlockDevice reader{{{"ID_BUS", "usb"}, {"ID_FS_UUID", "3A5F-1C2B"}}, true, {"block", "usb"}};
    for (auto _ : run) {
        std::vector<MountedVolume> volumes;
        for (MountEntry& entry : MountTable::parse(table)) {
            // Read before the next line moves the entry away.
            const bool disk = entry.major == 8;
            volumes.push_back(MountedVolume{std::move(entry), disk ? std::optional(reader) : std::nullopt});
        }
        benchmark::DoNotOptimize(VolumeCandidates::candidates(volumes));
    }
    run.SetLabel(std::to_string(mounts) + " mounts, parse included");
}
BENCHMARK(candidateReading)->Unit(benchmark::kMicrosecond);

bool privateNamespace = false;
bool madeMediaFolder = false;

void realRescan(benchmark::State& run)
{
    if (!privateNamespace) {
        run.SkipWithError("no private mount namespace (needs root): nothing was mounted");
        return;
    }
    // Declared before the watcher, whose callback writes to it by reference, so it outlives the
    // watcher.
    QStringList last;
    VolumeWatcher watcher([&](const QStringList& urls) { last = urls; });
    for (auto _ : run)
        watcher.rescan();
    run.SetLabel(std::to_string(MountTable::read().size()) + " mounts, " + std::to_string(last.size()) + " candidates");
}
BENCHMARK(realRescan)->Unit(benchmark::kMicrosecond);

// Tops the table up to 50 mounts, visible to this process only.
bool mountCards()
{
    // The order matters: the new namespace starts with copies of the mounts, which may still be
    // shared with the host, and making them private recursively keeps the mounts below from
    // spreading there.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // Checked before the tmpfs covers the path, so the flag tells whether the underlying folder
    // was created here and is main's to remove.
    madeMediaFolder = !QDir("/run/media").exists() && QDir().mkpath("/run/media");
    if (::mount("tmpfs", "/run/media", "tmpfs", 0, "size=1m") != 0)
        return false;
    // The table is read again on each turn because the number of mounts already there varies:
    // starting from 30, the loop adds 20 cards, and ten of them get a DCIM folder.
    for (int i = 0; MountTable::read().size() < size_t(mounts); ++i) {
        const QString point = QString("/run/media/bench/CARD%1").arg(i);
        QDir().mkpath(point);
        if (::mount("tmpfs", point.toUtf8().constData(), "tmpfs", 0, "size=64k") != 0)
            return false;
        if (i % 2 == 0)
            QDir().mkpath(point + "/DCIM");
    }
    return true;
}

}

int main(int argc, char** argv)
{
    // Comes before the application object because unshare moves only the calling thread; threads
    // started later inherit the new namespace.
    privateNamespace = mountCards();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The mounts go with the namespace; a mount point made for them goes too.
    if (privateNamespace)
        ::umount2("/run/media", MNT_DETACH);
    if (madeMediaFolder)
        QDir().rmdir("/run/media");
    return 0;
}
