#pragma once
// Native code attached to guest addresses: hooks (run when the 68000 gets
// there; they say whether they dealt with it) and rewrites (native stand-ins
// for whole guest routines, which leave as the routine's RTS would), the
// rewrite checker that compares a rewrite with the game's own routine, and
// calls of guest routines from native code.
#include <cstdint>

#include "board/m68k/m68k.h"
#include "runtime/recomp.h"

namespace arcrun {

using HookFunction = bool (*)(M68K&);
using RewriteFunction = void (*)(M68K&);

// Checker options of a rewrite.
constexpr uint32_t kIgnoreD0 = 1u << 0;   // bits 0-7: D0-D7
constexpr uint32_t kIgnoreA0 = 1u << 8;   // bits 8-14: A0-A6
constexpr uint32_t kIgnoreFlags = 1u << 16;
constexpr uint32_t kCompareVideo = 1u << 17;

struct Hook {
    uint32_t address = 0;
    const char* name = nullptr;     // not copied
    HookFunction hook = nullptr;    // null for a rewrite
    RewriteFunction rewrite = nullptr;  // null for a hook
    HookFunction when = nullptr;    // optional condition of a rewrite
    uint32_t options = 0;
    uint64_t calls = 0;
    uint64_t differed = 0;
    uint32_t cycles = 0;            // own cost of a call, 0 meaning 100
    int64_t least = INT64_MAX;      // game's cycles - rewrite's cycles
    int64_t most = INT64_MIN;
    int64_t sum = 0;
};

void AddHook(uint32_t address, const char* name, HookFunction hook);
void AddRewrite(uint32_t address, const char* name, RewriteFunction rewrite, uint32_t options,
                uint32_t cycles);
// Attaches a condition to the first rewrite registered at the address;
// ends the program when there is none.
void RewriteWhen(uint32_t address, HookFunction when);
bool HasHook(uint32_t address);
// Work RAM in [low, high) that the checker does not compare.
void AddScratchMemory(uint32_t low, uint32_t high);
void SetRewrites(bool check, bool off);
// Prints the checker's summary when checking; false when any checked call
// of a rewrite differed from the game's routine.
bool ReportRewrites();

// For a rewrite: make the 68000 wait this long at the return point; the
// work-RAM byte at `flag` (when not 0) is 1 while the wait lasts.
void Wait(M68K& m, uint64_t cycles, uint32_t flag);

// Runs what is registered at the address; true when it took the 68000 past
// it. The run loop asks only when AnyHooks() is true.
bool RunHook(M68K& m, uint32_t address);
bool AnyHooks();

// The placement check of every registered hook against the translated code:
// a hook that the translator did not know of must not sit where a routine
// or a block is. Ends the program with status 1 when one does.
void CheckHookPlacement(const NativeCode& code, const NativeTables& tables);

// Runs the guest routine at the address to its return, from native code.
void Call(M68K& m, uint32_t address);

}  // namespace arcrun
