#pragma once
// PNG pictures of the port's 32-bit pixels.
#include <cstdint>
#include <string>

namespace port {

// Writes width x height pixels (red in bits 0-7, green 8-15, blue 16-23, top
// byte ignored) as an 8-bit RGB PNG. Goes through a temporary file renamed
// into place, so the result tells whether the file was written whole and a
// failure leaves no cut file under the name. On failure `error` is
// "cannot write PATH: why".
bool WritePng(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height, std::string& error);
inline bool WritePng(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height) {
    std::string error;
    return WritePng(path, pixels, width, height, error);
}

}  // namespace port
