#pragma once

class QApplication;

// Fusion with a dark palette, whatever the desktop's theme: Kestrel's screens are black.
namespace DarkPalette {

void apply(QApplication& application);

}
