#include "media/VideoPlayer.h"

#include "log/AppLog.h"
#include "media/MpvModule.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Observed properties, told apart by their reply id.
enum Observed : uint64_t { TimePos = 1, Duration, Pause, Speed, EofReached };
// The reply id of Kestrel's own requests; only one is in flight at a time.
constexpr uint64_t kRequestReply = 0x4b45;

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
    // Decoding is in software; probing for hardware interop would only load GPU vendors' libraries.
    setOption(m_mpv, "gpu-hwdec-interop", "no");
    setOption(m_mpv, "idle", "yes");
    setOption(m_mpv, "keep-open", "yes");
    setOption(m_mpv, "hr-seek", "yes");
    setOption(m_mpv, "pause", "yes");
    setOption(m_mpv, "input-default-bindings", "no");
    setOption(m_mpv, "input-vo-keyboard", "no");
    setOption(m_mpv, "osc", "no");
    setOption(m_mpv, "osd-level", "0");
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

void VideoPlayer::beginClip()
{
    ++m_generation;
    m_pendingPath.reset();
    m_pendingSeek.reset();
    m_seekTarget.reset();
    m_seekLanded = false;
    m_entryId = -1;
    m_loaded = false;
    m_failed = false;
    m_atEnd = false;
    m_timePos = 0;
    m_duration = std::numeric_limits<double>::quiet_NaN();
    // Every clip starts paused at normal speed, whatever the one before was left at.
    m_paused = true;
    m_speed = 1.0;
    if (m_mpv) {
        enqueue({Request::SetPause, m_generation, 1.0, {}});
        enqueue({Request::SetSpeed, m_generation, 1.0, {}});
    }
    updateRate();
}

void VideoPlayer::open(const QString& path)
{
    beginClip();
    if (!m_mpv) {
        fail(m_startProblem.isEmpty() ? tr("The video player could not be started.")
                                      : tr("The video player could not be started: %1").arg(m_startProblem));
        return;
    }
    // mpv would treat a folder or a playlist file as a list of other files to play.
    const QFileInfo info(path);
    if (!info.isFile()) {
        enqueue({Request::Stop, m_generation, 0, {}});
        fail(info.exists() ? tr("Not a video file: %1").arg(path)
                           : tr("File not found: %1").arg(path));
        return;
    }
    m_pendingPath = info.absoluteFilePath();
    if (m_output == Output::Headless || m_renderAttached)
        loadPending();
}

void VideoPlayer::stop()
{
    beginClip();
    if (m_mpv)
        enqueue({Request::Stop, m_generation, 0, {}});
}

void VideoPlayer::renderContextAttached()
{
    m_renderAttached = true;
    loadPending();
}

void VideoPlayer::renderContextDetached() { m_renderAttached = false; }

void VideoPlayer::loadPending()
{
    if (!m_pendingPath || !m_mpv)
        return;
    enqueue({Request::Load, m_generation, 0, *m_pendingPath});
    m_pendingPath.reset();
}

void VideoPlayer::enqueue(Request request)
{
    if (request.kind == Request::SetPause)
        ++m_pauseRequests;
    if (request.kind == Request::SetSpeed)
        ++m_speedRequests;
    // Dragging a slider asks for a seek per step; only the latest unsent one matters.
    if (request.kind == Request::Seek && !m_requests.empty()) {
        Request& last = m_requests.back();
        const bool sent = m_inFlight && m_requests.size() == 1;
        if (!sent && last.kind == Request::Seek && last.generation == request.generation) {
            last.value = request.value;
            return;
        }
    }
    m_requests.push_back(std::move(request));
    sendNext();
}

void VideoPlayer::sendNext()
{
    while (!m_inFlight && !m_requests.empty()) {
        const Request& next = m_requests.front();
        const bool stale = next.generation != m_generation
            && (next.kind == Request::Load || next.kind == Request::Seek || next.kind == Request::QueryTime
                || next.kind == Request::QueryDuration);
        if (!stale && send(next)) {
            m_inFlight = true;
            return;
        }
        const Request done = next;
        m_requests.pop_front();
        finished(done);
        if (!stale && done.kind == Request::Load && done.generation == m_generation)
            fail(tr("The video could not be opened."));
    }
}

bool VideoPlayer::send(const Request& request)
{
    switch (request.kind) {
    case Request::SetPause: {
        int flag = request.value != 0 ? 1 : 0;
        return m_api->setPropertyAsync(m_mpv, kRequestReply, "pause", MPV_FORMAT_FLAG, &flag) >= 0;
    }
    case Request::SetSpeed: {
        double speed = request.value;
        return m_api->setPropertyAsync(m_mpv, kRequestReply, "speed", MPV_FORMAT_DOUBLE, &speed) >= 0;
    }
    case Request::Load: {
        const QByteArray path = request.path.toUtf8();
        const char* args[] = {"loadfile", path.constData(), "replace", nullptr};
        return m_api->commandAsync(m_mpv, kRequestReply, args) >= 0;
    }
    case Request::Seek: {
        const QByteArray target = QByteArray::number(request.value, 'f', 6);
        const char* args[] = {"seek", target.constData(), "absolute+exact", nullptr};
        return m_api->commandAsync(m_mpv, kRequestReply, args) >= 0;
    }
    case Request::Stop: {
        const char* args[] = {"stop", nullptr};
        return m_api->commandAsync(m_mpv, kRequestReply, args) >= 0;
    }
    case Request::QueryTime:
        return m_api->getPropertyAsync(m_mpv, kRequestReply, "time-pos", MPV_FORMAT_DOUBLE) >= 0;
    case Request::QueryDuration:
        return m_api->getPropertyAsync(m_mpv, kRequestReply, "duration", MPV_FORMAT_DOUBLE) >= 0;
    }
    return false;
}

void VideoPlayer::finished(const Request& request)
{
    if (request.kind == Request::SetPause)
        --m_pauseRequests;
    if (request.kind == Request::SetSpeed)
        --m_speedRequests;
}

void VideoPlayer::play()
{
    if (!m_mpv)
        return;
    enqueue({Request::SetPause, m_generation, 0.0, {}});
    m_paused = false;
    // A seek still under way keeps its target until it lands; one that has landed gives way
    // once mpv's clock is read again.
    if (m_loaded && m_seekTarget && m_seekLanded)
        enqueue({Request::QueryTime, m_generation, 0, {}});
    updateRate();
}

void VideoPlayer::pause()
{
    if (!m_mpv)
        return;
    enqueue({Request::SetPause, m_generation, 1.0, {}});
    m_paused = true;
    updateRate();
}

void VideoPlayer::setSpeed(double speed)
{
    if (!m_mpv || !(speed > 0))
        return;
    enqueue({Request::SetSpeed, m_generation, speed, {}});
    m_speed = speed;
    updateRate();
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
    enqueue({Request::Seek, m_generation, seconds, {}});
    m_seekTarget = seconds;
    m_seekLanded = false;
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
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (event.reply_userdata == kRequestReply)
            handleReply(event);
        break;
    case MPV_EVENT_START_FILE:
        m_startedEntry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        m_loadedEntry = m_startedEntry;
        if (!playingOurs() || m_loaded)
            break;
        m_loaded = true;
        // The duration mpv reported before the entry id was known was not taken.
        enqueue({Request::QueryDuration, m_generation, 0, {}});
        if (m_pendingSeek) {
            sendSeek(*m_pendingSeek);
            m_pendingSeek.reset();
        }
        updateRate();
        emit loaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        m_endedEntry = end->playlist_entry_id;
        m_endReason = end->reason;
        m_endError = end->error;
        handleEndFile();
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (!m_loaded || !playingOurs())
            break;
        // The seek is done. An exact seek lands on the first frame at or after the target, so
        // mpv's clock may stand a fraction of a frame later; while paused the position stays
        // the time asked for, and once playing it is mpv's clock again, read afresh because
        // property changes queued behind this event may still hold the time before the seek.
        m_seekLanded = true;
        enqueue({Request::QueryTime, m_generation, 0, {}});
        reportTime();
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    default:
        break;
    }
}

void VideoPlayer::handleReply(const mpv_event& event)
{
    if (!m_inFlight || m_requests.empty())
        return;
    const Request request = m_requests.front();
    m_requests.pop_front();
    m_inFlight = false;
    finished(request);
    const bool current = request.generation == m_generation;
    // A receiver of the signals below may destroy the player.
    QPointer<VideoPlayer> alive(this);
    switch (request.kind) {
    case Request::Load:
        if (!current)
            break;
        if (event.error < 0) {
            fail(tr("The video could not be opened."));
            break;
        }
        if (const auto* reply = static_cast<const mpv_event_command*>(event.data);
            reply && reply->result.format == MPV_FORMAT_NODE_MAP) {
            const mpv_node_list* map = reply->result.u.list;
            for (int i = 0; i < map->num; ++i) {
                if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64)
                    m_entryId = map->values[i].u.int64;
            }
        }
        // mpv may have started, loaded or ended the file before this reply was read.
        if (m_entryId >= 0 && m_loadedEntry == m_entryId)
            handleEvent(mpv_event{MPV_EVENT_FILE_LOADED, 0, 0, nullptr});
        if (m_entryId >= 0 && m_endedEntry == m_entryId)
            handleEndFile();
        break;
    case Request::Seek:
        if (current && event.error < 0)
            m_seekTarget.reset();
        break;
    case Request::QueryTime:
        if (current && event.error >= 0 && playingOurs()) {
            const auto* property = static_cast<const mpv_event_property*>(event.data);
            if (property->format == MPV_FORMAT_DOUBLE) {
                const double seconds = *static_cast<const double*>(property->data);
                if (std::isfinite(seconds))
                    m_timePos = seconds;
            }
            if (m_rate > 0 && m_seekLanded)
                m_seekTarget.reset();
            reportTime();
        }
        break;
    case Request::QueryDuration:
        if (current && event.error >= 0 && playingOurs()) {
            const auto* property = static_cast<const mpv_event_property*>(event.data);
            if (property->format == MPV_FORMAT_DOUBLE) {
                const double seconds = *static_cast<const double*>(property->data);
                if (std::isfinite(seconds) && seconds != m_duration) {
                    m_duration = seconds;
                    emit durationChanged(seconds);
                }
            }
        }
        break;
    default:
        break;
    }
    if (alive)
        sendNext();
}

void VideoPlayer::handleEndFile()
{
    if (m_entryId < 0 || m_endedEntry != m_entryId || m_failed)
        return;
    if (m_endReason == MPV_END_FILE_REASON_ERROR) {
        fail(tr("The video could not be played: %1").arg(QString::fromUtf8(m_api->errorString(m_endError))));
    } else if (m_endReason == MPV_END_FILE_REASON_REDIRECT) {
        // A playlist in disguise: its entries are other files, not this video.
        enqueue({Request::Stop, m_generation, 0, {}});
        fail(tr("Not a video file."));
    } else if (!m_loaded && m_endReason == MPV_END_FILE_REASON_EOF) {
        fail(tr("The video has nothing to play."));
    }
}

void VideoPlayer::handlePropertyChange(const mpv_event& event)
{
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    const bool isDouble = property->format == MPV_FORMAT_DOUBLE;
    const bool isFlag = property->format == MPV_FORMAT_FLAG;
    switch (event.reply_userdata) {
    case TimePos:
        if (isDouble && playingOurs())
            m_timePos = *static_cast<const double*>(property->data);
        break;
    case Duration:
        if (isDouble && playingOurs()) {
            const double seconds = *static_cast<const double*>(property->data);
            if (std::isfinite(seconds) && seconds != m_duration) {
                m_duration = seconds;
                emit durationChanged(seconds);
            }
        }
        break;
    case Pause:
        if (isFlag && m_pauseRequests == 0) {
            m_paused = *static_cast<const int*>(property->data) != 0;
            updateRate();
        }
        break;
    case Speed:
        if (isDouble && m_speedRequests == 0) {
            m_speed = *static_cast<const double*>(property->data);
            updateRate();
        }
        break;
    case EofReached: {
        const bool atEnd = isFlag && playingOurs() && *static_cast<const int*>(property->data) != 0;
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
    qCWarning(videoLog, "%s", qUtf8Printable(reason));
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
