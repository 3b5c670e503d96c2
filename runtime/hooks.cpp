/*
 * Decides, when the 68000 reaches a guest address, whether native code runs in place of the
 * guest's. Registration fills a list and an address table, and RunHook looks the address up there
 * and runs the hook or rewrite found. In checking mode it hands a rewrite to Check, which runs it
 * and the guest's routine from one saved state and counts differences for ReportRewrites. Native
 * code can call back into the guest through CallGuest, which asks RunHook again, so these paths
 * nest; g_inRewrite and g_inOriginal record which kind of run is under way.
 */
#include "runtime/hooks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "runtime/native.h"
#include "runtime/recomp.h"

namespace arcrun {
namespace {

// The return address CallGuest pushes. Reaching it is taken as the routine's return, so no guest
// code may run there.
constexpr uint32_t kSentinel = 0xFEDCBA;
// Counted in interpreted instructions by RunToReturn; kCallLimit below counts passes of
// CallGuest's loop, where a whole native routine is one pass.
constexpr uint64_t kReturnLimit = 20000001;
constexpr uint64_t kCallLimit = 50000001;
// Shared by work RAM and video: further differing bytes are counted but not printed.
constexpr int kShownMemory = 8;
constexpr uint64_t kReportedCalls = 5;

// RunHook and Check hold a reference into this vector while native code runs, so a hook or rewrite
// must not register another: growth would move the entries.
std::vector<Hook>& Registry() {
    static std::vector<Hook> hooks;
    return hooks;
}

// By guest address / 2: registry position + 1 of the latest registration
// there, 0 for none. Two bytes an entry, so the position always fits.
std::vector<uint16_t> g_hooked;

// Offsets into the 64 KiB of work RAM, `end` exclusive and up to 0x10000.
struct Scratch {
    uint32_t start, end;
};
std::vector<Scratch> g_scratch;

bool g_checkRewrites = false;
bool g_noRewrites = false;
// Above 0 while Check runs a rewrite; rewrites reached from inside it then run unchecked, as there
// is only one set of checker buffers.
int g_inRewrite = 0;
// Above 0 while Check runs the game's own routine; RunHook then refuses everything, so the
// comparison is against guest code alone.
int g_inOriginal = 0;

// ",names," from ARCRUN_SKIP_REWRITES, read on the first rewrite.
const std::string& Skip() {
    static const std::string skip = [] {
        const char* v = std::getenv("ARCRUN_SKIP_REWRITES");
        return std::string(",") + (v ? v : "") + ",";
    }();
    return skip;
}

// The commas make only whole names match: "draw,move" becomes ",draw,move,", in which ",raw," is
// not found. An unset or empty variable gives ",,", hence the length test.
bool Skipped(const char* name) {
    const std::string& skip = Skip();
    if (skip.size() <= 2 || !name) return false;
    return skip.find(std::string(",") + name + ",") != std::string::npos;
}

void Register(const Hook& h) {
    std::vector<Hook>& hooks = Registry();
    // Tested before the push, so the size stored below is at most 0xFFFF and cannot wrap to 0,
    // which would read as no hook.
    if (hooks.size() >= 0xFFFF) {
        std::fprintf(stderr, "too many hooks and rewrites (%s at %06X)\n", h.name ? h.name : "",
                     h.address & 0xFFFFFF);
        std::exit(1);
    }
    hooks.push_back(h);
    // The 68000 never runs from an odd address: such a registration is kept
    // (and reported) but must not claim the even address below it.
    if (h.address & 1) return;
    const uint32_t slot = h.address / 2;
    // The table grows only as far as the highest address registered: 0x1000 is slot 0x800 and
    // needs 2049 entries.
    if (slot >= g_hooked.size()) g_hooked.resize(slot + 1, 0);
    g_hooked[slot] = uint16_t(hooks.size());
}

// The address is not cut to 24 bits, so callers must pass it in the form it was registered in.
Hook* At(uint32_t address) {
    if (address & 1) return nullptr;
    const uint32_t slot = address / 2;
    if (slot >= g_hooked.size() || g_hooked[slot] == 0) return nullptr;
    return &Registry()[g_hooked[slot] - 1];
}

// One interpreted instruction at PC with all its costs.
void InterpretOne(M68K& m) { m.Interpret(m.PC); }

uint32_t Cost(const Hook& h) { return h.cycles ? h.cycles : 100; }

// Holds processor state only; Check saves work RAM and video memory beside it.
struct Snapshot {
    uint32_t D[8], A[8], otherStack, PC;
    uint16_t sr;
    uint64_t cycles;

    void Take(const M68K& m) {
        std::memcpy(D, m.D, sizeof D);
        std::memcpy(A, m.A, sizeof A);
        otherStack = m.otherStack;
        PC = m.PC;
        sr = m.SR();
        cycles = m.cycles;
    }
    // Puts the registers back as saved; S comes from the word without a
    // stack exchange, since A7 and the other stack are restored as saved.
    void Restore(M68K& m) const {
        std::memcpy(m.D, D, sizeof D);
        std::memcpy(m.A, A, sizeof A);
        m.otherStack = otherStack;
        m.PC = PC;
        // Unpacks the 68000's status word: 0x2704 gives Z = 1, mask = 7 and S = 1, with the other
        // flags 0.
        m.C = sr & 1;
        m.V = (sr >> 1) & 1;
        m.Z = (sr >> 2) & 1;
        m.N = (sr >> 3) & 1;
        m.X = (sr >> 4) & 1;
        m.mask = (sr >> 8) & 7;
        m.S = (sr >> 13) & 1;
        m.T = (sr >> 15) & 1;
        m.cycles = cycles;
    }
};

struct CheckerMemory {
    std::vector<uint8_t> ramBefore, ramRewrite, videoBefore, videoRewrite;
};
// The RAM buffers are allocated at the first check and reused; the video buffers are sized in
// Check.
CheckerMemory& Memory() {
    static CheckerMemory memory;
    if (memory.ramBefore.empty()) {
        memory.ramBefore.resize(0x10000);
        memory.ramRewrite.resize(0x10000);
    }
    return memory;
}

bool InScratch(uint32_t offset) {
    for (const Scratch& s : g_scratch)
        if (offset >= s.start && offset < s.end) return true;
    return false;
}

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Each piece is cut at 127 characters, so a longer format needs a larger buffer.
void Append(std::string& text, const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
}

// Runs the rewrite and then the game's routine from the same state, keeps
// the game's results and reports where the two differ.
void Check(M68K& m, Hook& h) {
    CheckerMemory& mem = Memory();
    const bool video = (h.options & kCompareVideo) && m.video;
    // Set before the snapshot, so that restoring it puts the 68000 at the routine's entry.
    m.PC = h.address;
    Snapshot before;
    before.Take(m);
    std::memcpy(mem.ramBefore.data(), m.ram, 0x10000);
    if (video) mem.videoBefore.assign(m.video, m.video + m.videoSize);

    ++g_inRewrite;
    h.rewrite(m);
    // Leaves as an RTS would: the return address is popped and 16 cycles are added below. RunHook
    // does the same for an unchecked rewrite, so the two must stay in step.
    m.cycles += Cost(h);
    m.PC = native::R32(m, m.A[7]);
    m.A[7] += 4;
    if (m.idleCycles) {
        // The checker does not wait: the idle time is charged at once.
        m.cycles += m.idleCycles + 16;
        // Wait set this byte to 1; it is cleared as at the end of the wait, before RAM is
        // compared.
        if (m.idleFlag) m.ram[m.idleFlag & 0xFFFF] = 0;
        m.idleCycles = 0;
        m.idleFlag = 0;
        m.idleOn = 0;
    } else {
        m.cycles += 16;
    }
    --g_inRewrite;

    // The rewrite's results have to be copied out before the starting state is put back over them.
    Snapshot rewrite;
    rewrite.Take(m);
    std::memcpy(mem.ramRewrite.data(), m.ram, 0x10000);
    if (video) {
        mem.videoRewrite.assign(m.video, m.video + m.videoSize);
        std::memcpy(m.video, mem.videoBefore.data(), m.videoSize);
    }

    before.Restore(m);
    std::memcpy(m.ram, mem.ramBefore.data(), 0x10000);

    ++g_inOriginal;
    m.RunToReturn();
    --g_inOriginal;

    // From here on `m` holds the game's results and `rewrite` the native ones.
    std::string text;
    for (int i = 0; i < 8; ++i)
        if (!(h.options & (kIgnoreD0 << i)) && rewrite.D[i] != m.D[i])
            Append(text, " d%d %08X (the game's: %08X)", i, rewrite.D[i], m.D[i]);
    // A7 is always compared: the options have no bit for it, and a wrong stack pointer would break
    // the caller.
    for (int i = 0; i < 8; ++i)
        if ((i == 7 || !(h.options & (kIgnoreA0 << i))) && rewrite.A[i] != m.A[i])
            Append(text, " a%d %08X (the game's: %08X)", i, rewrite.A[i], m.A[i]);
    if (rewrite.PC != m.PC) Append(text, " pc %06X (the game's: %06X)", rewrite.PC & 0xFFFFFF, m.PC & 0xFFFFFF);
    // Only the five condition flags are compared, not the interrupt mask or the S and T bits.
    const uint32_t flags = m.SR() & 0x1F;
    if (!(h.options & kIgnoreFlags) && (rewrite.sr & 0x1F) != flags)
        Append(text, " flags %02X (the game's: %02X)", rewrite.sr & 0x1F, flags);

    int memoryDiffs = 0;
    // Up to 512 bytes below the final stack pointer are left out, since they hold only what was
    // pushed and popped on the way. With SP at 0xF000 that is 0xEE00 to 0xEFFF; the lower end
    // stops at 0 instead of wrapping.
    const uint32_t sp = m.A[7] & 0xFFFF;
    const uint32_t stackLow = sp >= 512 ? sp - 512 : 0;
    for (uint32_t i = 0; i < 0x10000; ++i) {
        if (mem.ramRewrite[i] == m.ram[i] || (i >= stackLow && i < sp) || InScratch(i)) continue;
        if (memoryDiffs++ < kShownMemory)
            Append(text, " [%06X] %02X (the game's: %02X, was %02X)", 0xFF0000 + i, mem.ramRewrite[i],
                   m.ram[i], mem.ramBefore[i]);
    }
    if (video) {
        for (uint32_t i = 0; i < m.videoSize; ++i) {
            if (mem.videoRewrite[i] == m.video[i]) continue;
            if (memoryDiffs++ < kShownMemory)
                Append(text, " [%06X] %02X (the game's: %02X, was %02X)", 0x900000 + i,
                       mem.videoRewrite[i], m.video[i], mem.videoBefore[i]);
        }
    }

    h.calls += 1;
    // Positive when the game's routine took longer: 500 cycles against the rewrite's 116 records
    // 384.
    const int64_t d = int64_t(m.cycles - before.cycles) - int64_t(rewrite.cycles - before.cycles);
    if (d < h.least) h.least = d;
    if (d > h.most) h.most = d;
    h.sum += d;

    if (!text.empty()) {
        // Every differing call is counted, but only the first kReportedCalls are printed.
        h.differed += 1;
        if (h.differed <= kReportedCalls)
            std::fprintf(stderr, "rewrite %s (%06X), call %llu, differs:%s%s\n", h.name,
                         h.address & 0xFFFFFF, (unsigned long long)h.calls, text.c_str(),
                         memoryDiffs > kShownMemory ? " ..." : "");
    }
}

}  // namespace

void AddHook(uint32_t address, const char* name, HookFunction hook) {
    // Address 0 registers nothing; AddRewrite and RewriteWhen return quietly on it too.
    if (address == 0) return;
    Hook h;
    h.address = address;
    h.name = name;
    h.hook = hook;
    Register(h);
}

void AddRewrite(uint32_t address, const char* name, RewriteFunction rewrite, uint32_t options,
                uint32_t cycles) {
    if (address == 0) return;
    Hook h;
    h.address = address;
    h.name = name;
    h.rewrite = rewrite;
    h.options = options;
    h.cycles = cycles;
    Register(h);
}

// Searches what is already registered, so it has to be called after the AddRewrite it refers to.
void RewriteWhen(uint32_t address, HookFunction when) {
    if (address == 0) return;
    for (Hook& h : Registry()) {
        if (h.address == address && h.rewrite) {
            h.when = when;
            return;
        }
    }
    std::fprintf(stderr, "RewriteWhen: there is no rewrite at %06X\n", address & 0xFFFFFF);
    std::exit(1);
}

// True for a rewrite as well as a hook, and not affected by the switches that turn rewrites off.
bool HasHook(uint32_t address) { return At(address) != nullptr; }

void AddScratchMemory(uint32_t low, uint32_t high) {
    // Taking 1 off before the mask keeps an end at the top of RAM: 0xFF8000 to 0x1000000 becomes
    // 0x8000 to 0x10000, where masking `high` itself would give 0.
    g_scratch.push_back({low & 0xFFFF, ((high - 1) & 0xFFFF) + 1});
}

void SetRewrites(bool check, bool off) {
    g_checkRewrites = check;
    g_noRewrites = off;
}

// `differed` is raised only by Check, so without checking the result is true.
bool ReportRewrites() {
    bool same = true;
    for (const Hook& h : Registry()) {
        if (!h.rewrite) continue;
        if (g_checkRewrites) {
            std::fprintf(stderr, "rewrite %-24s %10llu calls, %llu differed", h.name,
                         (unsigned long long)h.calls, (unsigned long long)h.differed);
            if (h.calls)
                std::fprintf(stderr, "; cycles short by %lld to %lld, %lld on average", (long long)h.least,
                             (long long)h.most, (long long)(h.sum / int64_t(h.calls)));
            std::fprintf(stderr, "\n");
        }
        if (h.differed) same = false;
    }
    return same;
}

// Only notes the wait. It takes effect once the rewrite returns: RunHook records the return point,
// and Check charges the cycles at once.
void Wait(M68K& m, uint64_t cycles, uint32_t flag) {
    m.idleCycles = cycles;
    m.idleFlag = flag;
    if (flag) m.ram[flag & 0xFFFF] = 1;
}

bool AnyHooks() { return !Registry().empty(); }

// False leaves the address to the guest's code. m.wait is 0 while native code runs and is put back
// on each way out after that.
bool RunHook(M68K& m, uint32_t address) {
    Hook* found = At(address);
    if (!found || g_inOriginal) return false;
    Hook& h = *found;
    const uint32_t wait = m.wait;
    // Hooks run even when rewrites are off. One that returns true must have moved PC itself, or
    // CallGuest would find the same hook again.
    if (h.hook) {
        m.wait = 0;
        const bool done = h.hook(m);
        m.wait = wait;
        return done;
    }
    if (g_noRewrites) return false;
    // With m.wait set, a rewrite runs only if the game supplies rewritesWhileWaiting and it
    // returns true.
    if (wait) {
        bool (*whileWaiting)() = TheGame().rewritesWhileWaiting;
        if (!whileWaiting || !whileWaiting()) return false;
    }
    if (Skipped(h.name)) return false;
    m.wait = 0;
    if (h.when && !h.when(m)) {
        m.wait = wait;
        return false;
    }
    if (g_checkRewrites && !g_inRewrite) {
        Check(m, h);
    } else {
        h.rewrite(m);
        m.cycles += Cost(h);
        m.PC = native::R32(m, m.A[7]);
        m.cycles += 16;
        m.A[7] += 4;
        // A return point already recorded is kept, so a rewrite finishing while idleOn is set does
        // not overwrite idlePC and idleStack.
        if (m.idleCycles && !m.idleOn) {
            m.idlePC = m.PC;
            m.idleStack = m.A[7];
            m.idleOn = 1;
            m.target = 0;
        }
    }
    m.wait = wait;
    return true;
}

// A hook the translator knew of passes, and so does one that lies in none of the translated code.
// The first misplaced one ends the program.
void CheckHookPlacement(const NativeCode& code, const NativeTables& tables) {
    for (const Hook& h : Registry()) {
        bool known = false;
        for (uint64_t i = 0; i < code.hookCount && !known; ++i) known = code.hooks[i] == h.address;
        if (known) continue;
        if (tables.Routine(h.address)) {
            std::fprintf(stderr,
                         "the hook %s at %06X was added after the game's code was translated: run make again\n",
                         h.name, h.address & 0xFFFFFF);
            std::exit(1);
        }
        if (tables.InsideWithoutEntry(h.address)) {
            std::fprintf(stderr, "the hook %s is at %06X, which is not where a block starts\n", h.name,
                         h.address & 0xFFFFFF);
            std::exit(1);
        }
    }
}

void M68K::RunToReturn() {
    const uint32_t stack = A[7];
    const uint32_t returnAddress = native::R32(*this, stack);
    for (uint64_t n = 0; n < kReturnLimit; ++n) {
        InterpretOne(*this);
        // The stack pointer is compared too, so passing the return address deeper in a recursion
        // does not count. A7 must point at the return address on entry.
        if (PC == returnAddress && A[7] == stack + 4) return;
    }
    std::fprintf(stderr,
                 "the routine at %06X did not return (a rewrite's original has to, without waiting for anything)\n",
                 instructionAddress & 0xFFFFFF);
    std::exit(1);
}

// Only target and depth are put back afterwards; registers and memory stay as the routine left
// them, which is how its results reach the caller.
void M68K::CallGuest(uint32_t address) {
    const uint64_t savedTarget = target;
    const uint32_t savedDepth = depth;
    target = UINT64_MAX;
    A[7] -= 4;
    native::W32(*this, A[7], kSentinel);
    PC = address;
    for (uint64_t n = 0;; ++n) {
        if (PC == kSentinel) break;
        if (n == kCallLimit) {
            std::fprintf(stderr,
                         "the game's routine at %06X, called from C++, did not come back (it must not wait for anything)\n",
                         address & 0xFFFFFF);
            std::exit(1);
        }
        // Hooks come first, then translated code, then the interpreter for a single instruction.
        // While g_inOriginal is set only the interpreter is left.
        if (AnyHooks() && RunHook(*this, PC)) continue;
        if (!g_inOriginal) {
            if (const NativeRoutine routine = GetTables().Routine(PC)) {
                depth = 0;
                routine(*this);
                continue;
            }
        }
        InterpretOne(*this);
    }
    target = savedTarget;
    depth = savedDepth;
}

void Call(M68K& m, uint32_t address) { m.CallGuest(address); }

}  // namespace arcrun
