#pragma once
// A video built on plain buffers: video RAM, register blocks, a graphics
// image big enough for every layer's tile base, and an identity palette so
// that each picture pixel shows the pen that produced it.
#include <cstdint>
#include <vector>

#include "board/video/video.h"

namespace arcrun::testing {

struct VideoRig {
    std::vector<uint8_t> vram = std::vector<uint8_t>(kVideoRamSize, 0);
    uint16_t videoRegs[32] = {};
    uint16_t controlRegs[32] = {};
    uint16_t objectRegs[6] = {};
    std::vector<uint8_t> gfx;
    Video video;
    std::vector<uint32_t> line = std::vector<uint32_t>(kMaxLineWidth + 16, 0xDEADBEEF);

    explicit VideoRig(size_t graphicsBytes = 0x840000) : gfx(graphicsBytes, 0xFF) {
        video.graphics = gfx.data();
        video.graphicsSize = gfx.size();
        video.videoRam = vram.data();
        video.videoRegisters = videoRegs;
        video.controlRegisters = controlRegs;
        video.objectRegisters = objectRegs;
        for (uint32_t i = 0; i < 3072; ++i) video.palette[i] = i;
        // Separate maps: layer 1 at 0, 2 at 0x4000, 3 at 0x8000; row-scroll
        // table at 0x10000.
        videoRegs[1] = 0x00;
        videoRegs[2] = 0x40;
        videoRegs[3] = 0x80;
        videoRegs[kRegRowScrollBase] = 0x100;
    }

    void Word(uint32_t offset, uint16_t v) {
        vram[offset] = uint8_t(v >> 8);
        vram[offset + 1] = uint8_t(v);
    }

    // Stores up to 32 pen values (0-15) at a graphics offset in the planar
    // format: groups of 4 bytes for 8 pixels, bit 7 - k of byte b is bit b
    // of pixel k.
    void Pixels(uint64_t offset, const std::vector<uint8_t>& pens) {
        for (size_t g = 0; g * 8 < pens.size(); ++g)
            for (int b = 0; b < 4; ++b) {
                uint8_t byte = 0;
                for (int k = 0; k < 8; ++k) {
                    const size_t i = g * 8 + k;
                    const uint8_t pen = i < pens.size() ? pens[i] : 15;
                    byte |= uint8_t(((pen >> b) & 1) << (7 - k));
                }
                gfx[offset + 4 * g + b] = byte;
            }
    }

    // Map entry of scroll layer n (1-3) at tile column c, row r.
    void MapEntry(int n, int c, int r, uint16_t code, uint16_t attr) {
        static const int kRows[4] = {0, 32, 16, 8};
        const int R = kRows[n];
        const uint32_t base = (uint32_t(videoRegs[n]) * 256) & 0x3C000;
        const uint32_t off = base + (r / R) * (R * 256) + c * (R * 4) + (r % R) * 4;
        Word(off, code);
        Word(off + 2, attr);
    }

    // Objects slot i (0-1023) in the latched table.
    void Object(int i, uint16_t w0, uint16_t w1, uint16_t code, uint16_t attr) {
        video.objects[4 * i] = w0;
        video.objects[4 * i + 1] = w1;
        video.objects[4 * i + 2] = code;
        video.objects[4 * i + 3] = attr;
    }

    // Enables all three scroll layers in the order objects, 1, 2, 3.
    void AllLayers() {
        controlRegs[kRegLayerControl] = 0x390E;
        videoRegs[kRegVideoControl] = 0x000C;
    }

    const uint32_t* Render(int row) {
        video.RenderLine(row, line.data());
        return line.data();
    }
};

}  // namespace arcrun::testing
