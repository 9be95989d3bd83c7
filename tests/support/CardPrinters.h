/*
 * Lets GoogleTest print a CardInfo by its URL, UUID and name when assertions fail.
 */
#pragma once

#include "state/CardInfo.h"

#include <ostream>

inline void PrintTo(const CardInfo& card, std::ostream* os)
{
    *os << "CardInfo{" << card.volumeURL.toStdString() << ", " << card.volumeUUID.toStdString() << ", "
        << card.name.toStdString() << '}';
}
