#pragma once

#include <QCoreApplication>
#include <QString>

// Why a file was not deleted, in the words the summary shows: the delete engine's reasons and the
// system's messages for the refusals a card gives (read-only, no permission, gone).
class FailureReason {
    Q_DECLARE_TR_FUNCTIONS(FailureReason)

public:
    static QString inPlainWords(const QString& reason);
};
