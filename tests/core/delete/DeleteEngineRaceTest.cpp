// The delete against a card that changes under it: folders swapped between the read and the run or
// during it, a folder bound into the card, the card root replaced. Only files the card's read found,
// on that card, may go; files from elsewhere are counted after every run.
#include "delete/DeleteEngine.h"
#include "media/CardScanner.h"
#include "PrivateMountNamespace.h"
#include "QtPrinters.h"
#include "TempCard.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

QByteArray bytesOf(const QString& path) { return QFile::encodeName(path); }

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How many files below these folders hold this content.
int filesHolding(const QStringList& folders, const QByteArray& content)
{
    int count = 0;
    for (const QString& folder : folders)
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            count += contentOf(folder + '/' + name) == content;
    return count;
}

TEST(DeleteEngineRace, AFolderExchangedWithOneOutsideTheCardDuringTheRunLosesNothingOutside)
{
    constexpr int files = 1000;
    TempCard base;
    for (int i = 0; i < files; ++i) {
        const QString name = QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
        base.write("CARD/DCIM/100CANON/" + name, "on the card");
        base.write("Elsewhere/100CANON/" + name, "elsewhere");
    }
    const QString card = base.path("CARD");
    LocalFileManager fileManager;
    const CardRecord record = CardScanner::recordCard(card, fileManager);
    const QStringList killList = CardScanner::listFiles(card, fileManager);
    ASSERT_EQ(killList.size(), files);

    // Exchanges the card's folder with the one outside, over and over, as fast as the kernel lets it.
    std::atomic<bool> stop{false};
    std::atomic<int> exchanges{0};
    std::thread exchanger([&] {
        const QByteArray a = bytesOf(base.path("CARD/DCIM/100CANON"));
        const QByteArray b = bytesOf(base.path("Elsewhere/100CANON"));
        while (!stop.load())
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++exchanges;
    });
    const DeleteResult result = DeleteEngine::execute(killList, card, record, fileManager);
    stop = true;
    exchanger.join();

    EXPECT_GT(exchanges.load(), 0);
    const QStringList folders{base.path("CARD/DCIM/100CANON"), base.path("Elsewhere/100CANON")};
    EXPECT_EQ(filesHolding(folders, "elsewhere"), files) << result.deleted.size() << " deleted";
    EXPECT_EQ(result.deleted.size() + result.failures.size(), files);
    for (const DeleteResult::Failure& failure : result.failures)
        EXPECT_EQ(failure.reason, DeleteResult::fileChanged) << failure.url.toStdString();
    // What was deleted was the card's: every file still holding "on the card" was not.
    EXPECT_EQ(filesHolding(folders, "on the card"), result.failures.size());
}

TEST(DeleteEngineRace, FoldersOfTheSameNamesSwappedAfterTheReadKeepTheKeptShot)
{
    TempCard base;
    const QString rejected = base.write("CARD/DCIM/100A/IMG_0001.JPG", "rejected shot");
    base.write("CARD/DCIM/100B/IMG_0001.JPG", "kept shot");
    const QString card = base.path("CARD");
    LocalFileManager fileManager;
    const CardRecord record = CardScanner::recordCard(card, fileManager);

    // Between the review and the confirmation: each folder renamed into the other's place.
    QDir dcim(base.path("CARD/DCIM"));
    ASSERT_TRUE(dcim.rename("100A", "swap") && dcim.rename("100B", "100A") && dcim.rename("swap", "100B"));
    const DeleteResult result = DeleteEngine::execute({rejected}, card, record, fileManager);

    EXPECT_EQ(result, (DeleteResult{{}, {{rejected, QString(DeleteResult::fileChanged)}}}));
    EXPECT_EQ(contentOf(rejected), "kept shot");
    EXPECT_EQ(contentOf(base.path("CARD/DCIM/100B/IMG_0001.JPG")), "rejected shot");
}

// Puts another folder at the card's path after the run's first removal, or before the run.
class RootSwappingFileManager : public LocalFileManager {
public:
    RootSwappingFileManager(QString card, QString other) : m_card(std::move(card)), m_other(std::move(other)) {}
    void swap()
    {
        QDir().rename(m_card, m_card + ".away");
        QDir().rename(m_other, m_card);
    }
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override
    {
        std::optional<QString> outcome = LocalFileManager::removeItem(path, expected);
        if (++m_removals == 1)
            swap();
        return outcome;
    }

private:
    QString m_card;
    QString m_other;
    int m_removals = 0;
};

TEST(DeleteEngineRace, AnotherCardAtTheCardsPlaceIsNeverDeletedFrom)
{
    for (const bool beforeTheRun : {true, false}) {
        SCOPED_TRACE(beforeTheRun ? "swapped before the run" : "swapped during the run");
        TempCard base;
        QStringList killList;
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}) {
            killList.append(base.write(QString("CARD/DCIM/100CANON/") + name, "culled card"));
            base.write(QString("Other/DCIM/100CANON/") + name, "another card");
        }
        const QString card = base.path("CARD");
        RootSwappingFileManager fileManager(card, base.path("Other"));
        const CardRecord record = CardScanner::recordCard(card, fileManager);
        if (beforeTheRun)
            fileManager.swap();

        const DeleteResult result = DeleteEngine::execute(killList, card, record, fileManager);

        const qsizetype removed = beforeTheRun ? 0 : 1;
        EXPECT_EQ(result.deleted, killList.mid(0, removed));
        ASSERT_EQ(result.failures.size(), killList.size() - removed);
        for (const DeleteResult::Failure& failure : result.failures)
            EXPECT_EQ(failure.reason, DeleteResult::notTheCard);
        EXPECT_EQ(filesHolding({base.path("CARD/DCIM/100CANON")}, "another card"), 3);
    }
}

// Binds a folder from outside the card, on the same file system, over the card's folder between
// the run's checks and its removal.
class BindingFileManager : public LocalFileManager {
public:
    BindingFileManager(PrivateMountNamespace& mounts, QString source, QString target)
        : m_mounts(mounts), m_source(std::move(source)), m_target(std::move(target))
    {
    }
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override
    {
        if (!m_mounts.bind(m_source, m_target))
            return QStringLiteral("could not bind");
        return LocalFileManager::removeItem(path, expected);
    }

private:
    PrivateMountNamespace& m_mounts;
    QString m_source;
    QString m_target;
};

TEST(DeleteEngineRace, AFolderBoundIntoTheCardIsNeitherWalkedNorDeletedFrom)
{
    TempCard base;
    const QString onCard = base.write("CARD/DCIM/100CANON/IMG_0001.JPG", "culled card");
    const QString outside = base.write("Elsewhere/IMG_0001.JPG", "elsewhere");
    base.write("Elsewhere/IMG_0002.JPG", "elsewhere");
    base.mkdir("CARD/DCIM/101CANON");
    PrivateMountNamespace mounts;
    if (!mounts.isChild()) {
        if (!mounts.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(mounts.skipReason());
        return;
    }
    const QString card = base.path("CARD");
    LocalFileManager local;

    // The read does not enter a folder bound from elsewhere, though its device is the card's.
    ASSERT_TRUE(mounts.bind(base.path("Elsewhere"), base.path("CARD/DCIM/101CANON")));
    EXPECT_EQ(CardScanner::listFiles(card, local), QStringList{onCard});
    const CardRecord record = CardScanner::recordCard(card, local);
    ASSERT_TRUE(mounts.unmount(base.path("CARD/DCIM/101CANON")));

    // The run does not delete through one that appears after its checks.
    BindingFileManager binding(mounts, base.path("Elsewhere"), base.path("CARD/DCIM/100CANON"));
    const DeleteResult result = DeleteEngine::execute({onCard}, card, record, binding);

    EXPECT_EQ(result, (DeleteResult{{}, {{onCard, QString(DeleteResult::fileChanged)}}}));
    EXPECT_EQ(contentOf(outside), "elsewhere");
}

}
