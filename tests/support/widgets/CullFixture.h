#pragma once

#include "HeldCodecs.h"
#include "SampleCard.h"
#include "state/AppState.h"

#include <QTemporaryDir>
#include <memory>

// A state culling a sample card of twelve shots (a garbage JPEG without a date first, then shots 1
// to 10 and 12: JPEG, HEIF, TIFF, DNG, an MP4 at shot 9, a MOV last) through codecs the test can
// hold back, fail or mark damaged.
class CullFixture {
public:
    CullFixture();
    // The same on a sample card written with these options.
    explicit CullFixture(const SampleCardOptions& card);
    // Fourteen JPEGs of 1800 × 1200: larger than a test's window and than most of its screen, more than
    // the prefetch reaches at rest.
    static SampleCardOptions largeJpegs();
    virtual ~CullFixture();

    // A state on this card's folders; culling when cull is true.
    std::unique_ptr<AppState> makeState(bool cull = true);
    // Offers the card to a state and culls it.
    void startCulling(AppState& state) const;

    // The position of the shot whose display file has this name.
    qint64 indexOf(const AppState& state, const QString& filename) const;
    // Moves the cursor to that shot as a filmstrip click does.
    void jumpTo(AppState& state, const QString& filename) const;

    const QString& root() const { return m_root; }
    std::shared_ptr<HeldCodecs> codecs = HeldCodecs::create();
    // What scores sharpness in states made after it is set; none: the application's own measure.
    SharpnessScorer::Measure sharpness;

private:
    QTemporaryDir m_temp;
    QString m_root;
};
