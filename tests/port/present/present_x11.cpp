/*
 * Talks to the X server over a connection of its own: the constructor opens it, Read converts a
 * window's pixels, and Close posts a close request. Without a connection they return empty or
 * false.
 */
#include "tests/port/present/present_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace presenttest {

namespace {
// Xlib's default handler ends the process; a refused read is an empty result.
int IgnoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

// The handler is process-wide: it also covers other Xlib connections and stays set after the
// reader is gone.
X11Reader::X11Reader() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(IgnoreError); }

X11Reader::~X11Reader() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

std::vector<uint32_t> X11Reader::Read(uint64_t window, int width, int height) {
    std::vector<uint32_t> out;
    Display* display = static_cast<Display*>(display_);
    if (!display) return out;
    // Waits only for this connection's requests; drawing sent over another may still be pending.
    XSync(display, False);
    XImage* image = XGetImage(display, Window(window), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // 24-bit TrueColor: red in the highest byte.
            const unsigned long p = XGetPixel(image, x, y);
            // Swaps red and blue: 0x123456 becomes 0xFF563412.
            out[size_t(y) * size_t(width) + size_t(x)] =
                0xFF000000u | uint32_t(p >> 16 & 0xFF) | uint32_t(p >> 8 & 0xFF) << 8 | uint32_t(p & 0xFF) << 16;
        }
    }
    XDestroyImage(image);
    return out;
}

bool X11Reader::Close(uint64_t window) {
    Display* display = static_cast<Display*>(display_);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window.
    const bool sent = XSendEvent(display, Window(window), False, NoEventMask, &event) != 0;
    // Flushes the event, which could otherwise sit in Xlib's output buffer.
    XSync(display, False);
    return sent;
}

}  // namespace presenttest
