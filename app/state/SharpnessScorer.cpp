/*
 * Keeps a chain of sharpness measurements going, one shot at a time. follow() lists the shots to
 * score, startNext() posts the first one without a result to the worker thread, and finished()
 * takes the result back on the interface thread and calls startNext() again until nothing wanted
 * is left. The bookkeeping stays on the interface thread, as the worker is given copies. m_running
 * and m_held hold back a new start, and m_generation ties a result to the session it was asked
 * for.
 */
#include "state/SharpnessScorer.h"

#include "metadata/ExifReader.h"
#include "session/CullSession.h"
#include "sharpness/SharpnessReading.h"
#include "state/InterfaceThread.h"
#include "threading/WorkReceiver.h"

#include <QFutureWatcher>
#include <QPointer>
#include <memory>

std::optional<double> SharpnessScorer::measureFile(const MediaItem& item)
{
    if (item.kind() == MediaKind::video)
        return std::nullopt;
    const QString& url = item.displayURL();
    // A file without readable metadata is still measured, with empty metadata in its place.
    const ImageMetadata metadata = ExifReader().metadata(url).value_or(ImageMetadata{});
    const std::optional<SharpnessReading> reading = SharpnessReading::of(url, metadata);
    if (!reading)
        return std::nullopt;
    return reading->score;
}

SharpnessScorer::SharpnessScorer(Measure measure, QObject* parent)
    : QObject(parent)
    , m_measure(std::move(measure))
{
    m_thread.setObjectName(QStringLiteral("sharpness"));
    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    m_worker = new WorkReceiver;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start(QThread::IdlePriority);
}

SharpnessScorer::~SharpnessScorer()
{
    m_thread.quit();
    m_thread.wait();
}

void SharpnessScorer::follow(const CullSession& session)
{
    if (m_items.empty())
        m_items = session.items();
    m_wanted.clear();
    const std::vector<Burst>& bursts = session.bursts();
    const auto index = std::size_t(session.currentIndex());
    const auto want = [&](const Burst& burst) {
        for (std::size_t i = burst.first; i < burst.first + burst.count && i < m_items.size(); ++i)
            m_wanted.push_back(i);
    };
    if (const std::optional<Burst> current = BurstGrouping::burstAt(bursts, index))
        want(*current);
    // Takes the first burst that begins after the cursor, which is the nearest one as long as the
    // bursts come in shot order. With bursts at 3–5 and 9–11 and the cursor on 4, the wanted list
    // is 3, 4, 5, 9, 10, 11.
    for (const Burst& burst : bursts)
        if (burst.first > index) {
            want(burst);
            break;
        }
    startNext();
}

void SharpnessScorer::reset()
{
    // m_held is left alone: each watcher still waiting takes its own hold back, so clearing the
    // count here would drive it below zero.
    ++m_generation;
    m_items.clear();
    m_wanted.clear();
    m_scores.clear();
    m_unmeasurable.clear();
    m_running.reset();
}

void SharpnessScorer::yieldTo(const QFuture<std::optional<QImage>>& screenDecode)
{
    if (screenDecode.isFinished())
        return;
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    ++m_held;
    // A cancelled decode reports both canceled and finished; the hold ends once. The flag is shared:
    // each connection keeps its own copy of the functor.
    const auto released = std::make_shared<bool>(false);
    const auto release = [this, watcher, released] {
        if (*released)
            return;
        *released = true;
        --m_held;
        watcher->deleteLater();
        startNext();
    };
    // Connected before setFuture(), so that a decode ending in between is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, release);
    connect(watcher, &QFutureWatcherBase::canceled, this, release);
    watcher->setFuture(screenDecode);
}

std::optional<double> SharpnessScorer::score(const QString& id) const
{
    const auto found = m_scores.constFind(id);
    if (found == m_scores.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> SharpnessScorer::sharpestOf(const Burst& burst) const
{
    std::optional<QString> sharpest;
    // Below zero, so that a score of 0 can still win. On a tie the earlier shot stays.
    double best = -1;
    for (std::size_t i = burst.first; i < burst.first + burst.count; ++i) {
        if (i >= m_items.size())
            return std::nullopt;
        const std::optional<double> s = score(m_items[i].id());
        // A frame that cannot be measured (damaged, unreadable) does not keep the others from a verdict.
        if (!s && m_unmeasurable.contains(m_items[i].id()))
            continue;
        if (!s)
            return std::nullopt;
        if (*s > best)
            best = *s, sharpest = m_items[i].id();
    }
    return sharpest;
}

void SharpnessScorer::startNext()
{
    if (m_running || m_held > 0)
        return;
    for (const std::size_t i : m_wanted) {
        const MediaItem& item = m_items[i];
        if (m_scores.contains(item.id()) || m_unmeasurable.contains(item.id()))
            continue;
        m_running = item.id();
        const QPointer<SharpnessScorer> self(this);
        // The functor carries its own copies of the measure, the shot and the generation, because
        // it runs while the interface thread may be changing the members.
        m_worker->post([self, measure = m_measure, item, generation = m_generation] {
            const std::optional<double> score = measure(item);
            // Through InterfaceThread, which the scorer lives on: the result is built before it is
            // handed over, so a ThreadSanitizer build sees the hand-off.
            InterfaceThread::post([self, generation, id = item.id(), score] {
                if (self)
                    self->finished(generation, id, score);
            });
        });
        return;
    }
}

void SharpnessScorer::finished(quint64 generation, const QString& id, std::optional<double> score)
{
    if (generation != m_generation) {
        // Measured for a session that has gone; the one wanted now may be waiting for the thread.
        startNext();
        return;
    }
    // Cleared before anything else, because startNext() does nothing while it is set. A result of
    // an older generation returns above without touching it, since it may by then name a shot of
    // the new session.
    m_running.reset();
    if (score) {
        m_scores.insert(id, *score);
        emit scoreKnown(id);
    } else {
        m_unmeasurable.insert(id);
    }
    startNext();
}
