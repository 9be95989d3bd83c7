/*
 * Installs the application's style, then fills one palette from a few shared colours and hands it
 * to the application as a whole.
 */
#include "shell/DarkPalette.h"

#include "shell/KestrelStyle.h"

#include <QApplication>
#include <QPalette>

void DarkPalette::apply(QApplication& application)
{
    // The application takes ownership of the style, so nothing here deletes it.
    QApplication::setStyle(new KestrelStyle);
    QPalette palette;
    const QColor window(0x1e, 0x1e, 0x1e), base(0x12, 0x12, 0x12), button(0x2e, 0x2e, 0x2e);
    const QColor text(0xf2, 0xf2, 0xf2), dimmed(0x80, 0x80, 0x80), accent(0x0a, 0x84, 0xff);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, button);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    // The bevel shades step down around the button's 0x2e: Light 0x48 and Midlight 0x3a above it,
    // Mid 0x26, Dark 0x14 and black below.
    palette.setColor(QPalette::Light, QColor(0x48, 0x48, 0x48));
    palette.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x26));
    palette.setColor(QPalette::Dark, QColor(0x14, 0x14, 0x14));
    palette.setColor(QPalette::Shadow, Qt::black);
    // The calls above without a group set the colour for every group, disabled included, so these
    // overrides have to come after them.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x40, 0x40, 0x40));
    // The application keeps its own copy, so a colour set on the local palette after this would
    // have no effect.
    application.setPalette(palette);
}
