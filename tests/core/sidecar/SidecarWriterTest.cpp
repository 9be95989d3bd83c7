// The ratings as sidecars on a real folder card: beside exactly the files of rated keepers, merged
// into what a sidecar already holds, and never anywhere but on the card.
#include "QtPrinters.h"
#include "TempCard.h"
#include "delete/DeleteResult.h"
#include "delete/FileManager.h"
#include "metadata/ExifProperties.h"
#include "sidecar/SidecarWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so a missing sidecar
// shows up as a failed comparison in the caller.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every property of the sidecar as Exiv2 reads it, by key.
std::map<std::string, std::string> properties(const QString& path)
{
    ExifProperties::prepareExiv2();
    Exiv2::XmpData xmp;
    EXPECT_EQ(Exiv2::XmpParser::decode(xmp, readAll(path).toStdString()), 0) << path.toStdString();
    std::map<std::string, std::string> values;
    for (const Exiv2::Xmpdatum& datum : xmp)
        values[datum.key()] = datum.toString();
    return values;
}

// What ExifTool reads as the rating; empty when it is not installed (the caller then skips).
std::optional<QString> exiftoolRating(const QString& path)
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        return std::nullopt;
    QProcess process;
    // With -s3 ExifTool prints the bare value. A file without a rating prints nothing and gives an
    // empty string, which is distinct from the nullopt that means ExifTool is absent.
    process.start(exiftool, {QStringLiteral("-s3"), QStringLiteral("-XMP:Rating"), path});
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Every file below the folder, by its path relative to it.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    // Hidden and system entries are included so that a leftover dot file or a broken link would
    // show in the listing. Links to folders are not followed, as that needs a flag of its own.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, so both sides of a comparison are sorted.
    files.sort();
    return files;
}

// The id is also the key under which the ratings map holds the shot's stars, so the two must be
// spelled alike.
MediaItem photo(const QString& id, std::optional<QString> raw, std::optional<QString> preview)
{
    return MediaItem(id, MediaKind::photo, std::move(raw), std::move(preview), std::nullopt);
}

// A sidecar another program wrote: a keyword, a title, a label in its own namespace, a rating.
const QByteArray otherProgramsSidecar = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:other="http://example.org/other-program/1.0/"
   xmp:Rating="1"
   xmp:CreatorTool="Camera Firmware 1.10"
   other:history_end="3">
   <dc:subject>
    <rdf:Bag>
     <rdf:li>heron</rdf:li>
     <rdf:li>river</rdf:li>
    </rdf:Bag>
   </dc:subject>
   <dc:title>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">Morning</rdf:li>
    </rdf:Alt>
   </dc:title>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

class SidecarWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The canonical path, because the temporary folder may itself be reached through a link.
        root = QFileInfo(card.root()).canonicalFilePath();
        // The identity is taken from the folder as it stands, so the record matches the card in
        // each test that does not alter it.
        record.volume = *files.volumeIdentity(root);
    }

    // Passes the matching root and record; a test that needs a mismatch calls the writer itself.
    SidecarResult write(const std::vector<MediaItem>& items, const QHash<QString, int>& ratings)
    {
        return SidecarWriter::write(items, ratings, root, record, files);
    }

    TempCard card;
    QString root;
    CardRecord record;
    LocalFileManager files;
};

}

TEST_F(SidecarWriterTest, besideEveryFileOfTheRatedShotsAndNoOther)
{
    const QString raw = card.write("DCIM/100TEST/DSCF0001.RAF");
    const QString pairedJpeg = card.write("DCIM/100TEST/DSCF0001.JPG");
    const QString single = card.write("DCIM/100TEST/DSCF0002.JPG");
    card.write("DCIM/100TEST/DSCF0003.JPG");
    card.write("DCIM/100TEST/DSCF0004.JPG");
    const std::vector<MediaItem> items{photo("100TEST/DSCF0001", raw, pairedJpeg),
                                       photo("100TEST/DSCF0002", std::nullopt, single),
                                       photo("100TEST/DSCF0003", std::nullopt, card.path("DCIM/100TEST/DSCF0003.JPG")),
                                       photo("100TEST/DSCF0004", std::nullopt, card.path("DCIM/100TEST/DSCF0004.JPG"))};
    // Taken after the pictures are written and before the ratings are, so any difference later
    // comes from the writer.
    const QStringList before = filesBelow(root);

    // The third is unrated; the fourth had its rating cleared, and has no sidecar to take it from.
    const SidecarResult result =
        write(items, {{"100TEST/DSCF0001", 4}, {"100TEST/DSCF0002", 2}, {"100TEST/DSCF0004", 0}});

    EXPECT_FALSE(result.refusal);
    EXPECT_EQ(result.failed(), 0);
    // Shots are counted, not files: the RAW and JPEG pair gets two sidecars but counts once, which
    // makes two shots for three sidecars.
    EXPECT_EQ(result.shots, 2);
    const QStringList sidecars{raw + ".xmp", pairedJpeg + ".xmp", single + ".xmp"};
    EXPECT_EQ(result.written(), sidecars);
    QStringList expected = before;
    expected << "DCIM/100TEST/DSCF0001.RAF.xmp" << "DCIM/100TEST/DSCF0001.JPG.xmp" << "DCIM/100TEST/DSCF0002.JPG.xmp";
    expected.sort();
    EXPECT_EQ(filesBelow(root), expected) << "no temporary file is left, no other file is touched";
    // Runs parallel to the list of sidecars: both files of the pair carry the shot's 4 stars, the
    // single JPEG its 2.
    const int stars[] = {4, 4, 2};
    for (qsizetype i = 0; i < sidecars.size(); ++i) {
        SCOPED_TRACE(sidecars[i].toStdString());
        // The whole map is compared, so a fresh sidecar must hold the rating and no other
        // property.
        EXPECT_EQ(properties(sidecars[i]), (std::map<std::string, std::string>{{"Xmp.xmp.Rating", std::to_string(stars[i])}}));
        if (const std::optional<QString> read = exiftoolRating(sidecars[i])) {
            EXPECT_EQ(*read, QString::number(stars[i]));
        }
    }

    // Written again, the sidecars already say it: nothing is rewritten, the shots still count.
    const SidecarResult again = write(items, {{"100TEST/DSCF0001", 4}, {"100TEST/DSCF0002", 2}});
    // The list names only sidecars that were written or failed, so it is empty when nothing
    // changes, while the shot count still includes those already up to date.
    EXPECT_TRUE(again.sidecars.isEmpty());
    EXPECT_EQ(again.shots, 2);
}

TEST_F(SidecarWriterTest, anExistingSidecarKeepsEverythingButTheRating)
{
    const QString jpeg = card.write("DCIM/100TEST/DSCF0001.JPG");
    const QString sidecar = card.write("DCIM/100TEST/DSCF0001.JPG.xmp", otherProgramsSidecar);
    // Carried through all the steps below with only the rating altered, so a property lost at one
    // step would also show at the next.
    std::map<std::string, std::string> expected = properties(sidecar);
    ASSERT_EQ(expected.at("Xmp.xmp.Rating"), "1");
    // The five are rating, creator tool, history_end, subject and title; the two keywords form one
    // bag and so a single entry.
    ASSERT_EQ(expected.size(), 5u) << "the fixture holds what the test means it to";
    const std::vector<MediaItem> items{photo("100TEST/DSCF0001", std::nullopt, jpeg)};

    struct Step {
        int stars;
        std::optional<std::string> rating; // none: no rating in the sidecar
    };
    // In turn the rating is replaced, removed, removed again when there is none left, and put back
    // into a sidecar that lacks one. Zero stars takes the property out instead of writing a 0.
    for (const Step& step : {Step{5, "5"}, Step{0, std::nullopt}, Step{0, std::nullopt}, Step{3, "3"}}) {
        SCOPED_TRACE(step.stars);
        const SidecarResult result = write(items, {{"100TEST/DSCF0001", step.stars}});
        EXPECT_EQ(result.failed(), 0);
        if (step.rating)
            expected["Xmp.xmp.Rating"] = *step.rating;
        else
            expected.erase("Xmp.xmp.Rating");
        EXPECT_EQ(properties(sidecar), expected);
        if (const std::optional<QString> read = exiftoolRating(sidecar)) {
            EXPECT_EQ(*read, step.rating ? QString::fromStdString(*step.rating) : QString());
        }
    }
}

// The failure is reported for the one sidecar and the shot is not counted. The file is compared
// byte by byte, since it cannot be parsed into properties.
TEST_F(SidecarWriterTest, aSidecarThatIsNotXmpIsLeftAsItIs)
{
    const QString jpeg = card.write("DCIM/100TEST/DSCF0001.JPG");
    const QByteArray garbage = "not an XMP packet <<<";
    const QString sidecar = card.write("DCIM/100TEST/DSCF0001.JPG.xmp", garbage);
    const SidecarResult result = write({photo("100TEST/DSCF0001", std::nullopt, jpeg)}, {{"100TEST/DSCF0001", 4}});
    ASSERT_EQ(result.sidecars.size(), 1);
    EXPECT_TRUE(result.sidecars[0].failure);
    EXPECT_EQ(result.shots, 0);
    EXPECT_EQ(readAll(sidecar), garbage);
}

// A folder of the card that is a link out of it, and a sidecar that is one: neither leads a write
// off the card.
TEST_F(SidecarWriterTest, nothingIsWrittenOutsideTheCard)
{
    QTemporaryDir outside;
    const QString away = QFileInfo(outside.path()).canonicalFilePath();
    // An empty picture, so that the path through the linked folder leads to a file that exists.
    // The temporary QFile closes at the end of the statement.
    QFile(away + "/DSCF0009.JPG").open(QIODevice::WriteOnly);
    // The inner scope closes the file and so flushes these bytes before the writer runs and they
    // are read back.
    const QByteArray theirs = "theirs";
    {
        QFile target(away + "/elsewhere.xmp");
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(theirs);
    }
    // The folder must exist before a link can be made in it.
    card.mkdir("DCIM");
    ASSERT_TRUE(QFile::link(away, card.path("DCIM/101LINK")));
    const QString jpeg = card.write("DCIM/100TEST/DSCF0001.JPG");
    ASSERT_TRUE(QFile::link(away + "/elsewhere.xmp", card.path("DCIM/100TEST/DSCF0001.JPG.xmp")));
    const QStringList outsideBefore = filesBelow(away);

    // Both paths begin with the card's root when read as text; only resolving the links shows that
    // the first picture and the second one's sidecar lie elsewhere.
    const SidecarResult result = write({photo("101LINK/DSCF0009", std::nullopt, card.path("DCIM/101LINK/DSCF0009.JPG")),
                                        photo("100TEST/DSCF0001", std::nullopt, jpeg)},
                                       {{"101LINK/DSCF0009", 5}, {"100TEST/DSCF0001", 3}});

    ASSERT_EQ(result.sidecars.size(), 2);
    for (const SidecarResult::Sidecar& sidecar : result.sidecars)
        EXPECT_EQ(sidecar.failure, QString(DeleteResult::outsideCardVolume)) << sidecar.url.toStdString();
    EXPECT_EQ(result.shots, 0);
    // The listing would reveal a new sidecar beside the linked picture, and the byte comparison
    // after it a write through the linked sidecar, which would leave the names unchanged.
    EXPECT_EQ(filesBelow(away), outsideBefore);
    EXPECT_EQ(readAll(away + "/elsewhere.xmp"), theirs);
}

// A wrong card is refused as a whole: the reason stands in the result's refusal and no sidecar is
// listed, whereas a link out of the card fails file by file.
TEST_F(SidecarWriterTest, anotherCardAtThePlaceGetsNothing)
{
    const QString jpeg = card.write("DCIM/100TEST/DSCF0001.JPG");
    const QStringList before = filesBelow(root);
    CardRecord other = record;
    // One changed inode number is enough to make the record describe a different card than the one
    // at the root.
    other.volume.rootInode += 1;
    const std::vector<MediaItem> items{photo("100TEST/DSCF0001", std::nullopt, jpeg)};
    const SidecarResult result = SidecarWriter::write(items, {{"100TEST/DSCF0001", 4}}, root, other, files);
    EXPECT_EQ(result.refusal, QString(DeleteResult::notTheCard));
    EXPECT_TRUE(result.sidecars.isEmpty());
    EXPECT_EQ(filesBelow(root), before);
}

// Follows one written and one failed entry into the log text. The root is cut from the paths, 0
// stars reads as a cleared rating, and a failure's message follows "not written".
TEST(SidecarWriterLog, sidecarsAreListedBelowTheCardRoot)
{
    SidecarResult result;
    result.sidecars = {{"/media/CARD/DCIM/100/A.JPG.xmp", 3, std::nullopt},
                       {"/media/CARD/DCIM/100/B.JPG.xmp", 0, QStringLiteral("Permission denied")}};
    const QList<DeletionRecord::Rating> logged = SidecarWriter::forLog(result, "/media/CARD");
    EXPECT_EQ(logged, (QList<DeletionRecord::Rating>{{"DCIM/100/A.JPG.xmp", 3, std::nullopt},
                                                     {"DCIM/100/B.JPG.xmp", 0, QStringLiteral("Permission denied")}}));
    DeletionRecord record{"CARD", "uuid", QDateTime::fromString("2025-03-14T09:26:53Z", Qt::ISODate), {}, logged};
    // Only the end of the text is compared, which fixes the tabs, the order and the final newline
    // of the rating lines but leaves what precedes them open.
    EXPECT_TRUE(record.text().endsWith("\tDCIM/100/A.JPG.xmp\trating 3\twritten\n"
                                       "\tDCIM/100/B.JPG.xmp\trating cleared\tnot written: Permission denied\n"))
        << record.text().toStdString();
}
