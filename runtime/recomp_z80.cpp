// The sound side's run loop: translated routines where they exist, the
// interpreter elsewhere, interrupts and the cycle target tested only at
// block starts.
#include "runtime/recomp_z80.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace arcrun {

namespace {

constexpr size_t kRecordLimit = 100000;

const Z80Tables& GetTables() {
    static const std::unique_ptr<Z80Tables> tables = BuildZ80Tables(kZ80Code);
    return *tables;
}

// One interpreted instruction, as every interpreter step of the loop runs it.
inline void InterpretOne(Z80& z) {
    ++z.R;
    z.instructionCycles = 0;
    z.computedJump = 0;
    z.Execute(z.Fetch(), 0);
    z.cycles += z.instructionCycles;
}

}  // namespace

std::unique_ptr<Z80Tables> BuildZ80Tables(const Z80Code& code) {
    auto t = std::make_unique<Z80Tables>();  // value-initialised: all zero
    for (uint64_t i = 0; i < code.entryCount; ++i) t->routines[code.entries[i].address] = code.entries[i].routine;
    for (uint64_t i = 0; i < code.rangeCount; ++i) {
        const Z80Range& r = code.ranges[i];
        if (r.start < r.end) std::fill(t->inside + r.start, t->inside + r.end, uint8_t(1));
    }
    return t;
}

bool HasZ80Code() { return kZ80Code.entryCount != 0; }

void RecordZ80(Z80& z, uint16_t address, const Z80Tables& t) {
    if (!z.recordEntries || address >= 0x8000 || t.routines[address]) return;
    z.recorded.push_back(address);
    if (z.recorded.size() > kRecordLimit) {
        std::sort(z.recorded.begin(), z.recorded.end());
        z.recorded.erase(std::unique(z.recorded.begin(), z.recorded.end()), z.recorded.end());
    }
}

void RunZ80(Z80& z, uint64_t target, Z80::Mode mode, const Z80Tables& t) {
    z.target = target;
    if (mode == Z80::Mode::Check) z.RunChecked(target);
    if (z.cycles >= target) return;
    do {
        if (z.eiDelay) {
            // The instruction after EI runs before any interrupt test.
            z.eiDelay = 0;
            InterpretOne(z);
            if (z.computedJump) RecordZ80(z, z.PC, t);
            continue;
        }
        if (const uint32_t n = z.TakeInterrupt()) {
            z.cycles += n;
            RecordZ80(z, z.PC, t);
            continue;
        }
        if (z.halted) {
            z.cycles = target;
            return;
        }
        if (mode == Z80::Mode::Native) {
            if (const Z80Routine routine = t.routines[z.PC]) {
                z.depth = 0;
                routine(z);
                RecordZ80(z, z.PC, t);
                continue;
            }
        }
        // A block entered in its middle is finished here, so interrupts and
        // the target are tested only at block starts, as in translated code.
        for (;;) {
            InterpretOne(z);
            ++z.interpreted;
            if (z.computedJump) RecordZ80(z, z.PC, t);
            if (mode == Z80::Mode::Interp || z.halted || !t.inside[z.PC] || t.routines[z.PC]) break;
        }
    } while (z.cycles < target);
}

void Z80::Run(uint64_t runTarget, Mode mode) { RunZ80(*this, runTarget, mode, GetTables()); }

void Z80::RunChecked(uint64_t) {
    std::fputs("this build cannot check translated code (build the check target)\n", stderr);
    std::exit(1);
}

void Z80::Record(uint16_t address) { RecordZ80(*this, address, GetTables()); }

namespace z80native {

void NotHere(Z80& z80, uint16_t routine) {
    std::fprintf(stderr, "translated sound routine %04X entered at %04X, where it has no block\n", routine, z80.PC);
    std::abort();
}

}  // namespace z80native

}  // namespace arcrun
