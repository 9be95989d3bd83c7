#pragma once

#include <QLoggingCategory>

// The core library's logging categories: warnings are on, debug is off unless QT_LOGGING_RULES
// turns it on ("kestrel.*.debug=true"). Every failure a user is shown is also logged once, with its
// reason, in the category of the subsystem it comes from.
Q_DECLARE_LOGGING_CATEGORY(scanLog)    // kestrel.scan: walking a card
Q_DECLARE_LOGGING_CATEGORY(decodeLog)  // kestrel.decode: pictures and poster frames
Q_DECLARE_LOGGING_CATEGORY(sessionLog) // kestrel.session: the saved culls
Q_DECLARE_LOGGING_CATEGORY(deleteLog)  // kestrel.delete: removals and the deletions log
