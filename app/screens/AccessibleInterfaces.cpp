/*
 * Tells Qt what to report to assistive technology about the widgets that paint themselves. Once
 * the factory is installed, Qt hands it a class name and an object, and it answers with a
 * dedicated interface, a plain widget interface with a fixed role, or null for a class it does not
 * know.
 */
#include "screens/AccessibleInterfaces.h"

#include "screens/ProcessNav.h"
#include "screens/ProcessNavAccessible.h"
#include "screens/common/ExifBar.h"
#include "screens/common/ExifBarAccessible.h"
#include "screens/cull/FilmstripAccessible.h"
#include "screens/cull/FilmstripView.h"
#include "screens/cull/FittedImageView.h"
#include "screens/cull/RejectedBadge.h"
#include "screens/review/ReviewGrid.h"
#include "screens/review/ReviewGridAccessible.h"

#include <QAccessible>

namespace {

// Called for each class of an object's hierarchy, most derived first.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object)
{
    // The casts below go by the class name alone, so an object that is no widget is turned away
    // first.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("FilmstripView"))
        return new FilmstripAccessible(static_cast<FilmstripView*>(object));
    if (className == QLatin1String("ReviewGrid"))
        return new ReviewGridAccessible(static_cast<ReviewGrid*>(object));
    if (className == QLatin1String("ProcessNav"))
        return new ProcessNavAccessible(static_cast<ProcessNav*>(object));
    if (className == QLatin1String("ExifBar"))
        return new ExifBarAccessible(static_cast<ExifBar*>(object));
    // Named by the screens that show them.
    if (className == QLatin1String("FittedImageView"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    if (className == QLatin1String("ComparePane") || className == QLatin1String("ZoomView"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    if (className == QLatin1String("RejectedBadge"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StaticText);
    // Null makes Qt try the next class up the hierarchy, so a subclass of a listed widget still
    // gets that widget's interface.
    return nullptr;
}

}

void installAccessibleInterfaces()
{
    // A local static is initialised once, even with concurrent callers.
    static const bool installed = [] {
        QAccessible::installFactory(interfaceFor);
        return true;
    }();
    Q_UNUSED(installed);
}
