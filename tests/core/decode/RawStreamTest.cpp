// The stream LibRaw reads through: it reads like a file, and it gives up on a parser that goes
// round in circles, by the amount read or by the clock.
#include "decode/RawStream.h"
#include "TempCard.h"

#include <QByteArray>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

QByteArray numbered(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

}

TEST(RawStream, ReadsSeeksAndScansLikeAFile)
{
    TempCard card;
    const QByteArray bytes = numbered(200'000) + QByteArray("line one\n 42 3.5 tail");
    card.write(QStringLiteral("stream.IIQ"), bytes);
    std::optional<RegularFile> file = RegularFile::open(card.path(QStringLiteral("stream.IIQ")));
    ASSERT_TRUE(file);
    RawStream stream(std::move(*file), std::chrono::seconds(60));

    EXPECT_EQ(stream.size(), bytes.size());
    QByteArray chunk(100'000, '\0');
    ASSERT_EQ(stream.seek(50'000, SEEK_SET), 0);
    EXPECT_EQ(stream.read(chunk.data(), 1, 100'000), 100'000); // past the window, straight from the file
    EXPECT_EQ(chunk, bytes.mid(50'000, 100'000));
    EXPECT_EQ(stream.tell(), 150'000);
    ASSERT_EQ(stream.seek(-3, SEEK_CUR), 0);
    EXPECT_EQ(stream.get_char(), static_cast<unsigned char>(bytes.at(149'997)));
    // Items are counted whole, as fread counts them.
    ASSERT_EQ(stream.seek(-10, SEEK_END), 0);
    EXPECT_EQ(stream.read(chunk.data(), 4, 3), 2);
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(stream.get_char(), -1);
    EXPECT_NE(stream.seek(-1, SEEK_SET), 0);

    char line[32];
    ASSERT_EQ(stream.seek(200'000, SEEK_SET), 0);
    ASSERT_TRUE(stream.gets(line, sizeof line));
    EXPECT_STREQ(line, "line one\n");
    int whole = 0;
    float fraction = 0;
    EXPECT_EQ(stream.scanf_one("%d", &whole), 1);
    EXPECT_EQ(stream.scanf_one("%f", &fraction), 1);
    EXPECT_EQ(whole, 42);
    EXPECT_FLOAT_EQ(fraction, 3.5f);
    EXPECT_EQ(stream.get_char(), ' ');
    EXPECT_TRUE(stream.gaveUp().isEmpty());
}

TEST(RawStream, ReadingTheFileSeveralTimesOverIsNoReasonToGiveUp)
{
    TempCard card;
    const QByteArray bytes = numbered(1 << 20);
    card.write(QStringLiteral("stream.IIQ"), bytes);
    std::optional<RegularFile> file = RegularFile::open(card.path(QStringLiteral("stream.IIQ")));
    ASSERT_TRUE(file);
    RawStream stream(std::move(*file), std::chrono::seconds(60));
    QByteArray all(bytes.size(), '\0');
    for (int pass = 0; pass < 4; ++pass) {
        ASSERT_EQ(stream.seek(0, SEEK_SET), 0);
        ASSERT_EQ(stream.read(all.data(), 1, size_t(all.size())), all.size());
        ASSERT_EQ(stream.seek(0, SEEK_SET), 0);
        for (int i = 0; i < bytes.size(); ++i)
            stream.get_char();
    }
    EXPECT_EQ(all, bytes);
    EXPECT_TRUE(stream.gaveUp().isEmpty());
}

// A parser looping over a directory it keeps re-reading: four words read, the position saved,
// two seeks, over and over, as a count read past the end of a cut file makes it do.
TEST(RawStream, GivesUpOnAParserGoingRoundInCircles)
{
    TempCard card;
    const QByteArray bytes = numbered(1682);
    card.write(QStringLiteral("stream.IIQ"), bytes);
    struct Case {
        const char* name;
        std::chrono::steady_clock::duration limit;
        qint64 maxRounds;
    };
    // The budget is the floor (the file is tiny); an expired clock stops it within a thousand calls.
    const qint64 roundUnits = 4 * 4 + 3;
    const qint64 budget = RawStream::budgetFactor * bytes.size() + RawStream::budgetFloor;
    for (const Case& c : {Case{"budget", std::chrono::hours(1), budget / roundUnits + 2},
                          Case{"deadline", std::chrono::seconds(0), 1024}}) {
        SCOPED_TRACE(c.name);
        std::optional<RegularFile> file = RegularFile::open(card.path(QStringLiteral("stream.IIQ")));
        ASSERT_TRUE(file);
        RawStream stream(std::move(*file), c.limit);
        qint64 rounds = 0;
        bool thrown = false;
        try {
            for (; rounds <= c.maxRounds; ++rounds) {
                unsigned char word[4];
                for (int i = 0; i < 4; ++i)
                    stream.read(word, 1, 4);
                const INT64 saved = stream.tell();
                stream.seek(4000 + rounds % 64, SEEK_SET);
                stream.seek(saved, SEEK_SET);
            }
        } catch (LibRaw_exceptions) {
            thrown = true;
        }
        EXPECT_TRUE(thrown) << rounds << " rounds";
        EXPECT_FALSE(stream.gaveUp().isEmpty());
        // Once given up, every call fails the same way.
        EXPECT_THROW(stream.get_char(), LibRaw_exceptions);
        EXPECT_THROW(stream.seek(0, SEEK_SET), LibRaw_exceptions);
    }
}
