/*
 * Runs the caller's decode on each file in turn, times it, prints the outcome and, if a folder was
 * given, saves the picture there. A file that fails or is damaged only sets a flag that decides
 * the exit status, and the loop goes on. Only an output folder that cannot be created ends the run
 * early.
 */
#include "PictureReport.h"

#include "decode/DamagedMark.h"
#include "decode/PictureSource.h"
#include "decode/RegularFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

namespace PictureReport {

int run(const char* command, const QStringList& files, const QString& outDir, const Decode& decode,
        const Reason& reason)
{
    // mkpath also makes missing parent folders and succeeds when the folder exists. Checking here
    // means no file is decoded for a folder that cannot be had.
    if (!outDir.isEmpty() && !QDir().mkpath(outDir)) {
        std::fprintf(stderr, "kestrel-probe %s: cannot create %s\n", command, qUtf8Printable(outDir));
        return 1;
    }
    bool anyFailed = false;
    for (const QString& file : files) {
        QElapsedTimer timer;
        timer.start();
        // The counter keeps running from file to file, so only the difference across the decode
        // belongs to this one.
        const qint64 readBefore = RegularFile::bytesReadOnThisThread();
        const std::optional<QImage> image = decode(QFileInfo(file).absoluteFilePath());
        // Taken before any printing or saving, so neither is counted; 12,345,678 ns prints as 12.3
        // ms.
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const qint64 bytesRead = RegularFile::bytesReadOnThisThread() - readBefore;
        if (!image) {
            // The reason callback gets the name as typed, while decode got the absolute path.
            std::printf("%s: failed: %s\n", qUtf8Printable(file), qUtf8Printable(reason(file)));
            anyFailed = true;
            continue;
        }
        // A picture drawn from damaged data is shown, but it is not the photo: the run fails.
        const bool damaged = DamagedMark::isSet(*image);
        anyFailed = anyFailed || damaged;
        // A RAW's picture is its embedded preview or the sensor's render; the reads show what it cost.
        const QString source = PictureSource::of(*image);
        std::printf("%s: %s%d x %d  %.1f ms%s%s", qUtf8Printable(file), damaged ? "damaged: " : "", image->width(),
                    image->height(), ms, source.isEmpty() ? "" : "  from ", qUtf8Printable(source));
        if (bytesRead > 0)
            std::printf("  %lld bytes read", static_cast<long long>(bytesRead));
        std::printf("\n");
        if (!outDir.isEmpty()) {
            // The suffix is added to the full name, so A.JPG and A.RAF become A.JPG.png and
            // A.RAF.png and do not collide.
            const QString target = QDir(outDir).filePath(QFileInfo(file).fileName() + QStringLiteral(".png"));
            if (!image->save(target, "PNG")) {
                std::printf("%s: failed: cannot write %s\n", qUtf8Printable(file), qUtf8Printable(target));
                anyFailed = true;
            }
        }
        // Output to a pipe or file is usually buffered in blocks; flushing shows each result as
        // soon as its file is done.
        std::fflush(stdout);
    }
    return anyFailed ? 1 : 0;
}

}
