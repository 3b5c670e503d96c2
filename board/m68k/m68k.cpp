#include "board/m68k/m68k.h"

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
    if (!(watchLow < address + n && watchHigh >= address)) return;
    if (g_watchReports <= 0) return;
    --g_watchReports;
    std::fprintf(stderr, "watch: %06X writes %0*X to %06X (cycle %llu)\n", instructionAddress,
                 int(2 * n), value & kMask[size], address, (unsigned long long)cycles);
}

void M68K::LoadSR(uint32_t word) {
    word &= 0xA71F;
    LoadCCR(word);
    mask = (word >> 8) & 7;
    T = (word >> 15) & 1;
    const uint8_t s = (word >> 13) & 1;
    if (s != S) {
        S = s;
        const uint32_t sp = A[7];
        A[7] = otherStack;
        otherStack = sp;
    }
}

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
    S = 1;
    mask = 7;
}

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
