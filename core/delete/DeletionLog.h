#pragma once

#include "delete/DeletionRecord.h"

#include <QString>
#include <optional>

// The plain-text file that tells what every delete run removed from which card, for the user to
// read when a file is missed. Runs are appended, each in one write flushed to the disk. It keeps the
// runs of the last keepDays days, and no more than keepBytes of them: runs beyond either go when the
// next one is appended, the oldest first, and then the whole log is written under a temporary name
// and renamed over the old one, so that a crash leaves the old log or the new, never a part. The run
// being appended is always kept.
class DeletionLog {
public:
    static constexpr int keepDays = 90;
    static constexpr qint64 keepBytes = 10'000'000;

    explicit DeletionLog(QString path) : m_path(std::move(path)) {}

    // The log in the folder that holds the sessions folder: for the default sessions folder that is
    // Kestrel's data folder ("~/.local/share/Kestrel/deletions.log").
    static QString besideSessions(const QString& sessionDirectory);

    const QString& path() const { return m_path; }

    // Appends the run, dropping older runs as above; the system's message when it could not be written.
    // Blocking: keep it off the interface thread.
    std::optional<QString> append(const DeletionRecord& run) const;

private:
    QString m_path;
};
