#pragma once
// The two interface fonts compiled into the launcher, and the build's
// source revision.
#include <cstdint>

// The bytes of a compiled-in file: "font_regular" or "font_semibold"; any
// other name gives size 0 and a null pointer.
struct Blob {
    uint64_t size = 0;
    const unsigned char* data = nullptr;
};
Blob blob(const char* name);

// The build's source revision; empty in this build.
const char* source_revision();

namespace ui {

// The Japanese face merged into a font: the first path of the list that
// exists, or null when none does.
const char* japanese_companion(bool semibold);

}  // namespace ui
