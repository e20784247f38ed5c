/*
 * Swaps in a process-wide Xlib error handler that counts errors other than BadAtom into shared
 * atomics, which each constructor resets, and puts the previous handler back on destruction.
 */
#include "XErrorCounter.h"

#include <X11/Xlib.h>

#include <atomic>

namespace
{
std::atomic<int> errors { 0 };
std::atomic<int> lastRequest { 0 };

int countError (Display*, XErrorEvent* event)
{
    // A null event or a BadAtom error returns without changing either count.
    if (event == nullptr || event->error_code == BadAtom)
        return 0;

    ++errors;
    lastRequest = event->request_code;
    return 0;
}
} // namespace

XErrorCounter::XErrorCounter()
{
    errors = 0;
    lastRequest = 0;
    previous = reinterpret_cast<void*> (XSetErrorHandler (countError));
}

XErrorCounter::~XErrorCounter()
{
    XSetErrorHandler (reinterpret_cast<XErrorHandler> (previous));
}

int XErrorCounter::count() const
{
    return errors.load();
}

int XErrorCounter::lastRequestCode() const
{
    return lastRequest.load();
}
