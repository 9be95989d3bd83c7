#pragma once

#include <QString>
#include <optional>

// Fujifilm picture settings as short display texts, decoded from the maker note.
struct FujiSettings {
    std::optional<QString> filmSimulation;
    std::optional<QString> dynamicRange;
    std::optional<QString> whiteBalanceShift;
    std::optional<QString> highlightTone;
    std::optional<QString> shadowTone;
    std::optional<QString> grain;
    std::optional<QString> colorChrome;
    std::optional<QString> colorChromeBlue;

    friend bool operator==(const FujiSettings&, const FujiSettings&) = default;
};
