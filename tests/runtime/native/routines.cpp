// Native versions of the routines of native.s, made by hand to the same
// contract as the translator's output: block starts dispatched on PC, the
// budget test at each, costs added in sums at the fixed points, flags as
// the interpreter leaves them, memory through the accessors.
#include "routines.h"

#include "native_symbols.h"
#include "runtime/native.h"
#include "runtime/recomp.h"

namespace handmade {

void (*g_blockStart)(arcrun::M68K& m, uint32_t block) = nullptr;
uint64_t g_budgetStops = 0;
uint64_t g_depthLeaves = 0;

}  // namespace handmade

using arcrun::M68K;
using namespace arcrun::native;

namespace {

// The budget test of a block start; true when the routine has to leave.
inline bool Budget(M68K& m, uint32_t block) {
    if (m.cycles >= m.target) {
        m.PC = block;
        ++handmade::g_budgetStops;
        return true;
    }
    if (handmade::g_blockStart) handmade::g_blockStart(m, block);
    return false;
}

// Costs waiting to be added: base cycles and instruction words.
struct Pending {
    uint64_t base = 0;
    uint32_t words = 0;
    void Add(uint32_t cycles, uint32_t n) {
        base += cycles;
        words += n;
    }
    // Before a data access: the base cycles only.
    void Access(M68K& m) {
        m.cycles += base;
        base = 0;
    }
    // At a control point: everything, with `extra` more words.
    void Settle(M68K& m, uint32_t extra = 0) {
        m.cycles += base + uint64_t(words + extra) * m.wait;
        base = 0;
        words = 0;
    }
};

inline void Logic(M68K& m, uint32_t v, int size) {
    v &= M68K::kMask[size];
    m.N = (v & M68K::kSign[size]) != 0;
    m.Z = v == 0;
    m.V = 0;
    m.C = 0;
}

// a + b at the size with the arithmetic flags; returns the masked result.
inline uint32_t Add(M68K& m, uint32_t a, uint32_t b, int size) {
    const uint32_t mask = M68K::kMask[size], sign = M68K::kSign[size];
    a &= mask;
    b &= mask;
    const uint64_t wide = uint64_t(a) + b;
    const uint32_t r = uint32_t(wide) & mask;
    m.C = m.X = (wide >> (size == 0 ? 8 : size == 1 ? 16 : 32)) & 1;
    m.V = ((~(a ^ b) & (a ^ r)) & sign) != 0;
    m.N = (r & sign) != 0;
    m.Z = r == 0;
    return r;
}

// d - s at the size with the arithmetic flags.
inline uint32_t Sub(M68K& m, uint32_t d, uint32_t s, int size) {
    const uint32_t mask = M68K::kMask[size], sign = M68K::kSign[size];
    d &= mask;
    s &= mask;
    const uint32_t r = (d - s) & mask;
    m.C = m.X = s > d;
    m.V = (((d ^ s) & (d ^ r)) & sign) != 0;
    m.N = (r & sign) != 0;
    m.Z = r == 0;
    return r;
}

inline void SetWord(uint32_t& reg, uint32_t v) { reg = (reg & 0xFFFF0000u) | (v & 0xFFFF); }
inline void SetByte(uint32_t& reg, uint32_t v) { reg = (reg & 0xFFFFFF00u) | (v & 0xFF); }

// RTS at the end of a block: the pending costs with its word and the
// one-word extra, the pop, 16.
inline void Return(M68K& m, Pending& p) {
    p.Settle(m, 2);
    m.PC = R32(m, m.A[7]);
    m.A[7] += 4;
    m.cycles += 16;
}

// A direct call's push and cost; the caller adds its pending costs first.
inline void Push(M68K& m, uint32_t returnAddress, uint32_t target) {
    m.A[7] -= 4;
    W32(m, m.A[7], returnAddress);
    m.cycles += 18;
    m.PC = target;
}

constexpr uint32_t kDepthLimit = 64;

}  // namespace

void fn_native_frame(M68K& m) {
    Pending p;
    if (m.PC == sym::native_frame) goto f0;
    if (m.PC == sym::nt_f1) goto f1;
    if (m.PC == sym::nt_f2) goto f2;
    NotHere(m, sym::native_frame);

f0:
    if (Budget(m, sym::native_frame)) return;
    {
        // movem.l d0-d7/a0-a1,-(sp): A1 first, D0 last, each below the one before.
        const uint32_t sp = m.A[7];
        uint32_t at = sp;
        for (int r = 9; r >= 0; --r) {
            at -= 4;
            p.Access(m);
            W32(m, at, r >= 8 ? m.A[r - 8] : m.D[r]);
        }
        m.A[7] = at;
        p.Add(8 + 10 * 8, 2);
    }
    m.D[0] = 0;  // moveq #0,d0
    Logic(m, 0, 2);
    p.Add(4, 1);
    p.Access(m);  // move.w nt_count,d1
    SetWord(m.D[1], R16(m, sym::nt_count));
    Logic(m, m.D[1], 1);
    p.Add(16, 3);
    SetWord(m.D[1], Add(m, 1, m.D[1], 1));  // addq.w #1,d1
    p.Add(4, 1);
    p.Access(m);  // move.w d1,nt_count
    W16(m, sym::nt_count, m.D[1]);
    Logic(m, m.D[1], 1);
    p.Add(16, 3);
    p.Access(m);  // move.w d1,nt_bcd_a+2
    W16(m, sym::nt_bcd_a + 2, m.D[1]);
    Logic(m, m.D[1], 1);
    p.Add(16, 3);
    p.Access(m);  // move.b 0x618001,d7
    SetByte(m.D[7], R8(m, 0x618001));
    Logic(m, m.D[7], 0);
    p.Add(16, 3);
    {
        // move.b nt_data(pc),d7: a program byte is a half of its word.
        p.Access(m);
        const uint32_t word = P16(m, sym::nt_data);
        SetByte(m.D[7], (sym::nt_data & 1) ? word : word >> 8);
        Logic(m, m.D[7], 0);
        p.Add(12, 2);
    }
    // bsr nt_outer
    p.Settle(m, 2);
    Push(m, sym::nt_f1, sym::nt_outer);
    if (m.depth >= kDepthLimit) {
        ++handmade::g_depthLeaves;
        return;
    }
    ++m.depth;
    fn_nt_outer(m);
    --m.depth;
    if (m.PC != sym::nt_f1) return;

f1:
    if (Budget(m, sym::nt_f1)) return;
    SetWord(m.D[2], 299);  // move.w #299,d2
    Logic(m, 299, 1);
    p.Add(8, 2);
    p.Settle(m);

f2:
    if (Budget(m, sym::nt_f2)) return;
    m.D[0] = Add(m, m.D[2], m.D[0], 2);  // add.l d2,d0
    p.Add(6, 1);
    p.Access(m);  // move.l d0,nt_sum
    W32(m, sym::nt_sum, m.D[0]);
    Logic(m, m.D[0], 2);
    p.Add(20, 3);
    // dbf d2,nt_f2
    p.Settle(m, 2);
    {
        const uint32_t count = (m.D[2] - 1) & 0xFFFF;
        SetWord(m.D[2], count);
        if (count != 0xFFFF) {
            m.cycles += 10;
            goto f2;
        }
        m.cycles += 14;
    }
    SetWord(m.D[3], m.D[1]);  // move.w d1,d3
    Logic(m, m.D[3], 1);
    p.Add(4, 1);
    SetWord(m.D[3], m.D[3] & 3);  // andi.w #3,d3
    Logic(m, m.D[3], 1);
    p.Add(8, 2);
    SetWord(m.D[3], Add(m, m.D[3], m.D[3], 1));  // add.w d3,d3
    p.Add(4, 1);
    p.Access(m);  // move.w nt_jumps(pc,d3.w),d3
    SetWord(m.D[3], P16(m, sym::nt_jumps + uint32_t(int32_t(int16_t(m.D[3])))));
    Logic(m, m.D[3], 1);
    p.Add(14, 2);
    // jmp nt_jumps(pc,d3.w)
    p.Settle(m, 2);
    m.cycles += 14;
    m.PC = sym::nt_jumps + uint32_t(int32_t(int16_t(m.D[3])));
}

void fn_nt_case0(M68K& m) {
    Pending p;
    if (m.PC == sym::nt_case0) goto c0;
    if (m.PC == sym::nt_c0a) goto c0a;
    if (m.PC == sym::nt_c0b) goto c0b;
    NotHere(m, sym::nt_case0);

c0:
    if (Budget(m, sym::nt_case0)) return;
    m.LoadSR(0x2700);  // move.w #0x2700,sr
    m.PC = sym::nt_c0a;
    p.Settle(m, 2);
    m.cycles += 16;
    return;

c0a:
    if (Budget(m, sym::nt_c0a)) return;
    m.A[0] = sym::nt_bcd_a + 4;  // lea nt_bcd_a+4,a0
    p.Add(12, 3);
    m.A[1] = sym::nt_bcd_b + 4;  // lea nt_bcd_b+4,a1
    p.Add(12, 3);
    m.LoadCCR(m.SR() & 0xEF);  // andi.b #0xEF,ccr
    p.Add(20, 2);
    for (int i = 0; i < 2; ++i) {  // abcd -(a0),-(a1), twice
        m.A[0] -= 1;
        m.A[1] -= 1;
        p.Access(m);
        const uint32_t source = R8(m, m.A[0]);
        const uint32_t destination = R8(m, m.A[1]);
        W8(m, m.A[1], m.Bcd(true, source, destination));
        p.Add(18, 1);
    }
    m.LoadSR(0x2000);  // move.w #0x2000,sr
    m.PC = sym::nt_c0b;
    p.Settle(m, 2);
    m.cycles += 16;
    return;

c0b:
    if (Budget(m, sym::nt_c0b)) return;
    p.Settle(m, 2);  // bra.s nt_join: its word and the one-word extra
    m.cycles += 10;
    m.PC = sym::nt_join;
}

void fn_nt_case1(M68K& m) {
    Pending p;
    if (m.PC == sym::nt_case1) goto c1;
    if (m.PC == sym::nt_c1a) goto c1a;
    NotHere(m, sym::nt_case1);

c1:
    if (Budget(m, sym::nt_case1)) return;
    p.Settle(m, 1);  // trap #15
    m.PC = sym::nt_c1a;
    m.Exception(32 + 15, sym::nt_c1a, -1);
    m.cycles += 38;
    if (m.PC != sym::nt_c1a) m.cycles += m.wait;
    return;

c1a:
    if (Budget(m, sym::nt_c1a)) return;
    p.Settle(m, 2);  // bra.s nt_join
    m.cycles += 10;
    m.PC = sym::nt_join;
}

void fn_nt_join(M68K& m) {
    Pending p;
    if (m.PC != sym::nt_join) NotHere(m, sym::nt_join);
    if (Budget(m, sym::nt_join)) return;
    {
        // movem.l (sp)+,d0-d7/a0-a1: D0 first.
        uint32_t at = m.A[7];
        for (int r = 0; r < 10; ++r) {
            p.Access(m);
            const uint32_t v = R32(m, at);
            at += 4;
            if (r < 8)
                m.D[r] = v;
            else
                m.A[r - 8] = v;
        }
        m.A[7] = at;
        p.Add(12 + 10 * 8, 2);
    }
    Return(m, p);
}

void fn_nt_outer(M68K& m) {
    Pending p;
    if (m.PC == sym::nt_outer) goto o0;
    if (m.PC == sym::nt_o1) goto o1;
    NotHere(m, sym::nt_outer);

o0:
    if (Budget(m, sym::nt_outer)) return;
    m.D[4] = 100000;  // move.l #100000,d4
    Logic(m, m.D[4], 2);
    p.Add(12, 3);
    // divu #7,d4, left to the interpreter
    p.Settle(m);
    m.Interpret(sym::nt_divu);
    if (m.PC != sym::nt_divu + 4) return;
    m.D[4] = m.D[4] << 16 | m.D[4] >> 16;  // swap d4
    Logic(m, m.D[4], 2);
    p.Add(4, 1);
    // bsr.s nt_inner: its word and the one-word extra
    p.Settle(m, 2);
    Push(m, sym::nt_o1, sym::nt_inner);
    if (m.depth >= kDepthLimit) {
        ++handmade::g_depthLeaves;
        return;
    }
    ++m.depth;
    fn_nt_inner(m);
    --m.depth;
    if (m.PC != sym::nt_o1) return;

o1:
    if (Budget(m, sym::nt_o1)) return;
    Return(m, p);
}

void fn_nt_inner(M68K& m) {
    Pending p;
    if (m.PC == sym::nt_inner) goto i0;
    if (m.PC == sym::nt_i1) goto i1;
    NotHere(m, sym::nt_inner);

i0:
    if (Budget(m, sym::nt_inner)) return;
    m.A[0] = sym::nt_buffer;  // lea nt_buffer,a0
    p.Add(12, 3);
    p.Access(m);  // move.w d4,(a0)+
    W16(m, m.A[0], m.D[4]);
    m.A[0] += 2;
    Logic(m, m.D[4], 1);
    p.Add(8, 1);
    {
        // mulu d4,d4
        const uint32_t s = m.D[4] & 0xFFFF;
        m.D[4] = s * s;
        Logic(m, m.D[4], 2);
        p.Add(38 + 2 * uint32_t(__builtin_popcount(s)), 1);
    }
    p.Access(m);  // move.l d4,(a0)+
    W32(m, m.A[0], m.D[4]);
    m.A[0] += 4;
    Logic(m, m.D[4], 2);
    p.Add(12, 1);
    Logic(m, m.D[4], 1);  // tst.w d4
    p.Add(4, 1);
    // bne.s nt_i1
    p.Settle(m, 1);
    if (!m.Z) {
        m.cycles += 10 + m.wait;
        goto i1;
    }
    m.cycles += 8;
    SetWord(m.D[4], Add(m, 1, m.D[4], 1));  // addq.w #1,d4
    p.Add(4, 1);
    p.Settle(m);

i1:
    if (Budget(m, sym::nt_i1)) return;
    Return(m, p);
}

void fn_nt_deep(M68K& m) {
    Pending p;
    if (m.PC == sym::nt_deep) goto d0;
    if (m.PC == sym::nt_d1) goto d1;
    NotHere(m, sym::nt_deep);

d0:
    if (Budget(m, sym::nt_deep)) return;
    SetWord(m.D[5], Sub(m, m.D[5], 1, 1));  // subq.w #1,d5
    p.Add(4, 1);
    // beq.s nt_d1
    p.Settle(m, 1);
    if (m.Z) {
        m.cycles += 10 + m.wait;
        goto d1;
    }
    m.cycles += 8;
    // bsr.s nt_deep
    p.Settle(m, 2);
    Push(m, sym::nt_d1, sym::nt_deep);
    if (m.depth >= kDepthLimit) {
        ++handmade::g_depthLeaves;
        return;
    }
    ++m.depth;
    fn_nt_deep(m);
    --m.depth;
    if (m.PC != sym::nt_d1) return;

d1:
    if (Budget(m, sym::nt_d1)) return;
    Return(m, p);
}

void fn_nt_trap(M68K& m) {
    Pending p;
    if (m.PC != sym::nt_trap) NotHere(m, sym::nt_trap);
    if (Budget(m, sym::nt_trap)) return;
    {
        // movem.l d0-d1/a0,-(sp): A0 first.
        const uint32_t values[3] = {m.A[0], m.D[1], m.D[0]};
        uint32_t at = m.A[7];
        for (uint32_t v : values) {
            at -= 4;
            p.Access(m);
            W32(m, at, v);
        }
        m.A[7] = at;
        p.Add(8 + 3 * 8, 2);
    }
    m.D[0] = 1;  // moveq #1,d0
    Logic(m, 1, 2);
    p.Add(4, 1);
    {
        // addq.l #1,nt_traps
        p.Access(m);
        const uint32_t v = R32(m, sym::nt_traps);
        const uint32_t r = Add(m, 1, v, 2);
        W32(m, sym::nt_traps, r);
        p.Add(12 + 16, 3);
    }
    {
        // movem.l (sp)+,d0-d1/a0
        uint32_t at = m.A[7];
        p.Access(m);
        m.D[0] = R32(m, at);
        m.D[1] = R32(m, at + 4);
        m.A[0] = R32(m, at + 8);
        m.A[7] = at + 12;
        p.Add(12 + 3 * 8, 2);
    }
    // rte
    const uint32_t rte = sym::nt_trap_end - 2;
    p.Settle(m, 1);
    m.ReturnFromException();
    m.cycles += 20;
    if (m.PC != rte + 2) m.cycles += m.wait;
}

namespace {

using arcrun::NativeEntry;
using arcrun::NativeRange;

const NativeEntry kEntries[] = {
    {sym::native_frame, fn_native_frame},
    {sym::nt_f1, fn_native_frame},
    {sym::nt_f2, fn_native_frame},
    {sym::nt_case0, fn_nt_case0},
    {sym::nt_c0a, fn_nt_case0},
    {sym::nt_c0b, fn_nt_case0},
    {sym::nt_case1, fn_nt_case1},
    {sym::nt_c1a, fn_nt_case1},
    {sym::nt_join, fn_nt_join},
    {sym::nt_outer, fn_nt_outer},
    {sym::nt_o1, fn_nt_outer},
    {sym::nt_inner, fn_nt_inner},
    {sym::nt_i1, fn_nt_inner},
    {sym::nt_deep, fn_nt_deep},
    {sym::nt_d1, fn_nt_deep},
    {sym::nt_trap, fn_nt_trap},
};

const NativeRange kRanges[] = {
    {sym::native_frame, sym::native_frame_end},
    {sym::nt_f1, sym::nt_f1_end},
    {sym::nt_f2, sym::nt_f2_end},
    {sym::nt_case0, sym::nt_case0_end},
    {sym::nt_c0a, sym::nt_c0a_end},
    {sym::nt_c0b, sym::nt_c0b_end},
    {sym::nt_case1, sym::nt_case1_end},
    {sym::nt_c1a, sym::nt_c1a_end},
    {sym::nt_join, sym::nt_join_end},
    {sym::nt_outer, sym::nt_outer_end},
    {sym::nt_o1, sym::nt_o1_end},
    {sym::nt_inner, sym::nt_inner_end},
    {sym::nt_i1, sym::nt_i1_end},
    {sym::nt_deep, sym::nt_deep_end},
    {sym::nt_d1, sym::nt_d1_end},
    {sym::nt_trap, sym::nt_trap_end},
};

// Every block start is listed as a known hook place, so the tests may hang
// their block-start probe there in blocks mode.
const uint32_t kHooks[] = {
    sym::native_frame, sym::nt_f1,    sym::nt_f2,    sym::nt_case0, sym::nt_c0a, sym::nt_c0b,
    sym::nt_case1,     sym::nt_c1a,   sym::nt_join,  sym::nt_outer, sym::nt_o1,  sym::nt_inner,
    sym::nt_i1,        sym::nt_deep,  sym::nt_d1,    sym::nt_trap,
};

}  // namespace

namespace arcrun {
const NativeCode kNativeCode = {kEntries, sizeof kEntries / sizeof kEntries[0], kRanges,
                                sizeof kRanges / sizeof kRanges[0], kHooks, sizeof kHooks / sizeof kHooks[0]};
}  // namespace arcrun
