#include "delete/DeleteReasonText.h"

#include <QCoreApplication>

namespace DeleteReasonText {

QString translated(const QString& reason)
{
    // The reasons are marked for translation in DeleteResult under this context.
    return QCoreApplication::translate("DeleteResult", reason.toUtf8().constData());
}

}
