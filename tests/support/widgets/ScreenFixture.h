#pragma once

#include "FedVolumes.h"

#include "state/AppState.h"

#include <QTemporaryDir>
#include <memory>

// A state on temporary settings and sessions, and a sample card and a plain folder to offer it.
class ScreenFixture {
public:
    explicit ScreenFixture(int shots = 8);
    virtual ~ScreenFixture() = default;

    // A fresh state on the same folders: what the next start of Kestrel sees. Scans and deletes go
    // through files when given.
    std::unique_ptr<AppState> makeState(DecodeFunctions codecs = {}, std::shared_ptr<FileManager> files = {});

    // Selects the sample card and waits for culling.
    bool cull(AppState& state);

    const CardInfo& card() const { return m_card; }
    const CardInfo& plainFolder() const { return m_plain; }

private:
    QTemporaryDir m_temp;
    // No mounted volumes: the screens see only the folder cards a test offers.
    FedVolumes m_volumes;
    CardInfo m_card;
    CardInfo m_plain;
};
