/*
 * Carries the 68000's data and instruction words to and from the bus, and handles changes to its
 * whole state: status register, reset and saved state. The access methods charge wait cycles for
 * each bus word before the bus call, and writes are offered to Watch before they happen.
 * Instruction-space words go through Fetch16, data through the Read and Write calls. The stack
 * methods rely on A[7] being the active stack pointer, which LoadSR maintains.
 */
#include "board/m68k.h"

#include <cstdio>

#include "board/archive.h"

namespace arcrun {

namespace {
// Watch reports left; shared by every write path of the processor.
int g_watchReports = 2000;
}  // namespace

void M68KBus::InterruptAck(uint32_t) {}

void M68K::Watch(uint32_t address, uint32_t size, uint32_t value) {
    // An inverted range (the default 1..0) watches nothing, even though the
    // overlap test alone would match a word written at address 0.
    if (watchLow > watchHigh) return;
    const uint32_t n = kBytes[size];
    // Overlap test on bytes: a word at 0x1000 ends before 0x1002, so a watch starting at 0x1001
    // still catches it.
    if (!(watchLow < address + n && watchHigh >= address)) return;
    if (g_watchReports <= 0) return;
    // The count belongs to the whole program, not to one processor, and a reset does not restore
    // it.
    --g_watchReports;
    std::fprintf(stderr, "watch: %06X writes %0*X to %06X (cycle %llu)\n", instructionAddress,
                 int(2 * n), value & kMask[size], address, (unsigned long long)cycles);
}

// Addresses are cut to 24 bits, and word accesses drop bit 0 instead of raising an address error.
// A long charges both waits before its first read.
uint32_t M68K::Read(uint32_t address, uint32_t size) {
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

void M68K::Write(uint32_t address, uint32_t size, uint32_t value) {
    if (size == 0) {
        WaitFor(address);
        Watch(address & 0xFFFFFF, 0, value);
        bus->Write8(address & 0xFFFFFF, uint8_t(value));
        return;
    }
    if (size == 1) {
        WaitFor(address);
        Watch(address & 0xFFFFFF, 1, value);
        bus->Write16(address & 0xFFFFFE, uint16_t(value));
        return;
    }
    WaitFor(address);
    WaitFor(address + 2);
    // A long is reported once, with its full value, although it takes two bus writes.
    Watch(address & 0xFFFFFF, 2, value);
    bus->Write16(address & 0xFFFFFE, uint16_t(value >> 16));
    bus->Write16((address + 2) & 0xFFFFFE, uint16_t(value));
}

uint32_t M68K::ReadProgram(uint32_t address, uint32_t size) {
    if (size == 2) {
        WaitFor(address);
        WaitFor(address + 2);
        const uint32_t high = bus->Fetch16(address & 0xFFFFFE);
        return (high << 16) | bus->Fetch16((address + 2) & 0xFFFFFE);
    }
    WaitFor(address);
    const uint32_t word = bus->Fetch16(address & 0xFFFFFE);
    if (size == 1) return word;
    // The bus has no byte fetch, so the byte is cut from its word: of 0x12AB an even address gives
    // 0x12, an odd one 0xAB.
    return (address & 1) ? (word & 0xFF) : (word >> 8);
}

uint16_t M68K::Fetch() {
    WaitFor(PC);
    const uint16_t word = bus->Fetch16(PC & 0xFFFFFE);
    // OneWordRule uses this count to recognise one-word instructions that moved PC.
    ++words;
    PC += 2;
    return word;
}

uint32_t M68K::Fetch32() {
    // A statement of its own, because each Fetch moves PC and the operands of | have no fixed
    // order.
    const uint32_t high = Fetch();
    return (high << 16) | Fetch();
}

void M68K::Push16(uint32_t value) {
    A[7] -= 2;
    WaitFor(A[7]);
    Watch(A[7] & 0xFFFFFF, 1, value);
    bus->Write16(A[7] & 0xFFFFFE, uint16_t(value));
}

uint16_t M68K::Pop16() {
    WaitFor(A[7]);
    const uint16_t word = bus->Read16(A[7] & 0xFFFFFE);
    A[7] += 2;
    return word;
}

void M68K::LoadSR(uint32_t word) {
    // Keeps T, S, the interrupt mask and the five flags; 0x2700 gives S = 1, mask 7 and clear
    // flags.
    word &= 0xA71F;
    LoadCCR(word);
    mask = (word >> 8) & 7;
    T = (word >> 15) & 1;
    const uint8_t s = (word >> 13) & 1;
    // Swapping only on a change keeps A[7] right when the same mode is loaded again.
    if (s != S) {
        S = s;
        const uint32_t sp = A[7];
        A[7] = otherStack;
        otherStack = sp;
    }
}

// A soft reset keeps the data registers, A0-A6 and the pending interrupt level. The first long in
// instruction space supplies the stack pointer, the second PC.
void M68K::Reset(bool hard) {
    if (hard) {
        pendingLevel = 0;
        for (int i = 0; i < 8; ++i) D[i] = A[i] = 0;
    }
    cycles += 2 * uint64_t(wait);
    waited += 2 * uint64_t(wait);
    A[7] = (uint32_t(bus->Fetch16(0)) << 16) | bus->Fetch16(2);
    otherStack = 0;
    cycles += 2 * uint64_t(wait);
    waited += 2 * uint64_t(wait);
    PC = (uint32_t(bus->Fetch16(4)) << 16) | bus->Fetch16(6);
    stopped = 0;
    depth = 0;
    C = V = Z = N = X = T = 0;
    // Set directly, since going through LoadSR from user mode would swap the freshly loaded stack
    // pointer away.
    S = 1;
    mask = 7;
}

// Wait setting, bus, memory pointers and watch range are not stored, so loading keeps those in
// place.
void M68K::Serialize(Archive& archive) {
    archive.Tag(kTagM68K);
    for (uint32_t& d : D) archive.Value(d);
    for (uint32_t& a : A) archive.Value(a);
    archive.Value(otherStack);
    archive.Value(PC);
    archive.Value(C);
    archive.Value(V);
    archive.Value(Z);
    archive.Value(N);
    archive.Value(X);
    archive.Value(S);
    archive.Value(T);
    archive.Value(mask);
    archive.Value(stopped);
    archive.Value(pendingLevel);
    archive.Value(cycles);
    archive.Value(idleCycles);
    archive.Value(idlePC);
    archive.Value(idleStack);
    archive.Value(idleFlag);
    archive.Value(idleOn);
    if (!archive.saving) {
        // Flag bytes are 0 or 1 everywhere else; keep a damaged record from
        // breaking that.
        for (uint8_t* flag : {&C, &V, &Z, &N, &X, &S, &T, &stopped, &idleOn}) *flag &= 1;
        mask &= 7;
        pendingLevel &= 7;
    }
}

}  // namespace arcrun
