#pragma once

#include <QPointer>
#include <QSlider>

class VideoPlayer;

// The position slider laid over a playing clip: it follows the player's time reports and seeks
// exactly to every value the user moves it to, without pausing or resuming playback. Each one
// starts afresh at position 0 and duration 1 and takes the clip's duration once it is known;
// durations that are not finite are ignored, so a clip that cannot play leaves the last one.
class VideoTimeline : public QSlider {
    Q_OBJECT

public:
    // Slider steps per second: a drag lands on whole milliseconds, which a seek reaches exactly.
    static constexpr int kStepsPerSecond = 1000;

    explicit VideoTimeline(VideoPlayer& player, QWidget* parent = nullptr);

    double position() const { return m_position; }
    double duration() const { return m_duration; }
    // The top of the range in seconds: the duration, or 0.1 when that is at most 0.1.
    double rangeEnd() const;

private:
    void timeReported(double seconds);
    void takeDuration();
    void moved(int value);
    void showPosition();

    QPointer<VideoPlayer> m_player;
    double m_position = 0;
    double m_duration = 1;
    // Set while the slider is moved to show the position, so that is not taken for the user's move.
    bool m_following = false;
};
