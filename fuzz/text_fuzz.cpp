// Text drawing and measuring on random bytes with random positions, scales
// and wrap widths, raw floats included (NaN, infinities, huge values): no
// write may leave the canvas, every written pixel gets 255 in its top byte,
// and the measures keep their floors.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/menu/menu_text.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t Byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    float Raw() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Mostly a value in [lo, hi] in quarter steps, sometimes any float at all.
    float Value(bool raw, float lo, float hi) {
        if (raw) return Raw();
        return lo + (hi - lo) * static_cast<float>(Byte()) / 255.0f;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const uint8_t raw = in.Byte();
    const int width = 1 + in.Byte() % 64, height = 1 + in.Byte() % 64;
    const float x = in.Value(raw & 1, -80, 80);
    const float y = in.Value(raw & 2, -80, 80);
    const float scale = in.Value(raw & 4, 0, 6);
    const float wrap = in.Value(raw & 8, -20, 300);
    const recomp::text::Color color{in.Byte(), in.Byte(), in.Byte(), in.Byte()};
    const std::string text(reinterpret_cast<const char*>(in.data), in.size);  // stops at a NUL below

    // Guard pixels around the canvas catch writes past either end of it.
    constexpr size_t kGuard = 64;
    constexpr uint32_t kGuardWord = 0x5A5A5A5Au, kFill = 0x00336699u;
    std::vector<uint32_t> buffer(kGuard * 2 + size_t(width) * height, kGuardWord);
    for (size_t i = kGuard; i < buffer.size() - kGuard; ++i) buffer[i] = kFill;
    const recomp::text::Canvas canvas{buffer.data() + kGuard, width, height};
    canvas.Text(x, y, scale, wrap, color, text.c_str());
    for (size_t i = 0; i < kGuard; ++i)
        if (buffer[i] != kGuardWord || buffer[buffer.size() - 1 - i] != kGuardWord) std::abort();
    for (size_t i = kGuard; i < buffer.size() - kGuard; ++i)
        if (buffer[i] != kFill && (buffer[i] >> 24) != 0xFF) std::abort();

    const recomp::text::Extent e = recomp::text::UnicodeExtent(text.c_str(), scale, wrap);
    if (e.width < 1 || e.height < 1) std::abort();
    const int lines = recomp::text::LineCount(text.c_str(), scale, wrap);
    if (text.c_str()[0] ? lines < 1 : lines != 0) std::abort();
    const float w = recomp::text::TextWidth(text.c_str(), scale);
    if (!recomp::text::IsPlain(text.c_str()) && !(w >= 1)) std::abort();
    (void)recomp::text::Utf8Wide(text.c_str());
    return 0;
}
