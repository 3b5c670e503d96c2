// Z80 state, tables, interrupts and the single-instruction entry points.
#include "board/z80/z80.h"

#include <array>
#include <utility>

namespace arcrun {

namespace {

// S, Y and X are copied straight from the value, as they sit at bits 7, 5 and 3 in both. P means
// an even number of ones: 0x00 gives Z and P, 0x80 gives S alone.
constexpr std::array<uint8_t, 256> MakeFlags() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int ones = 0;
        for (int b = 0; b < 8; ++b) ones += (v >> b) & 1;
        uint8_t f = uint8_t(v & (Z80::kFlagS | Z80::kFlagY | Z80::kFlagX));
        if (v == 0) f |= Z80::kFlagZ;
        if ((ones & 1) == 0) f |= Z80::kFlagP;
        t[v] = f;
    }
    return t;
}

constexpr std::array<uint8_t, 256> kFlagTable = MakeFlags();

}  // namespace

const uint8_t Z80::kFlags[256] = {
#define F16(n)                                                                                   \
    kFlagTable[n + 0], kFlagTable[n + 1], kFlagTable[n + 2], kFlagTable[n + 3],                  \
        kFlagTable[n + 4], kFlagTable[n + 5], kFlagTable[n + 6], kFlagTable[n + 7],              \
        kFlagTable[n + 8], kFlagTable[n + 9], kFlagTable[n + 10], kFlagTable[n + 11],            \
        kFlagTable[n + 12], kFlagTable[n + 13], kFlagTable[n + 14], kFlagTable[n + 15]
    F16(0x00), F16(0x10), F16(0x20), F16(0x30), F16(0x40), F16(0x50), F16(0x60), F16(0x70),
    F16(0x80), F16(0x90), F16(0xA0), F16(0xB0), F16(0xC0), F16(0xD0), F16(0xE0), F16(0xF0),
#undef F16
};

// Conditional branches hold their not-taken cost: 0x20 has 7 where the unconditional 0x18 has 12.
// The prefixes CB, DD, ED and FD are 0 here.
const uint8_t Z80::kCycles[256] = {
    4, 10, 7, 6, 4, 4, 7, 4, 4, 11, 7, 6, 4, 4, 7, 4,           // 0_
    8, 10, 7, 6, 4, 4, 7, 4, 12, 11, 7, 6, 4, 4, 7, 4,          // 1_
    7, 10, 16, 6, 4, 4, 7, 4, 7, 11, 16, 6, 4, 4, 7, 4,         // 2_
    7, 10, 13, 6, 11, 11, 10, 4, 7, 11, 13, 6, 4, 4, 7, 4,      // 3_
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,             // 4_
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,             // 5_
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,             // 6_
    7, 7, 7, 7, 7, 7, 4, 7, 4, 4, 4, 4, 4, 4, 7, 4,             // 7_
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,             // 8_
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,             // 9_
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,             // A_
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,             // B_
    5, 10, 10, 10, 10, 11, 7, 11, 5, 10, 10, 0, 10, 17, 7, 11,  // C_
    5, 10, 10, 11, 10, 11, 7, 11, 5, 4, 10, 11, 10, 0, 7, 11,   // D_
    5, 10, 10, 19, 10, 11, 7, 11, 5, 4, 10, 4, 10, 0, 7, 11,    // E_
    5, 10, 10, 4, 10, 11, 7, 11, 5, 6, 10, 4, 10, 0, 7, 11,     // F_
};

// The alternate registers and the running cycle count keep their values.
void Z80::Reset() {
    for (uint8_t& r : regs) r = 0xFF;
    F = 0xFF;
    SP = 0xFFFF;
    PC = 0;
    I = R = 0;
    IFF1 = IFF2 = 0;
    halted = 0;
    IM = 0;
    irq = 0;
    eiDelay = 0;
    depth = 0;
}

void Z80::ExchangeAF() {
    std::swap(regs[kA], alternate[kA]);
    std::swap(F, altF);
}

void Z80::Exx() {
    for (int i = 0; i < 6; ++i) std::swap(regs[i], alternate[i]);
}

// Returns the cycles spent, or 0 if no interrupt was taken. A request held off by IFF1 or eiDelay
// stays in irq for a later call.
uint32_t Z80::TakeInterrupt() {
    if (!irq || !IFF1 || eiDelay) return 0;
    irq = 0;
    IFF1 = IFF2 = 0;
    ++R;
    halted = 0;
    Push(PC);
    if (IM == 2) {
        // Nothing drives the data bus during the acknowledge: it reads 0xFF.
        PC = Read16(uint16_t((I << 8) | 0xFF));
        return 19;
    }
    // Mode 0 can share this path with mode 1: 0xFF on the bus is the opcode RST 38h.
    PC = 0x38;
    return 13;
}

uint32_t Z80::Step() {
    instructionCycles = 0;
    if (const uint32_t t = TakeInterrupt()) return t;
    // Cleared after the interrupt check but before Execute, so a delay set by this instruction
    // still holds off the next Step's check.
    eiDelay = 0;
    // PC stays put while halted; only TakeInterrupt clears the state here.
    if (halted) return 4;
    ++R;
    Execute(Fetch(), 0);
    return instructionCycles;
}

// Runs one instruction at the given address without looking at irq, eiDelay or halted, so the
// caller must handle those. Unlike Step, it also adds the cost to cycles itself.
uint32_t Z80::Interpret(uint16_t address) {
    ++R;
    instructionCycles = 0;
    const uint8_t op = Rd(address);
    // Set before Execute so that operand fetches start after the opcode; 0xFFFF wraps to 0.
    PC = uint16_t(address + 1);
    Execute(op, 0);
    cycles += instructionCycles;
    return instructionCycles;
}

}  // namespace arcrun
