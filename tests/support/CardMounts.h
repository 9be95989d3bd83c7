#pragma once

#include "PrivateMountNamespace.h"

#include <QString>

// Cards mounted as memory file systems in a private mount namespace's child (PrivateMountNamespace),
// holding sample cards. mountMediaFolder gives the namespace a /run/media of its own, where the
// desktop mounts removable media: cards mounted below it are candidates for the system's own
// volume watcher, and the host's removable media neither show up nor are touched. Declare it
// after the namespace.
class CardMounts {
public:
    explicit CardMounts(PrivateMountNamespace& mounts) : m_mounts(mounts) {}
    ~CardMounts();
    CardMounts(const CardMounts&) = delete;
    CardMounts& operator=(const CardMounts&) = delete;

    bool mountMediaFolder();
    // Where the desktop mounts a card of that label, made as a folder: /run/media/<user>/<label>.
    QString mediaMountPoint(const QString& label) const;

    // A fresh memory file system at point holding a sample card of six shots; every card
    // written has the same folder and file names, the seed varies the pictures.
    bool mountSampleCard(const QString& point, quint32 seed);

    PrivateMountNamespace& mounts() { return m_mounts; }

private:
    PrivateMountNamespace& m_mounts;
    bool m_madeMediaFolder = false;
    bool m_mountedMediaFolder = false;
};
