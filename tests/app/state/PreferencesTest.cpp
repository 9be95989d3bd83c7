#include "state/Preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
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
    static inline QTemporaryDir s_dir;
};

[[maybe_unused]] auto* const kConfigHome = ::testing::AddGlobalTestEnvironment(new TemporaryConfigHome);

const QString kAutoAdvance = QStringLiteral("autoAdvanceOnReject");

TEST(PreferencesTest, UserFileLivesUnderTheConfigHome)
{
    Preferences preferences;
    EXPECT_EQ(QFileInfo(preferences.fileName()).absoluteFilePath(),
              QDir(TemporaryConfigHome::path()).absoluteFilePath(QStringLiteral("Kestrel/Kestrel.conf")));

    preferences.registerDefaults({{kAutoAdvance, true}});
    EXPECT_TRUE(preferences.boolValue(kAutoAdvance));
    EXPECT_FALSE(preferences.isStored(kAutoAdvance));

    preferences.setValue(kAutoAdvance, false);
    preferences.sync();
    EXPECT_TRUE(QFileInfo::exists(preferences.fileName()));

    Preferences reopened;
    reopened.registerDefaults({{kAutoAdvance, true}});
    EXPECT_FALSE(reopened.boolValue(kAutoAdvance));
    reopened.remove(kAutoAdvance);
    EXPECT_TRUE(reopened.boolValue(kAutoAdvance)) << "the default answers again once the stored value is gone";
}

class PreferencesFileTest : public ::testing::Test {
protected:
    QString file() const { return m_dir.filePath(QStringLiteral("Kestrel.conf")); }
    QTemporaryDir m_dir;
};

TEST_F(PreferencesFileTest, DefaultAnswersOnlyUntilAValueIsStored)
{
    Preferences preferences(file());
    EXPECT_FALSE(preferences.value(kAutoAdvance).isValid());
    EXPECT_FALSE(preferences.boolValue(kAutoAdvance));

    preferences.registerDefaults({{kAutoAdvance, true}, {QStringLiteral("other"), 3}});
    preferences.registerDefaults({{QStringLiteral("other"), 4}});
    EXPECT_TRUE(preferences.boolValue(kAutoAdvance));
    EXPECT_EQ(preferences.value(QStringLiteral("other")).toInt(), 4);

    preferences.setValue(kAutoAdvance, false);
    EXPECT_FALSE(preferences.boolValue(kAutoAdvance));
}

TEST_F(PreferencesFileTest, RegisteredDefaultsAreNeverWritten)
{
    {
        Preferences preferences(file());
        preferences.registerDefaults({{kAutoAdvance, true}});
        preferences.setValue(QStringLiteral("unrelated"), 1);
    }
    Preferences reopened(file());
    EXPECT_FALSE(reopened.isStored(kAutoAdvance));
    EXPECT_FALSE(reopened.value(kAutoAdvance).isValid());
}

struct StoredValue {
    const char* name;
    QString key;
    QVariant value;
    QVariant fallback;
};

void PrintTo(const StoredValue& value, std::ostream* out) { *out << value.name; }

class PreferencesRoundTripTest : public PreferencesFileTest, public ::testing::WithParamInterface<StoredValue> {};

// Written by one object, read back from the file by another that has the other default.
TEST_P(PreferencesRoundTripTest, StoredValueWinsInANewObject)
{
    const StoredValue& c = GetParam();
    {
        Preferences preferences(file());
        preferences.registerDefaults({{c.key, c.fallback}});
        preferences.setValue(c.key, c.value);
    }
    Preferences reopened(file());
    reopened.registerDefaults({{c.key, c.fallback}});
    EXPECT_TRUE(reopened.isStored(c.key));
    if (c.value.typeId() == QMetaType::Bool)
        EXPECT_EQ(reopened.boolValue(c.key), c.value.toBool());
    else
        EXPECT_EQ(reopened.stringValue(c.key), c.value.toString());
}

INSTANTIATE_TEST_SUITE_P(
    Values, PreferencesRoundTripTest,
    ::testing::Values(StoredValue{"FalseOverTrue", kAutoAdvance, false, true},
                      StoredValue{"TrueOverFalse", kAutoAdvance, true, false},
                      StoredValue{"Bookmark", QStringLiteral("cardBookmark.4A2F-19C3"),
                                  QStringLiteral("/media/me/Späť card/DCIM, #1"), QString()},
                      StoredValue{"BookmarkOfLongUuid", QStringLiteral("cardBookmark.0b7e5c1d-3f2a-4c6e-9d8b-1a2b3c4d5e6f"),
                                  QStringLiteral("/run/media/me/EOS_DIGITAL"), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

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
