/*
 * Turns a GError into the mount layer's status codes. For a generic GIO failure, the GError
 * overload first looks for a known system error text in the message. Only then does it use the
 * domain-and-code table.
 */
#include "network/mount/GioErrors.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstring>

namespace GioErrors {

// Errors outside the GIO domain give -1. Codes not listed in the table keep their GIO number,
// shifted up by 1000.
int code(GQuark domain, int gioCode) {
    if (domain != G_IO_ERROR)
        return -1;
    switch (gioCode) {
    case G_IO_ERROR_CANCELLED:
    case G_IO_ERROR_FAILED_HANDLED:
        return -128;
    case G_IO_ERROR_NOT_FOUND:
        return 2;
    case G_IO_ERROR_PERMISSION_DENIED:
        return 13;
    case G_IO_ERROR_NOT_SUPPORTED:
        return 45;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return 51;
    case G_IO_ERROR_TIMED_OUT:
        return 60;
    case G_IO_ERROR_CONNECTION_REFUSED:
        return 61;
    case G_IO_ERROR_HOST_NOT_FOUND:
        return 64;
    case G_IO_ERROR_HOST_UNREACHABLE:
        return 65;
    case G_IO_ERROR_ALREADY_MOUNTED:
        return 17;
    default:
        return 1000 + gioCode;
    }
}

// Returns 0 for a null message. Otherwise it checks the entries in table order and returns the
// first match.
int codeInMessage(const char* message) {
    if (!message)
        return 0;
    static const struct {
        int error;
        int code;
        const char* english;
    } known[] = {
        {ENOENT, 2, "No such file or directory"},        {EACCES, 13, "Permission denied"},
        {EPROTONOSUPPORT, 43, "Protocol not supported"}, {EOPNOTSUPP, 45, "Operation not supported"},
        {ENETUNREACH, 51, "Network is unreachable"},     {ETIMEDOUT, 60, "Connection timed out"},
        {ECONNREFUSED, 61, "Connection refused"},        {EHOSTDOWN, 64, "Host is down"},
        {EHOSTUNREACH, 65, "No route to host"},
    };
    for (const auto& entry : known) {
        // An entry matches either its fixed English text or g_strerror's text for its errno, which
        // follows the process locale. For example, "Failed to mount Windows share: Connection
        // refused" gives 61.
        if (std::strstr(message, entry.english) || std::strstr(message, g_strerror(entry.error)))
            return entry.code;
    }
    return 0;
}

int code(const GError* error) {
    if (!error)
        return -1;
    // Only the generic failure is searched; a specific GIO code is used as it stands. When the
    // text names nothing known, this falls through to the table's generic mapping.
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_FAILED) {
        if (const int named = codeInMessage(error->message))
            return named;
    }
    return code(error->domain, error->code);
}

} // namespace GioErrors
