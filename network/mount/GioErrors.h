#pragma once

#include <glib.h>

// GIO's errors in the mount layer's status codes: cancelled or handled -128, not found 2,
// permission denied 13, not supported 45, network unreachable 51, timed out 60, connection
// refused 61, host not found 64, host unreachable 65, already mounted 17. Other GIO errors keep
// their own number offset by 1000 ("error 1000" is GIO's generic failure), so they never read as
// one of the codes above; an error of another domain is -1. Pure; any thread.
namespace GioErrors {

int code(GQuark domain, int gioCode);
// A generic failure (G_IO_ERROR_FAILED) of a GVfs backend often carries only the system's
// error text, as in "Failed to mount Windows share: No such file or directory": such a text
// gives the code of that error (in this process's language or in English).
int code(const GError* error);
// The code for a system error text inside `message`, or 0 when it names none we know.
int codeInMessage(const char* message);

} // namespace GioErrors
