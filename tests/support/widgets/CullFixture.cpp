/*
 * Writes a sample card into a temporary folder and builds application states over it, with
 * sessions and preferences under the same root. makeState() wires in the held codecs, starts the
 * state and by default goes on through startCulling(), which waits for the culling phase.
 * indexOf() and jumpTo() find shots by name in the state's session, so they need one.
 */
#include "CullFixture.h"

#include "SampleCard.h"
#include "TestApplication.h"
#include "state/FolderCard.h"

#include <QFileInfo>
#include <gtest/gtest.h>

CullFixture::CullFixture()
    : CullFixture(SampleCardOptions{12, 0.05, 5})
{
}

CullFixture::CullFixture(const SampleCardOptions& card)
    : m_root(QFileInfo(m_temp.path()).canonicalFilePath())
{
    QString error;
    if (!SampleCard::write(m_root + "/CARD", card, &error))
        ADD_FAILURE() << error.toStdString();
}

SampleCardOptions CullFixture::largeJpegs()
{
    SampleCardOptions options;
    options.shots = 14;
    options.megapixels = 2.16;
    options.jpegOnly = true;
    return options;
}

// Runs before the members are destroyed, so the card's folder still exists here.
CullFixture::~CullFixture() { codecs->releaseAll(); }

std::unique_ptr<AppState> CullFixture::makeState(bool cull)
{
    AppState::Environment environment;
    environment.sessionDirectory = m_root + "/sessions";
    environment.preferences = std::make_shared<Preferences>(m_root + "/Kestrel.conf");
    environment.videoOutput = VideoPlayer::Output::Headless;
    environment.codecs = codecs->functions();
    // An unset measure leaves the environment's own default in place.
    if (sharpness)
        environment.sharpness = sharpness;
    auto state = std::make_unique<AppState>(std::move(environment));
    state->start();
    if (cull)
        startCulling(*state);
    return state;
}

void CullFixture::startCulling(AppState& state) const
{
    state.offerFolderCard(*FolderCard::cardFor(m_root + "/CARD"));
    state.startCulling();
    if (!waitUntil([&] { return state.phase() == AppPhase::culling(); }))
        ADD_FAILURE() << "the card never reached culling";
}

qint64 CullFixture::indexOf(const AppState& state, const QString& filename) const
{
    const auto& items = state.session()->items();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].filename() == filename)
            return qint64(i);
    }
    ADD_FAILURE() << "no shot " << filename.toStdString();
    // The failure above does not stop the test: the caller goes on with the first shot.
    return 0;
}

void CullFixture::jumpTo(AppState& state, const QString& filename) const
{
    state.session()->jump(indexOf(state, filename));
    state.cursorMoved();
}
