#include "delete/DeletionLog.h"

#include "delete/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::optional<QString> failure(const char* what, const QString& path, int error)
{
    return QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), path, systemMessage(error));
}

// One run as it stands in the log: its first line and the file lines after it. Lines before the
// first run's line have no time.
struct LoggedRun {
    std::optional<QDateTime> time;
    QByteArray bytes;
};

QList<LoggedRun> runsIn(const QByteArray& log)
{
    QList<LoggedRun> runs;
    qsizetype start = 0;
    while (start < log.size()) {
        qsizetype end = log.indexOf('\n', start);
        end = end < 0 ? log.size() : end + 1;
        const QByteArray line = log.mid(start, end - start);
        const std::optional<QDateTime> time = DeletionRecord::timeOfRunLine(line.chopped(line.endsWith('\n') ? 1 : 0));
        if (time || runs.isEmpty())
            runs.append(LoggedRun{time, {}});
        runs.last().bytes += line;
        start = end;
    }
    if (!runs.isEmpty() && !runs.last().bytes.endsWith('\n'))
        runs.last().bytes += '\n';
    return runs;
}

// What the log holds before a run: its size, the time of its first (oldest) run, and whether it
// ends with a complete line.
struct LogHead {
    qint64 size = 0;
    std::optional<QDateTime> oldest;
    bool endsWithNewline = true;
};

LogHead headOf(int fd)
{
    LogHead head;
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size == 0)
        return head;
    head.size = info.st_size;
    char last = '\n';
    if (::pread(fd, &last, 1, info.st_size - 1) == 1)
        head.endsWithNewline = last == '\n';
    QByteArray first(4096, '\0');
    const ssize_t n = ::pread(fd, first.data(), size_t(first.size()), 0);
    if (n > 0) {
        first.truncate(n);
        const qsizetype newline = first.indexOf('\n');
        head.oldest = DeletionRecord::timeOfRunLine(newline < 0 ? first : first.left(newline));
    }
    return head;
}

// The kept runs and the new one, under a temporary name in the same folder, then renamed over the log.
std::optional<QString> rewrite(const QString& path, const QByteArray& bytes)
{
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return failure("create a temporary file beside", path, errno);
    const auto abandon = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        return failure(what, QFile::decodeName(temporary), error);
    };
    if (!FileBytes::writeAll(fd, bytes))
        return abandon("write");
    if (::fsync(fd) != 0)
        return abandon("flush");
    ::close(fd);
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failure("replace", path, error);
    }
    // The rename itself survives a power loss only once the folder is flushed.
    const QString folder = QFileInfo(path).absolutePath();
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}

QString DeletionLog::besideSessions(const QString& sessionDirectory)
{
    return QFileInfo(sessionDirectory).absolutePath() + QStringLiteral("/deletions.log");
}

std::optional<QString> DeletionLog::append(const DeletionRecord& run) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    QByteArray text = run.text();
    const QByteArray encoded = QFile::encodeName(m_path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure("open", m_path, errno);
    // Read through a descriptor of its own: the appending one is write-only.
    LogHead head;
    if (const int reader = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC); reader >= 0) {
        head = headOf(reader);
        ::close(reader);
    }
    const QDateTime cutoff = run.time.addDays(-keepDays);
    const bool trim = head.size > 0 && (head.size + text.size() > keepBytes || (head.oldest && *head.oldest < cutoff));
    if (!trim) {
        // A line cut short by an earlier crash must not swallow this run's first line.
        if (!head.endsWithNewline)
            text.prepend('\n');
        const bool written = FileBytes::writeAll(fd, text);
        const int writeError = errno;
        const bool synced = written && ::fsync(fd) == 0;
        const int syncError = errno;
        ::close(fd);
        if (!written)
            return failure("write", m_path, writeError);
        if (!synced)
            return failure("flush", m_path, syncError);
        return std::nullopt;
    }

    const int reader = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    std::optional<QByteArray> old = reader >= 0 ? FileBytes::readAll(reader) : std::nullopt;
    const int readError = errno;
    if (reader >= 0)
        ::close(reader);
    ::close(fd);
    if (!old)
        return failure("read", m_path, readError);
    QList<LoggedRun> runs = runsIn(*old);
    runs.removeIf([&](const LoggedRun& logged) { return logged.time && *logged.time < cutoff; });
    qint64 total = text.size();
    for (const LoggedRun& logged : runs)
        total += logged.bytes.size();
    while (total > keepBytes && !runs.isEmpty()) {
        total -= runs.first().bytes.size();
        runs.removeFirst();
    }
    QByteArray kept;
    kept.reserve(total);
    for (const LoggedRun& logged : runs)
        kept += logged.bytes;
    return rewrite(m_path, kept + text);
}
