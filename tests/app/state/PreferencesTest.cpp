/*
 * Pins down how Preferences puts values stored in an INI file ahead of defaults registered for the
 * whole process. Objects made without a path use the user's file, redirected to a temporary
 * folder, while the others get a path inside the fixture's own directory. Defaults outlive the
 * test that registered them, so tests either use a key of their own or register the default they
 * need again. The persistence checks write with one object and read with another.
 */
#include "state/Preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <ostream>

namespace {

// QSettings reads XDG_CONFIG_HOME once, at its first use: point it at a temporary folder before
// any test runs, so the user's own file is never touched.
class TemporaryConfigHome : public ::testing::Environment {
public:
    void SetUp() override { qputenv("XDG_CONFIG_HOME", s_dir.path().toUtf8()); }
    static QString path() { return s_dir.path(); }

private:
    // Static, so path() works without an instance and the folder lasts until the process ends,
    // when QTemporaryDir removes it.
    static inline QTemporaryDir s_dir;
};

// The initialiser registers the environment before main() runs. GoogleTest owns the object and
// deletes it, so the pointer must not be freed here.
[[maybe_unused]] auto* const kConfigHome = ::testing::AddGlobalTestEnvironment(new TemporaryConfigHome);

const QString kAutoAdvance = QStringLiteral("autoAdvanceOnReject");

TEST(PreferencesTest, UserFileLivesUnderTheConfigHome)
{
    Preferences preferences;
    EXPECT_EQ(QFileInfo(preferences.fileName()).absoluteFilePath(),
              QDir(TemporaryConfigHome::path()).absoluteFilePath(QStringLiteral("Kestrel/Kestrel.conf")));

    Preferences::registerDefaults({{kAutoAdvance, true}});
    EXPECT_TRUE(preferences.boolValue(kAutoAdvance));
    // A default answers boolValue() but does not count as stored.
    EXPECT_FALSE(preferences.isStored(kAutoAdvance));

    preferences.setValue(kAutoAdvance, false);
    // Pushes the value to disk now, as both the existence check and the second object below depend
    // on the file while this object is still alive.
    preferences.sync();
    EXPECT_TRUE(QFileInfo::exists(preferences.fileName()));

    Preferences reopened;
    Preferences::registerDefaults({{kAutoAdvance, true}});
    EXPECT_FALSE(reopened.boolValue(kAutoAdvance));
    reopened.remove(kAutoAdvance);
    EXPECT_TRUE(reopened.boolValue(kAutoAdvance)) << "the default answers again once the stored value is gone";
}

class PreferencesFileTest : public ::testing::Test {
protected:
    // Only builds the path, nothing is created. Each test gets a new fixture and so starts with an
    // empty directory.
    QString file() const { return m_dir.filePath(QStringLiteral("Kestrel.conf")); }
    QTemporaryDir m_dir;
};

// Registered defaults are the process's, so each test that needs a key nobody registered has its own.
TEST_F(PreferencesFileTest, DefaultAnswersOnlyUntilAValueIsStored)
{
    const QString flag = QStringLiteral("defaultAnswersTest.flag"), other = QStringLiteral("defaultAnswersTest.other");
    Preferences preferences(file());
    // Neither stored nor registered: value() gives an invalid QVariant and boolValue() falls back
    // to false.
    EXPECT_FALSE(preferences.value(flag).isValid());
    EXPECT_FALSE(preferences.boolValue(flag));

    Preferences::registerDefaults({{flag, true}, {other, 3}});
    // A later registration merges with the earlier one: other goes from 3 to 4, while flag keeps
    // its true.
    Preferences::registerDefaults({{other, 4}});
    EXPECT_TRUE(preferences.boolValue(flag));
    EXPECT_EQ(preferences.value(other).toInt(), 4);

    preferences.setValue(flag, false);
    EXPECT_FALSE(preferences.boolValue(flag));
}

TEST_F(PreferencesFileTest, RegisteredDefaultsAreNeverWritten)
{
    {
        // The block ends this object's life before the file is read again, so the checks see what
        // reached the disk.
        Preferences preferences(file());
        Preferences::registerDefaults({{kAutoAdvance, true}});
        // Storing something real makes sure a file is written. Otherwise the default's absence
        // would prove nothing.
        preferences.setValue(QStringLiteral("unrelated"), 1);
    }
    Preferences reopened(file());
    EXPECT_FALSE(reopened.isStored(kAutoAdvance));
    // Plain QSettings reads the file without going through Preferences, so a registered default
    // cannot affect the answer.
    EXPECT_FALSE(QSettings(file(), QSettings::IniFormat).contains(kAutoAdvance));
    EXPECT_TRUE(QSettings(file(), QSettings::IniFormat).contains(QStringLiteral("unrelated")));
}

// A default registered once answers in every reader: objects made before and after, on any file,
// the user's own included; a value stored in one file does not hide it in another.
TEST_F(PreferencesFileTest, RegisteredDefaultsAnswerInEveryObject)
{
    const QString key = QStringLiteral("everyObjectTest.flag");
    Preferences before(file());
    Preferences stored(m_dir.filePath(QStringLiteral("stored.conf")));
    stored.setValue(key, false);
    Preferences::registerDefaults({{key, true}});

    Preferences after(m_dir.filePath(QStringLiteral("other.conf")));
    Preferences user;
    EXPECT_TRUE(before.boolValue(key));
    EXPECT_TRUE(after.boolValue(key));
    EXPECT_TRUE(user.boolValue(key));
    EXPECT_FALSE(stored.boolValue(key));
    EXPECT_FALSE(after.isStored(key));
}

// One round trip case. The fallback is registered as the default and differs from the value, so a
// read that missed the file would give the wrong answer and fail.
struct StoredValue {
    const char* name;
    QString key;
    QVariant value;
    QVariant fallback;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StoredValue. Failures then show the case name instead of raw bytes.
void PrintTo(const StoredValue& value, std::ostream* out) { *out << value.name; }

class PreferencesRoundTripTest : public PreferencesFileTest, public ::testing::WithParamInterface<StoredValue> {};

// Written by one object, read back from the file by another that has the other default.
TEST_P(PreferencesRoundTripTest, StoredValueWinsInANewObject)
{
    const StoredValue& c = GetParam();
    {
        Preferences preferences(file());
        Preferences::registerDefaults({{c.key, c.fallback}});
        preferences.setValue(c.key, c.value);
    }
    Preferences reopened(file());
    // For FalseOverTrue the file holds false and the default is true, so the false read below can
    // only come from the file.
    Preferences::registerDefaults({{c.key, c.fallback}});
    EXPECT_TRUE(reopened.isStored(c.key));
    // INI files keep values as text, so the comparison goes through the getter for the case's
    // type. Anything but a bool is compared as a string.
    if (c.value.typeId() == QMetaType::Bool)
        EXPECT_EQ(reopened.boolValue(c.key), c.value.toBool());
    else
        EXPECT_EQ(reopened.stringValue(c.key), c.value.toString());
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. The first bookmark path has non-ASCII letters, a space, a comma and a hash sign,
// which must survive the INI format's escaping; an unquoted comma would split the value into a
// list.
INSTANTIATE_TEST_SUITE_P(
    Values, PreferencesRoundTripTest,
    ::testing::Values(StoredValue{"FalseOverTrue", kAutoAdvance, false, true},
                      StoredValue{"TrueOverFalse", kAutoAdvance, true, false},
                      StoredValue{"Bookmark", QStringLiteral("cardBookmark.4A2F-19C3"),
                                  QStringLiteral("/media/me/Späť card/DCIM, #1"), QString()},
                      StoredValue{"BookmarkOfLongUuid", QStringLiteral("cardBookmark.0b7e5c1d-3f2a-4c6e-9d8b-1a2b3c4d5e6f"),
                                  QStringLiteral("/run/media/me/EOS_DIGITAL"), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// The keys differ only after the dot, so storing the second must not replace the first, and a
// third that was never set must not appear stored.
TEST_F(PreferencesFileTest, BookmarkKeysStayApartFromEachOther)
{
    Preferences preferences(file());
    preferences.setValue(QStringLiteral("cardBookmark.AAAA-1111"), QStringLiteral("/media/a"));
    preferences.setValue(QStringLiteral("cardBookmark.BBBB-2222"), QStringLiteral("/media/b"));
    EXPECT_EQ(preferences.stringValue(QStringLiteral("cardBookmark.AAAA-1111")), QStringLiteral("/media/a"));
    EXPECT_EQ(preferences.stringValue(QStringLiteral("cardBookmark.BBBB-2222")), QStringLiteral("/media/b"));
    EXPECT_FALSE(preferences.isStored(QStringLiteral("cardBookmark.CCCC-3333")));
}

} // namespace
