#pragma once

#include <QAccessibleWidget>
#include <QHash>

// What assistive technology sees of a widget that paints a row or grid of cells itself: the
// widget as a list, each cell a child of it with a name and a state, asked of the widget whenever
// a tool asks, so nothing is kept that could go stale. Subclasses say how many cells there are and
// what each is.
class CellListAccessible : public QAccessibleWidget {
public:
    CellListAccessible(QWidget* widget, QAccessible::Role role, QAccessible::Role cellRole);
    ~CellListAccessible() override;

    virtual int cellCount() const = 0;
    virtual QString cellName(int index) const = 0;
    // The cell's place in the widget's coordinates; empty when it is out of view.
    virtual QRect cellRect(int index) const = 0;
    virtual bool cellSelected(int index) const = 0;
    virtual bool cellEnabled(int) const { return true; }
    QAccessible::Role cellRole() const { return m_cellRole; }

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QAccessible::Role m_cellRole;
    // The cells' interfaces made so far, registered with QAccessible, which hands out their ids.
    mutable QHash<int, QAccessible::Id> m_cells;
};
