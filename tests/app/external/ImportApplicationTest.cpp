/*
 * Checks that import programs are found through their desktop entries and started with the right
 * arguments. FakeApplications supplies the entries and records what each started program received,
 * and ImportApplication does the finding and opening.
 */
#include "external/ImportApplication.h"

#include "FakeApplications.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QStringList titles(const QList<ImportApplication>& applications)
{
    QStringList out;
    for (const ImportApplication& application : applications)
        out.append(application.title());
    return out;
}

TEST(ImportApplication, FindsTheInstalledProgramsThroughTheirDesktopEntries)
{
    testApplication();
    {
        // Each setup lives in its own block, so its FakeApplications is destroyed before the next
        // one is built.
        FakeApplications none;
        EXPECT_EQ(titles(ImportApplication::installed()), QStringList{});
    }
    {
        FakeApplications digikamOnly;
        digikamOnly.install("org.kde.digikam.desktop");
        EXPECT_EQ(titles(ImportApplication::installed()), QStringList{"digiKam"});
    }
    {
        FakeApplications both;
        // digiKam is installed first but listed second, so the order does not follow installation.
        both.install("org.kde.digikam.desktop", {}, true);
        both.install("darktable.desktop");
        EXPECT_EQ(titles(ImportApplication::installed()), (QStringList{"darktable", "digiKam"}));
    }
}

TEST(ImportApplication, StartsEachOnTheCardsDcimFolderWithTheExactArguments)
{
    testApplication();
    FakeApplications applications;
    applications.install("org.darktable.darktable.desktop", "--conf plugins/lighttable/export/x=1");
    applications.install("org.kde.digikam.desktop");
    const QList<ImportApplication> found = ImportApplication::installed();
    ASSERT_EQ(found.size(), 2);
    const QString dcim = applications.cardPath() + "/DCIM";
    for (const ImportApplication& application : found)
        EXPECT_TRUE(application.open(applications.cardPath())) << application.title().toStdString();
    // The entry's own arguments come first, then the card's DCIM folder.
    EXPECT_EQ(applications.received("org.darktable.darktable.desktop"),
              (QStringList{"--conf", "plugins/lighttable/export/x=1", dcim}));
    EXPECT_EQ(applications.received("org.kde.digikam.desktop"), (QStringList{"--download-from", dcim}));
}

}
