#pragma once

#include <QLoggingCategory>

// The application's logging categories, beside the core library's (log/CoreLog.h): warnings are
// on, debug is off unless QT_LOGGING_RULES turns it on ("kestrel.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(cardsLog) // kestrel.cards: finding cards and reading them
Q_DECLARE_LOGGING_CATEGORY(videoLog) // kestrel.video: playing clips
