// The whole board saved and loaded: a run that is saved and reloaded at every
// frame matches an unbroken one, older bodies load with their defaults, and
// damaged bodies are refused without leaving a board that cannot run.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/romset/romset.h"
#include "tests/board/machine_state_fixture.h"

namespace arcrun {
namespace {
using namespace state_test;

// Saves boards into plain byte vectors, changes bytes at known offsets and loads the result into
// fresh boards. The offsets come from LayoutOf, which measures the chip sections of a live board
// and adds the sizes of the board's own fields, so a layout fits only a body saved from that board
// in the same state. Get and Put read and overwrite single items at those offsets. ExpectRuns,
// called on boards after damaged loads, begins with this size check and then runs two frames,
// since a refused load must still leave whole memories and clocks that agree.
void ExpectMemorySizes(const Machine& m) {
    EXPECT_EQ(m.workRam.size(), Machine::kWorkRamSize);
    EXPECT_EQ(m.videoRam.size(), Machine::kVideoRamSize);
    EXPECT_EQ(m.objectRam.size(), Machine::kObjectRamSize);
    EXPECT_EQ(m.extraRam.size(), Machine::kExtraRamSize);
}

// ---- every frame through a save and a load ---------------------------------

// The whole 600-frame check is the long-labelled machine_state_run; here a
// short stretch of it guards every build.
TEST_P(MachineStateRun, SavedAndLoadedEveryFrameMatchesAnUnbrokenRun) { CheckRoundTrips(GetParam(), 60); }

// The suite class comes from the fixture header, but each test program has to instantiate it for
// itself. The lambda puts the case name into the test name, so a failure shows InterpZ80 instead
// of an index.
INSTANTIATE_TEST_SUITE_P(Modes, MachineStateRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the body's layout -------------------------------------------------------

// Size of what one section writes.
size_t SectionSize(const std::function<void(Archive&)>& serialize) {
    // The section is written to a scratch archive and measured, so the layout follows a chip whose
    // saved state grows. The version stays as ForSaving sets it, so the size is that of the
    // current format.
    std::vector<uint8_t> out;
    Archive ar = Archive::ForSaving(out);
    serialize(ar);
    return out.size();
}

// Offsets of the board's own items behind the chip sections.
struct Layout {
    size_t z80;          // the Z80 section
    size_t afterZ80;     // the driver's section when there is one, else QSound's
    size_t workRamSize;  // the 64-bit size in front of workRam
    size_t frame;
    size_t line;
    size_t lineEnd;
    size_t objectBank;
    size_t soundTarget;
    size_t driverQueue;  // the 64-bit count in front of the records
    // The soundtrack's section, which version 5 bodies lack.
    size_t tracker;
    // One past the last byte. The palette DMA flag is the byte just before it.
    size_t end;
};

// Repeats the order in which the board serializes itself, so a field added, moved or resized there
// needs the same change here. Call it after the last change to the board: the driver queue's
// length shifts everything behind it.
Layout LayoutOf(Machine& m) {
    Layout l{};
    // The board's own 32-bit tag comes before the first chip section.
    size_t at = 4;
    at += SectionSize([&](Archive& ar) { m.m68k.Serialize(ar); });
    l.z80 = at;
    at += SectionSize([&](Archive& ar) { m.z80.Serialize(ar); });
    l.afterZ80 = at;
    // A board without a driver writes no section at all, not an empty one, so QSound follows the
    // Z80 directly.
    if (m.driver) at += SectionSize([&](Archive& ar) { m.driver->Serialize(ar); });
    at += SectionSize([&](Archive& ar) { m.qsound.Serialize(ar); });
    at += SectionSize([&](Archive& ar) { m.video.Serialize(ar); });
    at += SectionSize([&](Archive& ar) { m.eeprom.Serialize(ar); });
    l.workRamSize = at;
    // The four resizable memories each carry a 64-bit size in front; the shared RAM and the Z80
    // RAM are stored without one.
    at += 8 + Machine::kWorkRamSize + 8 + Machine::kVideoRamSize + 8 + Machine::kObjectRamSize + 8 +
          Machine::kExtraRamSize + Machine::kSharedRamSize + Machine::kZ80RamSize + 64 + 64 + 12;
    l.frame = at;
    l.line = at + 8;
    l.lineEnd = at + 12;
    // Behind the 8-byte line end come 2 bytes and then the raster counters, so the first counter
    // is at lineEnd + 10. The damage cases below use that offset.
    l.objectBank = l.lineEnd + 8 + 2 + 6 + 6;
    // Three single bytes: the object bank is the first and the Z80 bank the third.
    l.soundTarget = l.objectBank + 3;
    // Four 64-bit sound clock values and one byte. The sample count is at soundTarget + 16 and the
    // next sample's time at soundTarget + 24.
    l.driverQueue = l.soundTarget + 32 + 1;
    // The count, the 12-byte records, then two 64-bit times, the first of them queueTime. With two
    // queued writes the tracker starts 8 + 24 + 16 = 48 bytes after the count.
    l.tracker = l.driverQueue + 8 + sizeof(ChipWrite) * m.driverQueue.size() + 16;
    l.end = l.tracker + SectionSize([&](Archive& ar) { m.soundtrack.Serialize(ar); }) + 1;
    return l;
}

// Copies through memcpy because items in a body are packed and may be unaligned for their type.
template <typename T>
T Get(const std::vector<uint8_t>& body, size_t at) {
    T v;
    std::memcpy(&v, body.data() + at, sizeof v);
    return v;
}

// Overwrites in place and never grows the body, so at + sizeof v must lie within it. T decides how
// many bytes change, which is why callers name it for plain literals.
template <typename T>
void Put(std::vector<uint8_t>& body, size_t at, T v) {
    std::memcpy(body.data() + at, &v, sizeof v);
}

TEST(MachineState, BodyHoldsTheItemsInTheirOrder) {
    auto m = NewBoard(M68K::Mode::Interp);
    for (int i = 0; i < 3; i++) m->RunFrame();
    // Each item gets a value that would look wrong if it were read from a neighbouring offset.
    m->frame = 0x1122334455667788ull;
    m->line = 123;
    m->lineEnd = 0x0102030405ull;
    m->objectBank = 1;
    m->z80Bank = 9;
    m->paletteDmaPending = 1;
    m->driverQueue = {ChipWrite{0x93, 0, 0x1234, 0, 0, 77}, ChipWrite{0x05, 0, 0xBEEF, 0, 0, 0}};
    m->queueTime = m->z80.cycles + 50;
    const std::vector<uint8_t> body = Save(*m);
    // Taken after the queue is filled, so its two records are counted.
    const Layout l = LayoutOf(*m);
    ASSERT_EQ(body.size(), l.end);
    EXPECT_EQ(Get<uint32_t>(body, 0), kTagMachine);
    // Tags are stored low byte first, so their letters appear reversed in the body.
    EXPECT_EQ(std::memcmp(body.data(), "HCAM", 4), 0);
    EXPECT_EQ(std::memcmp(body.data() + 4, "K86M", 4), 0);
    EXPECT_EQ(Get<uint32_t>(body, l.z80), kTagZ80);
    EXPECT_EQ(Get<uint32_t>(body, l.afterZ80), m->driver ? kTagSoundDriver : kTagQSound);
    EXPECT_EQ(Get<uint64_t>(body, l.workRamSize), uint64_t(Machine::kWorkRamSize));
    EXPECT_EQ(Get<uint64_t>(body, l.frame), m->frame);
    EXPECT_EQ(Get<int32_t>(body, l.line), 123);
    EXPECT_EQ(Get<uint64_t>(body, l.lineEnd), m->lineEnd);
    EXPECT_EQ(body[l.objectBank], 1);
    EXPECT_EQ(body[l.objectBank + 2], 9);
    EXPECT_EQ(Get<uint64_t>(body, l.soundTarget), m->soundTarget);
    EXPECT_EQ(Get<uint64_t>(body, l.driverQueue), 2u);
    // Queued writes are 12-byte records: register, reserved, data, address,
    // two reserved bytes, delay.
    const uint8_t second[12] = {0x05, 0, 0xEF, 0xBE, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(body.data() + l.driverQueue + 8 + 12, second, 12), 0);
    // The delay is at byte 8 of the first record, behind the 8-byte count.
    EXPECT_EQ(Get<uint32_t>(body, l.driverQueue + 8 + 8), 77u);
    EXPECT_EQ(Get<uint64_t>(body, l.driverQueue + 8 + 24), m->queueTime);
    EXPECT_EQ(Get<uint32_t>(body, l.tracker), kTagSoundtrack);
    // The palette DMA flag set above closes the body.
    EXPECT_EQ(body[l.end - 1], 1);
}

// ---- versions ------------------------------------------------------------------

struct VersionCase {
    // 0 stands for the current format, so its expected body equals that of version 7.
    uint32_t version;
    bool hasTracker;
    bool hasPaletteDma;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << "version " << c.version; }

class MachineStateVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(MachineStateVersion, OlderBodiesLoadWithTheDefaults) {
    const VersionCase c = GetParam();
    auto source = NewBoard(M68K::Mode::Interp);
    for (int i = 0; i < 5; i++) source->RunFrame();
    source->soundtrack.state.song = 7;
    source->soundtrack.state.requests = 3;
    source->soundtrack.state.volume = 0x8000;
    source->soundtrack.state.level = 0x4000;
    // Set so that the default of 0 can be told from a value that was carried over.
    source->paletteDmaPending = 1;

    // An older body is the current one without the items it lacks.
    const std::vector<uint8_t> current = Save(*source);
    const Layout l = LayoutOf(*source);
    std::vector<uint8_t> body = current;
    // The tracker goes first, while the flag is still the last byte; end() - 1 keeps that flag for
    // the next line to judge.
    if (!c.hasTracker) body.erase(body.begin() + long(l.tracker), body.end() - 1);
    if (!c.hasPaletteDma) body.pop_back();
    // Saving for an older version must give exactly the body cut by hand.
    EXPECT_EQ(Save(*source, c.version), body);

    auto target = NewBoard(M68K::Mode::Interp);
    // Stale values that match neither the source nor the defaults: a load that merely skips the
    // absent items would leave them standing and fail below.
    target->soundtrack.state.song = 12;
    target->soundtrack.state.volume = 0x100;
    target->soundtrack.state.levelStep = -5;
    target->paletteDmaPending = 1;
    ASSERT_TRUE(Load(*target, body, c.version));
    Soundtrack::State want;
    if (c.hasTracker) want = source->soundtrack.state;
    EXPECT_EQ(std::memcmp(&target->soundtrack.state, &want, sizeof want), 0);
    EXPECT_EQ(target->soundtrack.state.song, c.hasTracker ? 7 : -1);
    EXPECT_EQ(target->soundtrack.state.volume, c.hasTracker ? 0x8000u : 0x10000u);
    EXPECT_EQ(target->soundtrack.state.level, c.hasTracker ? 0x4000u : 0x10000u);
    EXPECT_EQ(target->paletteDmaPending, c.hasPaletteDma ? 1 : 0);
    // Everything else came across: saving again gives the same body.
    EXPECT_EQ(Save(*target, c.version), body);
}

// Test names may hold only letters, digits and underscores, so the label is V5 and not the text
// PrintTo gives.
INSTANTIATE_TEST_SUITE_P(Versions, MachineStateVersion,
                         ::testing::Values(VersionCase{0, true, true}, VersionCase{5, false, false},
                                           VersionCase{6, true, false}, VersionCase{7, true, true}),
                         [](const auto& info) { return "V" + std::to_string(info.param.version); });

// ---- damaged bodies ------------------------------------------------------------

// A board that has run a while, and its body.
struct Saved {
    std::unique_ptr<Machine> board = NewBoard(M68K::Mode::Interp);
    std::vector<uint8_t> body;
    // The member initializer has already built the board. A test that changes it afterwards must
    // save again, as body keeps the state after frame 30.
    Saved() {
        for (int i = 0; i < 30; i++) board->RunFrame();
        body = Save(*board);
    }
};

// After a refused load the board still runs whole frames in every memory,
// and the 68000 keeps pace with the lines: a load that left the line clock
// and the 68000's clock apart would have it far ahead of the line's end.
void ExpectRuns(Machine& m) {
    ExpectMemorySizes(m);
    // The loaded line may be anywhere in the frame, so this first run only brings the board to a
    // frame boundary; the second one is measured.
    m.RunFrame();
    const uint64_t end = m.lineEnd;
    const uint64_t frame = m.frame;
    m.RunFrame();
    EXPECT_EQ(m.frame, frame + 1);
    // A full frame at speed 1 is 262 x 1024 = 268288 cycles.
    EXPECT_EQ(m.lineEnd - end, uint64_t(Machine::kLines) * Machine::kLineCycles * m.cpuSpeed);
    // The 68000 stops at the first instruction boundary at or past the line's end, so it may be
    // ahead by a little, but by less than a line.
    EXPECT_GE(m.m68k.cycles, m.lineEnd);
    EXPECT_LT(m.m68k.cycles, m.lineEnd + Machine::kLineCycles * m.cpuSpeed);
}

TEST(MachineState, TruncatedBodiesAreRefused) {
    Saved s;
    const Layout l = LayoutOf(*s.board);
    // The cuts fall before, inside and just behind the tag, inside the work RAM's size, mid-body,
    // one byte into the line number, inside the tracker, and before the final flag.
    for (size_t keep : {size_t(0), size_t(3), size_t(4), l.workRamSize + 4, s.body.size() / 2, l.frame + 9,
                        l.tracker + 10, s.body.size() - 1}) {
        SCOPED_TRACE(keep);
        std::vector<uint8_t> body(s.body.begin(), s.body.begin() + long(keep));
        auto m = NewBoard(M68K::Mode::Interp);
        EXPECT_FALSE(Load(*m, body));
        ExpectRuns(*m);
    }
}

TEST(MachineState, ChangedMachineTagIsRefused) {
    Saved s;
    s.body[0] ^= 0x20;
    auto m = NewBoard(M68K::Mode::Interp);
    EXPECT_FALSE(Load(*m, s.body));
    // The rest of the body was read all the same.
    EXPECT_EQ(m->frame, s.board->frame);
}

TEST(MachineState, RamSizesNeverChange) {
    Saved s;
    const Layout l = LayoutOf(*s.board);
    // Zero, one word short, one word long, and a size no allocation could satisfy.
    for (uint64_t stored : {uint64_t(0), uint64_t(Machine::kWorkRamSize - 2), uint64_t(Machine::kWorkRamSize + 2),
                            ~uint64_t(0)}) {
        SCOPED_TRACE(stored);
        std::vector<uint8_t> body = s.body;
        Put(body, l.workRamSize, stored);
        auto m = NewBoard(M68K::Mode::Interp);
        // A marker that shows the refused size left the memory's contents alone, not just its
        // length.
        m->workRam[100] = 0x5A;
        EXPECT_FALSE(Load(*m, body));
        EXPECT_EQ(m->workRam[100], 0x5A);
        ExpectRuns(*m);
    }
}

// Values the board never stores are refused and brought into range.
TEST(MachineState, OutOfRangeValuesAreRefusedAndBounded) {
    Saved s;
    const Layout l = LayoutOf(*s.board);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::function<bool(const Machine&)> bounded;
    };
    // Each case damages one item and names the range it must land in. Lines run from 0 to 261, so
    // 262 is the first bad one. The line end may be at most a frame, 262 x 1024 cycles, from the
    // 68000's clock. Samples are about 332.8 cycles apart, so the next is due within 400. The huge
    // sample count would overflow when multiplied by 8000000, so that case checks that count and
    // time still agree: count 0 gives 8000000 / 24038 = 332.
    const Case cases[] = {
        {"line past the frame", [&](auto& b) { Put<int32_t>(b, l.line, 262); },
         [](const Machine& m) { return m.line >= 0 && m.line < Machine::kLines; }},
        {"negative line", [&](auto& b) { Put<int32_t>(b, l.line, -40); },
         [](const Machine& m) { return m.line >= 0 && m.line < Machine::kLines; }},
        {"object bank", [&](auto& b) { b[l.objectBank] = 0xFE; }, [](const Machine& m) { return m.objectBank <= 1; }},
        {"z80 bank", [&](auto& b) { b[l.objectBank + 2] = 0x40; }, [](const Machine& m) { return m.z80Bank <= 15; }},
        {"raster counter", [&](auto& b) { Put<uint16_t>(b, l.lineEnd + 10, 0xFFFF); },
         [](const Machine& m) { return m.rasterCounters[0] <= 0x1FF; }},
        {"line end far ahead", [&](auto& b) { Put<uint64_t>(b, l.lineEnd, uint64_t(1) << 60); },
         [](const Machine& m) { return m.lineEnd <= m.m68k.cycles + 262 * 1024; }},
        {"line end far behind", [&](auto& b) { Put<uint64_t>(b, l.lineEnd, 0); },
         [](const Machine& m) { return m.lineEnd + 262 * 1024 >= m.m68k.cycles; }},
        {"sound clock far past its timer", [&](auto& b) { Put<uint64_t>(b, l.soundTarget, uint64_t(1) << 40); },
         [](const Machine& m) { return m.nextTimer > m.soundTarget; }},
        {"sample time far ahead", [&](auto& b) { Put<uint64_t>(b, l.soundTarget + 24, uint64_t(1) << 40); },
         [](const Machine& m) { return m.nextSample > m.z80.cycles && m.nextSample <= m.z80.cycles + 400; }},
        {"sample count near the end of time", [&](auto& b) { Put<uint64_t>(b, l.soundTarget + 16, ~uint64_t(0) / 2); },
         [](const Machine& m) { return m.nextSample == (m.sampleCount + 1) * 8000000 / 24038; }},
    };
    // The damaged items sit where the layout says.
    ASSERT_EQ(Get<int32_t>(s.body, l.line), s.board->line);
    ASSERT_EQ(Get<uint64_t>(s.body, l.soundTarget), s.board->soundTarget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> body = s.body;
        c.damage(body);
        auto m = NewBoard(M68K::Mode::Interp);
        // The load reports failure and still repairs the value, so both are checked.
        EXPECT_FALSE(Load(*m, body));
        EXPECT_TRUE(c.bounded(*m));
        ExpectRuns(*m);
    }
}

TEST(MachineState, QueuedDriverWritesComeBackWithoutTheirReservedBytes) {
    Saved s;
    s.board->driverQueue = {ChipWrite{0x80, 0, 0x0042, 0, 0, 3}, ChipWrite{0xD9, 0, 0x0100, 0, 0, 9}};
    s.board->queueTime = s.board->z80.cycles + 3;
    s.board->lastQueued = s.board->z80.cycles;
    std::vector<uint8_t> body = Save(*s.board);
    const Layout l = LayoutOf(*s.board);
    // Byte 1 of the first record and byte 6 of the second are reserved. Junk there is no reason to
    // refuse the body, but it must be cleared, since the memcmp below compares whole records.
    body[l.driverQueue + 8 + 1] = 0xAA;
    body[l.driverQueue + 8 + 12 + 6] = 0x55;
    auto m = NewBoard(M68K::Mode::Interp);
    ASSERT_TRUE(Load(*m, body));
    ASSERT_EQ(m->driverQueue.size(), 2u);
    EXPECT_EQ(std::memcmp(m->driverQueue.data(), s.board->driverQueue.data(), 2 * sizeof(ChipWrite)), 0);
    EXPECT_EQ(m->queueTime, s.board->queueTime);
    EXPECT_EQ(m->lastQueued, s.board->lastQueued);
}

// The test set with a sound program the driver does not know.
const RomSet& SetWithoutDriver() {
    // Built once and kept for the whole process, so the returned reference stays valid. Spoiling
    // the first letter of the mark is enough; if the mark were not found, the set would stay
    // unchanged and the test's ASSERT_FALSE would report it.
    static const RomSet set = [] {
        RomSet s = TestSet();
        const std::string mark = "TRSX";
        auto at = std::search(s.audio.begin(), s.audio.end(), mark.begin(), mark.end());
        if (at != s.audio.end()) *at = 'X';
        return s;
    }();
    return set;
}

TEST(MachineState, BodiesWithAndWithoutADriverDoNotMix) {
    ASSERT_TRUE(SoundDriver::Knows(TestSet().audio));
    ASSERT_FALSE(SoundDriver::Knows(SetWithoutDriver().audio));
    auto with = NewBoard(M68K::Mode::Interp);
    auto without = std::make_unique<Machine>(SetWithoutDriver());
    ASSERT_TRUE(with->driver);
    ASSERT_FALSE(without->driver);
    for (int i = 0; i < 10; i++) {
        with->RunFrame();
        without->RunFrame();
    }
    std::vector<uint8_t> withBody = Save(*with);
    std::vector<uint8_t> withoutBody = Save(*without);
    const size_t driverSection = SectionSize([&](Archive& ar) { with->driver->Serialize(ar); });
    // The driver's section is the only difference in size between the two bodies.
    EXPECT_EQ(withBody.size(), withoutBody.size() + driverSection);
    EXPECT_EQ(std::search(withoutBody.begin(), withoutBody.begin() + 1024, std::begin("VRDS"),
                          std::end("VRDS") - 1) - withoutBody.begin(), 1024);

    auto otherWithout = std::make_unique<Machine>(SetWithoutDriver());
    EXPECT_TRUE(Load(*otherWithout, withoutBody));
    auto otherWith = NewBoard(M68K::Mode::Interp);
    EXPECT_TRUE(Load(*otherWith, withBody));

    // Each kind of board is offered the other's body: one misses a section it expects, the other
    // meets one it has no driver for.
    auto m = NewBoard(M68K::Mode::Interp);
    EXPECT_FALSE(Load(*m, withoutBody));
    ExpectRuns(*m);
    auto n = std::make_unique<Machine>(SetWithoutDriver());
    EXPECT_FALSE(Load(*n, withBody));
    ExpectRuns(*n);
}

TEST(MachineState, RandomDamageNeverBreaksTheBoard) {
    Saved s;
    // A fixed seed makes every run damage the same bytes, so a failing trial can be repeated.
    std::mt19937 rng(20241216);
    int refused = 0;
    constexpr int kTrials = 150;
    for (int trial = 0; trial < kTrials; trial++) {
        std::vector<uint8_t> body = s.body;
        // Damage bytes outside the big RAM images, where most loads would
        // simply succeed with other memory contents.
        const int hits = 1 + int(rng() % 8);
        for (int h = 0; h < hits; h++) {
            size_t at = rng() % body.size();
            if (rng() & 1) at = body.size() - 1 - rng() % 300;  // the board's own fields
            body[at] = uint8_t(rng());
        }
        // The new length is always below the old one, so this really cuts. Trials 0, 3, 6 and so
        // on give 50 short bodies.
        if (trial % 3 == 0) body.resize(rng() % body.size());
        auto m = NewBoard(M68K::Mode::Interp);
        // An uncut body may still load, as a hit can land in RAM or write the value already there.
        // The board has to run either way.
        if (!Load(*m, body)) refused++;
        ExpectRuns(*m);
    }
    // Every third body is cut short, and those are all refused.
    EXPECT_GE(refused, kTrials / 3);
}

}  // namespace
}  // namespace arcrun
