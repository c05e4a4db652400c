#pragma once

#include "network/mount/MountError.h"

#include <QString>

#include <optional>

// What one mount attempt gives: the local folder of the share (GVfs's FUSE path) or an error.
struct MountResult {
    std::optional<QString> mountPoint;
    MountError error;

    bool ok() const { return mountPoint.has_value(); }
};
