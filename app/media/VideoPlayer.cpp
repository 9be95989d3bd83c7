#include "media/VideoPlayer.h"

#include "media/MpvModule.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Observed properties, told apart by their reply id.
enum Observed : uint64_t { TimePos = 1, Duration, Pause, Speed, EofReached };

// Only called on a handle, so libmpv is loaded.
void setOption(mpv_handle* mpv, const char* name, const char* value)
{
    MpvModule::functions()->setOptionString(mpv, name, value);
}

} // namespace

VideoPlayer::VideoPlayer(Output output, QObject* parent)
    : QObject(parent), m_output(output), m_duration(std::numeric_limits<double>::quiet_NaN())
{
    // mpv parses and prints numbers with the C library and refuses to start under a locale
    // whose decimal separator is not a point.
    std::setlocale(LC_NUMERIC, "C");

    m_reportTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_reportTimer, &QTimer::timeout, this, &VideoPlayer::reportTime);

    // The first player of the process loads libmpv.
    m_api = MpvModule::functions();
    if (!m_api) {
        m_startProblem = MpvModule::loadError();
        return;
    }
    m_mpv = m_api->create();
    if (!m_mpv)
        return;
    // Set before anything can queue an event, so no wakeup is missed.
    m_api->setWakeupCallback(m_mpv, &VideoPlayer::wakeup, this);

    const bool headless = output == Output::Headless;
    setOption(m_mpv, "config", "no");
    setOption(m_mpv, "terminal", "no");
    setOption(m_mpv, "msg-level", "all=no");
    setOption(m_mpv, "vo", headless ? "null" : "libmpv");
    if (headless)
        setOption(m_mpv, "ao", "null");
    setOption(m_mpv, "idle", "yes");
    setOption(m_mpv, "keep-open", "yes");
    setOption(m_mpv, "hr-seek", "yes");
    setOption(m_mpv, "pause", "yes");
    setOption(m_mpv, "input-default-bindings", "no");
    setOption(m_mpv, "input-vo-keyboard", "no");
    setOption(m_mpv, "osc", "no");
    setOption(m_mpv, "ytdl", "no");
    setOption(m_mpv, "load-scripts", "no");
    setOption(m_mpv, "audio-display", "no");
    setOption(m_mpv, "sub-auto", "no");

    if (m_api->initialize(m_mpv) < 0) {
        m_api->setWakeupCallback(m_mpv, nullptr, nullptr);
        m_api->terminateDestroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    m_api->observeProperty(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    m_api->observeProperty(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    m_api->observeProperty(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    m_api->observeProperty(m_mpv, Speed, "speed", MPV_FORMAT_DOUBLE);
    m_api->observeProperty(m_mpv, EofReached, "eof-reached", MPV_FORMAT_FLAG);
}

VideoPlayer::~VideoPlayer()
{
    m_reportTimer.stop();
    emit aboutToTerminate();
    if (!m_mpv)
        return;
    // Once terminate_destroy returns, mpv makes no more calls into this object; wakeups
    // posted before then are queued events that ~QObject discards with the object.
    m_api->setWakeupCallback(m_mpv, nullptr, nullptr);
    m_api->terminateDestroy(m_mpv);
    m_mpv = nullptr;
}

// Called on one of mpv's threads: only posts, never touches the player's state. The player is
// the context of the queued call, so the call is dropped if the player is destroyed first.
void VideoPlayer::wakeup(void* self)
{
    QMetaObject::invokeMethod(static_cast<VideoPlayer*>(self), &VideoPlayer::drainEvents, Qt::QueuedConnection);
}

void VideoPlayer::open(const QString& path)
{
    ++m_generation;
    m_pendingPath.reset();
    m_pendingSeek.reset();
    m_seekTarget.reset();
    m_entryId = -1;
    m_loaded = false;
    m_failed = false;
    m_atEnd = false;
    m_timePos = 0;
    m_duration = std::numeric_limits<double>::quiet_NaN();
    updateRate();

    if (!m_mpv) {
        fail(m_startProblem.isEmpty() ? QStringLiteral("The video player could not be started.")
                                      : QStringLiteral("The video player could not be started: %1").arg(m_startProblem));
        return;
    }
    // mpv would treat a folder or a playlist file as a list of other files to play.
    const QFileInfo info(path);
    if (!info.isFile()) {
        fail(info.exists() ? QStringLiteral("Not a video file: %1").arg(path)
                           : QStringLiteral("File not found: %1").arg(path));
        return;
    }
    m_pendingPath = info.absoluteFilePath();
    if (m_output == Output::Headless || m_renderAttached)
        loadPending();
}

void VideoPlayer::renderContextAttached()
{
    m_renderAttached = true;
    loadPending();
}

void VideoPlayer::loadPending()
{
    if (!m_pendingPath || !m_mpv)
        return;
    const QByteArray path = m_pendingPath->toUtf8();
    m_pendingPath.reset();
    const char* args[] = {"loadfile", path.constData(), "replace", nullptr};
    mpv_node result;
    if (m_api->commandRet(m_mpv, args, &result) < 0) {
        fail(QStringLiteral("The video could not be opened."));
        return;
    }
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0
                && result.u.list->values[i].format == MPV_FORMAT_INT64)
                m_entryId = result.u.list->values[i].u.int64;
        }
    }
    m_api->freeNodeContents(&result);
}

void VideoPlayer::play()
{
    if (!m_mpv)
        return;
    int flag = 0;
    m_api->setProperty(m_mpv, "pause", MPV_FORMAT_FLAG, &flag);
    m_paused = false;
    // A seek still under way keeps its target until it lands; one that has landed gives way.
    if (m_loaded && m_seekTarget && m_seekLanded) {
        refreshTimePos();
        m_seekTarget.reset();
    }
    updateRate();
}

void VideoPlayer::pause()
{
    if (!m_mpv)
        return;
    int flag = 1;
    m_api->setProperty(m_mpv, "pause", MPV_FORMAT_FLAG, &flag);
    m_paused = true;
    updateRate();
}

void VideoPlayer::setSpeed(double speed)
{
    if (!m_mpv || !(speed > 0))
        return;
    if (m_api->setProperty(m_mpv, "speed", MPV_FORMAT_DOUBLE, &speed) >= 0) {
        m_speed = speed;
        updateRate();
    }
}

void VideoPlayer::seek(double seconds)
{
    if (!m_mpv || std::isnan(seconds))
        return;
    // mpv reads a negative absolute time as counted from the end.
    seconds = std::max(seconds, 0.0);
    if (std::isfinite(m_duration))
        seconds = std::min(seconds, m_duration);
    if (!m_loaded) {
        m_pendingSeek = seconds;
        return;
    }
    sendSeek(seconds);
}

void VideoPlayer::sendSeek(double seconds)
{
    const QByteArray target = QByteArray::number(seconds, 'f', 6);
    const char* args[] = {"seek", target.constData(), "absolute+exact", nullptr};
    if (m_api->command(m_mpv, args) >= 0) {
        m_seekTarget = seconds;
        m_seekLanded = false;
    }
}

double VideoPlayer::rate() const { return m_rate; }

double VideoPlayer::currentTime() const
{
    if (m_seekTarget)
        return *m_seekTarget;
    if (m_pendingSeek)
        return *m_pendingSeek;
    return m_loaded ? m_timePos : 0.0;
}

void VideoPlayer::refreshTimePos()
{
    double seconds = 0;
    if (m_mpv && m_api->getProperty(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &seconds) >= 0 && std::isfinite(seconds))
        m_timePos = seconds;
}

void VideoPlayer::drainEvents()
{
    // A receiver may destroy the player from a signal; stop as soon as it is gone.
    QPointer<VideoPlayer> alive(this);
    while (alive && m_mpv) {
        mpv_event* event = m_api->waitEvent(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void VideoPlayer::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        m_startedEntry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        if (m_startedEntry != m_entryId || m_entryId < 0)
            break;
        m_loaded = true;
        if (m_pendingSeek) {
            sendSeek(*m_pendingSeek);
            m_pendingSeek.reset();
        }
        updateRate();
        emit loaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->playlist_entry_id != m_entryId || m_entryId < 0)
            break;
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            fail(QStringLiteral("The video could not be played: %1").arg(QString::fromUtf8(m_api->errorString(end->error))));
        } else if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
            // A playlist in disguise: its entries are other files, not this video.
            const char* args[] = {"stop", nullptr};
            m_api->command(m_mpv, args);
            fail(QStringLiteral("Not a video file."));
        } else if (!m_loaded && end->reason == MPV_END_FILE_REASON_EOF) {
            fail(QStringLiteral("The video has nothing to play."));
        }
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        // The seek is done. An exact seek lands on the first frame at or after the target, so
        // mpv's clock may stand a fraction of a frame later; while paused the position stays
        // the time asked for, and once playing it is mpv's clock again.
        // Property changes queued behind this event may still hold the time before the seek.
        refreshTimePos();
        m_seekLanded = true;
        if (m_rate > 0)
            m_seekTarget.reset();
        reportTime();
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    default:
        break;
    }
}

void VideoPlayer::handlePropertyChange(const mpv_event& event)
{
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    const bool isDouble = property->format == MPV_FORMAT_DOUBLE;
    const bool isFlag = property->format == MPV_FORMAT_FLAG;
    switch (event.reply_userdata) {
    case TimePos:
        if (isDouble)
            m_timePos = *static_cast<const double*>(property->data);
        break;
    case Duration:
        if (isDouble) {
            const double seconds = *static_cast<const double*>(property->data);
            if (std::isfinite(seconds) && seconds != m_duration) {
                m_duration = seconds;
                emit durationChanged(seconds);
            }
        }
        break;
    case Pause:
        if (isFlag) {
            m_paused = *static_cast<const int*>(property->data) != 0;
            updateRate();
        }
        break;
    case Speed:
        if (isDouble) {
            m_speed = *static_cast<const double*>(property->data);
            updateRate();
        }
        break;
    case EofReached: {
        const bool atEnd = isFlag && *static_cast<const int*>(property->data) != 0;
        if (atEnd == m_atEnd)
            break;
        m_atEnd = atEnd;
        updateRate();
        if (atEnd)
            emit endReached();
        break;
    }
    default:
        break;
    }
}

void VideoPlayer::fail(const QString& reason)
{
    m_loaded = false;
    m_failed = true;
    m_entryId = -1;
    // Reported from the event loop, as mpv's own failures are, so a caller connecting right
    // after open() still hears of it.
    QMetaObject::invokeMethod(
        this,
        [this, reason, generation = m_generation] {
            if (generation == m_generation)
                emit failed(reason);
        },
        Qt::QueuedConnection);
}

void VideoPlayer::updateRate()
{
    const double rate = (m_paused || m_atEnd) ? 0.0 : m_speed;
    const bool changed = rate != m_rate;
    m_rate = rate;
    if (rate > 0 && m_loaded) {
        m_reportTimer.setInterval(std::max(1, static_cast<int>(std::lround(kReportInterval * 1000 / rate))));
        if (!m_reportTimer.isActive())
            m_reportTimer.start();
    } else {
        m_reportTimer.stop();
    }
    if (changed) {
        emit rateChanged(rate);
        if (m_loaded)
            reportTime();
    }
}

void VideoPlayer::reportTime() { emit timeReported(currentTime()); }
