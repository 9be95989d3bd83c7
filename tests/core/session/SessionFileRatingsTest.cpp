// The optional "ratings" member of the session file: written only when a shot is rated, read back
// exactly, refused when malformed, and of no concern to a reader that only knows the rejects.
#include "QtPrinters.h"
#include "session/SessionFileFormat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QDateTime savedAt = QDateTime::fromString(QStringLiteral("2025-03-14T09:26:53Z"), Qt::ISODate);

SessionSnapshot snapshot(QHash<QString, int> ratings)
{
    return SessionSnapshot(QStringLiteral("0123-4567"), QString(64, QLatin1Char('f')),
                           {QStringLiteral("100/A"), QStringLiteral("100/B")}, 7, savedAt, std::move(ratings));
}

// A file as this version writes it, with the given text in place of the ratings member's value.
QByteArray withRatings(const QByteArray& value)
{
    return R"({"currentIndex":7,"inventoryHash":"h","ratings":)" + value
         + R"(,"rejectedIDs":["100/A"],"savedAt":"2025-03-14T09:26:53Z","volumeUUID":"u"})";
}

}

TEST(SessionFileRatings, roundTripKeepsEveryRatingAndEveryClearing)
{
    const SessionSnapshot rated = snapshot({{QStringLiteral("100/A"), 3}, {QStringLiteral("100/C"), 5},
                                            {QStringLiteral("100/D"), 0}, {QStringLiteral("100/E"), 1}});
    const std::optional<QByteArray> bytes = SessionFileFormat::encode(rated);
    ASSERT_TRUE(bytes);
    const std::optional<SessionSnapshot> back = SessionFileFormat::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, rated);
}

TEST(SessionFileRatings, anUnratedCullIsWrittenAsBeforeRatingsExisted)
{
    const std::optional<QByteArray> bytes = SessionFileFormat::encode(snapshot({}));
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(QJsonDocument::fromJson(*bytes).object().contains(QStringLiteral("ratings"))) << bytes->constData();
    EXPECT_EQ(*bytes, R"({"currentIndex":7,"inventoryHash":")" + QByteArray(64, 'f')
                          + R"(","rejectedIDs":["100/A","100/B"],"savedAt":"2025-03-14T09:26:53Z","volumeUUID":"0123-4567"})");
}

TEST(SessionFileRatings, aFileWithoutRatingsLoadsUnrated)
{
    const QByteArray older =
        R"({"volumeUUID":"u","inventoryHash":"h","rejectedIDs":["100/A"],"currentIndex":2,"savedAt":"2025-03-14T09:26:53Z"})";
    const std::optional<SessionSnapshot> loaded = SessionFileFormat::decode(older);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->ratings.isEmpty());
    EXPECT_EQ(loaded->rejectedIDs, QSet<QString>{QStringLiteral("100/A")});
    EXPECT_EQ(loaded->currentIndex, 2);
}

// A reader that knows only the required members, as the versions before ratings were, finds them
// all in a rated file, unchanged by the ratings beside them.
TEST(SessionFileRatings, theRequiredMembersStandAsBeforeBesideTheRatings)
{
    const std::optional<QByteArray> rated = SessionFileFormat::encode(snapshot({{QStringLiteral("100/A"), 4}}));
    const std::optional<QByteArray> plain = SessionFileFormat::encode(snapshot({}));
    ASSERT_TRUE(rated && plain);
    QJsonObject object = QJsonDocument::fromJson(*rated).object();
    EXPECT_EQ(object.value(QStringLiteral("ratings")).toObject(), (QJsonObject{{QStringLiteral("100/A"), 4}}));
    object.remove(QStringLiteral("ratings"));
    EXPECT_EQ(object, QJsonDocument::fromJson(*plain).object());
}

TEST(SessionFileRatings, malformedRatingsRefuseTheFile)
{
    struct Row {
        const char* name;
        QByteArray value;
    };
    const Row rows[] = {
        {"an array", "[3]"},
        {"a number", "3"},
        {"null", "null"},
        {"six stars", R"({"100/A":6})"},
        {"negative", R"({"100/A":-1})"},
        {"a fraction", R"({"100/A":2.5})"},
        {"a string", R"({"100/A":"3"})"},
        {"a boolean", R"({"100/A":true})"},
        {"an object", R"({"100/A":{}})"},
    };
    for (const Row& row : rows) {
        QString error;
        EXPECT_FALSE(SessionFileFormat::decode(withRatings(row.value), &error)) << row.name;
        EXPECT_FALSE(error.isEmpty()) << row.name;
    }
    // The same file with a well-formed table loads, so each refusal above is the value's doing.
    const std::optional<SessionSnapshot> good = SessionFileFormat::decode(withRatings(R"({"100/A":2,"100/B":0})"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->ratings, (QHash<QString, int>{{QStringLiteral("100/A"), 2}, {QStringLiteral("100/B"), 0}}));
}

TEST(SessionFileRatings, aRepeatedRatingsMemberRefusesTheFile)
{
    QByteArray twice = withRatings(R"({"100/A":2})");
    twice.insert(twice.size() - 1, R"(,"ratings":{"100/A":5})");
    EXPECT_FALSE(SessionFileFormat::decode(twice));
}
