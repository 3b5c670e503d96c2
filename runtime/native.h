#pragma once
// What translated 68000 routines call: the inline memory accessors and the
// guard for a routine entered where it has no block. Every generated source
// includes this file, so the common paths (work RAM, the program images)
// stay inline and fold away when the address is a constant.
#include <cstdint>

#include "board/m68k/m68k.h"
#include "runtime/recomp.h"

namespace arcrun::native {

// One bus word of a data access: outside 0x500000-0x7FFFFF it costs `wait`,
// counted in both the cycle count and the wait total.
inline void DataWait(M68K& m, uint32_t x) {
    if (m.wait && (x - 0x500000u) > 0x2FFFFFu) {
        m.cycles += m.wait;
        m.waited += m.wait;
    }
}

inline uint32_t R8(M68K& m, uint32_t a) {
    const uint32_t x = a & 0xFFFFFF;
    DataWait(m, x);
    if (x >= 0xFF0000) return m.ram[x & 0xFFFF];
    if (x < m.programSize) return m.program[x];
    return m.bus->Read8(x);
}

inline uint32_t R16(M68K& m, uint32_t a) {
    const uint32_t x = a & 0xFFFFFE;
    DataWait(m, x);
    if (x >= 0xFF0000) {
        const uint8_t* p = m.ram + (x & 0xFFFF);
        return uint32_t(p[0]) << 8 | p[1];
    }
    if (x + 1 < m.programSize) return uint32_t(m.program[x]) << 8 | m.program[x + 1];
    return m.bus->Read16(x) & 0xFFFFu;
}

inline uint32_t R32(M68K& m, uint32_t a) {
    const uint32_t high = R16(m, a);
    return high << 16 | R16(m, a + 2);
}

inline void W8(M68K& m, uint32_t a, uint32_t v) {
    const uint32_t x = a & 0xFFFFFF;
    DataWait(m, x);
    if (x >= 0xFF0000) {
        m.ram[x & 0xFFFF] = uint8_t(v);
        return;
    }
    m.bus->Write8(x, uint8_t(v));
}

inline void W16(M68K& m, uint32_t a, uint32_t v) {
    const uint32_t x = a & 0xFFFFFE;
    DataWait(m, x);
    if (x >= 0xFF0000) {
        uint8_t* p = m.ram + (x & 0xFFFF);
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
        return;
    }
    m.bus->Write16(x, uint16_t(v));
}

inline void W32(M68K& m, uint32_t a, uint32_t v) {
    W16(m, a, v >> 16);
    W16(m, a + 2, v & 0xFFFF);
}

// Program-space word (program-relative operands), from the instruction
// view; beyond the program, work RAM included, the bus's Fetch16 answers.
inline uint32_t P16(M68K& m, uint32_t a) {
    const uint32_t x = a & 0xFFFFFE;
    DataWait(m, x);
    if (x + 1 < m.programSize) return uint32_t(m.programFetch[x]) << 8 | m.programFetch[x + 1];
    return m.bus->Fetch16(x) & 0xFFFFu;
}

}  // namespace arcrun::native
