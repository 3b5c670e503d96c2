#pragma once
// Reads a window's pixels through X11, and closes a window as its close
// button does; kept apart from the tests because Xlib's macros clash with
// GoogleTest's names.
#include <cstdint>
#include <vector>

namespace presenttest {

class X11Reader {
public:
    X11Reader();  // opens the display named by DISPLAY
    ~X11Reader();
    X11Reader(const X11Reader&) = delete;
    X11Reader& operator=(const X11Reader&) = delete;
    bool Open() const { return display_ != nullptr; }
    // width x height pixels of the window in the picture format, top byte
    // 255; empty when X11 refuses.
    std::vector<uint32_t> Read(uint64_t window, int width, int height);
    // Sends the window the window manager's close request (WM_DELETE_WINDOW),
    // as a click on its close button does; false when X11 refuses.
    bool Close(uint64_t window);

private:
    void* display_ = nullptr;
};

}  // namespace presenttest
