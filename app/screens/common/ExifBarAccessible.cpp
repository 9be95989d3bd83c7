/*
 * Gives the exposure bar a fixed name and joins its entry texts with commas as both description
 * and value.
 */
#include "screens/common/ExifBarAccessible.h"

#include "screens/common/ExifBar.h"

#include <QCoreApplication>

ExifBarAccessible::ExifBarAccessible(ExifBar* bar)
    : QAccessibleWidget(bar, QAccessible::StaticText)
{
}

QString ExifBarAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return QCoreApplication::translate("ExifBarAccessible", "Exposure");
    case QAccessible::Description:
    case QAccessible::Value: {
        QStringList values;
        // Uses entries(), not shownEntries(), so values left off for lack of width are still read
        // out.
        for (const ExifBar::Entry& entry : static_cast<ExifBar*>(object())->entries())
            values.append(entry.text);
        return values.join(QStringLiteral(", "));
    }
    default:
        return QAccessibleWidget::text(t);
    }
}
