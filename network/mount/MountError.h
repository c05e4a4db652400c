#pragma once

#include <QString>

// Why mounting a share failed: one signed status code and the finished sentence the user sees.
// The positive codes are POSIX-style error numbers (2 no such share, 13 refused credentials,
// 60 timed out, 61 refused connection, ...), -128 is a cancelled attempt; the mounting layer
// turns GIO's errors into them (GioErrors). A plain value; any thread.
struct MountError {
    int code = 0;

    bool operator==(const MountError&) const = default;

    QString description() const;

    // Codes that say the server was never reached or refused the port: a missing user name is
    // not the reason, so the attempt's own sentence stands.
    bool isReachFailure() const;
};
