#pragma once

#include "external/ImportApplication.h"

#include <QList>
#include <QWidget>

class AppState;
class QHBoxLayout;
class QLabel;
class QPushButton;

// What the photographer can do with the card once Kestrel is through with it: open it in the photo
// library programs that are installed (where asked for) and eject it when it is a removable card,
// with a line saying how that went.
class CardActionsBar : public QWidget {
    Q_OBJECT

public:
    enum class Offer { ejectOnly, importAndEject };

    CardActionsBar(AppState& state, Offer offer, QWidget* parent = nullptr);

    // Looks again for the library programs and at the card; the screens call it when they show.
    void refresh();

private:
    void eject();
    void ejectFinished(const QString& message);
    void setMessage(const QString& text);

    AppState& m_state;
    Offer m_offer;
    QHBoxLayout* m_row;
    QList<QPushButton*> m_openButtons;
    QPushButton* m_eject;
    QLabel* m_message;
};
