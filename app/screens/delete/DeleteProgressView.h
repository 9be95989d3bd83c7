#pragma once

#include <QWidget>

class AppState;
class QLabel;
class QProgressBar;

// How far the deletion has got: a bar and "Deleting N of M files…", read from the deleting phase
// at every progress report.
class DeleteProgressView : public QWidget {
    Q_OBJECT

public:
    explicit DeleteProgressView(AppState& state, QWidget* parent = nullptr);

private:
    void refresh();

    AppState& m_state;
    QProgressBar* m_bar;
    QLabel* m_text;
};
