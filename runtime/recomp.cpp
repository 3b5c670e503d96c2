/*
 * Runs the 68000 up to a cycle target, through translated routines where a block starts at PC and
 * through hooks or the interpreter elsewhere. The lookups built from the generated descriptor
 * serve both the run loop and the recorder. Each pass takes a pending interrupt, spends idle time
 * and tests the target before it runs code. Even program addresses reached without a block are
 * collected for the translator.
 */
#include "runtime/recomp.h"

#include "runtime/hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace arcrun {

namespace {

// Addresses collected for the translator are tidied once the list passes this.
constexpr size_t kRecordTidy = 100000;

// Cycles the run loop charges for taking an interrupt.
constexpr uint64_t kInterruptCycles = 44;

}  // namespace

NativeTables BuildTables(const NativeCode& code) {
    NativeTables t;
    uint32_t limit = 0;
    for (uint64_t i = 0; i < code.rangeCount; i++) limit = std::max(limit, code.ranges[i].end);
    for (uint64_t i = 0; i < code.entryCount; i++) limit = std::max(limit, code.entries[i].address + 2);
    t.limit = limit;
    // The extra slot matters when the limit is odd: with 0x103, address 0x102 is still below it
    // and needs index 0x81, one more than 0x103 / 2 slots would give.
    t.routines.assign(limit / 2 + 1, nullptr);
    t.inside.assign(limit / 2 + 1, 0);
    for (uint64_t i = 0; i < code.entryCount; i++)
        t.routines[code.entries[i].address / 2] = code.entries[i].routine;
    for (uint64_t i = 0; i < code.rangeCount; i++)
        for (uint32_t a = code.ranges[i].start; a < code.ranges[i].end; a += 2) t.inside[a / 2] = 1;
    return t;
}

const NativeTables& GetTables() {
    static const NativeTables tables = BuildTables(kNativeCode);
    return tables;
}

bool HasNativeCode() { return kNativeCode.entryCount != 0; }

namespace native {
void NotHere(M68K& m68k, uint32_t routineAddress) {
    std::fprintf(stderr, "translated routine %06X entered at %06X, where it has no block\n",
                 routineAddress, m68k.PC);
    std::abort();
}
}  // namespace native

void M68K::Run(uint64_t targetCycles, Mode mode) {
    const NativeTables& tables = GetTables();
    target = targetCycles;
    // One flag for the whole process, so the placement is checked once however many M68K objects
    // run.
    static bool placementChecked = false;
    if (!placementChecked) {
        placementChecked = true;
        CheckHookPlacement(kNativeCode, tables);
    }
    if (mode == Mode::Check) RunChecked(targetCycles);
    const bool native = mode == Mode::Native;
    const bool byBlocks = mode != Mode::Interp;

    for (;;) {
        // The level test first, so the common case costs no call.
        const uint32_t level = pendingLevel & 7;
        // Level 7 passes any mask and others must exceed it: with mask 3, level 3 waits and level
        // 4 is tried. If TakeInterrupt declines, no cycles are charged.
        if ((level == 7 || level > mask) && TakeInterrupt()) {
            cycles += kInterruptCycles;
            Record(PC);
        }
        if (idleOn && PC == idlePC && A[7] == idleStack) {
            if (cycles < targetCycles) {
                // With 100 cycles left to the target and 250 idle, 100 are spent and 150 stay for
                // the next call.
                const uint64_t n = std::min(targetCycles - cycles, idleCycles);
                cycles += n;
                idleCycles -= n;
            }
            if (idleCycles == 0) {
                if (idleFlag) ram[idleFlag & 0xFFFF] = 0;
                idleCycles = 0;
                idleFlag = 0;
                idleOn = 0;
            } else if (cycles >= targetCycles) {
                return;
            }
        }
        // Set again on each pass, so a change made to the member while code ran does not outlast
        // that pass.
        target = targetCycles;
        if (cycles >= targetCycles) return;
        if (stopped) {
            // A stopped CPU uses up the rest of the slice; interrupts are tested again on the next
            // call.
            cycles = targetCycles;
            return;
        }
        if (native) {
            if (const NativeRoutine routine = tables.Routine(PC)) {
                depth = 0;
                routine(*this);
                Record(PC);
                continue;
            }
        }
        if (AnyHooks() && RunHook(*this, PC)) continue;
        // Runs at least one instruction, and in Interp mode just one. Otherwise a block entered in
        // its middle is carried on, so cycles may pass the target.
        for (;;) {
            const uint32_t start = PC;
            instructionCycles = 0;
            computedJump = 0;
            words = 0;
            uint16_t opcode;
            const uint32_t at = start & 0xFFFFFF;
            if (at + 2 <= programSize && !(at & 1)) {
                // Opcodes in the program are read from its instruction view
                // directly, as the bus would.
                WaitFor(at);
                opcode = uint16_t(programFetch[at] << 8 | programFetch[at + 1]);
                words = 1;
                PC += 2;
            } else {
                opcode = Fetch();
            }
            Execute(opcode);
            OneWordRule();
            cycles += instructionCycles;
            interpreted++;
            if (computedJump) Record(PC);
            // Interrupts, waits and the target are looked at only where
            // translated code would look at them: at block starts and
            // outside the blocks.
            if (!byBlocks || stopped || !tables.InsideWithoutEntry(PC)) break;
        }
    }
}

void M68K::RunChecked(uint64_t) {
    std::fprintf(stderr, "this build cannot check translated code (build the check target)\n");
    std::exit(1);
}

void M68K::Record(uint32_t address) {
    if (!recordEntries || address >= programSize || (address & 1)) return;
    if (GetTables().Routine(address)) return;
    recorded.push_back(address);
    // Duplicates stay in the list until it passes the threshold, and tidying loses the order of
    // arrival.
    if (recorded.size() > kRecordTidy) {
        std::sort(recorded.begin(), recorded.end());
        recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
    }
}

}  // namespace arcrun
