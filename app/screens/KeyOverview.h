#pragma once

#include "state/KeyBinding.h"

#include <QWidget>

class QGridLayout;
class QLabel;

// The keys of the current screen, listed from the key map's table: a dark translucent panel
// centred over the window, a column of keys beside a column of what they do. It follows its
// parent's size; while it shows, the key monitor gives it the keys.
class KeyOverview : public QWidget {
    Q_OBJECT

public:
    explicit KeyOverview(QWidget* parent);

    // Lists the rows of these screens, in their order, and shows the panel.
    void showFor(const QList<KeyBinding::Screen>& screens);
    // Shows the keys of the phase, or hides the panel when it shows.
    void toggle(const AppPhase& phase, bool comparing = false);

    static QString heading(KeyBinding::Screen screen);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearRows();
    void centre();

    QGridLayout* m_grid;
};
