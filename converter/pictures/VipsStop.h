#pragma once

#include "converter/catalogue/ConvertControl.h"

typedef struct _VipsImage VipsImage;

// Lets a conversion's control stop a running libvips computation. While it lives, every
// computation of `image`, and of the images made from it after this object was, asks the control
// between strips and is killed once the conversion was cancelled: the saver or sink then fails
// as on any error, well within a second. Without a control it does nothing.
//
// Make it before building the pipeline that writes the image (savers build theirs when called).
// Not copyable; one per conversion, on the thread that runs it.
class VipsStop {
public:
    VipsStop(VipsImage* image, ConvertControlPtr control);
    ~VipsStop();
    VipsStop(const VipsStop&) = delete;
    VipsStop& operator=(const VipsStop&) = delete;

    // True when the conversion was cancelled (whether or not a computation was running).
    bool stopped() const { return m_control && m_control->isCancelled(); }

private:
    VipsImage* m_image = nullptr;
    unsigned long m_handler = 0;
    ConvertControlPtr m_control;
};
