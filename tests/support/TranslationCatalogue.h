#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One message of a Qt Linguist .ts file.
struct CatalogueEntry {
    QString context;
    QString source;
    QString comment;
    bool numerus = false;
    QString type;              // "unfinished", "vanished", "obsolete", or empty when finished
    QStringList translations;  // one, or one per plural form
};

// The messages of a .ts file in file order; empty when it cannot be read or parsed (error says why).
QList<CatalogueEntry> readCatalogue(const QString& path, QString* error = nullptr);
