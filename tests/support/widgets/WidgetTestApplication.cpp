/*
 * Creates the one QApplication a widget suite runs on, sets the offscreen screen's size, and lists
 * what a widget shows. The size must come first, because it travels through an environment
 * variable the platform plugin reads at start-up. Both listings share one walk that keeps the
 * widgets visible within a root and sorts them by position.
 */
#include "WidgetTestApplication.h"

#include "TestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryFile>
#include <algorithm>

QApplication& widgetTestApplication()
{
    // QApplication keeps referring to argc and argv, so they have to outlive this call.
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

void setOffscreenScreenSize(QSize size)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    // The platform reads its screens from a file named in its options; the file stays for the process.
    static QTemporaryFile* config = [] {
        auto* file = new QTemporaryFile;
        file->open();
        return file;
    }();
    const QJsonObject screen{{"name", "offscreen"}, {"x", 0},   {"y", 0}, {"width", size.width()},
                             {"height", size.height()}, {"logicalDpi", 96}, {"dpr", 1}};
    config->resize(0);
    config->write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
    // Flushed because the platform opens the file by its name and must find the whole text.
    config->flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config->fileName().toLocal8Bit());
}

namespace {

// Widgets in reading order: by their top edge in the root's coordinates, then by their left edge.
template <typename W>
std::vector<const W*> visibleInOrder(const QWidget& root)
{
    std::vector<const W*> found;
    for (const W* widget : root.findChildren<W*>()) {
        // Asks whether the widget would show if root did, so a root that was never shown can be
        // listed too.
        if (widget->isVisibleTo(&root))
            found.push_back(widget);
    }
    // Stable, so widgets at the same position keep the order findChildren gave them.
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
