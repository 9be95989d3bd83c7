/*
 * Checks SessionStore against a real temporary folder: how files are named, what a saved file
 * holds, which files load, how a save fails and what pruning deletes. The fixture opens a new
 * store for each of its tests; they either save through it and look at the bytes, or write bytes
 * by hand under the card's file name and see what load and pruneStale make of them. The
 * parameterized suites share that fixture, and the malformed cases are mostly made by changing one
 * member of a single valid document. Some tests change state of the whole process, such as the
 * environment, the file size limit, a signal handler or Qt's message handler, and put it back, so
 * they must not run on parallel threads of one process.
 */
#include "QtPrinters.h"
#include "session/SessionFileFormat.h"
#include "session/SessionStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCard = QStringLiteral("0123-4567");
// Written out instead of computed, so that a change to the naming scheme fails here. Such a change
// would also leave files saved earlier unfound under their old names.
const QString kCardFile = QStringLiteral("86bb81064959ae186c32c0e1c5dd5b4c2ec08953920832ea002eccfb3ac41e50.json");

// Takes text with or without a fraction, and with Z or an offset: 10:26:53.5+01:00 is the same
// moment as 09:26:53.5Z. Text that does not parse gives an invalid date without any complaint.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// The default date has no fraction, so a default snapshot compares equal after a save and a load;
// one with milliseconds would not, as the store drops them.
SessionSnapshot sampleSnapshot(QSet<QString> rejected = {QStringLiteral("a"), QStringLiteral("b")},
                               qint64 index = 42, QDateTime savedAt = utc("2025-03-14T09:26:53Z"))
{
    return SessionSnapshot(kCard, QString(64, QLatin1Char('f')), std::move(rejected), index, std::move(savedAt));
}

// Keeps the order of the ids given, so that the same set can be handed over in two orders.
std::vector<MediaItem> itemsWithIds(const QStringList& ids)
{
    std::vector<MediaItem> items;
    for (const QString& id : ids)
        items.emplace_back(id, MediaKind::photo, std::nullopt, QStringLiteral("/card/DCIM/") + id + ".JPG", std::nullopt);
    return items;
}

// A file that cannot be opened gives the same empty result as an empty file, so callers assert
// first that the save before it succeeded.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need that. A failure here leaves this helper, not the
// calling test, which is marked as failed but runs on. The file is closed, and so flushed, on
// return.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Hidden entries are listed so that a leftover temporary with a leading dot would show, and system
// entries so that a FIFO would. Sorting by name lets callers compare the whole list.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}

class SessionStoreTest : public testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests may use the store
    // without checking that it is there.
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        QString error;
        // Neither folder of this path exists yet, so each test also depends on create making the
        // missing parents.
        auto created = SessionStore::create(m_temp.path() + "/Kestrel/sessions", &error);
        ASSERT_TRUE(created) << qPrintable(error);
        store.emplace(*created);
    }

    QString dir() const { return store->directory(); }
    QString path(const QString& name) const { return dir() + QLatin1Char('/') + name; }

    // Deletes the folder with its contents at the end of the test. Declared before the store, so
    // it is destroyed after it.
    QTemporaryDir m_temp;
    std::optional<SessionStore> store;
};

// ---- naming and hashing

TEST_F(SessionStoreTest, fileNameIsTheSha256OfTheVolumeUUID)
{
    EXPECT_EQ(store->fileURL(kCard), path(kCardFile));
    EXPECT_EQ(SessionStore::create(dir())->fileURL(kCard), store->fileURL(kCard)); // any store, any run
    // An id outside ASCII pins the text encoding that is fed to the hash; ASCII ids alone would
    // pass with several encodings.
    EXPECT_EQ(store->fileURL(QStringLiteral("Kärtchen")),
              path("1c175d8e3a9b0149c22d47e09c3ff4941adfe02ade3b86e5044d0e91ddad57a8.json"));
    EXPECT_NE(store->fileURL(QStringLiteral("0123-4568")), store->fileURL(kCard));
    // A UUID with slashes or dots still names a file directly in the folder.
    EXPECT_EQ(QFileInfo(store->fileURL(QStringLiteral("../x/y"))).absolutePath(), dir());
}

// The hash tells whether a card still holds the same set of shots, so the order of listing must
// not matter while any added, missing or altered id must.
TEST(SessionStoreInventoryHash, dependsOnTheSetOfIdsOnly)
{
    const auto hash = [](const QStringList& ids) { return SessionStore::inventoryHash(itemsWithIds(ids)); };
    // This is the SHA-256 of no bytes at all: an empty inventory feeds nothing to the hash, not
    // even a separator.
    EXPECT_EQ(hash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A fixed value, because comparing two orders with each other would still pass if the
    // separator or the encoding changed.
    EXPECT_EQ(hash({"b", "a"}), "7e18f737311b2dc3b2f269dd78396b0351f14fb66efa879f768cb23181883c78");
    EXPECT_EQ(hash({"a", "b"}), hash({"b", "a"}));
    // Code-point order: U+FF21 before U+1F600, although UTF-16 order puts the emoji first.
    EXPECT_EQ(hash({QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xEF\xBC\xA1")}),
              "da0f3b7eb34f7f408bbd962898e380d394caeaf7f72678df8dec4c4dbfa2a878");

    const QString base = hash({"a", "b", "c"});
    // The last list has the same letters in the same order as the base, so it would collide if ids
    // were joined without a separator: both would read "abc". The one with a capital C shows that
    // case counts.
    for (const QStringList& other : {QStringList{"a", "b"}, QStringList{"a", "b", "c", "d"}, QStringList{"a", "b", "C"},
                                     QStringList{"a", "bc"}})
        EXPECT_NE(hash(other), base) << qPrintable(other.join(','));
}

// ---- the folder

TEST(SessionStoreCreate, makesMissingParentsAndAcceptsAnExistingFolder)
{
    QTemporaryDir temp;
    const QString deep = temp.path() + "/one/two/three";
    ASSERT_TRUE(SessionStore::create(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(SessionStore::create(deep));
    // The trailing slash is dropped, so both spellings give the same directory and the same file
    // paths.
    EXPECT_EQ(SessionStore::create(deep + "/")->directory(), deep);
}

TEST(SessionStoreCreate, reportsAFolderThatCannotBeMade)
{
    QTemporaryDir temp;
    writeFile(temp.path() + "/file", "x");
    // A plain file at the path itself, a plain file where a parent should be, and an empty path. A
    // file in the way stops even root, which a folder without write permission would not.
    for (const QString& bad : {temp.path() + "/file", temp.path() + "/file/sessions", QString()}) {
        QString error;
        EXPECT_FALSE(SessionStore::create(bad, &error)) << qPrintable(bad);
        EXPECT_FALSE(error.isEmpty()) << qPrintable(bad);
    }
}

TEST(SessionStoreDefaultDirectory, followsXdgDataHome)
{
    QTemporaryDir temp;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.path() + "/data"));
    // EXPECT instead of ASSERT here and below: a failure must not leave the test before the
    // environment is restored, or later tests would see the altered variables.
    EXPECT_EQ(SessionStore::defaultDirectory(), temp.path() + "/data/Kestrel/sessions");
    qunsetenv("XDG_DATA_HOME");
    // With XDG_DATA_HOME unset the path falls back to .local/share under HOME, so HOME is pointed
    // at the temporary folder too.
    qputenv("HOME", QFile::encodeName(temp.path()));
    EXPECT_EQ(SessionStore::defaultDirectory(), temp.path() + "/.local/share/Kestrel/sessions");
    qputenv("HOME", oldHome);
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; isNull keeps the two apart, so that an unset variable is not restored as an empty
    // one.
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

// ---- save and load

struct RoundTripCase {
    // Becomes part of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    QSet<QString> rejected;
    qint64 index;
};

// GoogleTest finds this by argument type and uses it to show the parameter; without it the raw
// bytes of the struct would be printed.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class SessionStoreRoundTrip : public SessionStoreTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(SessionStoreRoundTrip, loadGivesBackWhatWasSavedWithoutTheFraction)
{
    const auto& c = GetParam();
    const SessionSnapshot saved = sampleSnapshot(c.rejected, c.index, utc("2025-03-14T09:26:53.789Z"));
    ASSERT_EQ(store->save(saved), std::nullopt);
    const auto loaded = store->load(kCard);
    ASSERT_TRUE(loaded);
    // Starts from the saved snapshot and changes the date alone, so every other member has to come
    // back exactly.
    SessionSnapshot expected = saved;
    expected.savedAt = utc("2025-03-14T09:26:53Z");
    EXPECT_EQ(*loaded, expected);
}

// The ids include the empty one, a null character and characters that JSON must escape. The
// largest index fails if the number passes through a double on the way, which is exact only up to
// 2^53: 9223372036854775807 would come back as 9223372036854775808.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionStoreRoundTrip,
    testing::Values(RoundTripCase{"empty", {}, 0},
                    RoundTripCase{"awkwardIds",
                                  {QStringLiteral("DCIM/100_FUJI/DSCF0001"), QStringLiteral("quote\"back\\slash"),
                                   QString::fromUtf8("Kärtchen \xF0\x9F\x98\x80"), QString(), QStringLiteral("\n\t\x01"),
                                   QString(QChar(0))},
                                  7},
                    // Qt's reader drops a raw U+FEFF at the start of a string.
                    RoundTripCase{"idOpeningWithByteOrderMark", {QString(QChar(0xFEFF)) + "`/c", QStringLiteral("a")}, 0},
                    RoundTripCase{"largestIndex", {QStringLiteral("x")}, std::numeric_limits<qint64>::max()},
                    RoundTripCase{"smallestIndex", {QStringLiteral("x")}, std::numeric_limits<qint64>::min()},
                    RoundTripCase{"negativeIndex", {}, -5}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST_F(SessionStoreTest, savedFileHasExactlyTheDocumentedMembers)
{
    // The date has an offset and half a second on purpose: the file must hold 09:26:53Z, moved to
    // UTC and cut to whole seconds.
    ASSERT_EQ(store->save(sampleSnapshot({QStringLiteral("b/1"), QStringLiteral("a")}, 42,
                                         utc("2025-03-14T10:26:53.5+01:00"))),
              std::nullopt);
    EXPECT_EQ(entries(dir()), QStringList{kCardFile});
    const QByteArray bytes = readAll(path(kCardFile));
    // Layout and number form are checked on the raw bytes, since parsing would hide both: 42 and
    // 42.0 give equal JSON values. A comma or a brace may follow the index, so its place in the
    // object is left open.
    EXPECT_FALSE(bytes.contains('\n')) << "written compactly";
    EXPECT_TRUE(bytes.contains("\"currentIndex\":42,") || bytes.endsWith("\"currentIndex\":42}"))
        << "an integer literal: " << bytes.constData();

    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(bytes, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // QJsonObject returns its keys sorted, so this compares the set of members whatever their
    // order in the file. An extra member fails as well as a missing one.
    EXPECT_EQ(QStringList(object.keys()),
              (QStringList{"currentIndex", "inventoryHash", "rejectedIDs", "savedAt", "volumeUUID"}));
    EXPECT_EQ(object.value("volumeUUID"), QJsonValue(kCard));
    EXPECT_EQ(object.value("inventoryHash"), QJsonValue(QString(64, QLatin1Char('f'))));
    QStringList ids;
    for (const QJsonValue& id : object.value("rejectedIDs").toArray())
        ids.append(id.toString());
    // The ids come from a QSet, which has no fixed order, so neither has the array.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"a", "b/1"}));
    EXPECT_EQ(object.value("savedAt"), QJsonValue(QStringLiteral("2025-03-14T09:26:53Z")));
}

TEST_F(SessionStoreTest, emptyRejectSetIsAnEmptyArray)
{
    // The array has to be written even when it is empty, because load refuses a file without
    // rejectedIDs.
    ASSERT_EQ(store->save(sampleSnapshot({})), std::nullopt);
    EXPECT_TRUE(readAll(path(kCardFile)).contains("\"rejectedIDs\":[]"));
    EXPECT_TRUE(store->load(kCard)->rejectedIDs.isEmpty());
}

TEST_F(SessionStoreTest, handWrittenFileLoads)
{
    // Spacing, member order, an escaped slash, a repeated id, a byte-order mark and unknown members.
    writeFile(path(kCardFile), "\xEF\xBB\xBF"
                               "{\n  \"savedAt\" : \"2025-03-14T09:26:53Z\",\n"
                               "  \"rejectedIDs\" : [\"DCIM\\/100\\/A\", \"B\", \"B\", \"\\u00e9\"],\n"
                               "  \"app\" : {\"currentIndex\": \"ignored\", \"n\": [1.5, {}]},\n"
                               "  \"currentIndex\" : -0,\n"
                               "  \"volumeUUID\" : \"someone else\",\n"
                               "  \"inventoryHash\" : \"not checked\"\n}\n");
    const auto loaded = store->load(kCard);
    ASSERT_TRUE(loaded);
    // The two B entries fall together in the set, -0 reads as 0, and the currentIndex nested
    // inside "app" neither counts as a repeat nor replaces the real one. The volumeUUID comes back
    // as written, although it is not the card asked for.
    EXPECT_EQ(*loaded, SessionSnapshot(QStringLiteral("someone else"), QStringLiteral("not checked"),
                                       {QStringLiteral("DCIM/100/A"), QStringLiteral("B"), QString::fromUtf8("é")}, 0,
                                       utc("2025-03-14T09:26:53Z")));
}

// load finds a file by its name alone and does not compare the volumeUUID inside with the card. A
// caller that needs them to match must compare them itself.
TEST_F(SessionStoreTest, fileCopiedUnderAnotherCardLoadsUnchanged)
{
    ASSERT_EQ(store->save(sampleSnapshot()), std::nullopt);
    ASSERT_TRUE(QFile::copy(store->fileURL(kCard), store->fileURL(QStringLiteral("OTHER"))));
    EXPECT_EQ(store->load(QStringLiteral("OTHER")), sampleSnapshot());
}

TEST_F(SessionStoreTest, latestOfQuickSavesWins)
{
    const auto first = sampleSnapshot({QStringLiteral("a")}, 1);
    const auto second = sampleSnapshot({QStringLiteral("b")}, 2);
    ASSERT_EQ(store->save(first), std::nullopt);
    ASSERT_EQ(store->save(second), std::nullopt);
    EXPECT_EQ(store->load(kCard), second);
    EXPECT_EQ(entries(dir()), QStringList{kCardFile}) << "no temporary left behind";
}

TEST_F(SessionStoreTest, removeDeletesTheFileAndIgnoresAMissingOne)
{
    ASSERT_EQ(store->save(sampleSnapshot()), std::nullopt);
    store->remove(kCard);
    EXPECT_FALSE(QFile::exists(path(kCardFile)));
    // Removing again, or removing a card that was never saved, must pass quietly; remove returns
    // nothing to check.
    store->remove(kCard);
    store->remove(QStringLiteral("never saved"));
    EXPECT_FALSE(store->load(kCard));
}

// Opening a FIFO for reading normally waits until some process opens it for writing, so a plain
// open in load or pruneStale would hang this test instead of failing it. Pruning deletes the FIFO
// like any other .json entry without a snapshot, whereas it leaves folders alone.
TEST_F(SessionStoreTest, aFifoInPlaceOfTheFileDoesNotBlock)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(kCardFile)).constData(), 0600), 0);
    EXPECT_FALSE(store->load(kCard));
    store->pruneStale(30);
    EXPECT_TRUE(entries(dir()).isEmpty());
}

// ---- failed saves

TEST_F(SessionStoreTest, failedWriteKeepsThePreviousFile)
{
    const auto previous = sampleSnapshot({QStringLiteral("old")}, 1);
    ASSERT_EQ(store->save(previous), std::nullopt);
    const QByteArray before = readAll(path(kCardFile));

    QSet<QString> many;
    for (int i = 0; i < 500; ++i)
        many.insert(QStringLiteral("DSCF%1").arg(i));
    // Files may grow to 100 bytes only: the write of the new snapshot fails part way.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit small = oldLimit;
    // Lowers the soft limit only, so the process may raise it again without privileges. Writing
    // past the limit raises SIGXFSZ, which ends the process by default; with the signal ignored,
    // the write returns an error that save can report.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = store->save(sampleSnapshot(many, 2));
    // The limit and the handler go back before any result is checked: an ASSERT that left the test
    // earlier would keep the limit of 100 bytes for every later test.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    // Byte for byte the old file, so the new snapshot cannot have been written over it in place.
    EXPECT_EQ(readAll(path(kCardFile)), before);
    EXPECT_EQ(store->load(kCard), previous);
    EXPECT_EQ(entries(dir()), QStringList{kCardFile}) << "no temporary left behind";
}

// save does not make the folder anew; that is left to create. A folder that vanished while the
// store was in use is an error for the caller.
TEST_F(SessionStoreTest, saveReportsAVanishedFolder)
{
    const SessionStore copy = *store;
    ASSERT_TRUE(QDir(dir()).removeRecursively());
    const auto error = copy.save(sampleSnapshot());
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir()));
}

TEST_F(SessionStoreTest, dateThatCannotBeWrittenIsReportedAndChangesNothing)
{
    ASSERT_EQ(store->save(sampleSnapshot()), std::nullopt);
    const QByteArray before = readAll(path(kCardFile));
    // An invalid date, and the years 10000 and -1, which do not fit the four year digits of the
    // saved form. Writing them anyway would leave a file that load refuses in place of a good one.
    for (const QDateTime& bad : {QDateTime(), QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc()),
                                 QDateTime(QDate(-1, 12, 31), QTime(23, 0), QTimeZone::utc())}) {
        const auto error = store->save(sampleSnapshot({}, 0, bad));
        EXPECT_TRUE(error) << qPrintable(bad.toString(Qt::ISODate));
    }
    EXPECT_EQ(readAll(path(kCardFile)), before);
}

TEST_F(SessionStoreTest, fractionIsDroppedNotRounded)
{
    // The second moment lies before 1970, at -500 ms. Dividing by 1000 would round it towards
    // zero, up to 00:00:00 of the next day. Dropping the fraction means going down: msec() is 500,
    // so the wanted time is -1000 ms, which is 23:59:59.
    for (const char* moment : {"2025-03-14T09:26:53.999Z", "1969-12-31T23:59:59.500Z"}) {
        ASSERT_EQ(store->save(sampleSnapshot({}, 0, utc(moment))), std::nullopt);
        const QDateTime wanted = utc(moment).addMSecs(-(utc(moment).time().msec()));
        EXPECT_EQ(store->load(kCard)->savedAt, wanted) << moment;
    }
}

// ---- malformed files: none on load, removed by pruning

struct BadFile {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// A valid document with the value of one member replaced by raw JSON text, so strings need their
// own quotes. The text may also bring further members: "3,\"currentIndex\":4" for currentIndex
// gives that member twice. The name must be one of the five in the template, since a failed search
// is not handled.
QByteArray withMember(const char* member, const char* value)
{
    QByteArray text = "{\"volumeUUID\":\"V\",\"inventoryHash\":\"H\",\"rejectedIDs\":[\"a\"],\"currentIndex\":3,"
                      "\"savedAt\":\"2025-03-14T09:26:53Z\"}";
    const QByteArray key = QByteArray("\"") + member + "\":";
    const qsizetype start = text.indexOf(key) + key.size();
    qsizetype end = start;
    // Finds the end of the old value by its first character: the next quote for a string, the
    // bracket for the array, a comma or brace for the number. That is enough because the values in
    // the template have no escapes and no nesting.
    if (text.at(start) == '"')
        end = text.indexOf('"', start + 1) + 1;
    else if (text.at(start) == '[')
        end = text.indexOf(']', start) + 1;
    else
        while (text.at(end) != ',' && text.at(end) != '}')
            ++end;
    return text.replace(start, end - start, value);
}

// Sets the value to 0 first, so that the text to cut is known, then removes the member with one
// comma. The first replacement fits members that have another after them; the second fits savedAt,
// which stands last and has its comma in front.
QByteArray without(const char* member)
{
    QByteArray text = withMember(member, "0");
    return text.replace(QByteArray("\"") + member + "\":0,", "").replace(QByteArray(",\"") + member + "\":0", "");
}

class SessionStoreBadFile : public SessionStoreTest, public testing::WithParamInterface<BadFile> {};

TEST_P(SessionStoreBadFile, loadsAsNoneAndIsPruned)
{
    writeFile(path(kCardFile), GetParam().bytes);
    // The same bytes under another extension: pruning must leave them, so it is the .json ending
    // that makes a broken file its business.
    writeFile(path("same-bytes.txt"), GetParam().bytes);
    EXPECT_FALSE(store->load(kCard)) << GetParam().bytes.constData();
    store->pruneStale(30);
    EXPECT_EQ(entries(dir()), QStringList{"same-bytes.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionStoreBadFile,
    testing::Values(
        BadFile{"emptyFile", ""}, BadFile{"notJson", "session"}, BadFile{"array", "[1,2]"},
        BadFile{"nullDocument", "null"}, BadFile{"trailingGarbage", withMember("currentIndex", "3") + "x"},
        BadFile{"twoDocuments", withMember("currentIndex", "3") + withMember("currentIndex", "3")},
        BadFile{"invalidUtf8", withMember("volumeUUID", "\"\xC3\x28\"")},
        BadFile{"overlongUtf8", withMember("volumeUUID", "\"\xC0\xAF\"")},
        BadFile{"utf16", QByteArray::fromRawData(reinterpret_cast<const char*>(u"{\"a\":1}"), 14)},
        BadFile{"noVolumeUUID", without("volumeUUID")}, BadFile{"noInventoryHash", without("inventoryHash")},
        BadFile{"noRejectedIDs", without("rejectedIDs")}, BadFile{"noCurrentIndex", without("currentIndex")},
        BadFile{"noSavedAt", without("savedAt")},
        BadFile{"volumeUUIDNumber", withMember("volumeUUID", "12")},
        BadFile{"inventoryHashNull", withMember("inventoryHash", "null")},
        BadFile{"rejectedIDsString", withMember("rejectedIDs", "\"a\"")},
        BadFile{"rejectedIDsObject", withMember("rejectedIDs", "{\"a\":true}")},
        BadFile{"rejectedIdNumber", withMember("rejectedIDs", "[\"a\",1]")},
        BadFile{"rejectedIdNull", withMember("rejectedIDs", "[null]")},
        BadFile{"indexString", withMember("currentIndex", "\"3\"")},
        BadFile{"indexBool", withMember("currentIndex", "true")},
        BadFile{"indexNull", withMember("currentIndex", "null")},
        BadFile{"indexWholeFraction", withMember("currentIndex", "3.0")},
        BadFile{"indexFraction", withMember("currentIndex", "3.5")},
        BadFile{"indexExponent", withMember("currentIndex", "3e0")},
        BadFile{"indexAboveInt64", withMember("currentIndex", "9223372036854775808")},
        BadFile{"indexBelowInt64", withMember("currentIndex", "-9223372036854775809")},
        BadFile{"indexHuge", withMember("currentIndex", "1e400")},
        BadFile{"savedAtNumber", withMember("savedAt", "1741944413")},
        BadFile{"savedAtFraction", withMember("savedAt", "\"2025-03-14T09:26:53.123Z\"")},
        BadFile{"savedAtOffset", withMember("savedAt", "\"2025-03-14T09:26:53+00:00\"")},
        BadFile{"savedAtNoZone", withMember("savedAt", "\"2025-03-14T09:26:53\"")},
        BadFile{"savedAtLowerCase", withMember("savedAt", "\"2025-03-14t09:26:53z\"")},
        BadFile{"savedAtSpace", withMember("savedAt", "\"2025-03-14 09:26:53Z\"")},
        BadFile{"savedAtDateOnly", withMember("savedAt", "\"2025-03-14\"")},
        BadFile{"savedAtNoSeconds", withMember("savedAt", "\"2025-03-14T09:26Z\"")},
        BadFile{"savedAtNoSuchDay", withMember("savedAt", "\"2025-02-29T09:26:53Z\"")},
        BadFile{"savedAtHour24", withMember("savedAt", "\"2025-03-14T24:00:00Z\"")},
        BadFile{"savedAtLeapSecond", withMember("savedAt", "\"2016-12-31T23:59:60Z\"")},
        BadFile{"savedAtYearZero", withMember("savedAt", "\"0000-01-01T00:00:00Z\"")},
        BadFile{"savedAtOtherDigits", withMember("savedAt", "\"\xD9\xA2" "025-03-14T09:26:53Z\"")},
        BadFile{"repeatedMember", withMember("currentIndex", "3,\"currentIndex\":4")},
        BadFile{"repeatedMemberBadLast", withMember("currentIndex", "3,\"currentIndex\":\"x\"")},
        BadFile{"repeatedMemberEscaped", withMember("currentIndex", "3,\"current\\u0049ndex\":3")}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(SessionStoreTest, everyTruncationOfAValidFileLoadsAsNone)
{
    ASSERT_EQ(store->save(sampleSnapshot({QStringLiteral("DSCF0001"), QStringLiteral("DSCF0002")})), std::nullopt);
    const QByteArray whole = readAll(path(kCardFile));
    // Stops one byte short of the full length, which does load. This relies on the file ending
    // with its closing brace: after a trailing newline, the longest prefix would still be a whole
    // document.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        writeFile(path(kCardFile), whole.left(length));
        ASSERT_FALSE(store->load(kCard)) << whole.left(length).constData();
    }
}

TEST_F(SessionStoreTest, integerLimitsAndNegativeZeroAreIntegers)
{
    // The outermost values that still load; the malformed cases above hold the numbers one beyond
    // each, which do not.
    for (const auto& [text, value] : std::vector<std::pair<const char*, qint64>>{
             {"9223372036854775807", std::numeric_limits<qint64>::max()},
             {"-9223372036854775808", std::numeric_limits<qint64>::min()},
             {"-0", 0},
             {"-12", -12}}) {
        writeFile(path(kCardFile), withMember("currentIndex", text));
        const auto loaded = store->load(kCard);
        ASSERT_TRUE(loaded) << text;
        EXPECT_EQ(loaded->currentIndex, value) << text;
    }
}

// ---- pruning

struct PruneCase {
    const char* name;
    // Bytes, not a QString, because one case has a name that is not valid UTF-8 and would not
    // survive the conversion.
    QByteArray fileName;
    // Age of savedAt relative to the pruning moment; none writes no valid snapshot.
    std::optional<qint64> ageSeconds;
    bool removed;
};

void PrintTo(const PruneCase& c, std::ostream* os) { *os << c.name; }

class SessionStorePrune : public SessionStoreTest, public testing::WithParamInterface<PruneCase> {};

constexpr qint64 kDay = 24 * 3600;

TEST_P(SessionStorePrune, removesOnlyStaleOrBrokenJsonFiles)
{
    const auto& c = GetParam();
    // A fixed moment, handed to pruneStale below, so that the cases on the 30-day limit are exact
    // to the second however long the test takes.
    const QDateTime now = utc("2025-06-01T12:00:00Z");
    QByteArray bytes = "{broken";
    if (c.ageSeconds) {
        // Written by a store, then moved to the entry's name.
        ASSERT_EQ(store->save(sampleSnapshot({}, 0, now.addSecs(-*c.ageSeconds))), std::nullopt);
        bytes = readAll(store->fileURL(kCard));
        // Clears the card's own file, so the entry written below is the one thing in the folder.
        QFile::remove(store->fileURL(kCard));
    }
    const QByteArray native = QFile::encodeName(dir()) + '/' + c.fileName;
    {
        // Through stdio, so that names that are not UTF-8 are written byte for byte.
        FILE* out = std::fopen(native.constData(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
        std::fclose(out);
    }
    store->pruneStale(30, now);
    // Asked with the same bytes that were written; access returns non-zero once the file is gone.
    EXPECT_EQ(::access(native.constData(), F_OK) != 0, c.removed);
}

// A snapshot of exactly 30 days, 2592000 seconds, stays and one of 2592001 goes. A negative age
// means savedAt lies after the pruning moment, and such a file stays. The ending is matched by
// case and needs a name before it: .old.json is pruned, while x.JSON and a bare .json stay even
// when stale or broken.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionStorePrune,
    testing::Values(PruneCase{"thirtyOneDays", kCardFile.toLatin1(), 31 * kDay, true},
                    PruneCase{"twentyNineDays", kCardFile.toLatin1(), 29 * kDay, false},
                    PruneCase{"exactlyThirtyDays", kCardFile.toLatin1(), 30 * kDay, false},
                    PruneCase{"thirtyDaysAndASecond", kCardFile.toLatin1(), 30 * kDay + 1, true},
                    PruneCase{"savedInTheFuture", kCardFile.toLatin1(), -400 * kDay, false},
                    PruneCase{"anyJsonName", "notes.json", 31 * kDay, true},
                    PruneCase{"hiddenJson", ".old.json", 31 * kDay, true},
                    PruneCase{"nonUtf8Name", "\xFF\xFE.json", std::nullopt, true},
                    PruneCase{"brokenJson", "x.json", std::nullopt, true},
                    PruneCase{"oldTxt", "x.txt", 31 * kDay, false}, PruneCase{"brokenTxt", "x.txt", std::nullopt, false},
                    PruneCase{"upperCaseJson", "x.JSON", 31 * kDay, false},
                    PruneCase{"mixedCaseJson", "x.Json", std::nullopt, false},
                    PruneCase{"jsonThenMore", "x.json.tmp", std::nullopt, false},
                    PruneCase{"noExtension", "json", std::nullopt, false},
                    PruneCase{"onlyDotJson", ".json", std::nullopt, false}),
    [](const testing::TestParamInfo<PruneCase>& info) { return std::string(info.param.name); });

TEST_F(SessionStoreTest, pruningJudgesSavedAtNotTheFileTime)
{
    // The real clock, because pruneStale is called below without a moment of its own. The ages of
    // 29 and 31 days leave a day's margin on either side of the limit.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString fresh = store->fileURL(QStringLiteral("fresh, old mtime"));
    const QString stale = store->fileURL(QStringLiteral("stale, new mtime"));
    ASSERT_EQ(store->save(SessionSnapshot("fresh, old mtime", "h", {}, 0, now.addSecs(-29 * kDay))), std::nullopt);
    ASSERT_EQ(store->save(SessionSnapshot("stale, new mtime", "h", {}, 0, now.addSecs(-31 * kDay))), std::nullopt);
    {
        // Must come after the save, which would set a new modification time. Opening for reading
        // and writing keeps the contents.
        QFile file(fresh);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addSecs(-400 * kDay), QFileDevice::FileModificationTime));
    }
    store->pruneStale(30);
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_FALSE(QFile::exists(stale));
}

TEST_F(SessionStoreTest, pruningLeavesFoldersAndSurvivesAMissingFolder)
{
    // The name ends in .json and a folder holds no snapshot, yet it must stay: pruning deletes
    // files, never folders.
    ASSERT_TRUE(QDir(dir()).mkdir("cards.json"));
    store->pruneStale(30);
    EXPECT_TRUE(QFileInfo(path("cards.json")).isDir());

    const SessionStore copy = *store;
    ASSERT_TRUE(QDir(dir()).removeRecursively());
    // pruneStale reports nothing, so the test is that it returns and does not make the folder
    // again.
    copy.pruneStale(30);
    EXPECT_FALSE(QFileInfo::exists(dir()));
}

// ---- what a card can hold

namespace {

// The warnings logged while it lives, with their categories.
class LoggedWarnings {
public:
    // Replaces the handler of the whole process and keeps the one before it, which the destructor
    // puts back. Until then messages do not reach the earlier handler.
    LoggedWarnings() { m_previous = qInstallMessageHandler(&LoggedWarnings::keep); }
    ~LoggedWarnings() { qInstallMessageHandler(m_previous); }
    // Static because Qt's handler is a plain function without an object to write to. The lines
    // therefore outlive each instance, and a test must clear them before it starts logging.
    static QStringList& all()
    {
        static QStringList lines;
        return lines;
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg)
            all().append(QString::fromUtf8(context.category) + QStringLiteral(": ") + text);
    }
    QtMessageHandler m_previous;
};

// Takes the array as raw JSON text. The date is the present moment, so when pruning removes such a
// file its age cannot be the reason.
QByteArray validFile(const QByteArray& rejectedIDs)
{
    return "{\"volumeUUID\":\"V\",\"inventoryHash\":\"H\",\"rejectedIDs\":" + rejectedIDs
        + ",\"currentIndex\":3,\"savedAt\":\""
        + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + "\"}";
}

// n copies of the empty id: the most ids in the fewest bytes.
QByteArray emptyIds(qint64 n)
{
    // Each id takes two quotes and a comma, plus one byte for the opening bracket. The buffer
    // starts as all commas, and the last one becomes the closing bracket: n = 2 gives 7 bytes,
    // [\"\",\"\"]. n must be at least 1.
    QByteArray ids(qsizetype(n * 3 + 1), ',');
    ids[0] = '[';
    for (qint64 i = 0; i < n; ++i) {
        ids[qsizetype(1 + i * 3)] = '"';
        ids[qsizetype(2 + i * 3)] = '"';
    }
    ids[ids.size() - 1] = ']';
    return ids;
}

}

// A file is refused beyond what a card's cull can be, unread when its size gives it away; it is
// logged, said why, and pruned like a damaged one.
TEST_F(SessionStoreTest, fileBeyondWhatACardHoldsLoadsAsNoneAndIsPruned)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> bytes;
        const char* reason;
    };
    // Each case goes one past its limit and keeps within the other, so the reason reported shows
    // which check refused it. The contents come from functions, so each large buffer is built when
    // its case runs.
    const std::vector<Case> cases{
        {"more bytes than a cull takes",
         [] {
             QByteArray bytes = validFile("[\"a\"]");
             // Spaces after the object are valid JSON: only the size is wrong.
             return bytes + QByteArray(qsizetype(SessionStore::maxFileBytes + 1 - bytes.size()), ' ');
         },
         "bytes, more than"},
        {"more ids than a card holds", [] { return validFile(emptyIds(SessionFileFormat::maxRejectedIDs + 1)); },
         "rejected shots, more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(kCardFile), c.bytes());
        LoggedWarnings::all().clear();
        QString problem;
        {
            // The inner scope puts the old handler back before the results are checked.
            const LoggedWarnings logged;
            EXPECT_FALSE(store->load(kCard, &problem));
        }
        EXPECT_TRUE(problem.contains(QLatin1String(c.reason))) << qPrintable(problem);
        // Narrowed first by category, then by the very text handed to the caller: the log must
        // give the same reason, and give it once.
        EXPECT_EQ(LoggedWarnings::all().filter(QStringLiteral("kestrel.session: ")).filter(problem).size(), 1)
            << qPrintable(LoggedWarnings::all().join('\n'));
        store->pruneStale(30);
        EXPECT_TRUE(entries(dir()).isEmpty());
    }
}

TEST_F(SessionStoreTest, asManyIdsAsACardHoldsLoad)
{
    // Exactly the limit, where one more is refused above. The ids are all the same, so the set
    // ends with one member: the limit counts entries in the file, not different ids.
    writeFile(path(kCardFile), validFile(emptyIds(SessionFileFormat::maxRejectedIDs)));
    QString problem;
    const auto snapshot = store->load(kCard, &problem);
    ASSERT_TRUE(snapshot) << qPrintable(problem);
    EXPECT_EQ(snapshot->rejectedIDs, QSet<QString>{QString()});
    EXPECT_TRUE(problem.isEmpty());
}

// What is too large to read at once can be left for a later pass, which removes it.
TEST_F(SessionStoreTest, pruningCanLeaveLargeFilesForLater)
{
    // Both snapshots are past the 30 days, so size alone decides which of them the first pass
    // removes.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-31);
    QSet<QString> many;
    for (int i = 0; i < 100; ++i)
        many.insert(QString::number(i));
    ASSERT_EQ(store->save(SessionSnapshot("small", "h", {}, 0, old)), std::nullopt);
    ASSERT_EQ(store->save(SessionSnapshot("large", "h", many, 0, old)), std::nullopt);
    const qint64 smallBytes = QFileInfo(store->fileURL("small")).size();
    ASSERT_LT(smallBytes, QFileInfo(store->fileURL("large")).size());

    // The limit equals the size of the small file, which is still removed, so a file of exactly
    // that size counts as small enough. The larger one is skipped, although it is stale, until the
    // pass without a limit argument.
    store->pruneStale(30, QDateTime::currentDateTimeUtc(), smallBytes);
    EXPECT_FALSE(QFile::exists(store->fileURL("small")));
    EXPECT_TRUE(QFile::exists(store->fileURL("large")));
    store->pruneStale(30);
    EXPECT_FALSE(QFile::exists(store->fileURL("large")));
}
