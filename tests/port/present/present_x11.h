#pragma once
// Reads a window's pixels through X11, kept apart from the tests because
// Xlib's macros clash with GoogleTest's names.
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

private:
    void* display_ = nullptr;
};

}  // namespace presenttest
