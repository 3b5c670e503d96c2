// Loads arbitrary bytes as a whole board's saved state, then runs a frame.
// Whatever the body holds, the load must not read or write outside any
// memory, the memories must keep their sizes, and the board must go on
// running without a crash, undefined behaviour or an endless frame.
//
// The first byte picks the run mode and what the rest is: either a body as
// it stands, or edits (offset, value) to a real body saved from the test set,
// so that the damage also reaches the fields behind the chip sections.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/romset/romset.h"
#include "fuzz/fuzz_target.h"
#include "tests/romset/romset_list.h"

namespace {

using arcrun::Archive;
using arcrun::Machine;
using fuzz::Check;

const arcrun::RomSet& TestSet() {
    static const arcrun::RomSet set = [] {
        using namespace arcrun::testset;
        arcrun::RomSet s;
        arcrun::RomList list;
        std::string error;
        if (!arcrun::ParseRomList(kRomListProgram, kRomListGraphics, kRomListAudio, kRomListSamples, kRomSetName,
                                  kRomParentName, list, error) ||
            !arcrun::LoadRomSet(std::string(BRMARK_ROMSET_DIR) + "/brmark.zip", list, s, error)) {
            std::fprintf(stderr, "test set: %s\n", error.c_str());
            std::abort();
        }
        return s;
    }();
    return set;
}

// A body saved after the test program has run a while, with sound running.
const std::vector<uint8_t>& RealBody(int32_t soundMode) {
    static std::vector<uint8_t> bodies[2];
    std::vector<uint8_t>& body = bodies[soundMode & 1];
    if (body.empty()) {
        auto m = std::make_unique<Machine>(TestSet());
        m->soundMode = soundMode;
        for (int i = 0; i < 40; i++) m->RunFrame();
        Archive out = Archive::ForSaving(body);
        m->Serialize(out);
        Check(out.ok);
    }
    return body;
}

}  // namespace

void fuzz::SetUp() { TestSet(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t how = data[0];
    data++;
    size--;

    const int32_t soundMode = (how >> 1) & 1;
    std::vector<uint8_t> body;
    if (how & 1) {
        // Edits: 3-byte offset then the new byte; an offset's top bit aims
        // it at the last 512 bytes, where the board's own fields lie.
        body = RealBody(soundMode);
        for (size_t i = 0; i + 4 <= size; i += 4) {
            const uint32_t offset = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2] & 0x7F) << 16;
            const size_t at = (data[i + 2] & 0x80) ? body.size() - 1 - offset % 512 : offset % body.size();
            body[at] = data[i + 3];
        }
        // A trailing odd part cuts the body short.
        if (size % 4) body.resize(body.size() - (size_t(data[size - 1]) * 997) % body.size());
    } else {
        body.assign(data, data + size);
    }

    auto m = std::make_unique<Machine>(TestSet());
    m->soundMode = soundMode;
    m->cpuMode = (how & 4) ? arcrun::M68K::Mode::Blocks : arcrun::M68K::Mode::Interp;
    if (how & 8) {
        m->m68k.wait = 1;
        m->arcadeTiming = 1;
    }
    const uint32_t versions[4] = {0, 5, 6, 7};
    Archive in = Archive::ForLoading(body, 0, versions[(how >> 4) & 3]);
    m->Serialize(in);
    Check(in.pos <= body.size());
    Check(m->workRam.size() == Machine::kWorkRamSize && m->videoRam.size() == Machine::kVideoRamSize &&
          m->objectRam.size() == Machine::kObjectRamSize && m->extraRam.size() == Machine::kExtraRamSize);
    Check(m->line >= 0 && m->line < Machine::kLines);

    // Run on what was loaded, refused or not: a refused load may leave the
    // board partly overwritten, and it must still run.
    m->RunFrame();
    Check(m->sound.size() < arcrun::Machine::kSampleRate);  // no runaway catch-up of the sound side
    // The sound chips on what they loaded, as the sound side drives them (a
    // loaded board may hold its sound side, which would leave them idle).
    int16_t out[2];
    for (int i = 0; i < 400; i++) {
        if (m->driver && i % 100 == 0) m->driver->Interrupt();
        m->ApplyDriverWrite();
        m->qsound.Step(out);
    }
    return 0;
}
