#pragma once

#include <QWidget>

class AppState;
class QLabel;
class QProgressBar;

// How far the deletion has got: a bar and "Deleting N of M files…", read from the deleting phase
// at every progress report; below them, once the user has asked to quit, that Kestrel waits for
// the run.
class DeleteProgressView : public QWidget {
    Q_OBJECT

public:
    explicit DeleteProgressView(AppState& state, QWidget* parent = nullptr);

    // Says that Kestrel quits as soon as the files are deleted.
    void setQuitPending(bool pending);

private:
    void refresh();

    AppState& m_state;
    QProgressBar* m_bar;
    QLabel* m_text;
    QLabel* m_quitNote;
};
