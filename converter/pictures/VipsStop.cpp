#include "converter/pictures/VipsStop.h"

#include <vips/vips.h>

namespace {

// Called by the thread that hands out the computation's work, after each strip or tile.
void onEval(VipsImage*, VipsProgress* progress, gpointer data) {
    const auto* control = static_cast<const ConvertControl*>(data);
    // The progress belongs to the image being computed (the saver's own, downstream of ours);
    // that is the one whose threads look at the kill flag.
    if (control->isCancelled() && progress && progress->im)
        vips_image_set_kill(progress->im, TRUE);
}

} // namespace

VipsStop::VipsStop(VipsImage* image, ConvertControlPtr control)
    : m_control(std::move(control)) {
    if (!image || !m_control)
        return;
    m_image = image;
    g_object_ref(m_image);
    // Images made from this one from now on signal their progress here.
    vips_image_set_progress(m_image, TRUE);
    m_handler = g_signal_connect(m_image, "eval", G_CALLBACK(onEval), m_control.get());
}

VipsStop::~VipsStop() {
    if (!m_image)
        return;
    g_signal_handler_disconnect(m_image, m_handler);
    g_object_unref(m_image);
}
