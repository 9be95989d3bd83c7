/*
 * Reads mount tables in mountinfo format with libmount and copies each line into a MountEntry.
 * read() parses the running process's table and parse() a text from memory; both pass the table to
 * entries(). A table that can't be parsed gives an empty list, the same as one without mounts.
 */
#include "cards/MountTable.h"

#include <libmount/libmount.h>
#include <sys/sysmacros.h>
#include <cstdio>
#include <memory>

namespace {

struct TableDeleter {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterDeleter {
    void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};

QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// A mount is read-only when the mount itself is ("mount --bind -o ro", "remount,bind,ro") or its
// file system is (a card's lock switch, "remount,ro"); mountinfo keeps the two apart.
bool isReadOnly(libmnt_fs* fs)
{
    // libmount returns 0 when the option is there and compares whole names, so "errors=remount-ro"
    // does not count as "ro".
    for (const char* options : {mnt_fs_get_vfs_options(fs), mnt_fs_get_fs_options(fs)})
        if (options && mnt_optstr_get_option(options, "ro", nullptr, nullptr) == 0)
            return true;
    return false;
}

std::vector<MountEntry> entries(libmnt_table* table)
{
    std::vector<MountEntry> out;
    std::unique_ptr<libmnt_iter, IterDeleter> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (!iter)
        return out;
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table, iter.get(), &fs) == 0) {
        const dev_t devno = mnt_fs_get_devno(fs);
        // text() copies the strings, which belong to the table and go with it when the caller
        // returns.
        out.push_back(MountEntry{text(mnt_fs_get_target(fs)), text(mnt_fs_get_fstype(fs)),
                                 text(mnt_fs_get_source(fs)), quint32(major(devno)), quint32(minor(devno)),
                                 isReadOnly(fs)});
    }
    return out;
}

}

std::vector<MountEntry> MountTable::read()
{
    std::unique_ptr<libmnt_table, TableDeleter> table(mnt_new_table());
    if (!table || mnt_table_parse_file(table.get(), "/proc/self/mountinfo") != 0)
        return {};
    return entries(table.get());
}

std::vector<MountEntry> MountTable::parse(const QByteArray& mountinfo)
{
    std::unique_ptr<libmnt_table, TableDeleter> table(mnt_new_table());
    if (!table || mountinfo.isEmpty())
        return {};
    // fmemopen() wants writable memory, so it gets a copy; buffer is declared before stream and so
    // outlives it.
    QByteArray buffer = mountinfo;
    std::unique_ptr<FILE, int (*)(FILE*)> stream(fmemopen(buffer.data(), size_t(buffer.size()), "r"), fclose);
    if (!stream || mnt_table_parse_stream(table.get(), stream.get(), "mountinfo") != 0)
        return {};
    return entries(table.get());
}
