// kestrel-probe scan CARD [--json]: the card's shots in presentation order, with the bursts they form.
#include "JsonLine.h"
#include "ProbeArguments.h"
#include "ProbeCommand.h"

#include "media/BurstGrouping.h"
#include "media/CardScanner.h"
#include "metadata/ExifReader.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

namespace {

// Gives an empty string when there is no date.
QString dateText(const std::optional<QDateTime>& date)
{
    return date ? date->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")) : QString();
}

void declare(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("CARD"), ProbeCommand::tr("A camera card: a folder holding DCIM."));
    parser.addOption({QStringLiteral("json"), ProbeCommand::tr("One JSON object a shot.")});
}

// A wrong command line gives status 2, a path that is not a camera card gives 1, and a finished
// scan gives 0, even if it found no shots or skipped some names.
int run(const ProbeArguments& args)
{
    // onlyPositional has already printed the problem and the usage when it returns nothing, so
    // only the status is left to hand back.
    const std::optional<QString> given = args.onlyPositional(QStringLiteral("CARD"));
    if (!given)
        return ProbeArguments::refused;
    const QString card = *given;
    const bool json = args.isSet(QStringLiteral("json"));
    const QString root = QFileInfo(card).absoluteFilePath();
    FileManager& files = FileManager::defaultManager();
    // isDir is false for a missing path as well as for a plain file, hence the wording of the
    // message. Testing this first keeps such a path from being reported as a folder without DCIM.
    if (!QFileInfo(root).isDir()) {
        std::fprintf(stderr, "kestrel-probe scan: %s does not exist or is not a folder\n", qUtf8Printable(card));
        return 1;
    }
    if (!CardScanner::isCameraCard(root, files)) {
        std::fprintf(stderr, "kestrel-probe scan: %s holds no DCIM folder; it is not a camera card\n",
                     qUtf8Printable(card));
        return 1;
    }

    // The clock covers the scan up to the moment its result is in hand; grouping the bursts and
    // printing come after it is read.
    QElapsedTimer timer;
    timer.start();
    const ExifReader reader;
    const CardInventory inventory = CardScanner::scan(root, reader, files).result();
    const std::vector<MediaItem>& items = inventory.items;
    const qint64 elapsed = timer.elapsed();

    // Bursts are formed over the whole list and then looked up by position, so items must not be
    // reordered or filtered between here and the loop below.
    const std::vector<Burst> bursts = BurstGrouping::group(items);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const MediaItem& item = items[index];
        const std::optional<Burst> burst = BurstGrouping::burstAt(bursts, index);
        if (json) {
            JsonLine line;
            line.open();
            line.field("id", item.id());
            line.field("kind", rawValue(item.kind()));
            line.field("raw", item.rawURL());
            line.field("preview", item.previewURL());
            line.field("video", item.videoURL());
            line.field("captureDate", item.captureDate());
            // A shot outside any burst has no "burst" key at all, unlike a missing capture date,
            // which is written as null.
            if (burst)
                line.field("burst", burst->number);
            line.close();
            std::printf("%s\n", line.text().c_str());
        } else {
            // The dash holds the first column for a shot without a date, so that splitting a line
            // on spaces still finds a word there.
            const QString date = item.captureDate() ? dateText(item.captureDate()) : QStringLiteral("-");
            std::printf("%-20s  %-5s  %-28s  %s\n", qUtf8Printable(date), qUtf8Printable(rawValue(item.kind())),
                        qUtf8Printable(item.filename()), qUtf8Printable(item.id()));
        }
    }
    // This count and the summary go to standard error, which leaves standard output with nothing
    // but shots, one a line, for a program to read.
    if (inventory.skippedNames > 0)
        std::fprintf(stderr, "%lld files and folders skipped: their names are not valid UTF-8\n",
                     static_cast<long long>(inventory.skippedNames));
    std::fprintf(stderr, "%zu shots in %lld ms\n", items.size(), static_cast<long long>(elapsed));
    return 0;
}

// The constructor adds the command to a list that is created on first use, so it does not matter
// which source file's registration runs first.
const ProbeCommand::Registration registration{
    {"scan", "scan CARD [--json]",
     QT_TRANSLATE_NOOP("ProbeCommand", "Lists the shots of a card in the order Kestrel presents them: capture time,\n"
                                       "kind, file name and id. Names that are not valid UTF-8 are left out and counted\n"
                                       "on standard error."),
     declare, run}};

}
