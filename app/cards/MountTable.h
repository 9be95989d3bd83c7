#pragma once

#include "cards/MountEntry.h"

#include <QByteArray>
#include <vector>

// The mount table read through libmount, in the kernel's order.
namespace MountTable {

// This process's table (/proc/self/mountinfo); empty when it cannot be read.
std::vector<MountEntry> read();

// A table in mountinfo format, as recorded from a machine.
std::vector<MountEntry> parse(const QByteArray& mountinfo);

}
