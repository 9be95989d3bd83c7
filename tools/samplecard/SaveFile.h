#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path (creating its folder), replacing what is there. Internal to the library.
bool saveFile(const QString& path, const QByteArray& bytes, QString* error);
