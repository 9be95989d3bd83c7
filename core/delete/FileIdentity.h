#pragma once

#include <QtGlobal>

// A file as the card's read found it. The same entry, unchanged since, still has all four: another
// file renamed into its place, or the same name reached through another folder, has another inode
// or device; a file rewritten in place has another size or time.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0; // since the epoch

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
