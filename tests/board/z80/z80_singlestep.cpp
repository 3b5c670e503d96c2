// Runs the independent single-step vectors (one instruction per case) and
// compares registers, flags, memory, port writes and T-states. A case that
// differs only where this processor is defined differently from the chip the
// vectors were taken from is excluded under a named rule; every other
// difference fails.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/z80/z80.h"
#include "tests/board/test_data.h"
#include "tests/board/z80/z80_test_bus.h"

namespace {

using nlohmann::json;
using arcrun::Z80;

// Plays back the port traffic of one case. A read is answered from portReads only when it asks for
// the port that comes next; a read of another port, or one beyond the list, gets 0xFF and sets
// badPortRead without moving nextRead. Writes are just collected, because the test compares the
// whole list, order included, afterwards.
class VectorBus : public arcrun::testing::FlatZ80Bus {
public:
    std::vector<std::pair<uint16_t, uint8_t>> portReads;
    std::vector<std::pair<uint16_t, uint8_t>> portWrites;
    size_t nextRead = 0;
    bool badPortRead = false;

    uint8_t In(uint16_t port) override {
        if (nextRead < portReads.size() && portReads[nextRead].first == port) return portReads[nextRead++].second;
        badPortRead = true;
        return 0xFF;
    }
    void Out(uint16_t port, uint8_t v) override { portWrites.emplace_back(port, v); }
};

// Appends the unpacked data to out in pieces of up to 64 KB. gzread gives 0 at the end and a
// negative number on an error, so the last n tells the two apart. After a failure out may already
// hold part of the text.
bool ReadGz(const std::string& path, std::string& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    gzclose(f);
    return n == 0;
}

// The fields compared; a rule masks some of them.
struct State {
    // FromJson and FromZ80 fill these by position, so a field added or moved here must be added or
    // moved in both lists as well.
    int a, f, b, c, d, e, h, l, i, r, ix, iy, sp, pc, af_, bc_, de_, hl_, im, iff1, iff2;
};

State FromJson(const json& j) {
    auto g = [&](const char* k) { return j.at(k).get<int>(); };
    return State{g("a"), g("f"), g("b"), g("c"), g("d"), g("e"), g("h"), g("l"), g("i"), g("r"), g("ix"),
                 g("iy"), g("sp"), g("pc"), g("af_"), g("bc_"), g("de_"), g("hl_"), g("im"), g("iff1"), g("iff2")};
}

// The processor keeps its alternate registers as single bytes while the vectors hold pairs, so
// they are joined here: 0x12 in alternate[7] and 0x34 in altF give af_ = 0x1234. The low byte is
// passed by value because the alternate F lives outside the array.
State FromZ80(const Z80& z) {
    auto pair = [](const uint8_t* r, int hi, uint8_t lo) { return (r[hi] << 8) | lo; };
    return State{z.regs[7], z.F, z.regs[0], z.regs[1], z.regs[2], z.regs[3], z.regs[4], z.regs[5], z.I, z.R,
                 z.IX, z.IY, z.SP, z.PC, pair(z.alternate, 7, z.altF), pair(z.alternate, 0, z.alternate[1]),
                 pair(z.alternate, 2, z.alternate[3]), pair(z.alternate, 4, z.alternate[5]), z.IM, z.IFF1, z.IFF2};
}

// A default Mask compares everything. Masks combine by OR, so adding a rule can only widen what is
// ignored.
struct Mask {
    uint8_t flags = 0;  // F bits not compared
    bool r = false;     // R not compared
    bool a = false;     // A not compared
};

// The predicate sees the opcode and the vector's own two states, not what the emulator produced,
// so a wrong result cannot bring a rule into play.
struct Rule {
    const char* name;
    // Whether the rule speaks about this case; opcode bytes of the case.
    bool (*applies)(const std::vector<uint8_t>& op, const json& initial, const json& final);
    Mask mask;
};

// Looks past one DD or FD prefix, so DD 37 gives 0x37 just as a plain 37 does. It needs two bytes
// in op whenever the first is a prefix.
int Main(const std::vector<uint8_t>& op) { return (op[0] == 0xDD || op[0] == 0xFD) ? op[1] : op[0]; }

// The order matters for the printed counts: an excluded case goes to the first applying rule that
// explains it alone.
const Rule kRules[] = {
    {"R counts in all 8 bits (the chip keeps bit 7)",
     [](const std::vector<uint8_t>& op, const json& in, const json& out) {
         if (op[0] == 0xED && op[1] == 0x4F) return false;  // LD R,A sets all 8 bits on both
         const int r0 = in.at("r").get<int>(), r1 = out.at("r").get<int>();
         // Tells whether the low seven bits of R wrapped during the instruction. From 0x7F to 0x00
         // the advance is 1 and 0x7F + 1 exceeds 0x7F, so the rule applies; from 0x10 to 0x12 the
         // sum is 0x12 and it does not. A, S and Z are masked along with R because LD A,R carries
         // bit 7 into them.
         return (r0 & 0x7F) + ((r1 - r0) & 0x7F) > 0x7F;
     },
     {Z80::kFlagS | Z80::kFlagZ, true, true}},
    {"R advances three times for DD CB d op and FD CB d op (the chip: twice)",
     [](const std::vector<uint8_t>& op, const json&, const json&) {
         return (op[0] == 0xDD || op[0] == 0xFD) && op[1] == 0xCB;
     },
     {0, true, false}},
    {"no WZ/MEMPTR: BIT n,(HL) takes Y and X from H",
     [](const std::vector<uint8_t>& op, const json&, const json&) {
         // Clearing bits 3 to 5 drops the bit number, so 0x46, 0x4E and so on up to 0x7E match.
         return op[0] == 0xCB && (op[1] & 0xC7) == 0x46;
     },
     {Z80::kFlagY | Z80::kFlagX, false, false}},
    {"no Q register: SCF and CCF take Y and X from A",
     [](const std::vector<uint8_t>& op, const json&, const json&) {
         const int m = Main(op);
         return m == 0x37 || m == 0x3F;
     },
     {Z80::kFlagY | Z80::kFlagX, false, false}},
    {"repeating LDIR, LDDR, CPIR, CPDR: Y and X as in a single step (the chip takes them from PC)",
     [](const std::vector<uint8_t>& op, const json& in, const json& out) {
         // The mask drops bits 0 and 3, leaving B0, B1, B8 and B9. An unchanged PC means the
         // instruction is set to repeat; the last round moves PC on and must match in full.
         return op[0] == 0xED && (op[1] & 0xF6) == 0xB0 && in.at("pc") == out.at("pc");
     },
     {Z80::kFlagY | Z80::kFlagX, false, false}},
    {"simplified block I/O flags: C kept, N set, Z from B, others 0",
     [](const std::vector<uint8_t>& op, const json&, const json&) {
         // Dropping bits 0, 3 and 4 matches A2, A3, AA, AB and the repeating B2, B3, BA, BB. Of F
         // only Z is still compared for them.
         return op[0] == 0xED && (op[1] & 0xE6) == 0xA2;
     },
     {uint8_t(~Z80::kFlagZ), false, false}},
};
constexpr int kRuleCount = int(sizeof kRules / sizeof kRules[0]);

// Lists the fields that differ under a mask; empty when the case matches.
std::string Differences(const State& want, const State& got, const Mask& m) {
    std::string out;
    char buf[96];
    auto cmp = [&](const char* name, int w, int g) {
        if (w != g) {
            std::snprintf(buf, sizeof buf, " %s=%04X(want %04X)", name, g, w);
            out += buf;
        }
    };
    if (!m.a) cmp("a", want.a, got.a);
    // The operator ~ widens to int, so & 0xFF cuts the result back to the eight flag bits.
    cmp("f", want.f & ~m.flags & 0xFF, got.f & ~m.flags & 0xFF);
    cmp("b", want.b, got.b);
    cmp("c", want.c, got.c);
    cmp("d", want.d, got.d);
    cmp("e", want.e, got.e);
    cmp("h", want.h, got.h);
    cmp("l", want.l, got.l);
    cmp("i", want.i, got.i);
    if (!m.r) cmp("r", want.r, got.r);
    cmp("ix", want.ix, got.ix);
    cmp("iy", want.iy, got.iy);
    cmp("sp", want.sp, got.sp);
    cmp("pc", want.pc, got.pc);
    cmp("af'", want.af_, got.af_);
    cmp("bc'", want.bc_, got.bc_);
    cmp("de'", want.de_, got.de_);
    cmp("hl'", want.hl_, got.hl_);
    cmp("im", want.im, got.im);
    cmp("iff1", want.iff1, got.iff1);
    cmp("iff2", want.iff2, got.iff2);
    return out;
}

TEST(Z80SingleStep, MatchesVectorsExceptNamedRules) {
    const std::filesystem::path dir = arcrun::testing::TestData() / "z80" / "singlestep";
    BRMARK_NEED_TEST_DATA(std::filesystem::is_directory(dir), dir);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".gz") files.push_back(e.path());
    // The directory iterator gives no fixed order; sorting makes the order of the reports
    // repeatable.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    uint64_t passed = 0, failed = 0, excluded = 0;
    uint64_t perRule[kRuleCount] = {};
    std::map<std::string, uint64_t> failedPerFile;
    int reports = 0;
    auto bus = std::make_unique<VectorBus>();
    for (const auto& path : files) {
        std::string text;
        ASSERT_TRUE(ReadGz(path.string(), text)) << path;
        const json tests = json::parse(text);
        for (const json& t : tests) {
            const json& in = t.at("initial");
            const json& out = t.at("final");
            // One bus serves all the cases, so its memory and port records are cleared each time;
            // otherwise bytes from an earlier case could be read by this one.
            std::fill(std::begin(bus->mem), std::end(bus->mem), 0);
            for (const json& m : in.at("ram")) bus->mem[m[0].get<int>()] = uint8_t(m[1].get<int>());
            bus->portReads.clear();
            bus->portWrites.clear();
            bus->nextRead = 0;
            bus->badPortRead = false;
            std::vector<std::pair<uint16_t, uint8_t>> wantWrites;
            if (t.contains("ports")) {
                for (const json& p : t.at("ports")) {
                    const auto port = uint16_t(p[0].get<int>());
                    const auto v = uint8_t(p[1].get<int>());
                    (p[2].get<std::string>() == "r" ? bus->portReads : wantWrites).emplace_back(port, v);
                }
            }
            Z80 z;
            z.bus = bus.get();
            const State s0 = FromJson(in);
            z.regs[7] = uint8_t(s0.a); z.F = uint8_t(s0.f);
            z.regs[0] = uint8_t(s0.b); z.regs[1] = uint8_t(s0.c);
            z.regs[2] = uint8_t(s0.d); z.regs[3] = uint8_t(s0.e);
            z.regs[4] = uint8_t(s0.h); z.regs[5] = uint8_t(s0.l);
            z.I = uint8_t(s0.i); z.R = uint8_t(s0.r);
            z.IX = uint16_t(s0.ix); z.IY = uint16_t(s0.iy);
            z.SP = uint16_t(s0.sp); z.PC = uint16_t(s0.pc);
            z.alternate[7] = uint8_t(s0.af_ >> 8); z.altF = uint8_t(s0.af_);
            z.alternate[0] = uint8_t(s0.bc_ >> 8); z.alternate[1] = uint8_t(s0.bc_);
            z.alternate[2] = uint8_t(s0.de_ >> 8); z.alternate[3] = uint8_t(s0.de_);
            z.alternate[4] = uint8_t(s0.hl_ >> 8); z.alternate[5] = uint8_t(s0.hl_);
            z.IM = uint8_t(s0.im); z.IFF1 = uint8_t(s0.iff1); z.IFF2 = uint8_t(s0.iff2);

            // The opcode bytes that name the case (prefixes, CB displacement).
            std::vector<uint8_t> op;
            // The bytes are taken before the instruction runs, since it may overwrite its own
            // code. The address wraps at 16 bits: from PC 0xFFFF the second byte comes from
            // 0x0000.
            for (int k = 0; k < 4; ++k) op.push_back(bus->mem[uint16_t(s0.pc + k)]);
            // With the displacement removed, DD CB 05 06 becomes DD CB 06, and the opcode follows
            // the prefixes directly.
            if ((op[0] == 0xDD || op[0] == 0xFD) && op[1] == 0xCB) op.erase(op.begin() + 2);

            // Execute is called directly here, so the step for the first opcode byte is made by
            // hand; any further steps of R come from the instruction itself.
            ++z.R;
            z.instructionCycles = 0;
            z.Execute(z.Fetch(), 0);

            std::string memDiff;
            for (const json& m : out.at("ram")) {
                const int a = m[0].get<int>(), v = m[1].get<int>();
                if (bus->mem[a] != v) {
                    char buf[48];
                    std::snprintf(buf, sizeof buf, " [%04X]=%02X(want %02X)", a, bus->mem[a], v);
                    memDiff += buf;
                }
            }
            // The vector has one entry in cycles for each T-state, so the length of the list is
            // the expected time.
            const size_t cyclesWant = t.at("cycles").size();
            std::string other = memDiff;
            if (z.instructionCycles != cyclesWant)
                other += " T=" + std::to_string(z.instructionCycles) + "(want " + std::to_string(cyclesWant) + ")";
            if (bus->portWrites != wantWrites) other += " port writes differ";
            // A read the vector expects but the instruction never made leaves nextRead short of
            // the end, which counts as a difference too.
            if (bus->badPortRead || bus->nextRead != bus->portReads.size()) other += " port reads differ";

            const State want = FromJson(out), got = FromZ80(z);
            // The first comparison masks nothing, so a case that matches fully counts as passed
            // even if a rule speaks about it.
            std::string diff = Differences(want, got, Mask{}) + other;
            if (diff.empty()) {
                ++passed;
                continue;
            }
            // Excluded only when the rules that speak about this case account
            // for every difference.
            Mask m;
            int first = -1, firstApplying = -1;
            // Gathers the union of the masks and looks for a single rule that is enough. For DD 37
            // with R wrapping, the R rule can cover R and the SCF rule Y and X; if both differ,
            // neither suffices alone but the union does, and the case is counted under the first
            // applying rule.
            for (int k = 0; k < kRuleCount; ++k) {
                if (!kRules[k].applies(op, in, out)) continue;
                if (firstApplying < 0) firstApplying = k;
                m.flags |= kRules[k].mask.flags;
                m.r |= kRules[k].mask.r;
                m.a |= kRules[k].mask.a;
                if (first < 0 && other.empty() && Differences(want, got, kRules[k].mask).empty()) first = k;
            }
            // Differences in memory, time or ports are never excused. With no applying rule m is
            // still empty and the fields still differ, so firstApplying is a valid index whenever
            // this branch is taken.
            if (other.empty() && Differences(want, got, m).empty()) {
                ++excluded;
                ++perRule[first < 0 ? firstApplying : first];
                continue;
            }
            ++failed;
            ++failedPerFile[path.filename().string()];
            // Only the first 400 failures are written out; the rest still count, and the check on
            // failed at the end covers them.
            if (reports++ < 400) ADD_FAILURE() << t.at("name").get<std::string>() << ":" << diff;
        }
    }
    std::printf("%llu passed, %llu failed, %llu excluded\n", (unsigned long long)passed,
                (unsigned long long)failed, (unsigned long long)excluded);
    for (int k = 0; k < kRuleCount; ++k)
        std::printf("  excluded %llu: %s\n", (unsigned long long)perRule[k], kRules[k].name);
    for (const auto& [file, n] : failedPerFile) std::printf("  failed %llu in %s\n", (unsigned long long)n, file.c_str());
    EXPECT_EQ(failed, 0u);
    // Without this a run in which every case was excluded would succeed.
    EXPECT_GT(passed, 0u);
}

}  // namespace
