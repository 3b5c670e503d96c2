#pragma once
// The board's 68000: registers, flags, cycle counters, the wait-state model,
// the bus it reaches memory through and direct views of the memories that
// translated routines read. The interpreter, the run loop and every
// translated routine share this one object, so control can pass between
// them at any block start.
#include <cstdint>
#include <vector>

namespace arcrun {

struct Archive;

// The board's side of the 68000 bus. Addresses are 24-bit; word addresses
// are even. A long access is always two word accesses, high word first.
class M68KBus {
public:
    virtual ~M68KBus() = default;
    virtual uint8_t Read8(uint32_t address) = 0;
    virtual uint16_t Read16(uint32_t address) = 0;
    virtual void Write8(uint32_t address, uint8_t value) = 0;
    virtual void Write16(uint32_t address, uint16_t value) = 0;
    // Instruction-space word: opcodes, extension words, program-relative
    // operands and the two reset vectors.
    virtual uint16_t Fetch16(uint32_t address) = 0;
    // The processor has taken an interrupt of this level.
    virtual void InterruptAck(uint32_t level);
};

struct M68K {
    // Processor modes of the run loop; the same word as the --cpu option.
    enum class Mode : uint8_t { Interp = 0, Blocks = 1, Native = 2, Check = 3 };

    // A resolved effective address.
    struct Operand {
        enum : uint8_t {
            kData = 0,     // value = data register number
            kAddress = 1,  // value = address register number
            kMemory = 2,   // value = data-space address
            kProgram = 3,  // value = program-space address (read only)
            kImmediate = 4 // value = the immediate, masked to the size
        };
        uint8_t kind = 0;
        uint32_t value = 0;
    };

    uint32_t D[8] = {};
    uint32_t A[8] = {};       // A7 is always the active stack pointer
    uint32_t otherStack = 0;  // the inactive stack pointer
    uint32_t PC = 0;
    uint8_t C = 0, V = 0, Z = 0, N = 0, X = 0;
    uint8_t S = 1, T = 0;
    uint8_t mask = 7;
    uint8_t stopped = 0;
    uint64_t cycles = 0;
    uint32_t wait = 0;        // cycles per bus word outside 0x500000-0x7FFFFF
    uint64_t waited = 0;      // total of the data-path wait cycles added
    uint32_t words = 0;       // words fetched by the instruction being run
    uint64_t target = 0;
    uint64_t idleCycles = 0;
    uint32_t idlePC = 0;
    uint32_t idleStack = 0;
    uint32_t idleFlag = 0;
    uint8_t idleOn = 0;
    uint32_t depth = 0;
    M68KBus* bus = nullptr;
    uint8_t* ram = nullptr;
    uint8_t* video = nullptr;
    uint32_t videoSize = 0;
    const uint8_t* program = nullptr;
    const uint8_t* programFetch = nullptr;
    uint32_t programSize = 0;
    uint8_t recordEntries = 0;
    std::vector<uint32_t> recorded;
    uint64_t interpreted = 0;
    uint32_t watchLow = 1, watchHigh = 0;  // inclusive; 1 > 0 means no range
    uint32_t instructionAddress = 0;
    uint8_t pendingLevel = 0;
    uint32_t instructionCycles = 0;
    uint8_t computedJump = 0;

    // Indexed by operand size: 0 byte, 1 word, 2 long.
    static constexpr uint32_t kMask[3] = {0xFF, 0xFFFF, 0xFFFFFFFF};
    static constexpr uint32_t kSign[3] = {0x80, 0x8000, 0x80000000};
    static constexpr uint32_t kBytes[3] = {1, 2, 4};

    // ---- state and bus access (m68k.cpp) ----

    // Adds one word's wait when the 24-bit address lies outside the window.
    void WaitFor(uint32_t address) {
        if (wait && ((address & 0xFFFFFF) - 0x500000u) > 0x2FFFFFu) {
            cycles += wait;
            waited += wait;
        }
    }

    uint32_t Read(uint32_t address, uint32_t size);
    void Write(uint32_t address, uint32_t size, uint32_t value);
    uint32_t ReadProgram(uint32_t address, uint32_t size);
    uint16_t Fetch();
    uint32_t Fetch32();
    void Push16(uint32_t value);
    uint16_t Pop16();
    uint16_t SR() const {
        return uint16_t(C | (V << 1) | (Z << 2) | (N << 3) | (X << 4) | ((mask & 7) << 8) |
                        (S << 13) | (T << 15));
    }
    // Loads the whole status register (bits of 0xA71F), swapping stacks
    // when S changes.
    void LoadSR(uint32_t word);
    // Loads only the five condition flags.
    void LoadCCR(uint32_t word) {
        C = word & 1;
        V = (word >> 1) & 1;
        Z = (word >> 2) & 1;
        N = (word >> 3) & 1;
        X = (word >> 4) & 1;
    }
    void Reset(bool hard);
    void Serialize(Archive& archive);
    // Reports a watched write of the size's bytes at the 24-bit address.
    void Watch(uint32_t address, uint32_t size, uint32_t value);

    // ---- interpreter (m68k_ops.cpp) ----
    Operand Locate(uint32_t mode, uint32_t reg, uint32_t size);
    uint32_t Load(const Operand& operand, uint32_t size);
    void Store(const Operand& operand, uint32_t size, uint32_t value);
    // Value of an index extension word: index register plus displacement.
    uint32_t Index(uint32_t extension);
    void Execute(uint32_t opcode);
    // After an instruction: a one-word instruction that moved PC elsewhere
    // costs one more wait.
    void OneWordRule() {
        if (wait && words == 1 && PC != instructionAddress + 2) {
            cycles += wait;
            waited += wait;
        }
    }
    void Interpret(uint32_t address);
    uint32_t Step();
    uint32_t Sub(uint32_t a, uint32_t b, uint32_t size, bool withX, bool keepZ, bool setX);

    // Decimal arithmetic with X: ABCD's a + b when add is set, else SBCD's
    // b - a. Returns the result byte; V is left alone.
    uint8_t Bcd(bool add, uint32_t a, uint32_t b) {
        if (!add) return SubtractBcd(a, b);
        uint32_t sum = (a & 0xFF) + (b & 0xFF) + X;
        if ((a & 0xF) + (b & 0xF) + X > 9) sum += 6;
        if (sum > 0x99) {
            X = C = 1;
            sum += 0x60;
        } else {
            X = C = 0;
        }
        Z = Z && (sum & 0xFF) == 0;
        N = (sum >> 7) & 1;
        return uint8_t(sum);
    }

    uint8_t SubtractBcd(uint32_t source, uint32_t destination);

    // ---- exceptions and interrupts (m68k_exceptions.cpp) ----
    void Exception(uint32_t vector, uint32_t returnAddress, int level);
    void Illegal(uint32_t opcode, uint32_t address);
    bool TakeInterrupt();
    // RTE for translated routines; adds only the waits of its bus words.
    void ReturnFromException() {
        uint32_t word = Pop16();
        PC = Read(A[7], 2);
        A[7] += 4;
        LoadSR(word);
    }

    // ---- run loop (defined with the translated-code runtime) ----
    void Run(uint64_t target, Mode mode);
    [[noreturn]] void RunChecked(uint64_t target);
    void Record(uint32_t address);
    void RunToReturn();
    void CallGuest(uint32_t address);
};

// The memory operations sit on every interpreted instruction's path.
[[gnu::always_inline]] inline uint32_t M68K::Read(uint32_t address, uint32_t size) {
    if (size == 0) {
        WaitFor(address);
        return bus->Read8(address & 0xFFFFFF);
    }
    if (size == 1) {
        WaitFor(address);
        return bus->Read16(address & 0xFFFFFE);
    }
    WaitFor(address);
    WaitFor(address + 2);
    const uint32_t high = bus->Read16(address & 0xFFFFFE);
    return (high << 16) | bus->Read16((address + 2) & 0xFFFFFE);
}

[[gnu::always_inline]] inline void M68K::Write(uint32_t address, uint32_t size, uint32_t value) {
    if (size == 0) {
        WaitFor(address);
        if (watchLow <= watchHigh) Watch(address & 0xFFFFFF, 0, value);
        bus->Write8(address & 0xFFFFFF, uint8_t(value));
        return;
    }
    if (size == 1) {
        WaitFor(address);
        if (watchLow <= watchHigh) Watch(address & 0xFFFFFF, 1, value);
        bus->Write16(address & 0xFFFFFE, uint16_t(value));
        return;
    }
    WaitFor(address);
    WaitFor(address + 2);
    if (watchLow <= watchHigh) Watch(address & 0xFFFFFF, 2, value);
    bus->Write16(address & 0xFFFFFE, uint16_t(value >> 16));
    bus->Write16((address + 2) & 0xFFFFFE, uint16_t(value));
}

[[gnu::always_inline]] inline uint32_t M68K::ReadProgram(uint32_t address, uint32_t size) {
    if (size == 2) {
        WaitFor(address);
        WaitFor(address + 2);
        const uint32_t high = bus->Fetch16(address & 0xFFFFFE);
        return (high << 16) | bus->Fetch16((address + 2) & 0xFFFFFE);
    }
    WaitFor(address);
    const uint32_t word = bus->Fetch16(address & 0xFFFFFE);
    if (size == 1) return word;
    return (address & 1) ? (word & 0xFF) : (word >> 8);
}

[[gnu::always_inline]] inline uint16_t M68K::Fetch() {
    WaitFor(PC);
    const uint16_t word = bus->Fetch16(PC & 0xFFFFFE);
    ++words;
    PC += 2;
    return word;
}

[[gnu::always_inline]] inline uint32_t M68K::Fetch32() {
    const uint32_t high = Fetch();
    return (high << 16) | Fetch();
}

[[gnu::always_inline]] inline void M68K::Push16(uint32_t value) {
    A[7] -= 2;
    WaitFor(A[7]);
    if (watchLow <= watchHigh) Watch(A[7] & 0xFFFFFF, 1, value);
    bus->Write16(A[7] & 0xFFFFFE, uint16_t(value));
}

[[gnu::always_inline]] inline uint16_t M68K::Pop16() {
    WaitFor(A[7]);
    const uint16_t word = bus->Read16(A[7] & 0xFFFFFE);
    A[7] += 2;
    return word;
}

inline uint32_t M68K::Index(uint32_t extension) {
    const uint32_t r = (extension >> 12) & 7;
    uint32_t index = (extension & 0x8000) ? A[r] : D[r];
    if (!(extension & 0x800)) index = uint32_t(int32_t(int16_t(index)));
    return index + uint32_t(int32_t(int8_t(extension)));
}

}  // namespace arcrun
