/*
 * Answers an assistive tool's questions about the filmstrip from the live state: each call goes
 * through view() to the widget and its current session, and no copy is kept here. The strip is one
 * list and a shot is one list item, whose name, place and selection are worked out from its index.
 * Without a session the list has no cells, and cell names and the description come back empty.
 */
#include "screens/cull/FilmstripAccessible.h"

#include "screens/cull/BurstPosition.h"
#include "screens/common/RatingStars.h"
#include "screens/cull/FilmstripView.h"
#include "session/CullSession.h"

#include <QCoreApplication>

FilmstripAccessible::FilmstripAccessible(FilmstripView* view)
    : CellListAccessible(view, QAccessible::List, QAccessible::ListItem)
{
}

FilmstripView* FilmstripAccessible::view() const { return static_cast<FilmstripView*>(object()); }

QString FilmstripAccessible::shotName(const CullSession& session, qint64 index)
{
    const auto& items = session.items();
    // An index outside the items gives an empty name instead of reading past the end.
    if (index < 0 || index >= qint64(items.size()))
        return {};
    const MediaItem& item = items[size_t(index)];
    // Indices count from zero and spoken numbers from one, so index 2 among 24 shots reads "shot 3
    // of 24".
    QString name = QCoreApplication::translate("FilmstripAccessible", "%1, shot %2 of %3")
                       .arg(item.filename())
                       .arg(index + 1)
                       .arg(items.size());
    if (const QString burst = BurstPosition::text(session, index); !burst.isEmpty())
        name += QStringLiteral(", ") + burst;
    // Each step wraps the text built so far, which fixes the spoken order: file name and position,
    // burst, rejection, stars.
    const QString judged = session.isRejected(item)
                               ? QCoreApplication::translate("FilmstripAccessible", "%1, rejected").arg(name)
                               : name;
    const int stars = session.rating(item);
    return stars > 0 ? QCoreApplication::translate("FilmstripAccessible", "%1, %2").arg(judged, RatingStars::spoken(stars))
                     : judged;
}

QString FilmstripAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return QCoreApplication::translate("FilmstripAccessible", "Filmstrip");
    case QAccessible::Description:
        // The counters under the strip.
        if (!view()->session())
            return {};
        if (const QString burst = view()->burstText(); !burst.isEmpty())
            return view()->positionText() + QStringLiteral(", ") + burst + QStringLiteral(", ") + view()->rejectedText();
        return view()->positionText() + QStringLiteral(", ") + view()->rejectedText();
    default:
        return CellListAccessible::text(t);
    }
}

int FilmstripAccessible::cellCount() const
{
    const CullSession* session = view()->session();
    return session ? int(session->items().size()) : 0;
}

QString FilmstripAccessible::cellName(int index) const
{
    const CullSession* session = view()->session();
    return session ? shotName(*session, index) : QString();
}

QRect FilmstripAccessible::cellRect(int index) const
{
    // Clipped to the widget, so a cell scrolled out of view gets an empty rectangle.
    return view()->cellRect(index).intersected(view()->rect());
}

bool FilmstripAccessible::cellSelected(int index) const
{
    const CullSession* session = view()->session();
    return session && session->currentIndex() == index;
}
