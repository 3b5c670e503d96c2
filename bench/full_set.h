#pragma once
// A full-size ROM set (44 MB: 3.5 MB program, 32 MB graphics, 0.5 MB audio,
// 8 MB samples) in deflated zips, made once for the benchmarks that load it.
#include <string>
#include <utility>
#include <vector>

#include "board/romset/romset.h"
#include "tests/board/romset/romset_fixture.h"

namespace bench {

using arcrun::testing::Bytes;

// ROM-like data that deflates to about half: runs, a small alphabet and
// some noise.
inline Bytes RomLike(size_t size, uint32_t seed) {
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (size_t i = 0; i < size;) {
        const uint32_t r = next();
        const size_t run = 1 + (r >> 28);
        const uint8_t v = (r & 0x300) ? uint8_t(r & 0x0F) : uint8_t(r >> 16);
        for (size_t k = 0; k < run && i < size; ++k) b[i++] = (r & 0x400) ? v : uint8_t(next());
    }
    return b;
}

struct FullSet {
    arcrun::testing::TempDir dir;
    std::string program, graphics, audio, samples;  // the list texts
    arcrun::RomList list;
    std::string zip;  // the set's zip; the parent's lies beside it

    FullSet() {
        std::vector<arcrun::testing::Member> own, parent;
        uint32_t seed = 1;
        auto add = [&](std::vector<arcrun::testing::Member>& to, std::string& text, char role, int i,
                       size_t size) {
            std::string name(1, role);
            name += std::to_string(i);
            Bytes data = RomLike(size, seed++);
            if (!text.empty()) text += ' ';
            text += name + ":" + arcrun::testing::Hex(arcrun::testing::Crc(data));
            to.push_back({std::move(name), std::move(data), true, 6});
        };
        for (int i = 0; i < 7; ++i) add(own, program, 'p', i, 0x80000);
        // Three groups of four: 16 MB, 8 MB and 8 MB of graphics.
        for (int i = 0; i < 12; ++i) add(own, graphics, 'g', i, i < 4 ? 0x400000 : 0x200000);
        for (int i = 0; i < 2; ++i) add(own, audio, 'a', i, 0x40000);
        for (int i = 0; i < 2; ++i) add(parent, samples, 's', i, 0x400000);
        dir.Write("brmark.zip", arcrun::testing::MakeZip(own));
        dir.Write("brmkp.zip", arcrun::testing::MakeZip(parent));
        zip = dir.Path("brmark.zip");
        std::string error;
        arcrun::ParseRomList(program.c_str(), graphics.c_str(), audio.c_str(), samples.c_str(), "brmark", "brmkp",
                             list, error);
    }
};

// Made on first use and kept for the whole run.
inline FullSet& TheFullSet() {
    static FullSet set;
    return set;
}

}  // namespace bench
