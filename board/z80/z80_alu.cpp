// Flag-setting primitives shared by the interpreter and translated routines.
#include "board/z80/z80.h"

namespace arcrun {

namespace {
// Works out results and builds F from the result bits, the kFlags table and the old flags that
// survive. Inc, Dec and Rotate take and return a byte, so the caller stores it, while the others
// work on the registers, and Rrd, Rld and the block steps on memory too. Old flags are read before
// F is replaced, and T-states are left to the caller.
constexpr uint8_t S = Z80::kFlagS, Z = Z80::kFlagZ, Y = Z80::kFlagY, H = Z80::kFlagH,
                  X = Z80::kFlagX, P = Z80::kFlagP, N = Z80::kFlagN, C = Z80::kFlagC;
}  // namespace

// The operation is the opcode's 3-bit y field, which makes 4 AND, 5 XOR and 6 OR.
void Z80::Alu(int operation, uint8_t v) {
    const unsigned a = regs[kA];
    unsigned r;
    switch (operation) {
    case 0:  // ADD
    case 1:  // ADC
        r = a + v + (operation == 1 ? (F & C) : 0);
        // Overflow means both operands share a sign that the result lacks; shifting bit 7 right by
        // 5 lands on P. For 0x7F + 0x01 the result 0x80 gives S, H and P, so F is 0x94.
        F = uint8_t((r & (S | Y | X)) | ((r & 0xFF) ? 0 : Z) | ((a ^ v ^ r) & H) |
                    (((a ^ ~unsigned(v)) & (a ^ r) & 0x80) >> 5) | ((r >> 8) & C));
        regs[kA] = uint8_t(r);
        return;
    case 2:  // SUB
    case 3:  // SBC
    case 7:  // CP
        r = a - v - (operation == 3 ? (F & C) : 0);
        // A borrow wraps the unsigned difference, which sets bit 8 and so C: 0x10 - 0x20 is
        // 0xFFFFFFF0.
        F = uint8_t(((r & 0xFF) ? 0 : Z) | (r & S) | ((a ^ v ^ r) & H) |
                    (((a ^ v) & (a ^ r) & 0x80) >> 5) | N | ((r >> 8) & C));
        if (operation == 7) {
            // CP shows the operand's bits 5 and 3, not the result's.
            F |= v & (Y | X);
            return;
        }
        F |= r & (Y | X);
        regs[kA] = uint8_t(r);
        return;
    case 4:
        regs[kA] = uint8_t(a & v);
        // The table holds no H, N or C, so AND adds H while XOR and OR clear all three.
        F = kFlags[regs[kA]] | H;
        return;
    case 5:
        regs[kA] = uint8_t(a ^ v);
        F = kFlags[regs[kA]];
        return;
    default:
        regs[kA] = uint8_t(a | v);
        F = kFlags[regs[kA]];
        return;
    }
}

uint8_t Z80::Inc(uint8_t v) {
    const uint8_t r = uint8_t(v + 1);
    // C survives. H means the low nibble wrapped to 0, and only 0x7F to 0x80 overflows.
    F = uint8_t((F & C) | (r & (S | Y | X)) | (r ? 0 : Z) | ((r & 0x0F) ? 0 : H) | (v == 0x7F ? P : 0));
    return r;
}

uint8_t Z80::Dec(uint8_t v) {
    const uint8_t r = uint8_t(v - 1);
    // The borrow from bit 4 happens exactly when the old low nibble was 0.
    F = uint8_t((F & C) | N | (r & (S | Y | X)) | (r ? 0 : Z) | ((v & 0x0F) ? 0 : H) | (v == 0x80 ? P : 0));
    return r;
}

uint8_t Z80::Rotate(int operation, uint8_t v) {
    uint8_t r, c;
    switch (operation) {
    case 0: c = v >> 7; r = uint8_t((v << 1) | c); break;               // RLC
    case 1: c = v & 1; r = uint8_t((v >> 1) | (c << 7)); break;         // RRC
    case 2: c = v >> 7; r = uint8_t((v << 1) | (F & C)); break;         // RL
    case 3: c = v & 1; r = uint8_t((v >> 1) | ((F & C) << 7)); break;   // RR
    case 4: c = v >> 7; r = uint8_t(v << 1); break;                     // SLA
    case 5: c = v & 1; r = uint8_t((v >> 1) | (v & 0x80)); break;       // SRA
    case 6: c = v >> 7; r = uint8_t((v << 1) | 1); break;               // SLL
    default: c = v & 1; r = uint8_t(v >> 1); break;                     // SRL
    }
    // c is the bit shifted out. RL and RR have already used the old carry by now.
    F = uint8_t(kFlags[r] | c);
    return r;
}

void Z80::RotateA(int operation) {
    const uint8_t a = regs[kA];
    uint8_t r, c;
    switch (operation) {
    case 0: c = a >> 7; r = uint8_t((a << 1) | c); break;
    case 1: c = a & 1; r = uint8_t((a >> 1) | (c << 7)); break;
    case 2: c = a >> 7; r = uint8_t((a << 1) | (F & C)); break;
    default: c = a & 1; r = uint8_t((a >> 1) | ((F & C) << 7)); break;
    }
    regs[kA] = r;
    // Unlike Rotate, the accumulator forms keep S, Z and P.
    F = uint8_t((F & (S | Z | P)) | (r & (Y | X)) | c);
}

void Z80::Add16(int target, uint16_t v) {
    // The target is a prefix number: 0 adds to HL, 1 to IX, 2 to IY.
    const unsigned t = Pair(2, target);
    const unsigned r = t + v;
    // H is the carry out of bit 11, seen in bit 12 and moved down to bit 4.
    F = uint8_t((F & (S | Z | P)) | ((r >> 8) & (Y | X)) | (((t ^ v ^ r) >> 8) & H) | (r >> 16));
    SetPair(2, target, uint16_t(r));
}

void Z80::AdcHL(uint16_t v) {
    const unsigned hl = Pair(2, 0);
    const unsigned r = hl + v + (F & C);
    // Unlike Add16 this sets S, Z and P too; Z covers all 16 bits.
    F = uint8_t(((r >> 8) & (S | Y | X)) | ((r & 0xFFFF) ? 0 : Z) | (((hl ^ v ^ r) >> 8) & H) |
                (((hl ^ ~unsigned(v)) & (hl ^ r) & 0x8000) >> 13) | ((r >> 16) & C));
    SetPair(2, 0, uint16_t(r));
}

void Z80::SbcHL(uint16_t v) {
    const unsigned hl = Pair(2, 0);
    const unsigned r = hl - v - (F & C);
    F = uint8_t(((r >> 8) & (S | Y | X)) | ((r & 0xFFFF) ? 0 : Z) | (((hl ^ v ^ r) >> 8) & H) |
                (((hl ^ v) & (hl ^ r) & 0x8000) >> 13) | N | ((r >> 16) & C));
    SetPair(2, 0, uint16_t(r));
}

void Z80::Daa() {
    const uint8_t a = regs[kA];
    uint8_t correction = 0, carry = 0;
    // For BCD 15 + 27, A holds 0x3C; the low nibble 12 exceeds 9, so adding 0x06 gives 0x42.
    if ((a & 0x0F) > 9 || (F & H)) correction |= 0x06;
    if (a > 0x99 || (F & C)) {
        correction |= 0x60;
        carry = C;
    }
    const uint8_t r = (F & N) ? uint8_t(a - correction) : uint8_t(a + correction);
    F = uint8_t(kFlags[r] | (F & N) | ((a ^ r) & H) | carry);
    regs[kA] = r;
}

void Z80::Cpl() {
    regs[kA] = uint8_t(~regs[kA]);
    F = uint8_t((F & (S | Z | P | C)) | H | N | (regs[kA] & (Y | X)));
}

void Z80::Scf() { F = uint8_t((F & (S | Z | P)) | (regs[kA] & (Y | X)) | C); }

void Z80::Ccf() {
    // The old carry moves to H as C is inverted.
    F = uint8_t((F & (S | Z | P)) | ((F & C) ? H : 0) | (regs[kA] & (Y | X)) | ((F & C) ^ C));
}

void Z80::Neg() {
    const uint8_t v = regs[kA];
    // A must be saved before it is cleared, since Alu subtracts from A.
    regs[kA] = 0;
    Alu(2, v);
}

void Z80::Bit(int bit, uint8_t v, uint8_t yxSource) {
    uint8_t f = uint8_t((F & C) | H | (yxSource & (Y | X)));
    if (v & (1u << bit)) {
        if (bit == 7) f |= S;
    } else {
        // A clear bit sets P along with Z.
        f |= Z | P;
    }
    F = f;
}

void Z80::LoadAFromIR(uint8_t v) {
    regs[kA] = v;
    F = uint8_t((F & C) | (v & (S | Y | X)) | (v ? 0 : Z) | (IFF2 ? P : 0));
}

void Z80::Rrd() {
    const uint16_t hl = Pair(2, 0);
    const uint8_t m = Rd(hl);
    const uint8_t a = regs[kA];
    // The nibbles rotate right through A's low half: A 0x84 with memory 0x20 leaves 0x42 in memory
    // and 0x80 in A.
    Wr(hl, uint8_t((a << 4) | (m >> 4)));
    regs[kA] = uint8_t((a & 0xF0) | (m & 0x0F));
    F = uint8_t((F & C) | kFlags[regs[kA]]);
}

void Z80::Rld() {
    const uint16_t hl = Pair(2, 0);
    const uint8_t m = Rd(hl);
    const uint8_t a = regs[kA];
    Wr(hl, uint8_t((m << 4) | (a & 0x0F)));
    regs[kA] = uint8_t((a & 0xF0) | (m >> 4));
    F = uint8_t((F & C) | kFlags[regs[kA]]);
}

bool Z80::BlockLoad(int step, bool repeat) {
    const uint16_t hl = Pair(2, 0), de = Pair(1, 0);
    const uint8_t v = Rd(hl);
    Wr(de, v);
    SetPair(2, 0, uint16_t(hl + step));
    SetPair(1, 0, uint16_t(de + step));
    // BC is decremented before the test, so a start value of 0 wraps to 0xFFFF and repeats for
    // 65536 bytes.
    const uint16_t bc = uint16_t(Pair(0, 0) - 1);
    SetPair(0, 0, bc);
    const uint8_t n = uint8_t(v + regs[kA]);
    // Y and X come from the byte plus A, with Y taken from bit 1 rather than bit 5.
    F = uint8_t((F & (S | Z | C)) | (bc ? P : 0) | (n & X) | ((n & 0x02) ? Y : 0));
    return repeat && bc != 0;
}

bool Z80::BlockCompare(int step, bool repeat) {
    const uint16_t hl = Pair(2, 0);
    const uint8_t v = Rd(hl);
    const uint8_t a = regs[kA];
    const uint8_t r = uint8_t(a - v);
    const uint8_t h = (a ^ v ^ r) & H;
    SetPair(2, 0, uint16_t(hl + step));
    const uint16_t bc = uint16_t(Pair(0, 0) - 1);
    SetPair(0, 0, bc);
    const uint8_t n = uint8_t(r - (h ? 1 : 0));
    F = uint8_t((F & C) | N | (r & S) | (r ? 0 : Z) | h | (bc ? P : 0) | (n & X) | ((n & 0x02) ? Y : 0));
    // A match ends the repeat even with BC left over; Z then tells it from running out.
    return repeat && bc != 0 && r != 0;
}

}  // namespace arcrun
