/*
 * Exposes cells that a widget paints itself as accessible children, made on first request and kept
 * by index. Each child holds a reference to its list and an index, and answers from the list's
 * virtual methods. child() registers a new cell with QAccessible and stores its id; indexOfChild()
 * searches those ids, childAt() finds a cell by position and goes through child(), and the
 * destructor deletes the registered interfaces.
 */
#include "screens/common/CellListAccessible.h"

#include <QWidget>

namespace {

// One painted cell; it holds only its place in the list and asks the list for the rest.
class CellAccessible : public QAccessibleInterface {
public:
    CellAccessible(const CellListAccessible& list, int index) : m_list(list), m_index(index) {}

    // A cell outlives a shrinking list and merely turns invalid: with 5 cells left, index 4 is
    // still valid and index 5 is not.
    bool isValid() const override { return m_list.isValid() && m_index < m_list.cellCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list.window(); }
    QAccessibleInterface* parent() const override { return const_cast<CellListAccessible*>(&m_list); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_list.cellName(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        // Validity comes first, so cellRect() is not asked about an index past the end. Only the
        // corner is mapped to the screen; the size carries over.
        const QRect local = isValid() ? m_list.cellRect(m_index) : QRect();
        auto* widget = static_cast<QWidget*>(m_list.object());
        return local.isEmpty() || !widget ? QRect() : QRect(widget->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return m_list.cellRole(); }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            // Leaves before the subclass is asked about an index it no longer has.
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = m_list.cellSelected(m_index);
        state.disabled = !m_list.cellEnabled(m_index);
        if (m_list.cellRect(m_index).isEmpty()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

private:
    const CellListAccessible& m_list;
    int m_index;
};

}

CellListAccessible::CellListAccessible(QWidget* widget, QAccessible::Role role, QAccessible::Role cellRole)
    : QAccessibleWidget(widget, role)
    , m_cellRole(cellRole)
{
}

CellListAccessible::~CellListAccessible()
{
    // The cells refer to this list, so they must go before it does.
    for (QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
}

int CellListAccessible::childCount() const { return cellCount(); }

QAccessibleInterface* CellListAccessible::child(int index) const
{
    if (index < 0 || index >= cellCount())
        return nullptr;
    // Handing out the registered interface again keeps one interface per index, which
    // indexOfChild() relies on when it compares pointers.
    if (const auto found = m_cells.constFind(index); found != m_cells.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* cell = new CellAccessible(*this, index);
    m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int CellListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (auto it = m_cells.constBegin(); it != m_cells.constEnd(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    }
    return -1;
}

QAccessibleInterface* CellListAccessible::childAt(int x, int y) const
{
    auto* widget = static_cast<QWidget*>(object());
    const QPoint local = widget->mapFromGlobal(QPoint(x, y));
    const int count = cellCount();
    for (int i = 0; i < count; ++i) {
        // Only cells in view have a place; a long list asks no further than the ones shown.
        if (cellRect(i).contains(local))
            return child(i);
    }
    return nullptr;
}
