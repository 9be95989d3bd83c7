/*
 * Sets up a card folder and a plain folder once, then hands out application states that keep
 * sessions and preferences in one temporary directory. A later state therefore finds what an
 * earlier one stored there. The fed volumes and the ejector are handed over as each state is made,
 * and cull() takes a state to the culling phase.
 */
#include "ScreenFixture.h"

#include "SampleCard.h"
#include "TestApplication.h"
#include "state/FolderCard.h"

#include <QDir>
#include <gtest/gtest.h>

ScreenFixture::ScreenFixture(int shots)
{
    const QString root = QFileInfo(m_temp.path()).canonicalFilePath();
    QString error;
    if (!SampleCard::write(root + "/EOS_DIGITAL", SampleCardOptions{shots, 0.05, 3}, &error))
        ADD_FAILURE() << error.toStdString();
    QDir(root).mkdir("PLAIN");
    m_card = *FolderCard::cardFor(root + "/EOS_DIGITAL");
    m_plain = *FolderCard::cardFor(root + "/PLAIN");
}

std::unique_ptr<AppState> ScreenFixture::makeState(DecodeFunctions codecs, std::shared_ptr<FileManager> files)
{
    AppState::Environment environment;
    environment.codecs = std::move(codecs);
    environment.fileManager = std::move(files);
    environment.sessionDirectory = m_temp.path() + "/sessions";
    environment.preferences = std::make_shared<Preferences>(m_temp.path() + "/Kestrel.conf");
    environment.videoOutput = VideoPlayer::Output::Headless;
    environment.volumeWatcher = m_volumes.factory();
    // Copied rather than moved, so states made later get it too.
    environment.cardEjector = m_ejector;
    auto state = std::make_unique<AppState>(std::move(environment));
    state->start();
    return state;
}

bool ScreenFixture::cull(AppState& state)
{
    state.offerFolderCard(m_card);
    state.startCulling();
    return waitUntil([&] { return state.phase() == AppPhase::culling(); });
}
