#pragma once

#include "media/BurstGrouping.h"
#include "media/MediaItem.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <functional>
#include <optional>
#include <vector>

class CullSession;
class WorkReceiver;

// Sharpness scores of the shots of the current shot's burst and of the next burst ahead, measured one
// at a time on a thread of the scorer's own at idle scheduling priority, so the scores only ever take
// cores that nothing else wants. A new score starts only while no screen decode it was told of
// (yieldTo) is still waiting, so a card reader's bandwidth goes to the shot being shown first. Scores
// are kept by item id for the session. Lives on the interface thread.
class SharpnessScorer : public QObject {
    Q_OBJECT
public:
    // Scores one shot; none when it cannot be measured. Runs on the scorer's thread.
    using Measure = std::function<std::optional<double>(const MediaItem& item)>;

    // The sharpness of the shot's display file at its focus area (SharpnessReading); none for a clip.
    static std::optional<double> measureFile(const MediaItem& item);

    explicit SharpnessScorer(Measure measure = measureFile, QObject* parent = nullptr);
    // Waits for the score being measured, if any; its result is dropped.
    ~SharpnessScorer() override;

    // Scores the shots of the session's current burst, then those of the next burst after the cursor,
    // replacing what was wanted before. The first call after reset() takes the session's items.
    void follow(const CullSession& session);
    // Forgets the scores and the shots wanted: the session is gone or another takes its place.
    void reset();
    // No new score starts before this screen decode has finished or been cancelled.
    void yieldTo(const QFuture<std::optional<QImage>>& screenDecode);

    // A score is being measured now.
    bool measuring() const { return m_running.has_value(); }

    std::optional<double> score(const QString& id) const;
    // The id of the burst's sharpest shot, once every shot of it has its score or cannot be measured;
    // none when no shot of it could be.
    std::optional<QString> sharpestOf(const Burst& burst) const;

signals:
    void scoreKnown(const QString& id);

private:
    void startNext();
    void finished(quint64 generation, const QString& id, std::optional<double> score);

    Measure m_measure;
    QThread m_thread;
    WorkReceiver* m_worker = nullptr; // lives on m_thread
    std::vector<MediaItem> m_items;
    std::vector<std::size_t> m_wanted; // indices into m_items, in scoring order
    QHash<QString, double> m_scores;
    QSet<QString> m_unmeasurable;
    std::optional<QString> m_running;
    int m_held = 0;
    // Counts resets, so that a score measured for a session that has gone is not kept.
    quint64 m_generation = 0;
};
