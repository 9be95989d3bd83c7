#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct MpvFunctions;

// A video player on libmpv that lives on the interface thread. It starts paused, like a new
// player with nothing requested yet; play() asks for playback at the set speed.
//
// One player (one mpv core) serves any number of clips in turn: open() replaces the clip and
// starts it afresh, paused at 0 at normal speed, and stop() unloads it. Creating a core per clip
// costs the interface thread tens of milliseconds.
//
// No call waits on mpv's core: every request is sent asynchronously, one at a time, in the order
// asked (mpv may reorder requests that are in flight together), and the state queries answer
// from what mpv last reported.
//
// mpv runs on its own threads; its wakeups are turned into queued calls on this object, so every
// signal is emitted on the interface thread, and none can arrive once the object is gone.
class VideoPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(double rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)

public:
    enum class Output {
        // Frames are drawn by a view through mpv's render API (vo=libmpv) and sound is played.
        // Loading waits until the view says its render context is attached, because mpv picks
        // its video output at load time and would otherwise drop the picture.
        Render,
        // No picture and no sound; the clock still runs. For tests and tools.
        Headless,
    };

    // Interval of the periodic time report, in media time.
    static constexpr double kReportInterval = 0.1;

    explicit VideoPlayer(Output output = Output::Render, QObject* parent = nullptr);
    ~VideoPlayer() override;

    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Starts loading the file, replacing whatever was loaded. The outcome is loaded() or failed().
    // Nothing of the clip before carries over: position, pause and speed start afresh.
    void open(const QString& path);
    // Pauses and unloads the clip; the player then shows and reports nothing until the next open().
    void stop();
    void play();
    void pause();
    // Seeks exactly (not to the nearest key frame). Times before 0 go to 0; past the end, to the end.
    void seek(double seconds);
    void setSpeed(double speed);

    // 0 while paused (or stopped at the end); the playback speed while playing.
    double rate() const;
    // Playback position in seconds. After a seek it is the time asked for, until playback
    // moves on from there. 0 before loading.
    double currentTime() const;
    // Length of the loaded clip in seconds; NaN while unknown.
    double duration() const { return m_duration; }
    bool isLoaded() const { return m_loaded; }
    bool hasFailed() const { return m_failed; }

    // For a view rendering through mpv's render API (Output::Render). The view creates its
    // mpv_render_context on this handle with MpvModule's functions, then calls renderContextAttached(); it must free the
    // context on aboutToTerminate(), which comes before the handle is destroyed. mpv allows one
    // render context per core; a view that frees it earlier calls renderContextDetached().
    mpv_handle* handle() const { return m_mpv; }
    void renderContextAttached();
    void renderContextDetached();
    bool hasRenderContext() const { return m_renderAttached; }

signals:
    void loaded();
    void failed(const QString& reason);
    void durationChanged(double seconds);
    void rateChanged(double rate);
    // Every kReportInterval of media time while playing, and whenever the time jumps (seek) or
    // playback starts or stops.
    void timeReported(double seconds);
    void endReached();
    void aboutToTerminate();

private:
    // One asynchronous request to mpv's core.
    struct Request {
        enum Kind { SetPause, SetSpeed, Load, Seek, Stop, QueryTime, QueryDuration } kind;
        // The open() it belongs to; loads, seeks and queries of a replaced clip are dropped.
        uint64_t generation = 0;
        double value = 0;
        QString path;
    };

    static void wakeup(void* self);
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handleReply(const mpv_event& event);
    void handlePropertyChange(const mpv_event& event);
    void handleEndFile();
    void enqueue(Request request);
    void sendNext();
    bool send(const Request& request);
    void finished(const Request& request);
    void beginClip();
    void loadPending();
    void sendSeek(double seconds);
    void fail(const QString& reason);
    void updateRate();
    void reportTime();
    // The clip mpv is playing is the one asked for last.
    bool playingOurs() const { return m_entryId >= 0 && m_startedEntry == m_entryId; }

    // libmpv's functions; null, with the reason in m_startProblem, when libmpv cannot be loaded.
    const MpvFunctions* m_api = nullptr;
    QString m_startProblem;
    mpv_handle* m_mpv = nullptr;
    Output m_output;
    bool m_renderAttached = false;
    std::optional<QString> m_pendingPath;
    // A seek asked for before the file was loaded, sent once it is.
    std::optional<double> m_pendingSeek;
    // The target of the last seek sent: the position until playback moves on from it.
    std::optional<double> m_seekTarget;
    bool m_seekLanded = false;
    // mpv's playlist entry of the file asked for, of the file mpv last started and last loaded.
    int64_t m_entryId = -1;
    int64_t m_startedEntry = -1;
    int64_t m_loadedEntry = -1;
    // How the last file mpv ended, kept until the entry id of the file asked for is known.
    int64_t m_endedEntry = -1;
    int m_endReason = 0;
    int m_endError = 0;
    // Requests not yet sent; the first of m_requests is in flight when m_inFlight is set.
    std::deque<Request> m_requests;
    bool m_inFlight = false;
    // Pause and speed requests queued or in flight: mpv's reports of those properties may predate
    // them until they are done.
    int m_pauseRequests = 0;
    int m_speedRequests = 0;
    // Counts open() calls, so a failure queued for an earlier file is not reported for this one.
    uint64_t m_generation = 0;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_paused = true;
    bool m_atEnd = false;
    double m_speed = 1.0;
    // Last time-pos mpv reported; read from the observed property so queries never wait on mpv's core.
    double m_timePos = 0.0;
    double m_rate = 0.0;
    double m_duration;
    QTimer m_reportTimer;
};
