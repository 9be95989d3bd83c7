#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class AppState;
class ComparePane;
class FittedImageCache;
class MediaItem;

// The shots of a burst side by side over the cull screen's image area while the state compares:
// up to four at once, in a row or a 2 × 2 grid by the area's shape, scrolled with the active shot
// (the cursor) when the group is longer. Zoomed, every pane shows its shot at 100 % on its own
// focus point, all panned together. Commands arrive through the key map; the view follows the state.
class CompareView : public QWidget {
    Q_OBJECT

public:
    static constexpr int gap = 8;

    explicit CompareView(AppState& state, QWidget* parent = nullptr);
    ~CompareView() override;

    // The panes shown, in reading order.
    const std::vector<ComparePane*>& panes() const { return m_panes; }
    // The pane of the shot at this position of the session; null when it is not shown.
    ComparePane* paneAt(qint64 index) const;
    // The group's position of the first shot shown, and the columns the panes stand in.
    int firstShown() const { return m_first; }
    int columns() const { return m_columns; }
    // What each pane says beside its shot's name (a score, a note), asked for every pane shown,
    // also those scrolled into view later; none: nothing.
    void setMarks(std::function<QString(const MediaItem&)> marks);
    // The marks have changed: every pane shown asks again.
    void refreshMarks();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void placePanes();

    AppState& m_state;
    FittedImageCache* m_fits;
    std::function<QString(const MediaItem&)> m_marks;
    std::vector<ComparePane*> m_panes;
    // The group the panes are for (its first shot's position), so a new compare starts scrolled home.
    qint64 m_groupFirst = -1;
    int m_first = 0;
    int m_columns = 1;
};
