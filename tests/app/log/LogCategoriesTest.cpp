/*
 * Checks the names of the logging categories and their default levels, then that a wildcard rule
 * switches debug output on for the listed ones.
 */
#include "log/AppLog.h"
#include "log/CoreLog.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// Warnings reach the log without any setting; debug only when the rules ask for it.
TEST(LogCategories, WarningsOnDebugOnlyByRule)
{
    // Holds a reference, so the second loop sees how the new rules changed the same category
    // objects.
    struct Row {
        const QLoggingCategory& category;
        const char* name;
    };
    const std::vector<Row> rows{{cardsLog(), "kestrel.cards"},     {scanLog(), "kestrel.scan"},
                                {decodeLog(), "kestrel.decode"},   {sessionLog(), "kestrel.session"},
                                {deleteLog(), "kestrel.delete"},   {videoLog(), "kestrel.video"}};
    QLoggingCategory::setFilterRules({});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.category.categoryName(), row.name);
        EXPECT_TRUE(row.category.isWarningEnabled());
        EXPECT_TRUE(row.category.isCriticalEnabled());
        EXPECT_FALSE(row.category.isDebugEnabled());
        EXPECT_FALSE(row.category.isInfoEnabled());
    }
    QLoggingCategory::setFilterRules(QStringLiteral("kestrel.*.debug=true"));
    for (const Row& row : rows)
        EXPECT_TRUE(row.category.isDebugEnabled()) << row.name;
    // Filter rules apply to the whole process; clearing them keeps debug output from staying on
    // for tests that run later.
    QLoggingCategory::setFilterRules({});
}

}
