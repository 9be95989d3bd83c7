#pragma once

#include <QStringList>
#include <QWidget>

class AppState;
class CardActionsBar;
class QLabel;
class QPushButton;
class SymbolView;

// The outcome of the delete run, read from the summary phase, with the ratings written to the
// card, and Done (also Return), which
// leads back to the card screen. When files could not be deleted it lists them with the reason,
// the first few on screen and, with Ctrl+C, all of them to the clipboard.
class SummaryView : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype failuresShown = 10;

    explicit SummaryView(AppState& state, QWidget* parent = nullptr);

    // One line per file that could not be deleted: its name and why, in plain words.
    QStringList failureLines() const;
    QLabel* ratingsLine() const { return m_ratings; }

private:
    void refresh();

    AppState& m_state;
    SymbolView* m_symbol;
    QLabel* m_headline;
    QLabel* m_hint;
    // What became of the ratings: written to the card, or why not.
    QLabel* m_ratings;
    QLabel* m_failures;
    QLabel* m_moreFailures;
    QPushButton* m_done;
    CardActionsBar* m_actions;
};
