/*
 * Defines the kestrel.session logging category, which SessionStore::load uses to warn about
 * refused files.
 */
#include "session/SessionLog.h"

Q_LOGGING_CATEGORY(sessionLog, "kestrel.session")
