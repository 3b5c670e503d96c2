// The instruction interpreter: unprefixed, DD/FD, CB and ED groups.
#include "board/z80/z80.h"

namespace arcrun {

namespace {
// Splits an opcode into x (bits 7-6), y (5-3) and z (2-0) and carries it out on the registers and
// the bus. Execute turns the prefix into a template argument for ExecuteP, which calls itself for
// DD and FD and passes CB and ED on to their own decoders. PC must already be past the opcode,
// since operands are fetched through it. Costs add up in instructionCycles and computedJump marks
// a PC taken from the stack or a register; nothing here resets either.
constexpr uint8_t S = Z80::kFlagS, Z = Z80::kFlagZ, Y = Z80::kFlagY, H = Z80::kFlagH,
                  X = Z80::kFlagX, P = Z80::kFlagP, N = Z80::kFlagN, C = Z80::kFlagC;
}  // namespace

void Z80::Execute(uint8_t opcode, int prefix) {
    switch (prefix) {
    case 0: ExecuteP<0>(opcode); break;
    case 1: ExecuteP<1>(opcode); break;
    default: ExecuteP<2>(opcode); break;
    }
}

template <int Px>
void Z80::ExecuteP(uint8_t op) {
    instructionCycles += kCycles[op];
    const int y = (op >> 3) & 7;
    const int z = op & 7;
    switch (op >> 6) {
    case 1:
        // This must come first: by its fields 0x76 would be a load from (HL) to (HL), and the next
        // branch would write slot 6.
        if (op == 0x76) {
            halted = 1;
            return;
        }
        if (z == 6) {
            // LD r,(IX+d): the destination is always the plain register.
            regs[y] = Rd(Operand(Px));
        } else if (y == 6) {
            // As with the load above, an indexed address leaves H and L as the plain registers, so
            // the source skips SetReg's prefix handling.
            const uint16_t a = Operand(Px);
            Wr(a, regs[z]);
        } else {
            // Without a memory operand the prefix applies to both sides: DD 65 copies the low byte
            // of IX to its high byte.
            SetReg(y, Px, Reg(z, Px));
        }
        return;
    case 2:
        Alu(y, z == 6 ? Rd(Operand(Px)) : Reg(z, Px));
        return;
    case 0:
        switch (z) {
        case 0:
            switch (y) {
            case 0: return;  // NOP
            case 1: ExchangeAF(); return;
            case 2: {  // DJNZ
                // Fetching the displacement first makes the jump relative to the next instruction:
                // at 0x1000, a displacement of -2 goes from 0x1002 back to 0x1000.
                const int8_t d = int8_t(Fetch());
                // B wraps from 0 to 0xFF, so starting at 0 gives 256 rounds. F is untouched.
                if (--regs[kB]) {
                    PC = uint16_t(PC + d);
                    instructionCycles += 5;
                }
                return;
            }
            case 3: {  // JR
                const int8_t d = int8_t(Fetch());
                PC = uint16_t(PC + d);
                return;
            }
            default: {  // JR cc
                const int8_t d = int8_t(Fetch());
                // y runs from 4 to 7 here, giving conditions 0 to 3: NZ, Z, NC and C.
                if (Condition(y - 4)) {
                    PC = uint16_t(PC + d);
                    instructionCycles += 5;
                }
                return;
            }
            }
        case 1:
            // Odd y adds a pair, even y loads an immediate; y >> 1 picks the pair.
            if (y & 1) {
                Add16(Px, Pair(y >> 1, Px));
            } else {
                SetPair(y >> 1, Px, Fetch16());
            }
            return;
        case 2:
            switch (y) {
            case 0: Wr(Pair(0, 0), regs[kA]); return;
            case 1: regs[kA] = Rd(Pair(0, 0)); return;
            case 2: Wr(Pair(1, 0), regs[kA]); return;
            case 3: regs[kA] = Rd(Pair(1, 0)); return;
            case 4: Write16(Fetch16(), Pair(2, Px)); return;
            case 5: SetPair(2, Px, Read16(Fetch16())); return;
            case 6: Wr(Fetch16(), regs[kA]); return;
            default: regs[kA] = Rd(Fetch16()); return;
            }
        case 3:
            // The 16-bit increment and decrement leave F alone, unlike Inc and Dec below.
            SetPair(y >> 1, Px, uint16_t(Pair(y >> 1, Px) + ((y & 1) ? -1 : 1)));
            return;
        case 4:
        case 5:
            if (y == 6) {
                // The address is worked out once and kept, because Operand consumes the
                // displacement byte and adds 8 T-states on each prefixed call.
                const uint16_t a = Operand(Px);
                const uint8_t v = Rd(a);
                Wr(a, z == 4 ? Inc(v) : Dec(v));
            } else {
                const uint8_t v = Reg(y, Px);
                SetReg(y, Px, z == 4 ? Inc(v) : Dec(v));
            }
            return;
        case 6:
            if (y == 6) {
                // A separate statement fixes the fetch order; as two arguments of Wr, Operand and
                // Fetch could run in either order.
                const uint16_t a = Operand(Px);
                // The displacement comes before the immediate and costs 5 here.
                if (Px) instructionCycles -= 3;
                Wr(a, Fetch());
            } else {
                SetReg(y, Px, Fetch());
            }
            return;
        default:
            switch (y) {
            case 0: case 1: case 2: case 3: RotateA(y); return;
            case 4: Daa(); return;
            case 5: Cpl(); return;
            case 6: Scf(); return;
            default: Ccf(); return;
            }
        }
    default:  // x = 3
        switch (z) {
        case 0:
            // When the condition fails the stack is not read and SP stays put.
            if (Condition(y)) {
                PC = Pop();
                instructionCycles += 6;
                computedJump = 1;
            }
            return;
        case 1:
            switch (y) {
            case 1:  // RET
                PC = Pop();
                computedJump = 1;
                return;
            case 3: Exx(); return;
            case 5:  // JP (HL)
                // Despite the parentheses in the mnemonic, the register's value is itself the
                // target and no memory is read.
                PC = Pair(2, Px);
                computedJump = 1;
                return;
            case 7: SP = Pair(2, Px); return;
            default: {  // POP
                const int p = y >> 1;
                const uint16_t v = Pop();
                // Pair 3 means AF for POP and PUSH, whereas Pair and SetPair would take it as SP.
                if (p == 3) {
                    regs[kA] = uint8_t(v >> 8);
                    F = uint8_t(v);
                } else {
                    SetPair(p, Px, v);
                }
                return;
            }
            }
        case 2: {
            // The target is fetched even when the jump is not taken, so that PC moves past it.
            const uint16_t a = Fetch16();
            if (Condition(y)) PC = a;
            return;
        }
        case 3:
            switch (y) {
            case 0: PC = Fetch16(); return;
            case 1: ExecuteCB(Px); return;
            case 2: {
                const uint8_t n = Fetch();
                // A supplies the upper half of the port address: A 0x12 with n 0x34 gives port
                // 0x1234.
                PortOut(uint16_t((regs[kA] << 8) | n), regs[kA]);
                return;
            }
            case 3: {
                const uint8_t n = Fetch();
                regs[kA] = PortIn(uint16_t((regs[kA] << 8) | n));
                return;
            }
            case 4: {  // EX (SP),HL
                // The old stack word is held in v, since the write replaces it. SP does not
                // change.
                const uint16_t v = Read16(SP);
                Write16(SP, Pair(2, Px));
                SetPair(2, Px, v);
                return;
            }
            case 5: {  // EX DE,HL ignores the prefix
                const uint16_t de = Pair(1, 0);
                SetPair(1, 0, Pair(2, 0));
                SetPair(2, 0, de);
                return;
            }
            case 6: IFF1 = IFF2 = 0; return;
            default:
                IFF1 = IFF2 = 1;
                // A Z80 holds interrupts off until the instruction after EI has run, so this notes
                // that EI was just executed.
                eiDelay = 1;
                return;
            }
        case 4: {
            const uint16_t a = Fetch16();
            if (Condition(y)) {
                // PC is past the operand by now, which makes it the return address.
                Push(PC);
                PC = a;
                instructionCycles += 7;
            }
            return;
        }
        case 5:
            switch (y) {
            case 1: {  // CALL
                const uint16_t a = Fetch16();
                Push(PC);
                PC = a;
                return;
            }
            case 3:
            case 7:  // DD / FD: the last prefix of a chain decides
                // Every prefix byte costs 4 T-states and counts in R, even one that a later prefix
                // overrides.
                instructionCycles += 4;
                ++R;
                if (y == 3) {
                    ExecuteP<1>(Fetch());
                } else {
                    ExecuteP<2>(Fetch());
                }
                return;
            // The current prefix is not passed on, so ED instructions use plain HL even after DD
            // or FD.
            case 5: ExecuteED(); return;
            default: {  // PUSH
                const int p = y >> 1;
                Push(p == 3 ? uint16_t((regs[kA] << 8) | F) : Pair(p, Px));
                return;
            }
            }
        case 6:
            Alu(y, Fetch());
            return;
        default:  // RST
            Push(PC);
            // y times 8 gives the vectors 0x00 to 0x38: opcode 0xFF has y = 7 and goes to 0x38.
            PC = uint16_t(y * 8);
            return;
        }
    }
}

// The three prefixes HL, IX and IY are the only instances, emitted here where the template body
// is.
template void Z80::ExecuteP<0>(uint8_t);
template void Z80::ExecuteP<1>(uint8_t);
template void Z80::ExecuteP<2>(uint8_t);

void Z80::ExecuteCB(int prefix) {
    if (prefix) {
        // The displacement precedes the final opcode byte in this form. Operand is bypassed, so
        // the totals below already include the cost of indexing.
        const uint16_t a = uint16_t((prefix == 1 ? IX : IY) + int8_t(Fetch()));
        const uint8_t op = Fetch();
        ++R;
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
        const uint8_t v = Rd(a);
        if (x == 1) {
            instructionCycles += 16;
            // Y and X come from the high byte of the address, not from the byte tested.
            Bit(y, v, uint8_t(a >> 8));
            return;
        }
        instructionCycles += 19;
        // x selects rotate (0), reset (2) or set (3), with y as the operation or bit number:
        // resetting bit 3 masks with 0xF7.
        const uint8_t r = x == 0 ? Rotate(y, v) : x == 2 ? uint8_t(v & ~(1u << y)) : uint8_t(v | (1u << y));
        Wr(a, r);
        // The undocumented forms also leave the result in a plain register.
        if (z != 6) regs[z] = r;
        return;
    }
    const uint8_t op = Fetch();
    ++R;
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (z == 6) {
        const uint16_t a = Pair(2, 0);
        const uint8_t v = Rd(a);
        if (x == 1) {
            instructionCycles += 12;
            Bit(y, v, regs[kH]);
            return;
        }
        instructionCycles += 15;
        Wr(a, x == 0 ? Rotate(y, v) : x == 2 ? uint8_t(v & ~(1u << y)) : uint8_t(v | (1u << y)));
        return;
    }
    instructionCycles += 8;
    // z is never 6 here, so the spare slot is not touched.
    const uint8_t v = regs[z];
    switch (x) {
    case 0: regs[z] = Rotate(y, v); return;
    case 1: Bit(y, v, v); return;
    case 2: regs[z] = uint8_t(v & ~(1u << y)); return;
    default: regs[z] = uint8_t(v | (1u << y)); return;
    }
}

bool Z80::BlockIO(uint8_t op) {
    const int step = (op & 0x08) ? -1 : 1;
    const uint16_t hl = Pair(2, 0);
    if ((op & 1) == 0) {  // INI / IND: B is on the bus before it counts down
        Wr(hl, PortIn(Pair(0, 0)));
        --regs[kB];
    } else {  // OUTI / OUTD: B counts down first
        const uint8_t v = Rd(hl);
        --regs[kB];
        PortOut(Pair(0, 0), v);
    }
    SetPair(2, 0, uint16_t(hl + step));
    // Z reflects B after the count, not the byte moved.
    F = uint8_t((F & C) | N | (regs[kB] ? 0 : Z));
    // B alone is the counter, so a start value of 0 repeats 256 times.
    return (op & 0x10) && regs[kB] != 0;
}

void Z80::ExecuteED() {
    // Indexed by y, with repeated entries for the duplicate encodings: ED 56 has y = 2 and selects
    // mode 1.
    static constexpr uint8_t kModes[8] = {0, 0, 1, 2, 0, 0, 1, 2};
    const uint8_t op = Fetch();
    instructionCycles += 8;
    ++R;
    const int y = (op >> 3) & 7, z = op & 7;
    if ((op & 0xC0) == 0x40) {
        switch (z) {
        case 0: {  // IN r,(C)
            instructionCycles += 4;
            const uint8_t v = PortIn(Pair(0, 0));
            F = uint8_t((F & C) | kFlags[v]);
            // With y = 6 the byte read affects only the flags.
            if (y != 6) regs[y] = v;
            return;
        }
        case 1:
            instructionCycles += 4;
            // Slot 6 is no real register, so that encoding sends 0.
            PortOut(Pair(0, 0), y == 6 ? 0 : regs[y]);
            return;
        case 2:
            instructionCycles += 7;
            // Odd y adds with carry and even y subtracts with carry, both on HL.
            if (y & 1) {
                AdcHL(Pair(y >> 1, 0));
            } else {
                SbcHL(Pair(y >> 1, 0));
            }
            return;
        case 3: {
            instructionCycles += 12;
            const uint16_t a = Fetch16();
            if (y & 1) {
                SetPair(y >> 1, 0, Read16(a));
            } else {
                Write16(a, Pair(y >> 1, 0));
            }
            return;
        }
        case 4: Neg(); return;
        case 5:  // RETN / RETI
            instructionCycles += 6;
            PC = Pop();
            // IFF2 holds the enable state from before a non-maskable interrupt, and returning
            // copies it back.
            IFF1 = IFF2;
            computedJump = 1;
            return;
        case 6: IM = kModes[y]; return;
        default:
            switch (y) {
            case 0: instructionCycles += 1; I = regs[kA]; return;
            case 1: instructionCycles += 1; R = regs[kA]; return;
            case 2: instructionCycles += 1; LoadAFromIR(I); return;
            case 3: instructionCycles += 1; LoadAFromIR(R); return;
            case 4: instructionCycles += 10; Rrd(); return;
            case 5: instructionCycles += 10; Rld(); return;
            default: return;
            }
        }
    }
    // The mask lets through A0-A3, A8-AB, B0-B3 and B8-BB: 0xB0 & 0xE4 is 0xA0, while 0xA4 stays
    // 0xA4.
    if ((op & 0xE4) != 0xA0) return;  // undefined: an 8 T-state no-operation
    instructionCycles += 8;
    const bool repeat = (op & 0x10) != 0;
    const int step = (op & 0x08) ? -1 : 1;
    bool again;
    switch (op & 3) {
    case 0: again = BlockLoad(step, repeat); break;
    case 1: again = BlockCompare(step, repeat); break;
    default: again = BlockIO(op); break;
    }
    if (again) {
        instructionCycles += 5;
        // PC returns to the ED byte, so each round is a separate instruction of 21 T-states, and
        // the last one takes 16.
        PC = uint16_t(PC - 2);
    }
}

}  // namespace arcrun
