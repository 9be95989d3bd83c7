#pragma once

#include <QWidget>

class AppState;
class CardActionsBar;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class SymbolView;

// The first screen: what Kestrel is waiting for or doing with the current card, the one action
// that moves the card on (grant access, start or resume), and the card picker when there are two
// cards or more. Everything shown is derived from the state's phase, card and available cards.
class CardScreen : public QWidget {
    Q_OBJECT

public:
    explicit CardScreen(AppState& state, QWidget* parent = nullptr);

private:
    void refresh();
    void refreshPicker();
    void cardPicked(int index);

    AppState& m_state;
    SymbolView* m_symbol;
    QLabel* m_headline;
    // Under the card's name while the card is locked (mounted read-only).
    QLabel* m_locked;
    QLabel* m_hint;
    // Why a saved cull found for the card was not loaded.
    QLabel* m_savedCullProblem;
    QPushButton* m_start;
    QPushButton* m_grant;
    QWidget* m_scanning;
    QLabel* m_note;
    QWidget* m_pickerBlock;
    QComboBox* m_picker;
    CardActionsBar* m_actions;
};
