/*
 * Loads a PNG in one pass over its chunks, which collects the size and the compressed data, and a
 * second pass over the scanlines, which rebuilds each row from its filter and the row above.
 * Failures are reported to the running gtest case and a Picture still comes back: empty after a
 * bad signature, sized but without pixels when inflating fails. Callers that index pixels rely on
 * the size being what they expect.
 */
#pragma once
// Reads back the 8-bit RGB PNG files the program writes, into pixels of the
// picture format (red in bits 0-7), for comparing with what was drawn.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace port::testing {

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// High byte first: 00 00 01 80 gives 384. The uint8_t casts keep bytes from 0x80 up from being
// sign-extended.
inline uint32_t Big32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}

// Every filter type is undone; only colour type 2 at depth 8 is accepted.
inline Picture ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string file = buffer.str();
    Picture pic;
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        ADD_FAILURE() << path << " is not a PNG file";
        return pic;
    }
    std::string idat;
    // The 12 bytes besides the data are length, type and checksum.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = Big32(file, at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size()) break;
        const std::string data = file.substr(at + 8, length);
        if (type == "IHDR") {
            pic.width = Big32(data, 0);
            pic.height = Big32(data, 4);
            EXPECT_EQ(uint8_t(data[8]), 8);  // bit depth
            EXPECT_EQ(uint8_t(data[9]), 2);  // RGB
        } else if (type == "IDAT") {
            // One compressed stream may be split across several chunks, so it is joined before
            // inflating.
            idat += data;
        }
        at += 12 + length;
    }
    const size_t stride = size_t(pic.width) * 3;
    std::vector<uint8_t> raw((stride + 1) * pic.height);
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())) != Z_OK ||
        size != raw.size()) {
        ADD_FAILURE() << path << ": the image data does not inflate to its size";
        return pic;
    }
    std::vector<uint8_t> prior(stride, 0), row(stride);
    pic.pixels.resize(size_t(pic.width) * pic.height);
    for (uint32_t y = 0; y < pic.height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* line = &raw[y * (stride + 1) + 1];
        for (size_t i = 0; i < stride; ++i) {
            // Left, above and upper left, three bytes back for the same colour; neighbours outside
            // the picture count as 0.
            const int a = i >= 3 ? row[i - 3] : 0, b = prior[i], c = i >= 3 ? prior[i - 3] : 0;
            int predictor = 0;
            switch (filter) {
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            case 3: predictor = (a + b) / 2; break;
            case 4: {
                // With a=10, b=20, c=12: p=18, distances 8, 2 and 6, so b is taken.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: break;
            }
            // Wraps modulo 256: 250 + 10 gives 4.
            row[i] = uint8_t(line[i] + predictor);
        }
        for (uint32_t x = 0; x < pic.width; ++x)
            pic.pixels[size_t(y) * pic.width + x] =
                uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
        prior = row;
    }
    return pic;
}

}  // namespace port::testing
