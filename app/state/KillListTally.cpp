/*
 * Counts on a pool thread and posts the result back to the interface thread. Each recount raises a
 * shared generation number, compared before the card is read and again on arrival.
 */
#include "state/KillListTally.h"

#include "delete/DeleteEngine.h"
#include "state/InterfaceThread.h"
#include "threading/ThreadHandoff.h"

#include <QPointer>
#include <QThreadPool>

KillListTally::KillListTally(std::shared_ptr<const FileManager> files, QObject* parent)
    : QObject(parent)
    , m_files(std::move(files))
{
}

void KillListTally::recount(std::vector<MediaItem> rejected)
{
    const quint64 generation = ++*m_latest;
    m_current.reset();

    static const char token = 0;
    // The task shares ownership of the file manager and the counter, so it can outlive the tally;
    // self is tested only in the posted part.
    std::function<void()> task = [self = QPointer<KillListTally>(this), files = m_files, latest = m_latest,
                                  rejected = std::move(rejected), generation] {
        takeOver(&token);
        // A recount that was superseded before it started leaves the card alone.
        if (latest->load() != generation)
            return;
        const QStringList killList = DeleteEngine::killList(rejected);
        const Count count{qint64(rejected.size()), killList.size(), DeleteEngine::bytesToReclaim(killList, *files)};
        InterfaceThread::post([self, generation, count] {
            if (self)
                self->arrived(generation, count);
        });
    };
    handOff(&token);
    QThreadPool::globalInstance()->start(std::move(task));
}

void KillListTally::arrived(quint64 generation, Count count)
{
    // Generation 3 arriving after recount 4 began is dropped here.
    if (generation != m_latest->load())
        return;
    m_current = count;
    emit counted();
}
