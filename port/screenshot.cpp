/*
 * Encodes a picture as a PNG held entirely in memory, then hands the finished bytes to the file
 * writer in one call. Pixels are unpacked into unfiltered RGB rows, deflated by zlib as one block
 * of data and wrapped in three chunks. Failures before the write return false with a message and
 * leave the path untouched.
 */
#include "port/screenshot.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "shared/file_writer.h"

namespace port {

namespace {

void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// Length, type, data and the CRC-32 over type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size) {
    // The length counts the data alone, while the CRC starts at typeAt and so leaves the length
    // out.
    PutBig32(out, uint32_t(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    // The pointer below is taken only after both inserts, since growing the vector may move its
    // bytes; nothing is appended until the CRC is done.
    uLong crc = crc32(0L, Z_NULL, 0);
    // crc32 takes a 32-bit length: feed large data in slices.
    const uint8_t* at = out.data() + typeAt;
    size_t left = size + 4;
    while (left) {
        const uInt slice = uInt(std::min<size_t>(left, 1u << 30));
        crc = crc32(crc, at, slice);
        at += slice;
        left -= slice;
    }
    PutBig32(out, uint32_t(crc));
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height, std::string& error) {
    if (width == 0 || height == 0) {
        error = recomp::CannotWrite(path, "a picture without pixels");  // PNG has no empty picture
        return false;
    }
    // One filter byte plus three per pixel: a width of 2 gives rows of 7 bytes.
    const size_t rowBytes = 1 + 3 * size_t(width);
    std::vector<uint8_t> raw(rowBytes * height);
    uint8_t* to = raw.data();
    for (uint32_t y = 0; y < height; ++y) {
        *to++ = 0;  // filter: none
        const uint32_t* row = pixels + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            *to++ = uint8_t(row[x]);
            *to++ = uint8_t(row[x] >> 8);
            *to++ = uint8_t(row[x] >> 16);
        }
    }
    // packedSize goes in as the buffer's worst-case capacity and comes back as the length used, so
    // later code takes it rather than packed.size().
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) {
        error = recomp::CannotWrite(path, "the picture could not be packed");
        return false;
    }

    std::vector<uint8_t> file = {137, 80, 78, 71, 13, 10, 26, 10};
    // The 64 spare bytes cover the 13-byte header and 12 bytes of framing for each of three
    // chunks, 49 in all.
    file.reserve(file.size() + packedSize + 64);
    std::array<uint8_t, 13> header{};
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(width >> (24 - 8 * i));
        header[4 + i] = uint8_t(height >> (24 - 8 * i));
    }
    header[8] = 8;  // bits per channel
    header[9] = 2;  // truecolour, no alpha
    PutChunk(file, "IHDR", header.data(), header.size());
    PutChunk(file, "IDAT", packed.data(), packedSize);
    PutChunk(file, "IEND", nullptr, 0);

    return recomp::WriteFile(path, file.data(), file.size(), error);
}

}  // namespace port
