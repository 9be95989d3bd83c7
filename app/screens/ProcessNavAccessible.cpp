/*
 * Presents the process steps to assistive technology as a list of page tabs. It supplies the
 * list's name and the details of each cell by index, reading them from the navigation widget at
 * every call.
 */
#include "screens/ProcessNavAccessible.h"

#include "screens/ProcessNav.h"

#include <QCoreApplication>

ProcessNavAccessible::ProcessNavAccessible(ProcessNav* nav)
    : CellListAccessible(nav, QAccessible::PageTabList, QAccessible::PageTab)
{
}

// The cast holds because the constructor accepts nothing but a ProcessNav.
ProcessNav* ProcessNavAccessible::nav() const { return static_cast<ProcessNav*>(object()); }

QString ProcessNavAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return QCoreApplication::translate("ProcessNavAccessible", "Steps");
    return CellListAccessible::text(t);
}

int ProcessNavAccessible::cellCount() const { return ProcessNav::stepCount; }
QString ProcessNavAccessible::cellName(int index) const { return ProcessNav::label(index); }
QRect ProcessNavAccessible::cellRect(int index) const { return nav()->stepRect(index); }
bool ProcessNavAccessible::cellSelected(int index) const { return nav()->currentStep() == index; }
// The current step is not a place to go to, but it is not unavailable either.
bool ProcessNavAccessible::cellEnabled(int index) const
{
    // During a delete isStepEnabled() is false for every step, yet the current one is still
    // reported as enabled.
    return index == nav()->currentStep() || nav()->isStepEnabled(index);
}
