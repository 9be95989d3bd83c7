#pragma once

#include <QSize>
#include <QStringList>
#include <gtest/gtest.h>

class QApplication;
class QWidget;

// The application object of a widget suite: a QApplication (offscreen), with Kestrel's dark
// palette, created before anything asks for the plain test application.
QApplication& widgetTestApplication();

// Before the application exists: the offscreen platform's one screen is this large (it is 800 × 600
// unless told).
void setOffscreenScreenSize(QSize size);

class WidgetTestEnvironment : public testing::Environment {
public:
    void SetUp() override { widgetTestApplication(); }
};

// The texts a user sees in a widget, top to bottom: visible labels and buttons.
QStringList visibleTexts(const QWidget& root);
// The visible buttons' titles, each with "(disabled)" appended when it cannot be pressed.
QStringList visibleButtons(const QWidget& root);
