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

    // A fresh state on the same folders: what the next start of Kestrel sees. Without a file
    // manager, the real file system.
    std::unique_ptr<AppState> makeState(DecodeFunctions codecs = {}, std::shared_ptr<FileManager> files = {});

    // Selects the sample card and waits for culling.
    bool cull(AppState& state);

    const CardInfo& card() const { return m_card; }
    const CardInfo& plainFolder() const { return m_plain; }
    // The mounted volumes the states see; none until a test sets some.
    FedVolumes& volumes() { return m_volumes; }
    // The ejector states made from now on use; none: the system bus's.
    void setCardEjector(std::shared_ptr<CardEjector> ejector) { m_ejector = std::move(ejector); }

private:
    QTemporaryDir m_temp;
    // No mounted volumes: the screens see only the folder cards a test offers.
    FedVolumes m_volumes;
    std::shared_ptr<CardEjector> m_ejector;
    CardInfo m_card;
    CardInfo m_plain;
};
