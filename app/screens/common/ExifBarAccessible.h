#pragma once

#include <QAccessibleWidget>

class ExifBar;

// The exposure bar as assistive technology sees it: a line of text, the values the bar paints.
class ExifBarAccessible : public QAccessibleWidget {
public:
    explicit ExifBarAccessible(ExifBar* bar);

    QString text(QAccessible::Text t) const override;
};
