#include "network/mount/GioErrors.h"

#include <gio/gio.h>

namespace GioErrors {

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

int code(const GError* error) {
    return error ? code(error->domain, error->code) : -1;
}

} // namespace GioErrors
