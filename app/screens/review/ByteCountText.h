#pragma once

#include <QString>
#include <QtGlobal>

// Sizes of files as the desktop's file managers write them: decimal units (1 KB = 1000 bytes),
// no fraction for bytes and KB, one for MB, two for GB and above, trailing zeros dropped, "Zero KB"
// for nothing: "340 KB", "1.2 MB", "1.23 GB".
namespace ByteCountText {

QString fileStyle(qint64 bytes);

}
