/*
 * Hashes a volume's total size and the time of its DCIM folder into 16 hex digits.
 * VolumeCandidates::cardInfo() puts the result in a card's UUID when udev gives none, so a change
 * to the hashed text or its length gives known cards a new key.
 */
#include "cards/CardFingerprint.h"

#include <QCryptographicHash>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Nanoseconds since the epoch, or none.
std::optional<qint64> folderTime(const QByteArray& path)
{
    struct statx st {};
    if (::statx(AT_FDCWD, path.constData(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &st) != 0)
        return std::nullopt;
    const statx_timestamp& time = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}

std::optional<QString> CardFingerprint::read(const QString& volumeURL)
{
    const QByteArray root = QFile::encodeName(volumeURL);
    struct statvfs fs {};
    if (::statvfs(root.constData(), &fs) != 0)
        return std::nullopt;
    const quint64 bytes = quint64(fs.f_blocks) * quint64(fs.f_frsize);
    const std::optional<qint64> dcim = folderTime(root + "/DCIM");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(bytes));
    // Keeps the numbers apart: 12 and 3 give "12/3", 1 and 23 give "1/23".
    hash.addData("/");
    // Without a folder time "-" stands in, so the size alone still gives a fingerprint.
    hash.addData(dcim ? QByteArray::number(*dcim) : QByteArray("-"));
    return QString::fromLatin1(hash.result().toHex().left(16));
}
