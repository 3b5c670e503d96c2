// The 68000 instruction interpreter: operand resolution, the instruction
// groups and the entries that run one instruction. Its cycle values are part
// of the contract with translated code and must stay as they are.
#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#include "board/m68k/m68k.h"

namespace arcrun {

namespace {

using Operand = M68K::Operand;

// Per-mode costs, indexed by mode index (modes 0-6, then 7 + register).
constexpr uint8_t kOperandCycles[2][12] = {
    {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4},    // byte and word
    {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8}  // long
};
// Base costs of MOVEM into registers; 4 or 8 cycles per register moved are added to them. The zero
// entries belong to modes 0, 1, 4 and immediate.
constexpr uint8_t kToRegisters[12] = {0, 0, 16, 12, 0, 20, 22, 20, 24, 20, 22, 0};
constexpr uint8_t kToMemory[12] = {0, 0, 8, 0, 8, 12, 14, 12, 16, 0, 0, 0};
constexpr uint8_t kPea[12] = {0, 0, 12, 0, 0, 16, 20, 16, 20, 16, 20, 0};
constexpr uint8_t kLea[12] = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0};
constexpr uint8_t kJump[12] = {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14, 0};
// BTST, BCHG, BCLR, BSET on a data register.
constexpr uint8_t kCycles[4] = {6, 8, 10, 8};

// Indexed by size: 0 byte, 1 word, 2 long. The size field of an opcode can also be 3, so the group
// handlers branch off that value before they use these tables.
constexpr const uint32_t* kMask = M68K::kMask;
constexpr const uint32_t* kSign = M68K::kSign;
constexpr const uint32_t* kBytes = M68K::kBytes;

// Mode 7 with registers 5-7 decodes as an immediate; it is costed as one.
inline uint32_t ModeIndex(uint32_t mode, uint32_t reg) {
    // Register 0 to 3 of mode 7 become 7 to 10 and the rest fold into 11. Mode 7 with register 2,
    // for instance, costs what column 9 says.
    if (mode < 7) return mode;
    return reg < 4 ? 7 + reg : 11;
}

inline uint32_t Ea(uint32_t mode, uint32_t reg, uint32_t size) {
    // Cost of reaching and reading the operand, without the base cost of the instruction. The
    // comparison yields row 1 for long and row 0 for byte and word.
    return kOperandCycles[size == 2][ModeIndex(mode, reg)];
}

// The narrowing cast drops whatever lies above the operand, so callers may pass a full register.
// Byte 0x80 becomes 0xFFFFFF80, byte 0x7F stays 0x7F.
inline uint32_t SignExtend(uint32_t v, uint32_t size) {
    if (size == 0) return uint32_t(int32_t(int8_t(v)));
    if (size == 1) return uint32_t(int32_t(int16_t(v)));
    return v;
}

// Byte and word results leave the upper part of a data register alone: storing byte 0xAB into
// 0x12345678 gives 0x123456AB.
inline void SetLow(uint32_t& reg, uint32_t size, uint32_t value) {
    reg = (reg & ~kMask[size]) | (value & kMask[size]);
}

// Flags for moves and bitwise results. X is left as it was, and bits of r above the operand size
// are masked off here, so NOT can pass a plain ~v.
inline void Logic(M68K& c, uint32_t r, uint32_t size) {
    c.N = (r & kSign[size]) != 0;
    c.Z = (r & kMask[size]) == 0;
    c.V = 0;
    c.C = 0;
}

// x is the carry in, 0 or X. With keepZ a nonzero result clears Z but a zero result does not set
// it, so after a chain of ADDX steps Z speaks for the whole multi-word number.
inline uint32_t Add(M68K& c, uint32_t a, uint32_t b, uint32_t size, uint32_t x, bool keepZ) {
    const uint32_t m = kMask[size];
    a &= m;
    b &= m;
    // The sum is taken in 64 bits so that a long carry survives: 0xFFFFFFFF + 1 gives 0x100000000,
    // which exceeds m and sets C and X.
    const uint64_t sum = uint64_t(a) + b + x;
    const uint32_t r = uint32_t(sum) & m;
    c.C = c.X = sum > m;
    // Overflow means both operands share a sign that the result lacks. Byte 0x7F + 0x01 gives
    // 0x80, so V and N are set while C is clear.
    c.V = ((~(a ^ b) & (a ^ r)) & kSign[size]) != 0;
    c.N = (r & kSign[size]) != 0;
    c.Z = keepZ ? (c.Z && r == 0) : (r == 0);
    return r;
}

// Odd conditions are the negation of the even one before them. Conditions 0 and 1 ignore the
// flags; Group6 takes 1 for BSR before it asks here, while DBcc with condition 1 always counts.
inline bool Test(const M68K& c, uint32_t condition) {
    switch (condition & 15) {
        case 0: return true;
        case 1: return false;
        case 2: return !c.C && !c.Z;
        case 3: return c.C || c.Z;
        case 4: return !c.C;
        case 5: return c.C;
        case 6: return !c.Z;
        case 7: return c.Z;
        case 8: return !c.V;
        case 9: return c.V;
        case 10: return !c.N;
        case 11: return c.N;
        // After a subtraction N == V means signed greater or equal; N alone would be misleading
        // when the subtraction overflowed.
        case 12: return c.N == c.V;
        case 13: return c.N != c.V;
        case 14: return !c.Z && c.N == c.V;
        default: return c.Z || c.N != c.V;
    }
}

// One numbering for both register files, 0-7 data and 8-15 address, which matches the bit order of
// a MOVEM list.
inline uint32_t& Register(M68K& c, uint32_t i) { return i < 8 ? c.D[i] : c.A[i - 8]; }

// Passes the address of the opcode itself, not the current PC, so the stacked return address
// points at the instruction even when extension words were already fetched. The signature lets it
// stand directly in kGroups.
[[gnu::noinline]] void IllegalOp(M68K& c, uint32_t op) { c.Illegal(op, c.instructionAddress); }

// Shifts and rotates by any count 0-63; type 0 arithmetic, 1 logical,
// 2 rotate through X, 3 rotate.
uint32_t Shift(M68K& c, uint32_t type, bool left, uint32_t v, uint32_t count, uint32_t size) {
    // 8, 16 or 32. Counts reach 63, so the branches below separate counts at or beyond this width,
    // where a plain 32-bit shift would be undefined.
    const uint32_t bits = 8u << size;
    const uint32_t m = kMask[size];
    v &= m;
    c.V = 0;
    uint32_t r = v;
    if (count == 0) {
        // A zero count leaves X alone. C is cleared, except for the rotate through X, which copies
        // X into C; N and Z still follow from the unchanged value below.
        c.C = type == 2 ? c.X : 0;
    } else {
        switch (type) {
            case 0:
            case 1:
                if (left) {
                    if (count >= bits) {
                        r = 0;
                        // With count equal to the width, the last bit pushed out is bit 0 of the
                        // operand; beyond that only zeros leave. Byte 0x01 shifted left by 8 gives
                        // 0 with C and X set, by 9 gives 0 with both clear.
                        c.C = c.X = count == bits ? (v & 1) : 0;
                        // Shifting the operand out completely brings zeros into the sign position,
                        // so some step changes the sign unless the value was zero to begin with.
                        if (type == 0) c.V = v != 0;
                    } else {
                        // The wide type keeps the last bit shifted out at position `bits`. Byte
                        // 0x81 by 1 gives 0x102: the result is 0x02 and bit 8 supplies C and X.
                        const uint64_t w = uint64_t(v) << count;
                        r = uint32_t(w) & m;
                        c.C = c.X = (w >> bits) & 1;
                        if (type == 0) {
                            // The sign changes at some step unless the top
                            // count + 1 bits are all equal.
                            const uint64_t top = v >> (bits - 1 - count);
                            // A run of count + 1 ones. For a byte shifted by 1, 0x40 has top = 1
                            // against all = 3 and sets V; 0xC0 has top = 3 and does not.
                            const uint64_t all = (uint64_t(1) << (count + 1)) - 1;
                            c.V = top != 0 && top != all;
                        }
                    }
                } else if (type == 0) {
                    // Widened with its sign, so the right shift below fills with copies of the
                    // operand's own top bit and not with zeros.
                    const int64_t s = int64_t(int32_t(SignExtend(v, size)));
                    if (count >= bits) {
                        // Only sign copies are left, and the last bit shifted out is a sign copy
                        // too, hence 0 or all ones with C and X equal to the sign.
                        r = s < 0 ? m : 0;
                        c.C = c.X = s < 0;
                    } else {
                        r = uint32_t(s >> count) & m;
                        c.C = c.X = (v >> (count - 1)) & 1;
                    }
                } else {
                    if (count > bits) {
                        r = 0;
                        c.C = c.X = 0;
                    } else {
                        // A count equal to the width comes through here, as C still needs the top
                        // bit. The 64-bit shift keeps a long shifted by 32 defined and yields 0.
                        r = uint32_t(uint64_t(v) >> count);
                        c.C = c.X = (v >> (count - 1)) & 1;
                    }
                }
                break;
            case 2: {
                // X takes part in the rotation as one extra bit above the operand, so a byte turns
                // in a ring of 9 bits and the pattern repeats after 9 steps.
                const uint32_t width = bits + 1;
                const uint32_t n = count % width;
                if (n == 0) {
                    // A full turn, for example count 9 on a byte, restores both value and X; C
                    // just reports X.
                    c.C = c.X;
                } else {
                    const uint64_t ring = (uint64_t(1) << width) - 1;
                    uint64_t w = (uint64_t(c.X) << bits) | v;
                    // Both halves may carry bits beyond the ring, and the mask afterwards drops
                    // them. Byte 0x80 with X clear, left by 1, becomes 0x100: the result is 0 and
                    // X is set.
                    w = left ? ((w << n) | (w >> (width - n))) : ((w >> n) | (w << (width - n)));
                    w &= ring;
                    r = uint32_t(w) & m;
                    c.C = c.X = (w >> bits) & 1;
                }
                break;
            }
            default: {
                const uint32_t n = count % bits;
                // The test on n covers counts that are multiples of the width. Without it a long
                // would be shifted by 32, which is undefined.
                if (n) r = (left ? ((v << n) | (v >> (bits - n))) : ((v >> n) | (v << (bits - n)))) & m;
                // The bit that last went round is now at the end it entered: bit 0 after a left
                // rotate, the top bit after a right one. This holds for full turns as well. X is
                // not touched.
                c.C = left ? (r & 1) : ((r >> (bits - 1)) & 1);
                break;
            }
        }
    }
    c.N = (r & kSign[size]) != 0;
    c.Z = r == 0;
    return r;
}

// ---- group 0: immediates, bit operations, MOVEP ----

void BitOperation(M68K& c, uint32_t type, uint32_t number, uint32_t mode, uint32_t reg,
                  uint32_t extra) {
    // type is 0 test, 1 change, 2 clear, 3 set. On a data register the bit number counts modulo
    // 32; in memory a single byte is used and it counts modulo 8, so number 9 means bit 9 here but
    // bit 1 there. Z reports the bit before the change in both cases.
    if (mode == 0) {
        const uint32_t bit = 1u << (number & 31);
        uint32_t& d = c.D[reg];
        c.Z = (d & bit) == 0;
        if (type == 1) d ^= bit;
        else if (type == 2) d &= ~bit;
        else if (type == 3) d |= bit;
        c.instructionCycles += kCycles[type] + extra;
        return;
    }
    // Located once and used for both load and store: a second Locate would step (An)+ or -(An)
    // again and fetch further extension words.
    const Operand o = c.Locate(mode, reg, 0);
    uint32_t v = c.Load(o, 0);
    const uint32_t bit = 1u << (number & 7);
    c.Z = (v & bit) == 0;
    // A plain test must not write back, as a write would be an extra bus access.
    if (type) {
        if (type == 1) v ^= bit;
        else if (type == 2) v &= ~bit;
        else v |= bit;
        c.Store(o, 0, v);
    }
    c.instructionCycles += (type == 0 ? 4 : 8) + Ea(mode, reg, 0) + extra;
}

// Moves a register to or from alternate bytes of memory, highest byte at the lowest address. A
// long of 0x11223344 at address 1 puts 11, 22, 33 and 44 at 1, 3, 5 and 7.
void Movep(M68K& c, uint32_t op) {
    uint32_t& d = c.D[(op >> 9) & 7];
    const uint32_t address = c.A[op & 7] + uint32_t(int32_t(int16_t(c.Fetch())));
    const bool isLong = op & 0x40;
    // Bit 7 gives the direction: set is register to memory.
    if (op & 0x80) {
        if (isLong) {
            c.Write(address, 0, d >> 24);
            c.Write(address + 2, 0, d >> 16);
            c.Write(address + 4, 0, d >> 8);
            c.Write(address + 6, 0, d);
        } else {
            c.Write(address, 0, d >> 8);
            c.Write(address + 2, 0, d);
        }
    } else if (isLong) {
        uint32_t v = c.Read(address, 0) << 24;
        v |= c.Read(address + 2, 0) << 16;
        v |= c.Read(address + 4, 0) << 8;
        d = v | c.Read(address + 6, 0);
    } else {
        uint32_t v = c.Read(address, 0) << 8;
        v |= c.Read(address + 2, 0);
        // The word form replaces the low half of the register and keeps the upper half.
        SetLow(d, 1, v);
    }
    c.instructionCycles += isLong ? 24 : 16;
}

[[gnu::noinline]] void Group0(M68K& c, uint32_t op) {
    const uint32_t mode = (op >> 3) & 7, reg = op & 7, size = (op >> 6) & 3, type = (op >> 9) & 7;
    // Bit 8 set means the bit number comes from a register, so the field called type is a register
    // number here. Mode 1 has no bit operation, and that encoding is MOVEP.
    if (op & 0x100) {
        if (mode == 1) Movep(c, op);
        else BitOperation(c, size, c.D[type], mode, reg, 0);
        return;
    }
    if (type == 4) {
        // The bit number word precedes the extension words of the operand, so it has to be fetched
        // before BitOperation calls Locate. The 4 passed along pays for this extra word.
        const uint32_t number = c.Fetch() & 0xFF;
        BitOperation(c, size, number, mode, reg, 4);
        return;
    }
    // Matches low bytes 0x3C and 0x7C, mode 7 with register 4, where an immediate destination
    // really means the status register: the byte form works on the condition codes, the word form
    // on all of SR. Only OR, AND and EOR exist in this form.
    if ((op & 0xBF) == 0x3C && size < 2) {
        if (type != 0 && type != 1 && type != 5) return IllegalOp(c, op);
        const uint32_t imm = c.Fetch();
        const uint32_t old = size == 0 ? (c.SR() & 0xFF) : c.SR();
        const uint32_t r = type == 0 ? (old | imm) : type == 1 ? (old & imm) : (old ^ imm);
        if (size == 0) c.LoadCCR(r);
        else c.LoadSR(r);
        c.instructionCycles += 20;
        return;
    }
    if (size == 3) return IllegalOp(c, op);
    // The immediate comes before the operand's own extension words in the instruction stream, so
    // this fetch must stay ahead of Locate. A byte immediate still takes a whole word, of which
    // the low half counts.
    const uint32_t imm = size == 2 ? c.Fetch32() : (c.Fetch() & kMask[size]);
    const Operand o = c.Locate(mode, reg, size);
    if (type == 7) return IllegalOp(c, op);
    const uint32_t v = c.Load(o, size);
    const bool reg_ = mode < 2;
    if (type == 6) {
        // CMPI is a subtraction whose result is dropped. X stays as it was because setX is false.
        c.Sub(v, imm, size, false, false, false);
        c.instructionCycles += reg_ ? (size == 2 ? 14 : 8) : (size == 2 ? 12 : 8) + Ea(mode, reg, size);
        return;
    }
    uint32_t r;
    switch (type) {
        case 0: r = v | imm; Logic(c, r, size); break;
        case 1: r = v & imm; Logic(c, r, size); break;
        case 2: r = c.Sub(v, imm, size, false, false, true); break;
        case 3: r = Add(c, v, imm, size, 0, false); break;
        default: r = v ^ imm; Logic(c, r, size); break;
    }
    // Goes back to the same Operand, so a postincrement or predecrement has taken effect exactly
    // once. Of the operations above, only the subtraction and the addition change X.
    c.Store(o, size, r);
    c.instructionCycles += reg_ ? (size == 2 ? 16 : 8) : (size == 2 ? 20 : 12) + Ea(mode, reg, size);
}

// ---- groups 1-3: MOVE and MOVEA ----

// Memory address of a mode 2-6 operand, with the mode fixed at compile time.
template <uint32_t Size, uint32_t Mode>
inline uint32_t Address(M68K& c, uint32_t reg) {
    if constexpr (Mode == 2) {
        return c.A[reg];
    } else if constexpr (Mode == 3) {
        const uint32_t a = c.A[reg];
        // The address before the step is returned. Bytes through A7 move it by 2 so the stack
        // pointer stays even; through another register they move it by 1.
        c.A[reg] += Size == 0 && reg == 7 ? 2 : kBytes[Size];
        return a;
    } else if constexpr (Mode == 4) {
        c.A[reg] -= Size == 0 && reg == 7 ? 2 : kBytes[Size];
        return c.A[reg];
    } else if constexpr (Mode == 5) {
        return c.A[reg] + uint32_t(int32_t(int16_t(c.Fetch())));
    } else {
        // The base is taken before the extension word is fetched and decoded by Index.
        const uint32_t base = c.A[reg];
        return base + c.Index(c.Fetch());
    }
}

// Yields the source value and performs its side effects, with register and immediate values
// already cut to the operand size.
template <uint32_t Size, uint32_t Mode>
inline uint32_t Source(M68K& c, uint32_t reg) {
    if constexpr (Mode == 0) {
        return c.D[reg] & kMask[Size];
    } else if constexpr (Mode == 1) {
        return c.A[reg] & kMask[Size];
    } else if constexpr (Mode == 7) {
        // Absolute short addresses are sign-extended: 0x8000 stands for 0xFFFF8000, the top of the
        // address space.
        if (reg == 0) return c.Read(uint32_t(int32_t(int16_t(c.Fetch()))), Size);
        if (reg == 1) return c.Read(c.Fetch32(), Size);
        if (reg == 4) return Size == 2 ? c.Fetch32() : (c.Fetch() & kMask[Size]);
        // The PC-relative modes take the general path, since Locate marks them as program reads
        // and Load then uses ReadProgram.
        return c.Load(c.Locate(7, reg, Size), Size);
    } else {
        return c.Read(Address<Size, Mode>(c, reg), Size);
    }
}

// MOVE and MOVEA with both modes fixed at compile time: one handler per
// size and mode pair, so the hottest instruction decodes nothing at run time.
template <uint32_t Size, uint32_t Sm, uint32_t Dm>
void MoveT(M68K& c, uint32_t op) {
    const uint32_t sr = op & 7, dr = (op >> 9) & 7;
    // The source is finished before the destination is looked at: its extension words come first,
    // and in a case such as MOVE.L A0,-(A0) the value stored is A0 before the decrement.
    const uint32_t v = Source<Size, Sm>(c, sr);
    if constexpr (Dm == 1) {
        // MOVEA fills the whole address register, sign-extending a word, and leaves the flags
        // alone, so it returns without reaching Logic.
        c.A[dr] = SignExtend(v, Size);
        c.instructionCycles += Ea(Sm, sr, Size) + 4;
    } else {
        if constexpr (Dm == 0) SetLow(c.D[dr], Size, v);
        else if constexpr (Dm == 7) {
            // The destination address is fetched only now, after any extension words the source
            // used.
            if (dr == 0) c.Write(uint32_t(int32_t(int16_t(c.Fetch()))), Size, v);
            else if (dr == 1) c.Write(c.Fetch32(), Size, v);
            else c.Store(c.Locate(7, dr, Size), Size, v);
        }
        else c.Write(Address<Size, Dm>(c, dr), Size, v);
        Logic(c, v, Size);
        c.instructionCycles += Ea(Sm, sr, Size) + 4 + Ea(Dm, dr, Size);
    }
}

using Handler = void (*)(M68K&, uint32_t);

template <uint32_t Size, std::size_t... I>
constexpr std::array<Handler, 64> MoveHandlers(std::index_sequence<I...>) {
    return {&MoveT<Size, uint32_t(I & 7), uint32_t(I >> 3)>...};
}

// Indexed by size (0 byte, 1 word, 2 long), then opcode bits 3-8.
constexpr std::array<Handler, 64> kMoves[3] = {
    MoveHandlers<0>(std::make_index_sequence<64>{}),
    MoveHandlers<1>(std::make_index_sequence<64>{}),
    MoveHandlers<2>(std::make_index_sequence<64>{}),
};

// ---- group 4: miscellaneous ----

void MovemToMemory(M68K& c, uint32_t op) {
    const uint32_t size = (op & 0x40) ? 2 : 1, bytes = kBytes[size];
    const uint32_t mode = (op >> 3) & 7, reg = op & 7;
    // The register list follows the opcode directly, so it is read before Locate consumes the
    // extension words of the address.
    const uint32_t list = c.Fetch();
    uint32_t count = 0;
    if (mode == 4) {
        // Highest register first, each below the previous; An is written
        // with the value it had before the instruction.
        uint32_t address = c.A[reg];
        // For -(An) the list is reversed: bit 0 is A7 and bit 15 is D0. With A0 = 0x1000 and long
        // list 0x8001, A7 goes to 0xFFC and D0 to 0xFF8, so in memory the lower register number
        // still has the lower address.
        for (uint32_t i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            address -= bytes;
            c.Write(address, size, Register(c, 15 - i));
            ++count;
        }
        c.A[reg] = address;
    } else {
        uint32_t address = mode == 3 ? c.A[reg] : c.Locate(mode, reg, size).value;
        for (uint32_t i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            c.Write(address, size, Register(c, i));
            address += bytes;
            ++count;
        }
        if (mode == 3) c.A[reg] = address;
    }
    // An empty list moves nothing and costs the base alone.
    c.instructionCycles += kToMemory[ModeIndex(mode, reg)] + count * (size == 2 ? 8 : 4);
}

void MovemToRegisters(M68K& c, uint32_t op) {
    const uint32_t size = (op & 0x40) ? 2 : 1, bytes = kBytes[size];
    const uint32_t mode = (op >> 3) & 7, reg = op & 7;
    const uint32_t list = c.Fetch();
    uint32_t address;
    bool program = false;
    if (mode == 3) {
        // Taken straight from An, because Locate would advance the register by one operand while
        // the step here depends on how many registers are loaded.
        address = c.A[reg];
    } else {
        const Operand o = c.Locate(mode, reg, size);
        address = o.value;
        // Remembered so that a list read relative to PC goes through ReadProgram for its data as
        // well.
        program = o.kind == Operand::kProgram;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        if (!(list & (1u << i))) continue;
        const uint32_t v = program ? c.ReadProgram(address, size) : c.Read(address, size);
        // Word loads fill all 32 bits, in data registers too: 0x8000 arrives as 0xFFFF8000.
        Register(c, i) = SignExtend(v, size);
        address += bytes;
        ++count;
    }
    // Written after the loop, so if An is itself in the list the final address replaces the value
    // just loaded. Loading three longs from (A7)+ costs 12 + 3 * 8 = 36.
    if (mode == 3) c.A[reg] = address;
    c.instructionCycles += kToRegisters[ModeIndex(mode, reg)] + count * (size == 2 ? 8 : 4);
}

void Group4E(M68K& c, uint32_t op) {
    const uint32_t low = op & 0xFF;
    // JSR, or JMP when bit 6 is set. Locate is used for the address alone; nothing is read from
    // the target operand.
    if (low >= 0x80) {
        const uint32_t mode = (op >> 3) & 7, reg = op & 7, index = ModeIndex(mode, reg);
        const uint32_t target = c.Locate(mode, reg, 2).value;
        if (op & 0x40) {
            c.instructionCycles += kJump[index];
        } else {
            c.A[7] -= 4;
            // Locate has already consumed the extension words, so PC is the address after the
            // complete instruction and serves as the return address.
            c.Write(c.A[7], 2, c.PC);
            c.instructionCycles += kJump[index] + 8;
        }
        c.PC = target;
        // Set when the target depends on a register: the register-based modes up to 6, and PC with
        // index, which is 10. For absolute and PC-with-displacement targets it is cleared.
        c.computedJump = index <= 6 || index == 10;
        return;
    }
    if (low < 0x40) return IllegalOp(c, op);
    if (low < 0x50) {
        // TRAP 0 to 15 use vectors 32 to 47. PC already points past the instruction, so the
        // handler returns to the next one, and level -1 leaves the interrupt mask alone.
        c.Exception(32 + (op & 15), c.PC, -1);
        c.instructionCycles += 38;
        return;
    }
    if (low < 0x58) {
        uint32_t& an = c.A[op & 7];
        const uint32_t displacement = uint32_t(int32_t(int16_t(c.Fetch())));
        // LINK A7 pushes the stack pointer as it was before the push.
        const uint32_t saved = an;
        c.A[7] -= 4;
        c.Write(c.A[7], 2, saved);
        an = c.A[7];
        // The displacement is applied after the frame pointer is set. With A7 = 0x1000, LINK
        // A6,#-8 saves A6 at 0xFFC, sets A6 to 0xFFC and leaves A7 at 0xFF4.
        c.A[7] += displacement;
        c.instructionCycles += 16;
        return;
    }
    if (low < 0x60) {
        // UNLK A7 ends with the loaded value: the load is the last step.
        uint32_t& an = c.A[op & 7];
        const uint32_t frame = an;
        const uint32_t loaded = c.Read(frame, 2);
        // Must come before the assignment to an, which may be A7 itself and would otherwise be
        // overwritten here.
        c.A[7] = frame + 4;
        an = loaded;
        c.instructionCycles += 12;
        return;
    }
    if (low < 0x70) {
        // otherStack holds the stack pointer not currently in A7; in supervisor state that is the
        // user one. Bit 3 set copies it to An, clear loads it from An.
        if (op & 8) c.A[op & 7] = c.otherStack;
        else c.otherStack = c.A[op & 7];
        c.instructionCycles += 4;
        return;
    }
    switch (low) {
        // RESET costs time here and changes no state.
        case 0x70: c.instructionCycles += 132; return;
        case 0x71: c.instructionCycles += 4; return;
        case 0x72: {
            const uint32_t imm = c.Fetch();
            // The new status is in place before the processor stops, because its mask decides
            // which interrupt TakeInterrupt lets end the stop.
            c.LoadSR(imm);
            c.stopped = 1;
            c.instructionCycles += 4;
            return;
        }
        case 0x73: {
            const uint32_t word = c.Read(c.A[7], 1);
            c.A[7] += 2;
            c.PC = c.Read(c.A[7], 2);
            c.A[7] += 4;
            // SR is popped first but loaded last. It can change S and so which stack A7 refers to,
            // and both pops have to come from the stack that holds the frame.
            c.LoadSR(word);
            c.instructionCycles += 20;
            return;
        }
        case 0x75:
            c.PC = c.Read(c.A[7], 2);
            c.A[7] += 4;
            c.computedJump = 1;
            c.instructionCycles += 16;
            return;
        case 0x76:
            // The trap is taken only with V set; the pushed PC is that of the following
            // instruction.
            if (c.V) {
                c.Exception(7, c.PC, -1);
                c.instructionCycles += 34;
            } else {
                c.instructionCycles += 4;
            }
            return;
        case 0x77: {
            const uint32_t word = c.Read(c.A[7], 1);
            c.A[7] += 2;
            c.PC = c.Read(c.A[7], 2);
            c.A[7] += 4;
            // Only the condition codes are taken from the popped word, unlike case 0x73 above, so
            // the processor state and the interrupt mask stay as they are.
            c.LoadCCR(word);
            c.computedJump = 1;
            c.instructionCycles += 20;
            return;
        }
        default: return IllegalOp(c, op);
    }
}

[[gnu::noinline]] void Group4(M68K& c, uint32_t op) {
    const uint32_t mode = (op >> 3) & 7, reg = op & 7, size = (op >> 6) & 3;
    if (op & 0x100) {
        const uint32_t n = (op >> 9) & 7;
        if ((op & 0x1C0) == 0x1C0) {
            // LEA keeps the address that Locate works out. Memory is not read and no flag changes.
            c.A[n] = c.Locate(mode, reg, 2).value;
            c.instructionCycles += kLea[ModeIndex(mode, reg)];
        } else if ((op & 0x1C0) == 0x180) {
            const int32_t bound = int16_t(c.Load(c.Locate(mode, reg, 1), 1));
            const int32_t v = int16_t(c.D[n]);
            c.instructionCycles += 10 + Ea(mode, reg, 1);
            // A signed word check against 0..bound. N is written only when the check fails, 1
            // below zero and 0 above the bound, and before Exception, since the status pushed
            // there has to carry it.
            if (v < 0 || v > bound) {
                c.N = v < 0;
                c.Exception(6, c.PC, -1);
                c.instructionCycles += 30;
            }
        } else {
            IllegalOp(c, op);
        }
        return;
    }
    const bool reg_ = mode < 2;
    switch ((op >> 8) & 0xF) {
        case 0x0:
        case 0x2:
        case 0x4:
        case 0x6: {
            // For sizes 0-2 this is NEGX, CLR, NEG, NOT. For size 3 it is move from SR, an opcode
            // not run, move to CCR and move to SR.
            const uint32_t which = (op >> 9) & 3;
            if (size == 3) {
                if (which == 0) {
                    if (mode == 0) {
                        SetLow(c.D[reg], 1, c.SR());
                        c.instructionCycles += 6;
                    } else {
                        c.Store(c.Locate(mode, reg, 1), 1, c.SR());
                        c.instructionCycles += 8 + Ea(mode, reg, 1);
                    }
                } else if (which == 1) {
                    IllegalOp(c, op);
                } else {
                    const uint32_t v = c.Load(c.Locate(mode, reg, 1), 1);
                    if (which == 2) c.LoadCCR(v);
                    else c.LoadSR(v);
                    c.instructionCycles += 12 + Ea(mode, reg, 1);
                }
                return;
            }
            const Operand o = c.Locate(mode, reg, size);
            uint32_t r;
            // CLR stores zero without loading the operand first, so memory sees one write and no
            // read. X is left alone.
            if (which == 1) {
                r = 0;
                c.N = 0;
                c.Z = 1;
                c.V = 0;
                c.C = 0;
            } else {
                const uint32_t v = c.Load(o, size);
                // NEGX subtracts the operand and X from zero and can clear Z but not set it; NEG
                // below sets Z from its own result.
                if (which == 0) r = c.Sub(0, v, size, true, true, true);
                else if (which == 2) r = c.Sub(0, v, size, false, false, true);
                else {
                    r = ~v;
                    Logic(c, r, size);
                }
            }
            c.Store(o, size, r);
            c.instructionCycles += reg_ ? (size == 2 ? 6 : 4) : (size == 2 ? 12 : 8) + Ea(mode, reg, size);
            return;
        }
        case 0x8:
            if (size == 0) {
                const Operand o = c.Locate(mode, reg, 0);
                const uint32_t v = c.Load(o, 0);
                int32_t r = 0 - int32_t(v) - int32_t(c.X);
                // Decimal negation in binary steps. Any nonzero low digit or X borrows from the
                // high digit, which costs 6 more. For 0x25 with X clear: -0x25, then -0x2B, then
                // less 0x60 gives -0x8B, whose low byte is 0x75, that is 100 - 25.
                if (c.X + (v & 0xF) != 0) r -= 6;
                if (r < 0) {
                    c.C = c.X = 1;
                    r -= 0x60;
                } else {
                    c.C = c.X = 0;
                }
                // Z can only be cleared, so that it covers a number of several bytes. X was
                // consumed above before being replaced by the new borrow.
                c.Z = c.Z && (r & 0xFF) == 0;
                c.N = (r >> 7) & 1;
                c.Store(o, 0, uint32_t(r));
                c.instructionCycles += reg_ ? 6 : 8 + Ea(mode, reg, 0);
            } else if (mode == 0) {
                uint32_t& d = c.D[reg];
                if (size == 1) {
                    // SWAP exchanges the two halves, and its flags describe the full 32-bit
                    // result.
                    d = (d >> 16) | (d << 16);
                    Logic(c, d, 2);
                } else if (size == 2) {
                    // Byte to word: the upper half of the register is kept. The branch after this
                    // one extends a word over the whole register.
                    SetLow(d, 1, SignExtend(d, 0));
                    Logic(c, d, 1);
                } else {
                    d = SignExtend(d, 1);
                    Logic(c, d, 2);
                }
                c.instructionCycles += 4;
            } else if (size == 1) {
                // The address is worked out before A7 moves, so a PEA based on A7 pushes an
                // address computed from the old stack pointer.
                const uint32_t address = c.Locate(mode, reg, 2).value;
                c.A[7] -= 4;
                c.Write(c.A[7], 2, address);
                c.instructionCycles += kPea[ModeIndex(mode, reg)];
            } else {
                MovemToMemory(c, op);
            }
            return;
        case 0xA:
            // This opcode would otherwise match the size 3 case below, so it has to be tested
            // first.
            if (op == 0x4AFC) return IllegalOp(c, op);
            if (size == 3) {
                const Operand o = c.Locate(mode, reg, 0);
                const uint32_t v = c.Load(o, 0);
                // The flags describe the byte as it was read, before bit 7 is set in the value
                // stored back.
                Logic(c, v, 0);
                c.Store(o, 0, v | 0x80);
                c.instructionCycles += mode == 0 ? 4 : 10 + Ea(mode, reg, 0);
            } else {
                Logic(c, c.Load(c.Locate(mode, reg, size), size), size);
                c.instructionCycles += 4 + Ea(mode, reg, size);
            }
            return;
        case 0xC:
            if (op & 0x80) MovemToRegisters(c, op);
            else IllegalOp(c, op);
            return;
        case 0xE: return Group4E(c, op);
        default: return IllegalOp(c, op);
    }
}

// ---- group 5: ADDQ, SUBQ, Scc, DBcc ----

[[gnu::noinline]] void Group5(M68K& c, uint32_t op) {
    const uint32_t mode = (op >> 3) & 7, reg = op & 7, size = (op >> 6) & 3;
    if (size == 3) {
        const bool holds = Test(c, op >> 8);
        if (mode == 1) {
            // The displacement counts from its own word, so the base is saved before Fetch moves
            // PC. The fetch happens even if the condition holds, as PC must pass that word.
            const uint32_t base = c.PC;
            const uint32_t displacement = uint32_t(int32_t(int16_t(c.Fetch())));
            if (holds) {
                c.instructionCycles += 12;
                return;
            }
            uint32_t& d = c.D[reg];
            // Only the low word counts, and the loop ends when it passes zero: starting from 0 it
            // becomes 0xFFFF and falls through. A counter of 2 therefore runs the loop body three
            // times.
            const uint32_t low = (d - 1) & 0xFFFF;
            d = (d & 0xFFFF0000) | low;
            if (low != 0xFFFF) {
                c.PC = base + displacement;
                c.instructionCycles += 10;
            } else {
                c.instructionCycles += 14;
            }
            return;
        }
        if (mode == 0) {
            SetLow(c.D[reg], 0, holds ? 0xFF : 0);
            c.instructionCycles += holds ? 6 : 4;
        } else {
            // The byte is stored without being loaded first.
            c.Store(c.Locate(mode, reg, 0), 0, holds ? 0xFF : 0);
            c.instructionCycles += 8 + Ea(mode, reg, 0);
        }
        return;
    }
    uint32_t data = (op >> 9) & 7;
    // The three-bit field holds 1 to 7 directly, and 0 stands for 8.
    if (data == 0) data = 8;
    const bool sub = op & 0x100;
    // An address register changes over its full 32 bits whatever the size field says, and the
    // flags are not touched. 0u - data wraps, so the addition subtracts.
    if (mode == 1) {
        c.A[reg] += sub ? 0u - data : data;
        c.instructionCycles += 8;
        return;
    }
    if (mode == 0) {
        uint32_t& d = c.D[reg];
        SetLow(d, size, sub ? c.Sub(d, data, size, false, false, true) : Add(c, d, data, size, 0, false));
        c.instructionCycles += size == 2 ? 8 : 4;
        return;
    }
    const Operand o = c.Locate(mode, reg, size);
    const uint32_t v = c.Load(o, size);
    c.Store(o, size, sub ? c.Sub(v, data, size, false, false, true) : Add(c, v, data, size, 0, false));
    c.instructionCycles += (size == 2 || !sub ? 12 : 8) + Ea(mode, reg, size);
}

// ---- group 6: branches ----

[[gnu::noinline]] void Group6(M68K& c, uint32_t op) {
    const uint32_t condition = (op >> 8) & 15;
    // Both displacement forms count from the word after the opcode, so the base is saved before a
    // possible Fetch.
    const uint32_t base = c.PC;
    uint32_t displacement = uint32_t(int32_t(int8_t(op)));
    // A zero low byte says that a 16-bit displacement follows; other values are the signed
    // displacement itself.
    const bool wordForm = (op & 0xFF) == 0;
    if (wordForm) displacement = uint32_t(int32_t(int16_t(c.Fetch())));
    if (condition == 1) {
        c.A[7] -= 4;
        // PC, not base, is the return address, as it lies past the displacement word. A word-form
        // BSR at 0x1000 has base 0x1002 and pushes 0x1004.
        c.Write(c.A[7], 2, c.PC);
        c.PC = base + displacement;
        c.instructionCycles += 18;
        return;
    }
    if (Test(c, condition)) {
        c.PC = base + displacement;
        c.instructionCycles += 10;
    } else {
        c.instructionCycles += wordForm ? 12 : 8;
    }
}

// ---- groups 8 and 12: OR/AND, division/multiplication, BCD, EXG ----

void Divide(M68K& c, uint32_t op) {
    const uint32_t mode = (op >> 3) & 7, reg = op & 7;
    uint32_t& d = c.D[(op >> 9) & 7];
    const uint32_t divisor = c.Load(c.Locate(mode, reg, 1), 1);
    if (divisor == 0) {
        // Cleared before Exception, which pushes the status. The destination register keeps its
        // value and the handler returns to the next instruction.
        c.C = c.V = c.Z = c.N = 0;
        c.Exception(5, c.PC, -1);
        c.instructionCycles += 42;
        return;
    }
    c.C = 0;
    if (!(op & 0x100)) {
        // Equivalent to a zero quotient, and it has to be read before d is overwritten with the
        // result.
        c.Z = d < divisor;
        const uint32_t q = d / divisor;
        // A quotient beyond 16 bits sets V and leaves the register unchanged.
        if (q > 0xFFFF) {
            c.V = c.N = 1;
        } else {
            c.V = 0;
            c.N = (q >> 15) & 1;
            // Remainder in the upper half, quotient in the lower. 100000 / 7 gives 14285 remainder
            // 5, stored as 0x000537CD.
            d = ((d % divisor) << 16) | q;
        }
        c.instructionCycles += 140 + Ea(mode, reg, 1);
        return;
    }
    // 64-bit arithmetic keeps 0x80000000 / -1 defined.
    const int64_t dividend = int32_t(d);
    const int64_t by = int16_t(divisor);
    c.Z = 0;
    const int64_t magnitude = dividend < 0 ? -dividend : dividend;
    const int64_t byMagnitude = by < 0 ? -by : by;
    // Catches quotients of magnitude 65536 and up without dividing; Z stays clear there. Smaller
    // ones that still miss the signed word range are caught after the division: 40000 / 1 gets
    // past this test and sets V below.
    if (magnitude >= byMagnitude * 65536 && by != -32768) {
        c.V = c.N = 1;
    } else {
        const int64_t q = dividend / by, r = dividend % by;
        c.Z = q == 0;
        if (q >= -32768 && q <= 32767) {
            c.V = 0;
            c.N = (uint64_t(q) >> 15) & 1;
            // Division truncates toward zero, so the remainder has the sign of the dividend. -7 /
            // 2 gives quotient -3 and remainder -1, stored as 0xFFFFFFFD.
            d = ((uint32_t(r) & 0xFFFF) << 16) | (uint32_t(q) & 0xFFFF);
        } else {
            c.V = c.N = 1;
        }
    }
    c.instructionCycles += 158 + Ea(mode, reg, 1);
}

void Multiply(M68K& c, uint32_t op) {
    const uint32_t mode = (op >> 3) & 7, reg = op & 7;
    uint32_t& d = c.D[(op >> 9) & 7];
    const uint32_t source = c.Load(c.Locate(mode, reg, 1), 1);
    uint32_t product;
    if (op & 0x100) {
        product = uint32_t(int32_t(int16_t(source)) * int32_t(int16_t(d)));
        // The signed form costs 2 cycles for each change between neighbouring bits of the source,
        // with a 0 appended below bit 0. 0xFFFF has one change and costs 40 before the operand
        // cost.
        c.instructionCycles += 38 + 2 * std::popcount((source ^ (source << 1)) & 0xFFFF);
    } else {
        product = source * (d & 0xFFFF);
        // The unsigned form costs 2 cycles per set bit of the source, so 0xFFFF costs 38 + 32 =
        // 70.
        c.instructionCycles += 38 + 2 * std::popcount(source);
    }
    d = product;
    Logic(c, product, 2);
    c.instructionCycles += Ea(mode, reg, 1);
}

// ABCD (add) or SBCD, register or -(Ay),-(Ax) form.
void Decimal(M68K& c, uint32_t op, bool add) {
    const uint32_t rx = (op >> 9) & 7, ry = op & 7;
    if (op & 8) {
        // The source register is stepped and read before the destination register. If both are the
        // same register, the two operands are successive bytes downwards. A7 again moves by 2.
        c.A[ry] -= ry == 7 ? 2 : 1;
        const uint32_t source = c.Read(c.A[ry], 0);
        c.A[rx] -= rx == 7 ? 2 : 1;
        const uint32_t destination = c.Read(c.A[rx], 0);
        c.Write(c.A[rx], 0, c.Bcd(add, source, destination));
        c.instructionCycles += 18;
    } else {
        SetLow(c.D[rx], 0, c.Bcd(add, c.D[ry], c.D[rx]));
        c.instructionCycles += 6;
    }
}

template <bool isAnd>
[[gnu::noinline]] void Group8C(M68K& c, uint32_t op) {
    const uint32_t mode = (op >> 3) & 7, reg = op & 7, size = (op >> 6) & 3, rx = (op >> 9) & 7;
    if (size == 3) return isAnd ? Multiply(c, op) : Divide(c, op);
    // Bit 8 set with bits 4-7 clear is a byte operation with mode 0 or 1, which cannot be a memory
    // destination. That encoding is the decimal instruction.
    if ((op & 0x1F0) == 0x100) return Decimal(c, op, isAnd);
    // In the AND group the remaining register encodings with bit 8 set are EXG. Byte size is
    // excluded because the decimal test above has already taken it.
    if (isAnd && (op & 0x100) && mode < 2 && size != 0) {
        uint32_t& a = size == 1 && mode == 0 ? c.D[rx] : size == 1 ? c.A[rx] : c.D[rx];
        uint32_t& b = size == 1 && mode == 0 ? c.D[reg] : c.A[reg];
        // Full 32-bit exchange through a copy, without touching flags.
        const uint32_t t = a;
        a = b;
        b = t;
        c.instructionCycles += 6;
        return;
    }
    const uint32_t extra = size == 2 ? 2 : 0;
    if (!(op & 0x100)) {
        // The data register is taken unmasked; stray upper bits do no harm because SetLow and
        // Logic both mask to the operand size.
        const uint32_t v = mode == 0 ? c.D[reg] : c.Load(c.Locate(mode, reg, size), size);
        uint32_t& d = c.D[rx];
        const uint32_t r = isAnd ? (d & v) : (d | v);
        SetLow(d, size, r);
        Logic(c, r, size);
        c.instructionCycles += 4 + Ea(mode, reg, size) + extra;
        return;
    }
    const Operand o = c.Locate(mode, reg, size);
    const uint32_t v = c.Load(o, size);
    const uint32_t r = isAnd ? (v & c.D[rx]) : (v | c.D[rx]);
    c.Store(o, size, r);
    Logic(c, r, size);
    c.instructionCycles += 8 + Ea(mode, reg, size) + 2 * extra;
}

// ---- groups 9 and 13: SUB/ADD, SUBA/ADDA, SUBX/ADDX ----

template <bool sub>
[[gnu::noinline]] void Group9D(M68K& c, uint32_t op) {
    const uint32_t mode = (op >> 3) & 7, reg = op & 7, size = (op >> 6) & 3, rx = (op >> 9) & 7;
    if (size == 3) {
        const uint32_t s = (op & 0x100) ? 2 : 1;
        // A word source is sign-extended and then applied to the whole address register. The flags
        // stay as they were.
        const uint32_t v = SignExtend(mode == 0 ? c.D[reg] : c.Load(c.Locate(mode, reg, s), s), s);
        c.A[rx] = sub ? c.A[rx] - v : c.A[rx] + v;
        c.instructionCycles += (s == 2 ? 6 : 8) + Ea(mode, reg, s);
        return;
    }
    // Bit 8 set with mode 0 or 1 is the form with X. Bit 3 then selects between memory operands
    // with predecrement and data registers.
    if ((op & 0x130) == 0x100) {
        if (op & 8) {
            const uint32_t step = kBytes[size];
            c.A[reg] -= size == 0 && reg == 7 ? 2 : step;
            const uint32_t source = c.Read(c.A[reg], size);
            c.A[rx] -= size == 0 && rx == 7 ? 2 : step;
            const uint32_t destination = c.Read(c.A[rx], size);
            // X goes in as borrow or carry and Z is kept, so running this from the lowest to the
            // highest word handles numbers wider than a register. The operand order matters:
            // destination minus source.
            const uint32_t r = sub ? c.Sub(destination, source, size, true, true, true)
                                   : Add(c, destination, source, size, c.X, true);
            c.Write(c.A[rx], size, r);
            c.instructionCycles += size == 2 ? 30 : 18;
        } else {
            uint32_t& d = c.D[rx];
            const uint32_t s = c.D[reg];
            SetLow(d, size, sub ? c.Sub(d, s, size, true, true, true) : Add(c, d, s, size, c.X, true));
            c.instructionCycles += size == 2 ? 8 : sub ? 6 : 4;
        }
        return;
    }
    const uint32_t extra = size == 2 ? 2 : 0;
    if (!(op & 0x100)) {
        const uint32_t v = mode == 0 ? c.D[reg] : c.Load(c.Locate(mode, reg, size), size);
        uint32_t& d = c.D[rx];
        SetLow(d, size, sub ? c.Sub(d, v, size, false, false, true) : Add(c, d, v, size, 0, false));
        c.instructionCycles += 4 + Ea(mode, reg, size) + extra;
        return;
    }
    const Operand o = c.Locate(mode, reg, size);
    const uint32_t v = c.Load(o, size);
    // With bit 8 set the operand in memory is the left side: memory minus register, written back
    // to memory.
    c.Store(o, size, sub ? c.Sub(v, c.D[rx], size, false, false, true) : Add(c, v, c.D[rx], size, 0, false));
    c.instructionCycles += 8 + Ea(mode, reg, size) + 2 * extra;
}

// ---- group 11: CMP, CMPA, CMPM, EOR ----

[[gnu::noinline]] void GroupB(M68K& c, uint32_t op) {
    const uint32_t mode = (op >> 3) & 7, reg = op & 7, size = (op >> 6) & 3, rx = (op >> 9) & 7;
    if (size == 3) {
        const uint32_t s = (op & 0x100) ? 2 : 1;
        const uint32_t v = SignExtend(mode == 0 ? c.D[reg] : c.Load(c.Locate(mode, reg, s), s), s);
        // The comparison covers 32 bits even for a word source, which was sign-extended above. X
        // is not changed.
        c.Sub(c.A[rx], v, 2, false, false, false);
        c.instructionCycles += 6 + Ea(mode, reg, s);
        return;
    }
    if (!(op & 0x100)) {
        const uint32_t v = mode == 0 ? c.D[reg] : c.Load(c.Locate(mode, reg, size), size);
        c.Sub(c.D[rx], v, size, false, false, false);
        c.instructionCycles += 4 + Ea(mode, reg, size) + (size == 2 ? 2 : 0);
        return;
    }
    if (mode == 1) {
        // Both operands use postincrement, source first, so with one register in both places two
        // successive operands are compared.
        const uint32_t source = c.Load(c.Locate(3, reg, size), size);
        const uint32_t destination = c.Load(c.Locate(3, rx, size), size);
        c.Sub(destination, source, size, false, false, false);
        c.instructionCycles += size == 2 ? 20 : 12;
        return;
    }
    // With bit 8 set and mode not 1 this is EOR, whose destination may also be a data register.
    const Operand o = c.Locate(mode, reg, size);
    const uint32_t r = c.Load(o, size) ^ c.D[rx];
    c.Store(o, size, r);
    Logic(c, r, size);
    c.instructionCycles += 8 + Ea(mode, reg, size) + (size == 2 ? 4 : 0);
}

// ---- group 14: shifts and rotates ----

[[gnu::noinline]] void GroupE(M68K& c, uint32_t op) {
    const uint32_t mode = (op >> 3) & 7, reg = op & 7, size = (op >> 6) & 3, rx = (op >> 9) & 7;
    const bool left = op & 0x100;
    if (size == 3) {
        const Operand o = c.Locate(mode, reg, 1);
        const uint32_t v = c.Load(o, 1);
        // Memory is shifted as a word and by one bit only, so the field that otherwise holds a
        // count or register gives the shift type.
        c.Store(o, 1, Shift(c, (op >> 9) & 3, left, v, 1, 1));
        c.instructionCycles += 8 + Ea(mode, reg, 1);
        return;
    }
    // A count from a register is taken modulo 64 and may be 0. A count in the opcode is 1 to 8,
    // with 0 standing for 8.
    const uint32_t count = (op & 0x20) ? (c.D[rx] & 63) : (rx ? rx : 8);
    uint32_t& d = c.D[reg];
    SetLow(d, size, Shift(c, (op >> 3) & 3, left, d, count, size));
    // Time grows with the count, even beyond the operand width: a long shifted by 8 costs 6 + 16 +
    // 2 = 24.
    c.instructionCycles += 6 + 2 * count + (size == 2 ? 2 : 0);
}

}  // namespace

// Turns mode and register into a register number, an address or an immediate value. Extension
// words are fetched and address registers stepped right here, so call it once per operand and in
// the order the words stand in the instruction; Load and Store may then use the result repeatedly.
M68K::Operand M68K::Locate(uint32_t mode, uint32_t reg, uint32_t size) {
    switch (mode) {
        case 0: return {Operand::kData, reg};
        case 1: return {Operand::kAddress, reg};
        case 2: return {Operand::kMemory, A[reg]};
        case 3: {
            const uint32_t address = A[reg];
            A[reg] += size == 0 && reg == 7 ? 2 : kBytes[size];
            return {Operand::kMemory, address};
        }
        case 4:
            A[reg] -= size == 0 && reg == 7 ? 2 : kBytes[size];
            return {Operand::kMemory, A[reg]};
        case 5: return {Operand::kMemory, A[reg] + uint32_t(int32_t(int16_t(Fetch())))};
        case 6: {
            const uint32_t base = A[reg];
            return {Operand::kMemory, base + Index(Fetch())};
        }
        default: break;
    }
    switch (reg) {
        case 0: return {Operand::kMemory, uint32_t(int32_t(int16_t(Fetch())))};
        case 1: return {Operand::kMemory, Fetch32()};
        case 2: {
            // The displacement counts from the address of its own extension word, so PC is saved
            // before Fetch advances it.
            const uint32_t base = PC;
            return {Operand::kProgram, base + uint32_t(int32_t(int16_t(Fetch())))};
        }
        case 3: {
            const uint32_t base = PC;
            return {Operand::kProgram, base + Index(Fetch())};
        }
        default:
            // A long immediate takes two words; a byte takes one, of which the low half is kept.
            if (size == 2) return {Operand::kImmediate, Fetch32()};
            return {Operand::kImmediate, Fetch() & kMask[size]};
    }
}

uint32_t M68K::Load(const Operand& operand, uint32_t size) {
    switch (operand.kind) {
        case Operand::kData: return D[operand.value] & kMask[size];
        case Operand::kAddress: return A[operand.value] & kMask[size];
        case Operand::kMemory: return Read(operand.value, size);
        case Operand::kProgram: return ReadProgram(operand.value, size);
        // An immediate was already fetched and cut to size by Locate, so it is the value itself.
        default: return operand.value;
    }
}

void M68K::Store(const Operand& operand, uint32_t size, uint32_t value) {
    switch (operand.kind) {
        case Operand::kData: SetLow(D[operand.value], size, value); return;
        // Address registers are written whole, whatever the size.
        case Operand::kAddress: A[operand.value] = value; return;
        case Operand::kMemory: Write(operand.value, size, value); return;
        // PC-relative and immediate operands cannot be written; the store is dropped.
        default: return;
    }
}

// Computes a - b and sets the flags, for compares as well as subtractions. withX also subtracts X,
// keepZ lets Z only be cleared, and setX copies the borrow to X, which compares leave off.
uint32_t M68K::Sub(uint32_t a, uint32_t b, uint32_t size, bool withX, bool keepZ, bool setX) {
    const uint32_t m = kMask[size];
    a &= m;
    b &= m;
    const uint32_t x = withX ? X : 0;
    const uint32_t r = (a - b - x) & m;
    // The right side is summed in 64 bits: with b = 0xFFFFFFFF and x = 1 a 32-bit sum would wrap
    // to 0 and lose the borrow.
    C = uint64_t(a) < uint64_t(b) + x;
    if (setX) X = C;
    // Overflow needs operands of different sign and a result whose sign differs from a. Byte 0x80
    // - 0x01 gives 0x7F and sets V without a borrow.
    V = (((a ^ b) & (a ^ r)) & kSign[size]) != 0;
    N = (r & kSign[size]) != 0;
    Z = keepZ ? (Z && r == 0) : (r == 0);
    return r;
}

uint8_t M68K::SubtractBcd(uint32_t source, uint32_t destination) {
    const int32_t s = int32_t(source & 0xFF), d = int32_t(destination & 0xFF);
    int32_t r = d - s - X;
    // A borrow out of the low digit crosses 16 in binary but 10 in decimal, so 6 more is taken
    // off: 0x42 - 0x17 is 0x2B, corrected to 0x25. X is the old borrow here and is overwritten
    // just below.
    if ((d & 0xF) - (s & 0xF) < int32_t(X)) r -= 6;
    if (r < 0) {
        X = C = 1;
        // The same correction for the high digit: 0x10 - 0x20 gives -0x10, then -0x70, whose low
        // byte is 0x90, with C and X set.
        r -= 0x60;
    } else {
        X = C = 0;
    }
    Z = Z && (r & 0xFF) == 0;
    N = (r >> 7) & 1;
    return uint8_t(r);
}

namespace {

template <uint32_t Size>
void MoveGroup(M68K& c, uint32_t op) {
    // Opcode bits 3-8 hold both modes and pick the handler specialised for the pair.
    kMoves[Size][(op >> 3) & 63](c, op);
}

void Moveq(M68K& c, uint32_t op) {
    uint32_t& d = c.D[(op >> 9) & 7];
    // The low byte is sign-extended over the whole register, so 0xFF loads 0xFFFFFFFF.
    d = uint32_t(int32_t(int8_t(op)));
    Logic(c, d, 2);
    c.instructionCycles += 4;
}

// Handlers by opcode group (bits 12-15).
constexpr Handler kGroups[16] = {
    Group0,         MoveGroup<0>,   MoveGroup<2>,  MoveGroup<1>,  Group4,         Group5,
    Group6,         Moveq,          Group8C<false>, Group9D<true>, IllegalOp,      GroupB,
    Group8C<true>,  Group9D<false>, GroupE,         IllegalOp,
};

}  // namespace

void M68K::Execute(uint32_t opcode) {
    // Relies on the caller having moved PC past the opcode word. IllegalOp later uses this address
    // as the one to return to.
    instructionAddress = PC - 2;
    kGroups[(opcode >> 12) & 15](*this, opcode);
}

// Runs the one instruction at the given address and adds its cost to cycles itself. Pending
// interrupts and the stopped state are not looked at, which sets it apart from Step.
void M68K::Interpret(uint32_t address) {
    PC = address;
    // Handlers only add to this counter, so it must be zeroed before Execute. The word count
    // starts at 1 for the opcode.
    instructionCycles = 0;
    words = 1;
    WaitFor(address);
    const uint32_t opcode = bus->Fetch16(address & 0xFFFFFE);
    PC += 2;
    Execute(opcode);
    OneWordRule();
    // Added last, when the handler has finished its sum and OneWordRule has run.
    cycles += instructionCycles;
}

uint32_t M68K::Step() {
    // Asked before the stopped test, because accepting an interrupt is what clears stopped. The
    // fixed cost of 44 is returned and the first instruction of the handler waits for the next
    // call.
    if (TakeInterrupt()) return 44;
    // While stopped, time passes in steps of 4 cycles and PC does not move.
    if (stopped) return 4;
    const uint32_t address = PC;
    PC = address;
    instructionCycles = 0;
    words = 1;
    WaitFor(address);
    const uint32_t opcode = bus->Fetch16(address & 0xFFFFFE);
    PC += 2;
    Execute(opcode);
    OneWordRule();
    // The cost is handed to the caller and not added to cycles here, unlike in Interpret.
    return instructionCycles;
}

}  // namespace arcrun
