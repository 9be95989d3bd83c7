#pragma once

#include <QLoggingCategory>

// kestrel.session: what happens to the saved culls beyond what the screens show.
Q_DECLARE_LOGGING_CATEGORY(sessionLog)
