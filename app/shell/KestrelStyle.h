#pragma once

#include <QProxyStyle>

// Fusion, with the few standard icons it would read from image files drawn here instead. Reading
// one makes Qt load every image format plugin (a dozen libraries) to find the PNG's reader, and
// the menu bar asks for its extension arrow as the window is built: drawn, the window comes up
// without them.
class KestrelStyle : public QProxyStyle {
    Q_OBJECT

public:
    KestrelStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
