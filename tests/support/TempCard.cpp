/*
 * Builds files and folders below a temporary root and removes the tree again when the object goes.
 * Paths come in two forms, text through Qt and raw bytes through system calls, and both start from
 * the same canonical root. The destructor empties and removes the folder itself, before
 * QTemporaryDir's own clean-up runs.
 */
#include "TempCard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// m_root is derived from m_dir, so m_dir must stay declared first.
TempCard::TempCard()
    : m_root(QFileInfo(m_dir.path()).canonicalFilePath())
{
}

// Removed by the bytes of each name: Qt's own removal reads names as text and cannot reach a name
// that is not UTF-8.
TempCard::~TempCard()
{
    ::nftw(QFile::encodeName(m_root).constData(),
           [](const char* path, const struct stat*, int type, struct FTW*) {
               // FTW_DEPTH reports a folder after its contents, so rmdir meets it empty.
               if (type == FTW_DP)
                   ::rmdir(path);
               else
                   ::unlink(path);
               // Zero continues the walk even when a removal failed.
               return 0;
           },
           16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

QString TempCard::write(const QString& relativePath, const QByteArray& bytes)
{
    const QString full = path(relativePath);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(full);
    file.write(bytes);
    return full;
}

QString TempCard::mkdir(const QString& relativePath)
{
    const QString full = path(relativePath);
    QDir().mkpath(full);
    return full;
}

QByteArray TempCard::writeRaw(const QByteArray& relativePath, const QByteArray& bytes)
{
    const QByteArray full = QFile::encodeName(m_root) + '/' + relativePath;
    // Creates each parent in turn: /tmp/a/b makes /tmp and /tmp/a, but not b, which no slash
    // follows. Failures for folders that already exist are ignored.
    for (qsizetype slash = full.indexOf('/', 1); slash > 0; slash = full.indexOf('/', slash + 1))
        ::mkdir(full.left(slash).constData(), 0755);
    const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << full.toHex().constData();
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    return full;
}
