/*
 * Classifies files by extension through constant lookup sets. The lookups match exactly, so
 * callers pass what upperExtension returns; an extension in lower case or with its dot would not
 * be found.
 */
#include "media/MediaExtensions.h"

#include "media/TextOrder.h"

#include <QSet>

namespace {

// Function-local statics: built once on first use, safely from any thread.
const QSet<QString>& rawExtensions()
{
    static const QSet<QString> table{"RAF", "CR2", "CR3", "CRW", "NEF", "NRW", "ARW", "SR2", "SRF", "ORF",
                                     "RW2", "PEF", "RWL", "IIQ", "3FR", "FFF", "X3F", "DNG", "RAW"};
    return table;
}

const QSet<QString>& previewExtensions()
{
    static const QSet<QString> table{"JPG", "JPEG", "HIF", "HEIF", "HEIC", "TIF", "TIFF"};
    return table;
}

const QSet<QString>& videoExtensions()
{
    static const QSet<QString> table{"MOV", "MP4", "M4V", "AVI", "MTS", "M2TS", "3GP"};
    return table;
}

}

namespace MediaExtensions {

bool isRaw(const QString& e) { return rawExtensions().contains(e); }
bool isPreview(const QString& e) { return previewExtensions().contains(e); }
bool isVideo(const QString& e) { return videoExtensions().contains(e); }

QString upperExtension(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder name, so "/A.B/IMG" has no extension. With
    // neither character present both positions are -1, which also ends here.
    if (dot <= slash)
        return {};
    // Only the text after the last dot counts: "a.b.jpg" gives "JPG", and "a." gives an empty
    // string.
    return TextOrder::upper(fileName.mid(dot + 1));
}

}
