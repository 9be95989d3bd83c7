/*
 * Pins how ByteCountText::fileStyle words and rounds byte counts, from zero to the largest qint64.
 */
#include "screens/review/ByteCountText.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteCountTextTest, DecimalUnitsInFileStyle)
{
    struct Row {
        qint64 bytes;
        const char* text;
    };
    // Units step by 1000. KB has no decimals, MB at most one and GB upwards at most two, with
    // trailing zeros dropped: 25'960'000 is 25.96 MB, rounds to 26.0 and reads "26 MB".
    const Row rows[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {340'000, "340 KB"},
        {999'499, "999 KB"},
        // Rounded into the next unit, the next unit is named.
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'234'567, "1.2 MB"},
        {25'960'000, "26 MB"},
        {999'960'000, "1 GB"},
        {1'200'000'000, "1.2 GB"},
        {1'234'567'890, "1.23 GB"},
        {64'000'000'000, "64 GB"},
        {2'006'000'000'000, "2.01 TB"},
        {std::numeric_limits<qint64>::max(), "9.22 EB"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ByteCountText::fileStyle(row.bytes).toStdString(), row.text) << row.bytes;
}

}
