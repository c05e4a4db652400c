#include "media/gst/GstStartup.h"

#include <gst/gst.h>

#include <mutex>
#include <thread>

namespace GstStartup {

bool ensure() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = gst_is_initialized() || gst_init_check(nullptr, nullptr, nullptr); });
    return started;
}

void startInBackground() {
    // Detached: a first start that takes long must not hold up the application's exit either.
    std::thread([] { ensure(); }).detach();
}

} // namespace GstStartup
