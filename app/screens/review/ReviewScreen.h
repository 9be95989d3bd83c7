#pragma once

#include "media/MediaItem.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class AppState;
class DeleteConfirmation;
class EnlargedReject;
class KillListTally;
class QLabel;
class QPushButton;
class QStackedWidget;
class ReviewGrid;

// The last look at the rejects before they leave the card: every rejected shot in a grid, the
// selection the keys move, the enlarged reject, and the red Delete button that asks for
// confirmation with the exact number of files and bytes at stake. The numbers are counted in the
// background whenever the rejects change; Delete waits until they are in.
class VideoPlayerView;

class ReviewScreen : public QWidget {
    Q_OBJECT

public:
    explicit ReviewScreen(AppState& state, QWidget* parent = nullptr);

    // Where the window's one video view comes from, lent to the enlarged reject while it shows a clip.
    void setVideoView(std::function<VideoPlayerView*()> view);

    ReviewGrid* grid() const { return m_grid; }
    EnlargedReject* enlargedReject() const { return m_enlarged; }
    DeleteConfirmation* confirmation() const { return m_confirmation; }
    QPushButton* deleteButton() const { return m_delete; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void phaseChanged();
    void rejectsChanged();
    void refreshDelete();
    bool cardLocked() const;
    void refreshEnlarged();
    void refreshConfirmation();

    AppState& m_state;
    std::vector<MediaItem> m_rejects;
    // The rejects the latest count was started for.
    QStringList m_countedIds;
    KillListTally* m_tally;
    QStackedWidget* m_body;
    QLabel* m_empty;
    ReviewGrid* m_grid;
    QLabel* m_keyHint;
    // Beside the Delete button while the card is locked, which nothing can be deleted from.
    QLabel* m_lockedHint;
    QPushButton* m_delete;
    EnlargedReject* m_enlarged;
    DeleteConfirmation* m_confirmation;
};
