/*
 * Keeps a set of panes in step with the compared group. Four state signals lead to follow(), which
 * works out the stretch of shots to show, reuses panes by item id, creates or deletes the others
 * and hands on place and zoom; marks and geometry come last. Within one group m_first carries over
 * between calls as the starting point for scrolling. Without a session or group the panes are torn
 * down.
 */
#include "screens/compare/CompareView.h"

#include "screens/compare/CompareLayout.h"
#include "screens/compare/ComparePane.h"
#include "screens/cull/FittedImageCache.h"
#include "state/AppState.h"

#include <QHash>

CompareView::CompareView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_fits(new FittedImageCache(this))
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAccessibleName(tr("Compare view"));
    connect(&m_state, &AppState::comparingChanged, this, &CompareView::follow);
    connect(&m_state, &AppState::changeCountChanged, this, &CompareView::follow);
    connect(&m_state, &AppState::zoomedChanged, this, &CompareView::follow);
    connect(&m_state, &AppState::sessionReplaced, this, &CompareView::follow);
    follow();
}

// The panes go before the fits they wait for.
CompareView::~CompareView()
{
    for (ComparePane* pane : m_panes)
        delete pane;
    m_panes.clear();
}

ComparePane* CompareView::paneAt(qint64 index) const
{
    const std::optional<Burst>& group = m_state.compared();
    // With the group at 20, m_first 2 and four panes, indices 22 to 25 are shown, and 23 gives
    // pane 1.
    if (!group || index < qint64(group->first) + m_first || index >= qint64(group->first) + m_first + qint64(m_panes.size()))
        return nullptr;
    return m_panes[size_t(index - qint64(group->first) - m_first)];
}

void CompareView::follow()
{
    const CullSession* session = m_state.session();
    const std::optional<Burst>& group = m_state.compared();
    if (!session || !group) {
        for (ComparePane* pane : m_panes)
            delete pane;
        m_panes.clear();
        // No group starts at -1, so comparing the same group again also starts from its first
        // shot.
        m_groupFirst = -1;
        return;
    }
    if (m_groupFirst != qint64(group->first))
        m_first = 0;
    m_groupFirst = qint64(group->first);
    const int count = int(group->count);
    const int shown = CompareLayout::shownCount(count);
    const int active = int(session->currentIndex() - qint64(group->first));
    m_first = CompareLayout::firstShown(m_first, active, count, shown);

    // Panes still in view keep their pictures; the others go, new ones load.
    QHash<QString, ComparePane*> kept;
    for (ComparePane* pane : m_panes)
        kept.insert(pane->item().id(), pane);
    std::vector<ComparePane*> panes;
    for (int i = m_first; i < m_first + shown; ++i) {
        const MediaItem& item = session->items()[group->first + size_t(i)];
        // take() removes the pane from the hash, so what remains after the loop is just the panes
        // out of view.
        ComparePane* pane = kept.take(item.id());
        if (!pane) {
            pane = new ComparePane(m_state, item, *m_fits, this);
            pane->show();
        }
        pane->setPlace(i + 1, count, session->isRejected(item), session->rating(item), i == active);
        pane->setZoomed(m_state.zoomed());
        panes.push_back(pane);
    }
    for (ComparePane* pane : std::as_const(kept))
        delete pane;
    m_panes = std::move(panes);
    // Panes created above have no mark yet, so the callback is asked again here.
    refreshMarks();
    placePanes();
}

void CompareView::setMarks(std::function<QString(const MediaItem&)> marks)
{
    m_marks = std::move(marks);
    refreshMarks();
}

void CompareView::refreshMarks()
{
    for (ComparePane* pane : m_panes)
        pane->setMark(m_marks ? m_marks(pane->item()) : QString());
}

void CompareView::placePanes()
{
    const int shown = int(m_panes.size());
    // Without panes this gives 1 column and the cells come back empty, so a resize is harmless
    // then.
    m_columns = CompareLayout::columns(size(), shown, ComparePane::chrome(), gap);
    const QList<QRect> cells = CompareLayout::cells(rect(), shown, m_columns, gap);
    for (int i = 0; i < shown; ++i)
        m_panes[size_t(i)]->setGeometry(cells[i]);
}

void CompareView::resizeEvent(QResizeEvent*) { placePanes(); }
