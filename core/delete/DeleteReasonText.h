#pragma once

#include <QString>

// A delete failure's reason as the user reads it. The engine's own reasons stay English in the
// result, where callers compare them, and are translated only here; the file system's own
// message passes through unchanged.
namespace DeleteReasonText {

QString translated(const QString& reason);

}
