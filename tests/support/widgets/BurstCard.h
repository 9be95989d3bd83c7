#pragma once

#include "state/CardInfo.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>

// A folder card of JPEGs taken in bursts: each shot a picture whose colour tells where a pixel lies
// (red grows with x, green with y), with its own focus point and capture time.
class BurstCard {
public:
    struct Shot {
        QString name;
        // Capture time, seconds after the card's first shot; shots at most a second apart form a burst.
        int second = 0;
        // The focus point in stored pixels, and the orientation code.
        QPoint focus;
        int orientation = 1;
    };

    static constexpr int width = 960;
    static constexpr int height = 640;

    // A burst of six (IMG_0001 … IMG_0006, a second apart, each focused elsewhere), then two single
    // shots (IMG_0007, IMG_0008) a minute apart.
    static QList<Shot> standardShots();

    explicit BurstCard(const QList<Shot>& shots = standardShots());

    const QString& root() const { return m_root; }
    CardInfo card() const;
    const QList<Shot>& shots() const { return m_shots; }
    // The stored picture of every shot (before its orientation is applied).
    static QImage picture();
    // The stored pixel a colour of picture() came from.
    static QPointF positionOf(const QColor& colour);

private:
    QTemporaryDir m_temp;
    QString m_root;
    QList<Shot> m_shots;
};
