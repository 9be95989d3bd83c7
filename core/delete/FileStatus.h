#pragma once

#include "delete/FileIdentity.h"
#include "delete/VolumeIdentity.h"

#include <optional>

// statx(2) on open descriptors, for the walks that must know which mount and which file they are at.
namespace FileStatus {

// The directory open at fd (O_PATH will do) as a card root; none when it cannot be read.
std::optional<VolumeIdentity> volumeAt(int fd);

// The entry name in the directory open at dirFd, links not followed; none when it cannot be read.
std::optional<FileIdentity> fileAt(int dirFd, const char* name);

// Does the directory open at fd lie on the card's own mount? Compares device and, where the
// kernel gives one, mount ID: a bind mount of a folder of the same file system has the card's
// device but a mount of its own.
bool onVolume(int fd, const VolumeIdentity& volume);

}
