#include "WidgetTestApplication.h"

#include "TestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <algorithm>

QApplication& widgetTestApplication()
{
    static int argc = 1;
    static char name[] = "kestrel-widget-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
            return existing;
        return new QApplication(argc, argv);
    }();
    testApplication();
    return *application;
}

namespace {

// Widgets in reading order: by their top edge in the root's coordinates, then by their left edge.
template <typename W>
std::vector<const W*> visibleInOrder(const QWidget& root)
{
    std::vector<const W*> found;
    for (const W* widget : root.findChildren<W*>()) {
        if (widget->isVisibleTo(&root))
            found.push_back(widget);
    }
    std::stable_sort(found.begin(), found.end(), [&root](const W* a, const W* b) {
        const QPoint pa = a->mapTo(&root, QPoint(0, 0)), pb = b->mapTo(&root, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

}

QStringList visibleTexts(const QWidget& root)
{
    QStringList texts;
    for (const QWidget* widget : visibleInOrder<QWidget>(root)) {
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
            texts.append(label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.append(button->text());
    }
    return texts;
}

QStringList visibleButtons(const QWidget& root)
{
    QStringList buttons;
    for (const QAbstractButton* button : visibleInOrder<QAbstractButton>(root))
        buttons.append(button->isEnabled() ? button->text() : button->text() + " (disabled)");
    return buttons;
}
