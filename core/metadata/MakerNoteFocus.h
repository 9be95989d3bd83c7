#pragma once

#include "metadata/FocusArea.h"

#include <QSize>
#include <QVariantMap>
#include <vector>

// The focus areas a camera wrote into its maker note, from the "{MakerCanon}" and "{MakerPanasonic}"
// dictionaries of an image property dictionary, in the pixels of a stored picture of pictureSize.
// Pure; callable from any thread.
namespace MakerNoteFocus {

std::vector<FocusArea> areas(const QVariantMap& properties, QSize pictureSize);

}
