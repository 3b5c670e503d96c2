// Runs the independent 68000 single-step vectors against the interpreter on
// a flat bus and compares registers, status word, PC and every listed RAM
// word. Tests that cannot match are set aside only by rules that name what
// this interpreter deliberately does differently from the chip.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/m68k/m68k.h"
#include "tests/board/m68k/m68k_test_bus.h"
#include "tests/board/test_data.h"

namespace arcrun {
namespace {

using testing::FlatBus;

// r[18] is the prefetch address, which lies 4 past the instruction under test; Load and Matches
// take the 4 off again. Each ram entry is an address with the 16-bit word found there, and
// addresses not listed carry no expectation.
struct State {
    uint32_t r[19] = {};  // d0-d7, a0-a6, usp, ssp, sr, pc
    std::vector<std::pair<uint32_t, uint16_t>> ram;
};

struct Vector {
    std::string name;
    State initial, final;
    bool addressError = false;  // a bus cycle flagged as an address error
};

// Bounds-checked cursor over one unpacked file. A read that would pass the end returns 0 or an
// empty string, leaves the position alone and clears ok_, which nothing sets again. Callers can
// therefore read a run of fields and test ok() once at the end.
class Reader {
public:
    explicit Reader(std::vector<uint8_t> data) : data_(std::move(data)) {}
    bool ok() const { return ok_; }
    uint32_t U32() {
        if (pos_ + 4 > data_.size()) {
            ok_ = false;
            return 0;
        }
        uint32_t v;
        // Copies rather than casts because fields need not be aligned: a RAM entry takes 6 bytes
        // and a name has any length. The bytes are taken in host order.
        std::memcpy(&v, data_.data() + pos_, 4);
        pos_ += 4;
        return v;
    }
    uint16_t U16() {
        if (pos_ + 2 > data_.size()) {
            ok_ = false;
            return 0;
        }
        uint16_t v;
        std::memcpy(&v, data_.data() + pos_, 2);
        pos_ += 2;
        return v;
    }
    uint8_t U8() {
        if (pos_ + 1 > data_.size()) {
            ok_ = false;
            return 0;
        }
        return data_[pos_++];
    }
    size_t pos() const { return pos_; }
    void Seek(size_t p) {
        if (p > data_.size()) ok_ = false;
        else pos_ = p;
    }
    std::string Text(uint32_t n) {
        if (pos_ + n > data_.size()) {
            ok_ = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
        pos_ += n;
        return s;
    }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Appends the unpacked bytes to out. gzread gives 0 at the end of the data and a negative number
// on an error, so only a loop that ended on exactly 0 counts as a good read; after a failure out
// may hold part of the file.
bool ReadGz(const std::string& path, std::vector<uint8_t>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[1 << 16];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    const bool good = n == 0;
    gzclose(f);
    return good;
}

// The size field counts from its own first byte, so start is taken before reading it. The fixed
// part is 96 bytes (size, magic, 19 registers, 2 prefetch words, count) and each RAM entry adds 6:
// a state with two entries must end at start + 108.
bool ReadState(Reader& in, State& s) {
    const size_t start = in.pos();
    const uint32_t bytes = in.U32();
    if (in.U32() != 0x01234567) return false;
    for (uint32_t& v : s.r) v = in.U32();
    in.U32();
    in.U32();  // prefetch: both words are also in the RAM list
    const uint32_t count = in.U32();
    // Testing ok() here stops a damaged count from looping and growing the list long after the
    // data has run out.
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        const uint32_t address = in.U32();
        const uint16_t word = in.U16();
        s.ram.emplace_back(address, word);
    }
    return in.ok() && in.pos() == start + bytes;
}

// Every malformed record just leaves the loop, and the comparison of out.size() with count
// afterwards turns that into the error. This needs out to be empty on entry.
bool ReadVectors(const std::string& path, std::vector<Vector>& out, std::string& error) {
    std::vector<uint8_t> data;
    if (!ReadGz(path, data)) {
        error = "cannot read " + path;
        return false;
    }
    Reader in(std::move(data));
    if (in.U32() != 0x1A3F5D71) {
        error = "bad magic in " + path;
        return false;
    }
    const uint32_t count = in.U32();
    for (uint32_t t = 0; t < count; ++t) {
        Vector v;
        const size_t start = in.pos();
        const uint32_t bytes = in.U32();
        if (in.U32() != 0xABC12367) break;
        in.U32();
        if (in.U32() != 0x89ABCDEF) break;
        v.name = in.Text(in.U32());
        if (!ReadState(in, v.initial) || !ReadState(in, v.final)) break;
        in.U32();
        if (in.U32() != 0x456789AB) break;
        in.U32();  // length: this interpreter's own timing holds
        const uint32_t transactions = in.U32();
        for (uint32_t i = 0; i < transactions && in.ok(); ++i) {
            // A cycle of kind 0 takes 5 bytes, the kind and one number; any other kind has five
            // more numbers and takes 25. The values are skipped, but the lengths must be right for
            // the size check below to hold.
            const uint8_t kind = in.U8();
            in.U32();
            if (kind != 0)
                for (int k = 0; k < 5; ++k) in.U32();
            if (kind == 4 || kind == 5) v.addressError = true;
        }
        if (!in.ok() || in.pos() != start + bytes) break;
        out.push_back(std::move(v));
    }
    if (out.size() != count) {
        error = "malformed test record in " + path;
        return false;
    }
    return true;
}

// Status-word bits the chip leaves undefined after the instruction, which
// this interpreter sets by its own fixed rules instead.
uint32_t UndefinedFlags(uint32_t opcode, bool trapped, const State& final) {
    // These are the positions of the flags in the status word, so the result can serve directly as
    // a mask: a divide overflow gives n | z = 12. A result of 0 means that no flag is excused.
    constexpr uint32_t c = 1, v = 2, z = 4, n = 8;
    const uint32_t group = opcode >> 12;
    // CHK: Z, V, C undefined; N too when no trap is taken.
    if (group == 4 && (opcode & 0x1C0) == 0x180) {
        return z | v | c | (trapped ? 0 : n);
    }
    // DIVU/DIVS: N and Z undefined on overflow (V set) and on division by
    // zero, V too on division by zero.
    if (group == 8 && (opcode & 0xC0) == 0xC0) {
        if (trapped) return n | z | v;
        // Overflow is read from the expected status word, not from the interpreter's, so a wrong V
        // flag in the interpreter cannot excuse itself.
        return (final.r[17] & v) ? n | z : 0;
    }
    // ABCD, SBCD, NBCD: N and V undefined.
    if ((group == 8 || group == 12) && (opcode & 0x1F0) == 0x100) return n | v;
    // This is NBCD; the mask drops the low six bits, which hold its operand's addressing mode and
    // register.
    if ((opcode & 0xFFC0) == 0x4800) return n | v;
    return 0;
}

// In order: MOVE to SR, ANDI, ORI and EORI to SR, STOP, RESET, RTE, and MOVE USP in both
// directions.
bool Privileged(uint32_t opcode) {
    return (opcode & 0xFFC0) == 0x46C0 || opcode == 0x027C || opcode == 0x007C || opcode == 0x0A7C ||
           opcode == 0x4E72 || opcode == 0x4E70 || opcode == 0x4E73 || (opcode & 0xFFF0) == 0x4E60;
}

// The values index both kRuleText and Totals::excluded, so a new rule goes before kRules and needs
// its text at the same place. kRules is the count and also stands for "no rule applies".
enum Rule {
    kAddressError,  // odd word/long addresses go to the even address below
    kPrivilege,     // no instruction checks the supervisor bit
    kUndefinedFlags,
    kNonDecimal,
    kRules
};

const char* const kRuleText[kRules] = {
    "odd address with a word or long access: the interpreter raises no address error and uses the even "
    "address below",
    "supervisor-only instruction in user mode: the interpreter checks no privilege and raises no "
    "privilege violation",
    "flags the chip leaves undefined (CHK Z/V/C, DIVU/DIVS overflow and zero divide N/Z/V, ABCD/SBCD/NBCD "
    "N/V): the interpreter sets them by its own fixed rules; all else matched",
    "ABCD/SBCD/NBCD with a digit above 9 in an operand: the interpreter's decimal result is defined by "
    "its own add-and-adjust formula, which the chip does not follow for non-decimal digits",
};

struct Totals {
    uint64_t passed = 0, failed = 0, excluded[kRules] = {};
};

bool IsDecimal(uint32_t opcode) {
    const uint32_t group = opcode >> 12;
    // Bit 3 is outside the 0x1F0 mask, so the register and the memory forms of ABCD and SBCD both
    // match.
    return ((group == 8 || group == 12) && (opcode & 0x1F0) == 0x100) || (opcode & 0xFFC0) == 0x4800;
}

// Whether a decimal instruction's operands hold a digit above 9. Resolves
// the operands on a copy of the processor, before the instruction runs.
bool NonDecimalOperands(const M68K& cpu, uint32_t opcode) {
    M68K copy = cpu;
    // Steps past the opcode, so that an NBCD operand with extension words finds them at PC.
    copy.PC += 2;
    std::vector<uint32_t> bytes;
    if ((opcode & 0xFFC0) == 0x4800) {
        bytes.push_back(copy.Load(copy.Locate((opcode >> 3) & 7, opcode & 7, 0), 0));
    } else {
        // Bit 3 of the opcode picks the operand form: mode 4 is an address register with
        // predecrement, mode 0 a data register. Source and destination share the one mode.
        const uint32_t mode = (opcode & 8) ? 4 : 0;
        bytes.push_back(copy.Load(copy.Locate(mode, opcode & 7, 0), 0));
        bytes.push_back(copy.Load(copy.Locate(mode, (opcode >> 9) & 7, 0), 0));
    }
    // Each half of the byte is one digit: 0x99 passes, while 0x1A fails on its low digit and 0xA0
    // on its high one.
    for (uint32_t b : bytes)
        if ((b & 0xF) > 9 || (b >> 4) > 9) return true;
    return false;
}

// Spreads the packed status word over the processor's separate fields: 0x2704 gives Z = 1, mask =
// 7 and S = 1, with the other flags 0. Only listed RAM words are written, so the bus must already
// be clear elsewhere.
void Load(M68K& cpu, FlatBus& bus, const State& s) {
    for (int i = 0; i < 8; ++i) cpu.D[i] = s.r[i];
    for (int i = 0; i < 7; ++i) cpu.A[i] = s.r[8 + i];
    const uint32_t sr = s.r[17];
    cpu.C = sr & 1;
    cpu.V = (sr >> 1) & 1;
    cpu.Z = (sr >> 2) & 1;
    cpu.N = (sr >> 3) & 1;
    cpu.X = (sr >> 4) & 1;
    cpu.mask = (sr >> 8) & 7;
    cpu.S = (sr >> 13) & 1;
    cpu.T = (sr >> 15) & 1;
    // A[7] holds the stack pointer of the current mode and otherStack the inactive one, so S must
    // be set before these two lines. Matches undoes the same swap.
    cpu.A[7] = cpu.S ? s.r[16] : s.r[15];
    cpu.otherStack = cpu.S ? s.r[15] : s.r[16];
    cpu.PC = s.r[18] - 4;
    for (const auto& [address, word] : s.ram) bus.Poke16(address, word);
}

// Compares with the given status bits ignored; fills a description of the
// first difference.
// stopPC: the test's pc after STOP is the prefetch address, which STOP does
// not advance: there the next instruction lies at pc itself. frameSr: the
// word at the final supervisor stack is a pushed status word, compared
// under the same ignored bits.
bool Matches(M68K& cpu, FlatBus& bus, const State& s, uint32_t ignoreSr, bool stopPC, bool frameSr,
             std::string& why) {
    char line[160];
    for (int i = 0; i < 8; ++i)
        if (cpu.D[i] != s.r[i]) {
            std::snprintf(line, sizeof line, "D%d %08X want %08X", i, cpu.D[i], s.r[i]);
            why = line;
            return false;
        }
    for (int i = 0; i < 7; ++i)
        if (cpu.A[i] != s.r[8 + i]) {
            std::snprintf(line, sizeof line, "A%d %08X want %08X", i, cpu.A[i], s.r[8 + i]);
            why = line;
            return false;
        }
    const uint32_t usp = cpu.S ? cpu.otherStack : cpu.A[7];
    const uint32_t ssp = cpu.S ? cpu.A[7] : cpu.otherStack;
    if (usp != s.r[15] || ssp != s.r[16]) {
        std::snprintf(line, sizeof line, "USP %08X SSP %08X want %08X %08X", usp, ssp, s.r[15], s.r[16]);
        why = line;
        return false;
    }
    if ((cpu.SR() & ~ignoreSr) != (s.r[17] & ~ignoreSr)) {
        std::snprintf(line, sizeof line, "SR %04X want %04X", cpu.SR(), s.r[17]);
        why = line;
        return false;
    }
    const uint32_t pc = stopPC ? s.r[18] : s.r[18] - 4;
    if (cpu.PC != pc) {
        std::snprintf(line, sizeof line, "PC %08X want %08X", cpu.PC, pc);
        why = line;
        return false;
    }
    for (const auto& [address, word] : s.ram) {
        // A trap leaves the pushed status word at the lowest address of its frame, where the final
        // supervisor stack pointer points. Flags undefined in SR are undefined in that copy too.
        // The mask brings the pointer to an even 24-bit address like those in the list.
        const uint32_t ignore = frameSr && address == (s.r[16] & 0xFFFFFE) ? ignoreSr : 0;
        if ((bus.Word(address) & ~ignore) != (word & ~ignore)) {
            std::snprintf(line, sizeof line, "RAM %06X %04X want %04X", address, bus.Word(address), word);
            why = line;
            return false;
        }
    }
    return true;
}

TEST(M68KVectors, AllFilesMatch) {
    const std::filesystem::path folder = testing::TestData() / "m68000";
    BRMARK_NEED_TEST_DATA(std::filesystem::is_directory(folder), folder);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().string().ends_with(".json.bin.gz")) files.push_back(entry.path().string());
    // Directory order is unspecified; sorting keeps the order of the reports the same between
    // runs.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    FlatBus bus;
    bus.trackWrites = true;
    M68K cpu;
    cpu.bus = &bus;
    bus.cpu = &cpu;
    Totals total;
    for (const std::string& path : files) {
        std::vector<Vector> vectors;
        std::string error;
        ASSERT_TRUE(ReadVectors(path, vectors, error)) << error;
        int shown = 0;
        uint64_t fileFailed = 0;
        for (const Vector& v : vectors) {
            // The opcode is the listed word 4 below the initial pc. If the list lacks it the
            // result is 0, which matches none of the opcode rules.
            const uint32_t opcode = v.initial.ram.empty() ? 0 : [&] {
                for (const auto& [a, w] : v.initial.ram)
                    if (a == v.initial.r[18] - 4) return uint32_t(w);
                return 0u;
            }();
            const bool user = !(v.initial.r[17] & 0x2000);
            // The address error is tested first, so a test that meets both conditions is counted
            // once, under that rule. Both are decided before Load, so a skipped test leaves
            // nothing on the bus to clear.
            Rule rule = kRules;
            if (v.addressError) rule = kAddressError;
            else if (user && Privileged(opcode)) rule = kPrivilege;
            if (rule != kRules) {
                ++total.excluded[rule];
                continue;
            }
            Load(cpu, bus, v.initial);
            // Must come before Execute, which may overwrite the operands.
            const bool nonDecimal = IsDecimal(opcode) && NonDecimalOperands(cpu, opcode);
            cpu.instructionCycles = 0;
            cpu.words = 0;
            cpu.computedJump = 0;
            cpu.Execute(cpu.Fetch());
            // Read only for tests that fail the exact comparison, and there it matters only for
            // opcodes with undefined flags. It depends on computedJump having been cleared before
            // Execute.
            const bool raised = cpu.computedJump;
            const bool stop = opcode == 0x4E72;
            std::string why;
            // The exact comparison comes first, so a test whose undefined flags happen to agree
            // counts as passed. Only a mismatch is tried again with those flags masked.
            if (Matches(cpu, bus, v.final, 0, stop, false, why)) {
                ++total.passed;
            } else if (const uint32_t undefined = UndefinedFlags(opcode, raised, v.final);
                       undefined && Matches(cpu, bus, v.final, undefined, stop, raised, why)) {
                ++total.excluded[kUndefinedFlags];
            } else if (nonDecimal) {
                ++total.excluded[kNonDecimal];
            } else {
                ++total.failed;
                ++fileFailed;
                // Reports at most three failures for each file, while the totals count them all.
                // If the masked retry ran, why holds the difference that remained after it.
                if (shown++ < 3) ADD_FAILURE() << v.name << ": " << why;
            }
            // Clear what this test touched for the next one.
            for (const auto& [a, w] : v.initial.ram) bus.Poke16(a, 0);
            for (const auto& [a, w] : v.final.ram) bus.Poke16(a, 0);
            // Catches words the instruction wrote outside both lists. Left in place, they could be
            // read by a later test, whose Load sets only its own listed words.
            for (uint32_t a : bus.written) bus.Poke16(a, 0);
            bus.written.clear();
        }
        if (fileFailed)
            std::printf("%s: %llu failed\n", std::filesystem::path(path).filename().c_str(),
                        (unsigned long long)fileFailed);
    }
    uint64_t excluded = 0;
    for (uint64_t e : total.excluded) excluded += e;
    std::printf("%llu passed, %llu failed, %llu excluded\n", (unsigned long long)total.passed,
                (unsigned long long)total.failed, (unsigned long long)excluded);
    for (int r = 0; r < kRules; ++r)
        std::printf("  excluded %llu: %s\n", (unsigned long long)total.excluded[r], kRuleText[r]);
    // Tests set aside do not fail the run; they show only in the printed counts.
    EXPECT_EQ(total.failed, 0u);
}

}  // namespace
}  // namespace arcrun
