#pragma once

#include "decode/RegularFile.h"

#include <QString>

// Opens Kestrel's loadable modules (kestrel-ffmpeg.so, kestrel-heif.so, kestrel-raw.so,
// kestrel-mpv.so). Each exports one C function that returns a table of the module's functions; a
// caller keeps the table in a function-local static, so a module is opened once, on first use,
// whichever thread gets there first.
namespace ModuleLoader {

// The folder modules are installed in, reached from the running executable's folder.
QString moduleDirectory();

template <typename Table>
struct Loaded {
    const Table* table = nullptr; // null when the module cannot be used
    QString error;                // why, in the dynamic linker's words
};

struct Symbol {
    void* address = nullptr;
    QString error;
};

// Opens the module (never closing it again) and looks up its entry point.
Symbol entryPoint(const char* fileName, const char* entryName);

// The table returned by the module's entry point, `const Table* entryName()`. A module that reads
// files through its own copy of RegularFile hands out that copy's count in its table
// (bytesReadOnThisThread), which from then on counts in the program's.
template <typename Table>
Loaded<Table> load(const char* fileName, const char* entryName)
{
    const Symbol symbol = entryPoint(fileName, entryName);
    if (!symbol.address)
        return {nullptr, symbol.error};
    const auto entry = reinterpret_cast<const Table* (*)()>(symbol.address);
    const Table* table = entry();
    if constexpr (requires { table->bytesReadOnThisThread; })
        RegularFile::countReadsOf(table->bytesReadOnThisThread);
    return {table, {}};
}

}
