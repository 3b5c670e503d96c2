/*
 * Turns board memory into the form the renderer uses. Palette pages become ready pixels, and the
 * object bank becomes host-order words with its last entry marked. Both are copies, so later
 * writes to the source memory show only after the next copy or latch.
 */
#include "board/video/video.h"

#include <cstdlib>

namespace arcrun {

uint32_t ConvertColour(uint16_t word) {
    const uint32_t factor = 2 * (word >> 12) + 15;  // brightness: 15 to 45
    // Full nibble 15 gives 15 * 45 * 17 / 45 = 255 at brightness 15, and 85 at brightness 0.
    const uint32_t r = ((word >> 8) & 15) * factor * 17 / 45;
    const uint32_t g = ((word >> 4) & 15) * factor * 17 / 45;
    const uint32_t b = (word & 15) * factor * 17 / 45;
    return r | (g << 8) | (b << 16);
}

uint32_t LayerMaskSetting() {
    static const uint32_t mask = [] {
        const char* s = std::getenv("ARCRUN_LAYERS");
        return s ? uint32_t(std::strtoul(s, nullptr, 0)) : 15u;
    }();
    return mask;
}

void Video::Reset() {
    for (uint32_t& p : palette) p = 0;
    for (uint16_t& w : objects) w = 0;
    latchedPriority = 0;
    lastObject = -4;
}

void Video::CopyPalette() {
    // The mask aligns the start to 0x400 bytes, the size of one page of 512 words.
    uint32_t source = (uint32_t(videoRegisters[kRegPaletteBase]) * 256) & 0x3FC00;
    const uint32_t start = source;
    const uint16_t pages = controlRegisters[kRegPalettePages];
    for (int j = 0; j < 6; ++j) {
        if (pages & (1u << j)) {
            uint32_t* out = palette + 512 * j;
            for (int k = 0; k < 512; ++k) {
                out[k] = ConvertColour(VideoWord(source & 0x3FFFF));
                source += 2;
            }
        } else if (source != start) {
            // A page switched off after a copied one still takes its room.
            source += 0x400;
        }
    }
}

void Video::LatchObjects(const uint8_t* bank) {
    latchedPriority = objectRegisters[kRegObjectPriority];
    for (int k = 0; k < 4096; ++k) objects[k] = uint16_t(bank[2 * k] << 8 | bank[2 * k + 1]);
    // Stands when no end mark is found; a mark in entry 0 gives -4, an empty table.
    lastObject = 4092;
    for (int i = 0; i < 4096; i += 4) {
        if ((objects[i + 1] & 0x8000) || objects[i + 3] >= 0xFF00) {
            lastObject = i - 4;
            break;
        }
    }
    if (latchHook) latchHook(objects, &lastObject);
}

}  // namespace arcrun
