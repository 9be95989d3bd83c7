/*
 * Checks how desktop entries become command lines, in two layers. The first table feeds Exec
 * strings straight to splitExec(); the second writes whole .desktop files to a temporary directory
 * and goes through read(), which adds value escapes, group selection and the reasons to reject an
 * entry. In both, an empty optional means no usable command.
 */
#include "external/DesktopEntry.h"

#include "QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ExecCase {
    const char* name;
    QString exec;
    // std::nullopt marks text that cannot be split, which differs from an empty list: "%U" alone
    // is well formed but leaves no words.
    std::optional<QStringList> command;
};

void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.name; }

class DesktopEntryExec : public testing::TestWithParam<ExecCase> {};

TEST_P(DesktopEntryExec, SplitsTheCommandAsDesktopEntriesQuoteIt)
{
    EXPECT_EQ(DesktopEntry::splitExec(GetParam().exec), GetParam().command);
}

// Field codes vanish as whole arguments, and so do the @@u and @@ markers around a forwarded %U,
// while "100%%" keeps one percent sign. Inside quotes a backslash before a quote, dollar,
// backslash or backtick disappears, and a quoted empty string remains an argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopEntryExec,
    testing::Values(
        ExecCase{"plain", "darktable %U", QStringList{"darktable"}},
        ExecCase{"fieldCodesGo", "digikam -caption %c %i %k %F", QStringList{"digikam", "-caption"}},
        ExecCase{"quotedSpaces", R"("/opt/my apps/darktable" --library ":memory:" %U)",
                 QStringList{"/opt/my apps/darktable", "--library", ":memory:"}},
        ExecCase{"escapesInQuotes", R"(sh "a \"b\" \$c \\d \`e")", QStringList{"sh", R"(a "b" $c \d `e)"}},
        ExecCase{"literalPercent", "prog 100%% %u", QStringList{"prog", "100%"}},
        ExecCase{"emptyQuotedArgument", R"(prog "" x)", QStringList{"prog", "", "x"}},
        ExecCase{"flatpakForwarding",
                 "/usr/bin/flatpak run --branch=stable --command=darktable org.darktable.Darktable @@u %U @@",
                 QStringList{"/usr/bin/flatpak", "run", "--branch=stable", "--command=darktable", "org.darktable.Darktable"}},
        ExecCase{"openQuote", R"(prog "unfinished)", std::nullopt},
        ExecCase{"onlyCodes", "%U", QStringList{}}),
    [](const testing::TestParamInfo<ExecCase>& info) { return std::string(info.param.name); });

struct EntryCase {
    const char* name;
    QString text;
    std::optional<QStringList> command;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class DesktopEntryFile : public testing::TestWithParam<EntryCase> {};

TEST_P(DesktopEntryFile, ReadsOnlyAnApplicationTheUserHasAndCanStart)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("app.desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().text.toUtf8());
    // Closing writes out what is still buffered before read() opens the file by name.
    file.close();
    const std::optional<DesktopEntry> entry = DesktopEntry::read(file.fileName());
    // Reduces the entry to its command, so a rejected file and the expected std::nullopt compare
    // directly.
    EXPECT_EQ(entry ? std::optional(entry->command) : std::nullopt, GetParam().command);
}

// In escapedValue the raw text holds four backslashes: the value rule makes them two, the quote
// rule one. The \s becomes a space before splitting, so x\sy yields two arguments.
// otherGroupsIgnored has an Exec before and after the right group, so neither the first nor the
// last one found will do. TryExec=sh has no path and must be looked up among the installed
// programs.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopEntryFile,
    testing::Values(
        EntryCase{"application", "[Desktop Entry]\nType=Application\nName=darktable\nExec=darktable %U\n",
                  QStringList{"darktable"}},
        // A backslash inside a quoted argument is escaped twice: once for the value, once for the quotes.
        EntryCase{"escapedValue", R"([Desktop Entry]
Type=Application
Exec="/opt/a\\\\b/darktable" x\sy
)",
                  QStringList{"/opt/a\\b/darktable", "x", "y"}},
        EntryCase{"otherGroupsIgnored",
                  "[Desktop Action New]\nExec=wrong\n[Desktop Entry]\nType=Application\nExec=right\n[X]\nExec=later\n",
                  QStringList{"right"}},
        EntryCase{"hidden", "[Desktop Entry]\nType=Application\nExec=darktable\nHidden=true\n", std::nullopt},
        EntryCase{"link", "[Desktop Entry]\nType=Link\nURL=https://www.darktable.org\n", std::nullopt},
        EntryCase{"noExec", "[Desktop Entry]\nType=Application\nName=x\n", std::nullopt},
        EntryCase{"tryExecMissing",
                  "[Desktop Entry]\nType=Application\nExec=darktable\nTryExec=/nonexistent/darktable\n", std::nullopt},
        EntryCase{"tryExecPresent", "[Desktop Entry]\nType=Application\nExec=sh -c true\nTryExec=sh\n",
                  QStringList{"sh", "-c", "true"}}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST(DesktopEntry, AMissingFileIsNoEntry)
{
    EXPECT_EQ(DesktopEntry::read("/nonexistent/app.desktop"), std::nullopt);
}

}
