#pragma once

#include <QCoreApplication>
#include <QString>

class AppState;
class MediaItem;

// What a compare pane says of its shot's sharpness: "Sharpest" on the burst's sharpest shot, and on
// each other its score as a share of the sharpest's. Nothing until every shot of the burst has its
// score, and nothing for shots compared outside a burst, which are not scored.
class SharpnessMark {
    Q_DECLARE_TR_FUNCTIONS(SharpnessMark)

public:
    static QString text(AppState& state, const MediaItem& item);
};
