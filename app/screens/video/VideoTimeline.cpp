#include "screens/video/VideoTimeline.h"

#include "media/VideoPlayer.h"

#include <cmath>

VideoTimeline::VideoTimeline(VideoPlayer& player, QWidget* parent) : QSlider(Qt::Horizontal, parent), m_player(&player)
{
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: rgba(255, 255, 255, 64); border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: white; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: white; width: 14px; margin: -5px 0; border-radius: 7px; }"));
    takeDuration();
    showPosition();
    // The player reports every tenth of a second of playback and whenever the time jumps; the
    // connection ends with this slider.
    connect(&player, &VideoPlayer::timeReported, this, &VideoTimeline::timeReported);
    connect(this, &QSlider::valueChanged, this, &VideoTimeline::moved);
}

double VideoTimeline::rangeEnd() const { return m_duration <= 0.1 ? 0.1 : m_duration; }

void VideoTimeline::timeReported(double seconds)
{
    m_position = seconds;
    takeDuration();
    // Under the user's finger the slider shows where it is dragged, not where the player was.
    if (!isSliderDown())
        showPosition();
}

void VideoTimeline::takeDuration()
{
    if (m_player && std::isfinite(m_player->duration()))
        m_duration = m_player->duration();
}

void VideoTimeline::showPosition()
{
    m_following = true;
    setRange(0, int(std::lround(rangeEnd() * kStepsPerSecond)));
    setValue(int(std::lround(m_position * kStepsPerSecond)));
    m_following = false;
}

void VideoTimeline::moved(int value)
{
    if (m_following)
        return;
    m_position = double(value) / kStepsPerSecond;
    if (m_player)
        m_player->seek(m_position);
}
