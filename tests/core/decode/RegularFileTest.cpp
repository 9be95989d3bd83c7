// Only regular files are read. A FIFO named like a photo or a clip must fail at once in every reader
// (a plain open of a FIFO waits for a writer for ever), and so must a folder or a device.
#include "decode/ImageDecoder.h"
#include "decode/RegularFile.h"
#include "decode/SourceFile.h"
#include "metadata/ExifReader.h"
#include "TempCard.h"

#include <QFile>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs read on its own thread and waits for it with a deadline. A reader blocked in open() on the
// FIFO is released by opening the FIFO's other end, so a failing case still ends.
template <typename Read>
bool finishesPromptly(const QString& fifo, Read read)
{
    std::future<void> done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    done.wait();
    return false;
}

}

TEST(RegularFile, FifoNamedLikeAPhotoOrClipFailsInEveryReader)
{
    TempCard card;
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.HEIC", "IMG_0003.TIF", "IMG_0004.DNG", "IMG_0005.CR3",
                             "IMG_0006.RAF", "CF000007.IIQ", "IMG_0008.NEF", "MVI_0009.MP4", "MVI_0010.MOV"}) {
        SCOPED_TRACE(name);
        const QString path = card.path(QLatin1String(name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        EXPECT_FALSE(RegularFile::open(path));
        EXPECT_TRUE(finishesPromptly(path, [&] { EXPECT_FALSE(ImageDecoder::decode(path, 256)); }));
        EXPECT_TRUE(finishesPromptly(path, [&] { EXPECT_FALSE(ImageDecoder::videoPosterFrame(path)); }));
        EXPECT_TRUE(finishesPromptly(path, [&] {
            // A clip's metadata is never absent; whatever it holds, it must come back.
            const std::optional<ImageMetadata> m = ExifReader().metadata(path);
            if (!QByteArray(name).startsWith("MVI")) {
                EXPECT_FALSE(m);
            }
        }));
    }
}

TEST(RegularFile, OnlyRegularFilesOpen)
{
    TempCard card;
    const QString photo = card.write(QStringLiteral("IMG_0001.JPG"), "picture bytes");
    const std::optional<RegularFile> file = RegularFile::open(photo);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 13);
    EXPECT_EQ(file->readAt(8, 100), QByteArray("bytes"));
    // The descriptor's path reaches the same file even after its name is given to another.
    ASSERT_TRUE(QFile::rename(photo, card.path(QStringLiteral("moved.JPG"))));
    card.write(QStringLiteral("IMG_0001.JPG"), "another file");
    QFile reopened(QString::fromLatin1(file->descriptorPath()));
    ASSERT_TRUE(reopened.open(QIODevice::ReadOnly));
    EXPECT_EQ(reopened.readAll(), QByteArray("picture bytes"));

    EXPECT_FALSE(RegularFile::open(card.root()));
    EXPECT_FALSE(RegularFile::open(QStringLiteral("/dev/null")));
    EXPECT_FALSE(RegularFile::open(card.path(QStringLiteral("missing.JPG"))));
    EXPECT_TRUE(SourceFile::head(QStringLiteral("/dev/zero"), 16).isEmpty());
}
