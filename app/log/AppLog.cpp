/*
 * Defines the application's logging categories, with warnings as their default threshold.
 */
#include "log/AppLog.h"

Q_LOGGING_CATEGORY(cardsLog, "kestrel.cards", QtWarningMsg)
Q_LOGGING_CATEGORY(videoLog, "kestrel.video", QtWarningMsg)
