#pragma once
// The launcher's window run for real on the display the test run provides:
// a copy of brmark-launcher (with a stand-in game program beside it when
// asked) in a scratch folder, its player folder in the same place, the
// software renderer for stable pixels. Pictures are compared with goldens
// read back from PNG.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/launcher/launcher_fixture.h"

namespace launcher_test {

inline fs::path Golden(const std::string& name) { return fs::path(BRMARK_LAUNCHER_GOLDENS) / name; }

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

inline uint32_t Big32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}

// Reads an 8-bit RGB PNG as the project's writer makes it (filter 0 on
// every row); anything else gives an empty picture.
inline Picture ReadPng(const fs::path& file) {
    Picture p;
    const std::string s = Read(file);
    if (s.size() < 8 || s.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return p;
    std::string packed;
    for (size_t at = 8; at + 8 <= s.size();) {
        const uint32_t length = Big32(s, at);
        const std::string type = s.substr(at + 4, 4);
        if (at + 12 + length > s.size()) return {};
        if (type == "IHDR") {
            p.width = Big32(s, at + 8);
            p.height = Big32(s, at + 12);
            if (s[at + 16] != 8 || s[at + 17] != 2) return {};
        } else if (type == "IDAT") {
            packed += s.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const size_t row = 1 + 3 * size_t(p.width);
    std::vector<uint8_t> raw(row * p.height);
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) != Z_OK ||
        size != raw.size())
        return {};
    p.rgb.reserve(raw.size());
    for (uint32_t y = 0; y < p.height; ++y) {
        if (raw[y * row] != 0) return {};
        p.rgb.insert(p.rgb.end(), raw.begin() + long(y * row + 1), raw.begin() + long((y + 1) * row));
    }
    return p;
}

// The share of pixels whose channels differ by more than `step`; 1 when
// the sizes differ or a picture is missing.
inline double Differing(const Picture& a, const Picture& b, int step = 40) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1.0;
    size_t off = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c) differs = differs || std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > step;
        off += differs;
    }
    return double(off) / double(a.width * a.height);
}

// The colour of one pixel as 0xRRGGBB.
inline uint32_t PixelAt(const Picture& p, uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * p.width + x) * 3;
    return uint32_t(p.rgb[i]) << 16 | uint32_t(p.rgb[i + 1]) << 8 | p.rgb[i + 2];
}

struct Window {
    Scratch dir;
    Env env;
    fs::path folder, home;
    explicit Window(bool with_game = true) {
        folder = dir / "game";
        home = dir / "home";
        Place(fs::path(BRMARK_BIN_DIR) / "brmark-launcher", folder / "brmark-launcher");
        if (with_game) Place(Helper("launcher_standin"), folder / "brmark_app");
        env.Set("BRMARK_HOME", home.string()).Set("SDL_RENDER_DRIVER", "software");
        env.Set("STANDIN_RECORD", (dir / "record").string());
        // SDL loads and unloads X11 and D-Bus libraries of its own; their
        // allocations kept for the process are nameless after SDL_Quit. The
        // launcher's own leaks are checked in-process (tests with App).
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.Set("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
    }
    RunResult Run(const std::vector<std::string>& words) const {
        return RunProgram(folder / "brmark-launcher", words, true);
    }
    fs::path Shot(const std::string& name) const { return dir / name; }
};

}  // namespace launcher_test
