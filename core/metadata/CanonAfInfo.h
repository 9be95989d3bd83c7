#pragma once

#include "metadata/FocusArea.h"

#include <QList>
#include <QSize>
#include <vector>

// Canon's newer AF information record (maker-note tag 0x0026), a run of 16-bit values: record size,
// AF area mode, the number of AF points N, how many of them are valid, the camera's image size, the
// AF image size, then N widths, N heights, N X and N Y centres (relative to the AF image's centre),
// then the points in focus and the points selected as bit masks of (N + 15) / 16 words each.
namespace CanonAfInfo {

// The AF areas in focus or selected by the photographer, scaled from the AF image to a stored picture
// of pictureSize; none when the record is short, inconsistent or marks no point. EOS bodies count
// Y upwards and write the selected mask; other models count Y downwards and write none.
std::vector<FocusArea> parse(const QList<int>& values, QSize pictureSize, bool eos);

}
