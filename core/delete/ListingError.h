#pragma once

#include <QString>

// Why a folder could not be listed: the system's error number.
struct ListingError {
    int code = 0;

    // The system's message as part of a sentence: "permission denied", "input/output error".
    QString reason() const;
    // Refused by the folder's permissions, which a grant of access could lift.
    bool isPermission() const;

    friend bool operator==(const ListingError&, const ListingError&) = default;
};
