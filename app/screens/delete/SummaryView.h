#pragma once

#include <QWidget>

class AppState;
class QLabel;
class QPushButton;
class SymbolView;

// The outcome of the delete run, read from the summary phase, and Done (also Return), which
// leads back to the card screen.
class SummaryView : public QWidget {
    Q_OBJECT

public:
    explicit SummaryView(AppState& state, QWidget* parent = nullptr);

private:
    void refresh();

    AppState& m_state;
    SymbolView* m_symbol;
    QLabel* m_headline;
    QLabel* m_hint;
    QPushButton* m_done;
};
