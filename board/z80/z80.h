#pragma once
// The board's sound processor: registers, interrupt state and T-state count,
// the instruction interpreter, and the primitives that translated Z80
// routines call so that both leave the same state behind.
#include <cstdint>
#include <vector>

namespace arcrun {

struct Archive;

// Memory and ports as the Z80 sees them; implemented by the board.
class Z80Bus {
public:
    virtual ~Z80Bus() = default;
    virtual uint8_t Read(uint16_t address) = 0;
    virtual void Write(uint16_t address, uint8_t value) = 0;
    // Ports: a read gives 0xFF and a write is ignored unless overridden.
    virtual uint8_t In(uint16_t port);
    virtual void Out(uint16_t port, uint8_t value);
    virtual bool ChangesMapping(uint16_t address) = 0;
    virtual uint32_t Mapping() = 0;
    virtual void SetMapping(uint32_t mapping) = 0;

    // Set by the base-class In / Out when they run, so that the processor
    // stops calling a port operation that the bus did not override (the
    // result is the same: 0xFF, or nothing). An override must not call the
    // base-class version.
    uint8_t defaultIn = 0;
    uint8_t defaultOut = 0;
};

struct Z80 {
    // Run-loop modes; the same word as the 68000's (--cpu).
    enum class Mode : uint8_t { Interp = 0, Blocks = 1, Native = 2, Check = 3 };

    // Register slots, indexed like an opcode's 3-bit register field.
    enum : uint8_t { kB = 0, kC = 1, kD = 2, kE = 3, kH = 4, kL = 5, kSpare = 6, kA = 7 };
    // Flag bits of F.
    enum : uint8_t {
        kFlagC = 0x01, kFlagN = 0x02, kFlagP = 0x04, kFlagX = 0x08,
        kFlagH = 0x10, kFlagY = 0x20, kFlagZ = 0x40, kFlagS = 0x80
    };

    uint8_t regs[8] = {};
    uint8_t F = 0;
    uint8_t alternate[8] = {};
    uint8_t altF = 0;
    uint16_t IX = 0, IY = 0, SP = 0, PC = 0;
    uint8_t I = 0, R = 0;
    uint8_t IFF1 = 0, IFF2 = 0;
    uint8_t halted = 0;
    uint8_t IM = 0;
    uint64_t cycles = 0;
    uint64_t target = 0;
    uint32_t depth = 0;
    Z80Bus* bus = nullptr;
    uint8_t recordEntries = 0;
    std::vector<uint16_t> recorded;
    uint64_t interpreted = 0;
    uint8_t irq = 0;
    uint8_t eiDelay = 0;
    uint32_t instructionCycles = 0;
    uint8_t computedJump = 0;

    // S, Y, X of the byte, Z when 0, P/V for even parity.
    static const uint8_t kFlags[256];
    // Base T-states of the unprefixed opcodes (branches counted not taken).
    static const uint8_t kCycles[256];

    // --- state and memory -------------------------------------------------
    void Reset();
    uint8_t Rd(uint16_t address) { return bus->Read(address); }
    void Wr(uint16_t address, uint8_t value) { bus->Write(address, value); }
    uint8_t Fetch() { return Rd(PC++); }
    uint16_t Fetch16() {
        const uint8_t lo = Fetch();
        return uint16_t(lo | (Fetch() << 8));
    }
    uint16_t Read16(uint16_t address) {
        const uint8_t lo = Rd(address);
        return uint16_t(lo | (Rd(uint16_t(address + 1)) << 8));
    }
    void Write16(uint16_t address, uint16_t value) {
        Wr(address, uint8_t(value));
        Wr(uint16_t(address + 1), uint8_t(value >> 8));
    }
    void Push(uint16_t value) {
        SP = uint16_t(SP - 2);
        Write16(SP, value);
    }
    uint16_t Pop() {
        const uint16_t v = Read16(SP);
        SP = uint16_t(SP + 2);
        return v;
    }
    uint8_t PortIn(uint16_t port) { return bus->defaultIn ? 0xFF : bus->In(port); }
    void PortOut(uint16_t port, uint8_t value) {
        if (!bus->defaultOut) bus->Out(port, value);
    }

    // --- registers (prefix 0 HL, 1 IX, 2 IY) --------------------------------
    uint8_t Reg(int index, int prefix) const {
        if (prefix && (index == kH || index == kL)) {
            const uint16_t x = prefix == 1 ? IX : IY;
            return index == kH ? uint8_t(x >> 8) : uint8_t(x);
        }
        return regs[index];
    }
    void SetReg(int index, int prefix, uint8_t value) {
        if (prefix && (index == kH || index == kL)) {
            uint16_t& x = prefix == 1 ? IX : IY;
            x = index == kH ? uint16_t((x & 0x00FF) | (value << 8)) : uint16_t((x & 0xFF00) | value);
            return;
        }
        regs[index] = value;
    }
    uint16_t Pair(int index, int prefix) const {
        switch (index) {
        case 0: return uint16_t((regs[kB] << 8) | regs[kC]);
        case 1: return uint16_t((regs[kD] << 8) | regs[kE]);
        case 2: return prefix == 0 ? uint16_t((regs[kH] << 8) | regs[kL]) : prefix == 1 ? IX : IY;
        default: return SP;
        }
    }
    void SetPair(int index, int prefix, uint16_t value) {
        switch (index) {
        case 0: regs[kB] = uint8_t(value >> 8); regs[kC] = uint8_t(value); break;
        case 1: regs[kD] = uint8_t(value >> 8); regs[kE] = uint8_t(value); break;
        case 2:
            if (prefix == 0) {
                regs[kH] = uint8_t(value >> 8);
                regs[kL] = uint8_t(value);
            } else if (prefix == 1) {
                IX = value;
            } else {
                IY = value;
            }
            break;
        default: SP = value; break;
        }
    }
    uint16_t Operand(int prefix) {
        if (prefix == 0) return Pair(2, 0);
        const int8_t d = int8_t(Fetch());
        instructionCycles += 8;
        return uint16_t((prefix == 1 ? IX : IY) + d);
    }
    bool Condition(int code) const {
        static constexpr uint8_t kMask[4] = {kFlagZ, kFlagC, kFlagP, kFlagS};
        const bool set = (F & kMask[code >> 1]) != 0;
        return (code & 1) ? set : !set;
    }
    void ExchangeAF();
    void Exx();

    // --- arithmetic and logic -------------------------------------------------
    void Alu(int operation, uint8_t value);
    uint8_t Inc(uint8_t value);
    uint8_t Dec(uint8_t value);
    uint8_t Rotate(int operation, uint8_t value);
    void Add16(int target, uint16_t value);
    void AdcHL(uint16_t value);
    void SbcHL(uint16_t value);
    void RotateA(int operation);
    void Daa();
    void Cpl();
    void Scf();
    void Ccf();
    void Neg();
    void Bit(int bit, uint8_t value, uint8_t yxSource);
    void LoadAFromIR(uint8_t value);
    void Rrd();
    void Rld();
    bool BlockLoad(int step, bool repeat);
    bool BlockCompare(int step, bool repeat);

    // --- execution --------------------------------------------------------------
    uint32_t TakeInterrupt();
    void Execute(uint8_t opcode, int prefix);
    void ExecuteCB(int prefix);
    void ExecuteED();
    uint32_t Step();
    uint32_t Interpret(uint16_t address);
    void Serialize(Archive& archive);

    // --- run loop (runtime/recomp_z80.cpp) -------------------------------------
    void Run(uint64_t target, Mode mode);
    [[noreturn]] void RunChecked(uint64_t target);
    void Record(uint16_t address);

private:
    template <int P>
    void ExecuteP(uint8_t opcode);
    bool BlockIO(uint8_t opcode);
};

}  // namespace arcrun
