#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <optional>

// What one writing of ratings to a card did: every sidecar written or not, and how many shots have
// their rating on the card now.
struct SidecarResult {
    struct Sidecar {
        QString url; // the sidecar's location
        int stars = 0; // what was written: 0 for a rating taken out
        std::optional<QString> failure; // none: written; else why not, in a few words or the system's message
        friend bool operator==(const Sidecar&, const Sidecar&) = default;
    };

    // Set when nothing was written at all, saying why (the card is locked, or not the card culled).
    std::optional<QString> refusal;
    // Each sidecar created, updated or failed, in the order handled. One that already said what it
    // should is not listed.
    QList<Sidecar> sidecars;
    // Rated shots whose rating stands in a sidecar beside every one of their files now, and
    // cleared ones whose rating was taken out of a sidecar.
    qsizetype shots = 0;

    QStringList written() const
    {
        QStringList urls;
        for (const Sidecar& sidecar : sidecars)
            if (!sidecar.failure)
                urls.append(sidecar.url);
        return urls;
    }
    qsizetype failed() const
    {
        return std::count_if(sidecars.begin(), sidecars.end(), [](const Sidecar& s) { return s.failure.has_value(); });
    }

    friend bool operator==(const SidecarResult&, const SidecarResult&) = default;
};
