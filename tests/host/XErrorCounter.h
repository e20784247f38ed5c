#pragma once

// Counts the X protocol errors of this process, on every display connection
// (Xlib's error handler is one for the whole process), while it exists. Hosts
// usually leave Xlib's default handler in place, which ends the process at the
// first error; this one only counts.
class XErrorCounter
{
public:
    XErrorCounter();
    ~XErrorCounter();

    // Errors other than BadAtom: Xvfb runs no window manager, so the
    // window-manager atoms the framework asks about do not exist there.
    int count() const;
    // The request code of the last counted error, 0 without one.
    int lastRequestCode() const;

private:
    void* previous = nullptr;
};
