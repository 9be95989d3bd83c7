/*
 * Defines the logging categories, each with warning as its lowest level enabled by default.
 */
#include "log/CoreLog.h"

Q_LOGGING_CATEGORY(scanLog, "kestrel.scan", QtWarningMsg)
Q_LOGGING_CATEGORY(decodeLog, "kestrel.decode", QtWarningMsg)
Q_LOGGING_CATEGORY(sessionLog, "kestrel.session", QtWarningMsg)
Q_LOGGING_CATEGORY(deleteLog, "kestrel.delete", QtWarningMsg)
