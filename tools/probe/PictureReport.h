#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The loop that `decode` and `poster` share: each file decoded and timed, a line of width, height
// and milliseconds (or the reason it failed) per file, a PNG per picture when outDir is given.
namespace PictureReport {

using Decode = std::function<std::optional<QImage>(const QString& absolutePath)>;
using Reason = std::function<QString(const QString& file)>;

// Exit status: 0 when every file gave an undamaged picture (and was written), 1 otherwise. A damaged
// picture's line says "damaged" before its size.
int run(const char* command, const QStringList& files, const QString& outDir, const Decode& decode,
        const Reason& reason);

}
