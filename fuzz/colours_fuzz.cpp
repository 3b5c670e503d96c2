// Colour files and saved sets from arbitrary bytes: reading never writes
// outside the characters' colours and never changes a brightness nibble,
// and a file that is no text gives no colours.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/quiet_stderr.h"
#include "fuzz/fuzz_target.h"
#include "game/colours.h"
#include "game/colours_internal.h"
#include "game/game.h"
#include "shared/file_writer.h"

namespace {

using namespace arcrun::colours;

constexpr uint32_t kSize = 0x1000;
std::vector<uint8_t> g_pristine, g_image;
std::string g_folder;

uint32_t SetAt(int id, int set) { return 0x400u + 0x200u * uint32_t(id == 7 ? 1 : 0) + 64u * uint32_t(set); }
std::vector<std::pair<uint32_t, uint32_t>> Ranges() { return {{0x400, 0x800}}; }

}  // namespace

void fuzz::SetUp() {
    g_folder = Folder().path.string();
    std::filesystem::create_directories(g_folder + "/palettes/library/Ann");
    g_pristine.resize(kSize);
    for (uint32_t a = 0; a < kSize; ++a) g_pristine[a] = uint8_t(a * 13 + 5);
    g_image = g_pristine;
    arcrun::SetProgram(g_image.data(), kSize);
    Description& d = TheDescription();
    d.characters = {{3, "Ann", "Anna"}, {7, "Bo", nullptr}};
    d.setNames = {"A", "B", "C", "D", "E", "F", "G", "H"};
    d.lines = 2;
    d.setAddress = SetAt;
    d.colourRanges = Ranges;
    Register(d);
    arcrun::LoadFeatures(g_folder + "/settings.ini", "custom_colours");
    if (!Prepare()) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::memcpy(g_image.data(), g_pristine.data(), kSize);
    const QuietStderr quiet;  // a refused line is said on every input
    std::string error;
    if (!recomp::WriteFile(g_folder + "/palettes/Ann.txt", data, size, error)) std::abort();
    Load(TheDescription().characters[0], g_folder + "/palettes");
    // A file that is no text (a NUL byte in it) gives no colours at all.
    const bool text = std::memchr(data, 0, size) == nullptr;
    if (!text && g_image != g_pristine) std::abort();
    for (uint32_t a = 0; a < kSize; ++a) {
        const bool colourLow = a >= 0x400 && a < 0x800;
        if (!colourLow && g_image[a] != g_pristine[a]) std::abort();           // outside the colours
        if ((a & 1) == 0 && (g_image[a] & 0xF0) != (g_pristine[a] & 0xF0)) std::abort();  // brightness
    }
    if (!recomp::WriteFile(g_folder + "/palettes/library/Ann/s.txt", data, size, error)) std::abort();
    uint16_t values[2][16];
    for (auto& row : values)
        for (uint16_t& v : row) v = 0xF000;
    const bool read = ReadSavedSet(3, "s", values);
    int changed = 0;
    for (auto& row : values)
        for (uint16_t v : row) {
            if (v != 0xF000 && v > 0xFFF) std::abort();
            changed += v != 0xF000;
        }
    if (changed > 0 && !read) std::abort();  // a colour taken means a line was read
    if (!text && (read || changed > 0)) std::abort();
    return 0;
}
