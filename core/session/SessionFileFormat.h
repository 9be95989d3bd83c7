#pragma once

#include "session/SessionSnapshot.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The session file: one compact UTF-8 JSON object with exactly the members "volumeUUID",
// "inventoryHash", "rejectedIDs" (array of strings), "currentIndex" (integer) and "savedAt"
// ("yyyy-MM-ddTHH:mm:ssZ", UTC, whole seconds), and "ratings" (an object of stars 0 to 5 by shot
// id, 0 for a rating cleared) when a shot is rated. Files written before ratings existed lack it and read as unrated;
// readers from that time ignore it. Other members are ignored when reading.
namespace SessionFileFormat {

// The most ids a file may name. Cameras number their folders 100 to 999 and the files in each 0001
// to 9999 (the DCF rule camera cards follow), so a card holds at most 900 × 9999 shots, and a reject
// set names some of them. A file naming more was not written for a card.
inline constexpr qint64 maxRejectedIDs = 900 * 9999;

// The file's bytes; none with the reason in *error when the snapshot cannot be written in this form
// (an invalid date, or one outside the years 1 to 9999). A fraction of a second is dropped.
std::optional<QByteArray> encode(const SessionSnapshot& snapshot, QString* error = nullptr);

// The snapshot, or none for anything that is not exactly this format: malformed JSON or UTF-8, a
// required member missing, repeated or of another type, a "currentIndex" that is not an integer
// literal within 64 bits (1.0 and 1e3 included), a date in any other form, more than maxRejectedIDs
// ids, a "ratings" member that is repeated, not an object, holds more than maxRejectedIDs entries
// or a value that is not a whole number of stars from 0 to 5. Repeated ids collapse. *error, when given, says which of these it was in a few words.
std::optional<SessionSnapshot> decode(const QByteArray& bytes, QString* error = nullptr);

}
