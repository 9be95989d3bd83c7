/*
 * Turns a SessionSnapshot into compact JSON and back. Decoding looks at the same bytes twice:
 * QJsonDocument checks the syntax and supplies most values, then TopLevelWalker goes over the raw
 * text to count member names and fetch the index as it was written. A file that breaks one of the
 * checks is refused whole, with no partly filled snapshot. Both directions report failure by an
 * empty optional, with a reason in the error string when the caller passes one.
 */
#include "session/SessionFileFormat.h"

#include "media/TextOrder.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// These names are the file format itself, shared by encode and decode. All but the ratings are
// required on reading, so renaming one of those makes existing saves unreadable.
const QString kVolumeUUID = QStringLiteral("volumeUUID");
const QString kInventoryHash = QStringLiteral("inventoryHash");
const QString kRejectedIDs = QStringLiteral("rejectedIDs");
const QString kCurrentIndex = QStringLiteral("currentIndex");
const QString kSavedAt = QStringLiteral("savedAt");
const QString kRatings = QStringLiteral("ratings");
// Has the same value as CullSession::maxRating and must follow it: encode does not check ratings,
// so if only the other were raised to 6, a shot with 6 stars would make decode refuse the whole
// save.
constexpr int maxStars = 5;

// A top-level member as it stands in the text: its decoded name and the raw bytes of its value.
struct RawMember {
    QString name;
    QByteArray value;
};

// Walks the top-level object of a document QJsonDocument has already accepted, to see what it
// hides: it keeps only the last of repeated names and turns every number into a double, so
// "1.0", "1e3" and integers beyond 64 bits could not be told from integers after parsing.
class TopLevelWalker {
public:
    explicit TopLevelWalker(const QByteArray& text) : m_text(text) {}

    // Lists the members in text order with repeats kept: {"a":1,"a":2} gives a with 1 and a with
    // 2. Nested objects are passed over as one raw value. Text after the closing brace is not
    // looked at, because the parser has already refused it.
    std::optional<std::vector<RawMember>> members()
    {
        if (m_text.startsWith("\xEF\xBB\xBF"))
            m_pos = 3; // the byte-order mark QJsonDocument skips as well
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        std::vector<RawMember> result;
        skipSpace();
        if (take('}'))
            return result;
        for (;;) {
            skipSpace();
            const qsizetype nameStart = m_pos;
            if (!skipString())
                return std::nullopt;
            const auto name = decodeString(m_text.mid(nameStart, m_pos - nameStart));
            if (!name)
                return std::nullopt;
            skipSpace();
            if (!take(':'))
                return std::nullopt;
            skipSpace();
            const qsizetype valueStart = m_pos;
            if (!skipValue())
                return std::nullopt;
            result.push_back({*name, m_text.mid(valueStart, m_pos - valueStart)});
            skipSpace();
            if (take(','))
                continue;
            if (take('}'))
                return result;
            return std::nullopt;
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text.at(m_pos); }

    bool take(char c)
    {
        if (atEnd() || peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_pos;
    }

    bool skipString()
    {
        if (!take('"'))
            return false;
        while (!atEnd()) {
            const char c = m_text.at(m_pos++);
            if (c == '\\')
                ++m_pos;
            else if (c == '"')
                return true;
        }
        return false;
    }

    bool skipValue()
    {
        if (atEnd())
            return false;
        if (peek() == '"')
            return skipString();
        if (peek() == '{' || peek() == '[') {
            // One counter serves both kinds of bracket, since the parser has already checked that
            // they pair up. Strings are skipped whole so that brackets inside them do not count:
            // in {"a":[1,"]"]} the depth goes 1, 2, 1, 0.
            int depth = 0;
            while (!atEnd()) {
                const char c = peek();
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_pos;
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        // A number, true, false or null runs up to the next delimiter or white space. Its form is
        // not judged here; parseInteger does that for the index.
        const qsizetype start = m_pos;
        while (!atEnd() && !std::strchr(",}] \t\n\r", peek()))
            ++m_pos;
        return m_pos > start;
    }

    static std::optional<QString> decodeString(const QByteArray& quoted)
    {
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + quoted + ']');
        const QJsonValue value = wrapped.array().at(0);
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    }

    // Held by reference: the bytes must outlive the walker. The members it returns do not depend
    // on it.
    const QByteArray& m_text;
    qsizetype m_pos = 0;
};

// An integer literal as JSON writes it (optional minus, no leading zeros, no fraction, no
// exponent) that fits a signed 64-bit number.
std::optional<qint64> parseInteger(const QByteArray& token)
{
    const char* begin = token.constData();
    const char* end = begin + token.size();
    // Only the part after the minus is tested for form, so "-0" passes and gives 0, while "-",
    // "007" and "-01" are refused.
    const char* digits = begin + (token.startsWith('-') ? 1 : 0);
    if (digits == end || (*digits == '0' && end - digits > 1))
        return std::nullopt;
    if (!std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    // from_chars reads the minus itself, hence begin and not digits. It reports overflow as an
    // error: 9223372036854775807 is accepted, 9223372036854775808 is not.
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return qint64(value);
}

// Exactly "yyyy-MM-ddTHH:mm:ssZ" naming an existing UTC second.
std::optional<QDateTime> parseDate(const QString& text)
{
    // A d stands for one ASCII digit, and other characters must match exactly. sizeof counts the
    // terminating zero, so the required length is 21 - 1 = 20.
    static constexpr char pattern[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != qsizetype(sizeof(pattern) - 1))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (pattern[i] == 'd' ? (c < u'0' || c > u'9') : c != char16_t(pattern[i]))
            return std::nullopt;
    }
    const auto number = [&text](qsizetype from, qsizetype length) { return text.mid(from, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // The pattern lets through digits that name no real moment; 2023-02-30, hour 24 and year 0000
    // are stopped here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<QString> formatDate(const QDateTime& moment)
{
    if (!moment.isValid())
        return std::nullopt;
    // Whole seconds, rounded down also before 1970.
    const qint64 msecs = moment.toMSecsSinceEpoch();
    // Division truncates towards zero, so a negative remainder takes one more second off: -1500 ms
    // gives -1 - 1 = -2, which is 23:59:58 on the last day of 1969, while -2000 stays -2.
    const qint64 secs = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    const QDate date = utc.date();
    const QTime time = utc.time();
    // Years outside this range would not fit the four digits parseDate expects, or would name no
    // valid QDate.
    if (date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", date.year(), date.month(), date.day(), time.hour(),
                             time.minute(), time.second());
}

}

namespace SessionFileFormat {

std::optional<QByteArray> encode(const SessionSnapshot& snapshot, QString* error)
{
    const auto savedAt = formatDate(snapshot.savedAt);
    if (!savedAt) {
        if (error)
            *error = QCoreApplication::translate("SessionFileFormat", "savedAt cannot be written: it is not a date between the years 1 and 9999");
        return std::nullopt;
    }
    // Sorted so that saving the same state twice writes the same bytes.
    QStringList ids(snapshot.rejectedIDs.cbegin(), snapshot.rejectedIDs.cend());
    // A QSet has no dependable iteration order, so the order must be imposed here.
    std::sort(ids.begin(), ids.end(), TextOrder::less);

    QJsonObject object;
    object.insert(kVolumeUUID, snapshot.volumeUUID);
    object.insert(kInventoryHash, snapshot.inventoryHash);
    object.insert(kRejectedIDs, QJsonArray::fromStringList(ids));
    object.insert(kCurrentIndex, snapshot.currentIndex);
    object.insert(kSavedAt, *savedAt);
    // Left out while nothing is rated, so such a cull is saved exactly as before ratings existed.
    if (!snapshot.ratings.isEmpty()) {
        QJsonObject ratings;
        for (auto it = snapshot.ratings.cbegin(); it != snapshot.ratings.cend(); ++it)
            ratings.insert(it.key(), it.value());
        object.insert(kRatings, ratings);
    }
    // Qt's reader drops a U+FEFF that opens a string written raw, but keeps it escaped; in compact
    // output these bytes can only stand inside a string, so escaping them keeps every id as it was.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).replace("\xEF\xBB\xBF", "\\ufeff");
}

std::optional<SessionSnapshot> decode(const QByteArray& bytes, QString* error)
{
    const auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::optional<SessionSnapshot>();
    };
    const QString malformed = QCoreApplication::translate("SessionFileFormat", "not a saved cull");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(malformed);
    const auto members = TopLevelWalker(bytes).members();
    if (!members)
        return refuse(malformed);

    // The ratings are not in this list because encode omits them when empty; they may appear once
    // or not at all. Members with other names are ignored.
    const QStringList required{kVolumeUUID, kInventoryHash, kRejectedIDs, kCurrentIndex, kSavedAt};
    std::optional<QByteArray> indexToken;
    for (const QString& name : required) {
        const auto count = std::count_if(members->begin(), members->end(),
                                         [&name](const RawMember& m) { return m.name == name; });
        // A repeated member leaves the file with two meanings; JSON readers disagree on which wins.
        if (count != 1)
            return refuse(malformed);
    }
    if (std::count_if(members->begin(), members->end(), [](const RawMember& m) { return m.name == kRatings; }) > 1)
        return refuse(malformed);
    // The count above proved exactly one such member, so indexToken is set when it is dereferenced
    // below.
    for (const RawMember& member : *members)
        if (member.name == kCurrentIndex)
            indexToken = member.value;

    const QJsonObject object = document.object();
    const QJsonValue volumeUUID = object.value(kVolumeUUID);
    const QJsonValue inventoryHash = object.value(kInventoryHash);
    const QJsonValue rejected = object.value(kRejectedIDs);
    const QJsonValue savedAtText = object.value(kSavedAt);
    if (!volumeUUID.isString() || !inventoryHash.isString() || !rejected.isArray() || !savedAtText.isString())
        return refuse(malformed);

    // Taken from the raw text, so 1.0 and 1e3 are refused even though the parsed object would
    // offer them as 1 and 1000. A negative integer passes; CullSession's constructor clamps it
    // into the list.
    const auto currentIndex = parseInteger(*indexToken);
    if (!currentIndex)
        return refuse(malformed);
    const auto savedAt = parseDate(savedAtText.toString());
    if (!savedAt)
        return refuse(malformed);

    const QJsonArray array = rejected.toArray();
    // The limit applies to the entries as written, before the set merges repeated ids, and comes
    // ahead of the reserve so that the file cannot dictate a larger allocation.
    if (array.size() > maxRejectedIDs)
        return refuse(QCoreApplication::translate("SessionFileFormat", "%1 rejected shots, more than the %2 a card can hold").arg(array.size()).arg(maxRejectedIDs));
    QSet<QString> rejectedIDs;
    rejectedIDs.reserve(array.size());
    for (const QJsonValue& id : array) {
        if (!id.isString())
            return refuse(malformed);
        rejectedIDs.insert(id.toString());
    }

    // Stays empty when the file has no ratings member, which reads the same as an empty ratings
    // object.
    QHash<QString, int> ratings;
    if (object.contains(kRatings)) {
        const QJsonValue ratingsValue = object.value(kRatings);
        if (!ratingsValue.isObject())
            return refuse(malformed);
        const QJsonObject rated = ratingsValue.toObject();
        if (rated.size() > maxRejectedIDs)
            return refuse(malformed);
        ratings.reserve(rated.size());
        for (auto it = rated.constBegin(); it != rated.constEnd(); ++it) {
            const double stars = it.value().toDouble(-1);
            if (!it.value().isDouble() || stars != double(int(stars)) || stars < 0 || stars > maxStars)
                return refuse(malformed);
            ratings.insert(it.key(), int(stars));
        }
    }
    return SessionSnapshot(volumeUUID.toString(), inventoryHash.toString(), std::move(rejectedIDs), *currentIndex,
                           *savedAt, std::move(ratings));
}

}
