// Entering and leaving exception handlers: the short frame, the vector
// fetch, interrupts and the report of opcodes the interpreter does not run.
#include <cstdio>

#include "board/m68k/m68k.h"

namespace arcrun {

namespace {
// Reports left of opcodes the interpreter does not run.
int g_illegalReports = 8;

// Builds the frame and jumps through the vector. With fixedWait the vector
// pair costs 2 x wait whatever its addresses (the table lies outside the
// window anyway); otherwise each vector word is tested by the window rule.
void Enter(M68K& cpu, uint32_t vector, uint32_t returnAddress, int level, bool fixedWait) {
    const uint16_t sr = cpu.SR();
    if (!cpu.S) {
        const uint32_t sp = cpu.A[7];
        cpu.A[7] = cpu.otherStack;
        cpu.otherStack = sp;
        cpu.S = 1;
    }
    cpu.T = 0;
    if (level >= 0) cpu.mask = uint8_t(level & 7);
    cpu.A[7] -= 4;
    cpu.Write(cpu.A[7], 2, returnAddress);
    cpu.Push16(sr);
    const uint32_t address = vector * 4;
    if (fixedWait) {
        cpu.cycles += 2 * uint64_t(cpu.wait);
        cpu.waited += 2 * uint64_t(cpu.wait);
    } else {
        cpu.WaitFor(address);
        cpu.WaitFor(address + 2);
    }
    const uint32_t high = cpu.bus->Read16(address & 0xFFFFFE);
    cpu.PC = (high << 16) | cpu.bus->Read16((address + 2) & 0xFFFFFE);
    cpu.computedJump = 1;
}
}  // namespace

void M68K::Exception(uint32_t vector, uint32_t returnAddress, int level) {
    Enter(*this, vector, returnAddress, level, false);
}

void M68K::Illegal(uint32_t opcode, uint32_t address) {
    if (g_illegalReports > 0) {
        --g_illegalReports;
        std::fprintf(stderr, "68000: instruction %04X at %06X is not one this interpreter runs\n",
                     opcode & 0xFFFF, address & 0xFFFFFF);
    }
    const uint32_t line = (opcode >> 12) & 0xF;
    const uint32_t vector = line == 0xA ? 10 : line == 0xF ? 11 : 4;
    Enter(*this, vector, address, -1, true);
    instructionCycles += 34;
}

bool M68K::TakeInterrupt() {
    const uint32_t level = pendingLevel & 7;
    if (level != 7 && level <= mask) return false;
    stopped = 0;
    Enter(*this, 24 + level, PC, int(level), true);
    bus->InterruptAck(level);
    cycles += 3 * uint64_t(wait);
    waited += 3 * uint64_t(wait);
    return true;
}

}  // namespace arcrun
