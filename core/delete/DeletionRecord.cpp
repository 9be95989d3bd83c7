/*
 * Turns a delete run's outcome into log lines and recognises, in a log read back, the line that
 * starts a run. of() pairs the kill list with the result and leaves ratings empty; text() writes
 * the record out. DeletionLog uses timeOfRunLine() to split the old log into runs and drop those
 * too old, so the layout text() writes and the one timeOfRunLine() expects must change together.
 */
#include "delete/DeletionRecord.h"

#include <cstdlib>

namespace {

// One field of a line: nothing in it can end the field or the line, and a reader can undo it.
QByteArray field(const QString& text)
{
    QByteArray out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size());
    for (const char c : bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            // Without the cast, where char is signed, the bytes of a multi-byte UTF-8 character
            // would be negative, pass as below 0x20 and be escaped. The byte 0x1b is written as
            // \x1b.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                out += "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    return out;
}

// ISO 8601 with the offset always spelled out, "+00:00" included, in the time's own zone.
QByteArray isoWithOffset(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();
    // The sign is written separately, so the division works on the magnitude: an offset of -12600
    // seconds is 210 minutes, written -03:30.
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + (offset < 0 ? '-' : '+')
         + QByteArray::number(minutes / 60).rightJustified(2, '0') + ':'
         + QByteArray::number(minutes % 60).rightJustified(2, '0');
}

}

DeletionRecord DeletionRecord::of(const QString& cardName, const QString& volumeUUID, const QString& cardRoot,
                                  const QDateTime& time, const QStringList& killList, const DeleteResult& result,
                                  const CardRecord& card)
{
    DeletionRecord record{cardName, volumeUUID, time, {}, {}};
    // The closing slash keeps a root of /media/A from matching /media/AB/x, which is then kept as
    // a full path.
    const QString prefix = cardRoot.endsWith(QLatin1Char('/')) ? cardRoot : cardRoot + QLatin1Char('/');
    // Both lists keep the kill list's order, so each location is the next of one of them.
    qsizetype nextDeleted = 0, nextFailure = 0;
    for (const QString& location : killList) {
        File file{location.startsWith(prefix) ? location.mid(prefix.size()) : location, {}, {}};
        if (const auto read = card.files.constFind(location); read != card.files.cend())
            file.size = read->size;
        // Only the next entry of each list is compared, so one pass is enough. A location that is
        // next in neither moves no index and is recorded as not tried.
        if (nextDeleted < result.deleted.size() && result.deleted[nextDeleted] == location)
            ++nextDeleted;
        else if (nextFailure < result.failures.size() && result.failures[nextFailure].url == location)
            file.reason = result.failures[nextFailure++].reason;
        else
            file.reason = QStringLiteral("not tried");
        record.files.append(file);
    }
    return record;
}

QByteArray DeletionRecord::text() const
{
    QByteArray out = isoWithOffset(time) + '\t' + field(cardName) + '\t' + field(volumeUUID) + '\n';
    for (const File& file : files) {
        out += '\t' + field(file.path) + '\t' + (file.size ? QByteArray::number(*file.size) : QByteArray("?")) + '\t'
             + (file.reason ? "not deleted: " + field(*file.reason) : QByteArray("deleted")) + '\n';
    }
    for (const Rating& rating : ratings) {
        out += '\t' + field(rating.path) + '\t'
             + (rating.stars > 0 ? "rating " + QByteArray::number(rating.stars) : QByteArray("rating cleared")) + '\t'
             + (rating.reason ? "not written: " + field(*rating.reason) : QByteArray("written")) + '\n';
    }
    return out;
}

std::optional<QDateTime> DeletionRecord::timeOfRunLine(const QByteArray& line)
{
    // File and rating lines begin with a tab, so a path that looks like a time cannot start a run.
    if (line.isEmpty() || line.front() == '\t')
        return std::nullopt;
    const qsizetype tab = line.indexOf('\t');
    const QDateTime time =
        QDateTime::fromString(QString::fromLatin1(tab < 0 ? line : line.left(tab)).trimmed(), Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time;
}
