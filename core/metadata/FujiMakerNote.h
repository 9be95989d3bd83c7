#pragma once

#include "metadata/FujiSettings.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <optional>

// Decodes the Fujifilm maker note ("{MakerFuji}" of an image property dictionary) into display texts.
namespace FujiMakerNote {

// The top-level property dictionary of an image → its Fujifilm settings, absent when the
// dictionary has no maker note or nothing in it maps to a text. Pure; callable from any thread.
std::optional<FujiSettings> parse(const QVariantMap& properties);

// The code tables; each built once on first use and read-only afterwards.
const QHash<int, QString>& filmModeNames();
const QHash<int, QString>& monochromeNames();
const QHash<int, QString>& strengthNames();
const QHash<int, QString>& grainSizeNames();

}
