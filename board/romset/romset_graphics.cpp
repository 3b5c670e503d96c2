#include "board/romset/romset_graphics.h"

#include <cstring>

namespace arcrun {

void InterleaveGraphics(const uint8_t* const files[4], size_t size, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    out.resize(start + 4 * size);
    uint8_t* d = out.data() + start;
    const uint8_t* a = files[0];
    const uint8_t* b = files[1];
    const uint8_t* c = files[2];
    const uint8_t* e = files[3];
    const size_t words = size / 2;
    for (size_t k = 0; k < words; ++k) {
        const size_t s = 2 * k;
        d[0] = a[s];
        d[1] = a[s + 1];
        d[2] = b[s];
        d[3] = b[s + 1];
        d[4] = c[s];
        d[5] = c[s + 1];
        d[6] = e[s];
        d[7] = e[s + 1];
        d += 8;
    }
    // An odd size leaves the group's last 4 bytes at the 0 resize gave them.
}

void Unshuffle(uint8_t* block, const uint8_t* scratch, uint64_t units) {
    // Even units to the first half, odd units to the second, each in order:
    // the unit index rotated right by one bit.
    const uint64_t half = units / 2;
    uint8_t* evens = block;
    uint8_t* odds = block + half * 8;
    for (uint64_t j = 0; j < half; ++j) {
        std::memcpy(evens + 8 * j, scratch + 16 * j, 8);
        std::memcpy(odds + 8 * j, scratch + 16 * j + 8, 8);
    }
}

void ReorderGraphics(std::vector<uint8_t>& graphics) {
    if (graphics.size() < kGraphicsBlockBytes) return;
    std::vector<uint8_t> scratch(kGraphicsBlockBytes);
    for (size_t at = 0; graphics.size() - at >= kGraphicsBlockBytes; at += kGraphicsBlockBytes) {
        uint8_t* block = graphics.data() + at;
        std::memcpy(scratch.data(), block, kGraphicsBlockBytes);
        Unshuffle(block, scratch.data(), kGraphicsBlockBytes / 8);
    }
}

}  // namespace arcrun
