// Sound driver: identification, set-up, command intake, scheduling, the
// special commands and the fades.
#include "board/driver/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace arcrun {

namespace {

// Compared without its closing null, which sizeof counts.
constexpr char kVersion[] = "2.01b /TRSX      1996  /APRIL";
constexpr size_t kVersionAt = 22;
constexpr size_t kMinProgram = 0x8000;

// Shared RAM bytes the driver looks at.
constexpr unsigned kMailboxFlag = 0x00F;
// The mailbox is read only while this byte is 0x88. A flag of 0xFF means there is no new command
// in it.
constexpr unsigned kMailboxOpen = 0xFFD;
constexpr unsigned kStereo = 0xFFE;
constexpr unsigned kHandshake = 0xFFF;

// Program data.
constexpr uint32_t kStartRegisters = 0x0D5;
// The data words start right after the register numbers, which leaves room for 0xE1 - 0xD5 = 12
// registers.
constexpr uint32_t kStartData = 0x0E1;
// The register list ends where its data words begin.
constexpr uint32_t kStartMaxRegisters = kStartData - kStartRegisters;
constexpr uint32_t kHeaderPointer = 0x3FE0;
constexpr uint32_t kFadeTargets = 0x3785;

constexpr uint16_t kResetEchoDelay = 1370;

}  // namespace

bool SoundDriver::Knows(std::span<const uint8_t> program) {
    const size_t n = sizeof kVersion - 1;
    // The size test comes first, so the comparison stays inside the program.
    return program.size() >= kMinProgram && std::memcmp(program.data() + kVersionAt, kVersion, n) == 0;
}

// Keeps pointers to the program image and the shared RAM, not copies, so both must outlive the
// driver. The handshake byte is set to 0x77, and Interrupt holds back all work until it reads 0xFF
// there.
SoundDriver::SoundDriver(std::span<const uint8_t> image, uint8_t* sharedRam, Writer w)
    : program(image.data()), programSize(image.size()), shared(sharedRam), writer(std::move(w)) {
    ClearState();
    // Counted down on every fourth tick, so from a cleared state StartUp runs on the eighth
    // interrupt.
    state.startDelay = 2;
    shared[kHandshake] = 0x77;
}

void SoundDriver::ClearState() { std::memset(&state, 0, sizeof state); }

void SoundDriver::Reset() {
    ClearState();
    state.startDelay = 2;
    // While checking, the driver leaves the shared RAM unwritten here and in TakeCommand.
    if (!checking) shared[kHandshake] = 0x77;
}

// Callers pass pending plus the cost of the write. That sum is taken before pending is cleared, so
// the next write counts its cycles from this one.
void SoundDriver::Emit(uint8_t reg, uint16_t data, uint32_t cycles) {
    writer(reg, data, cycles);
    pending = 0;
}

void SoundDriver::TakeCommand() {
    // Offsets are masked so a loaded state with an odd ring offset stays inside.
    for (unsigned k = 0; k < 16; ++k) state.ring[(state.ringWrite + k) & 0xFF] = shared[k];
    // The offset is 8 bits wide and wraps from 240 to 0, so the ring is used in 16-byte blocks.
    // Equal read and write offsets mean that it is empty.
    state.ringWrite = static_cast<uint8_t>(state.ringWrite + 16);
    // Set after the copy, so the mailbox is marked as taken only once its bytes are in the ring.
    if (!checking) shared[kMailboxFlag] = 0xFF;
}

// Deals out the work over four ticks: commands on the first and third, ADPCM on the second,
// sequences on the fourth. The due counts are then worked off in the loop at the end.
void SoundDriver::Interrupt() {
    // A held interrupt does not advance the tick either, so the four-tick pattern resumes where it
    // stopped.
    if (state.hold != 0) {
        --state.hold;
        return;
    }
    const unsigned t = ++state.tick & 3;
    if (t == 1 || t == 3)
        ++state.commandsDue;
    else if (t == 2)
        ++state.adpcmDue;
    else
        ++state.sequencesDue;

    // While checking, only the counting and the start-up happen here; single passes are run
    // through Do.
    if (checking) {
        if (t == 0 && state.startDelay != 0 && --state.startDelay == 0) StartUp();
        return;
    }
    if (shared[kMailboxOpen] == 0x88) {
        if (shared[kMailboxFlag] != 0xFF) TakeCommand();
        state.stereo = shared[kStereo];
    }
    // Commands can already enter the ring during the delay, but StartUp clears the state and drops
    // them.
    if (state.startDelay != 0) {
        if (t == 0 && --state.startDelay == 0) StartUp();
        return;
    }
    if (!state.started) {
        if (shared[kHandshake] != 0xFF) return;
        state.started = 1;
    }
    // Each round does at most one pass of each kind, in this order, until nothing is due. Only the
    // first pass of a round clears pending; cycles left over by one pass go on into the next, so
    // the delay of the next write includes them.
    while (state.commandsDue || state.adpcmDue || state.sequencesDue) {
        bool first = true;
        if (state.commandsDue) {
            --state.commandsDue;
            pending = 0;
            Command();
            first = false;
        }
        if (state.adpcmDue) {
            --state.adpcmDue;
            if (first) pending = 0;
            AdpcmPass();
            first = false;
        }
        if (state.sequencesDue) {
            --state.sequencesDue;
            if (first) pending = 0;
            SequenceTick();
        }
    }
}

// Runs one chosen pass without the tick and due counts. It does nothing before StartUp has run.
void SoundDriver::Do(Work work) {
    if (state.startDelay != 0) return;
    pending = 0;
    switch (work) {
        case CommandWork: Command(); break;
        case SequenceWork: SequenceTick(); break;
        case AdpcmWork: AdpcmPass(); break;
    }
}

void SoundDriver::StartUp() {
    for (uint32_t i = 0; i < kStartMaxRegisters; ++i) {
        const uint8_t reg = Byte(kStartRegisters + i);
        // Register numbers are bytes and their data are words, so entry 3 takes its number from
        // 0xD8 and its data from 0xE7. The list ends after register 0xE3 or after 12 entries.
        Emit(reg, Word(kStartData + 2 * i), pending + 100);
        if (reg == 0xE3) break;
    }
    for (unsigned v = 0; v < 16; ++v) {
        voice = static_cast<uint8_t>(v);
        Silence(v);
    }
    for (unsigned c = 0; c < 3; ++c) {
        Emit(static_cast<uint8_t>(0xCD + 4 * c), 0, pending + 100);
        Emit(static_cast<uint8_t>(0xD6 + c), 1, pending + 100);
    }
    Emit(0xD9, kResetEchoDelay, pending + 100);

    // Also empties the ring and the due counts, so the values from the header must be set after
    // it.
    ClearState();
    const uint32_t header = Word(kHeaderPointer);
    // The header holds the command count first, the two levels at offsets 2 and 3, and the command
    // table from offset 5.
    state.commandCount = BigWord(header);
    state.musicLevel = Byte(header + 2);
    state.masterLevel = Byte(header + 3);
    state.commandTable = header + 5;
    // Matches the value just written to register 0xD9.
    state.lastEchoDelay = kResetEchoDelay;
    // The next two interrupts do nothing but count this down.
    state.hold = 2;
}

void SoundDriver::Command() {
    if (state.ringRead == state.ringWrite) return;
    pending += 700;
    uint8_t block[16];
    for (unsigned k = 0; k < 16; ++k) block[k] = state.ring[(state.ringRead + k) & 0xFF];
    // Moved on before the block is looked at, so a command that is ignored below is still used up.
    state.ringRead = static_cast<uint8_t>(state.ringRead + 16);

    if (std::getenv("ARCRUN_SOUND_COMMANDS")) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "sound command");
        // The 13 bytes take 39 characters after the 13 of the heading, which fits in the 64 of the
        // line.
        for (unsigned k = 0; k < 13; ++k) n += std::snprintf(line + n, sizeof line - n, " %02X", block[k]);
        std::fprintf(stderr, "%s\n", line);
    }
    if (block[0] == 0xFF) {
        Special(block);
        return;
    }
    if (state.commandCount == 0) return;

    const unsigned code = (block[0] << 8) | block[1];
    // Table entries are 4 bytes long and codes beyond the count wrap round: with 0x300 commands,
    // code 0x305 uses entry 5 at offset 20.
    const uint32_t at = ((code % state.commandCount) * 4 & 0xFFFF) + state.commandTable;
    // An entry whose address is zero stands for no command.
    if (at + 2 < programSize && Byte(at) == 0 && Byte(at + 1) == 0 && Byte(at + 2) == 0) return;
    // The address is stored high byte first: 01 23 45 gives 0x012345.
    const uint32_t p = (Byte(at) << 16) | (Byte(at + 1) << 8) | Byte(at + 2);
    state.entry = p;
    if (p >= programSize) return;  // an ADPCM start on a channel that does not exist

    // The first byte at the address selects the kind: 0 is music, 0x01 to 0x7F an effect, 0x80 to
    // 0x8F a sample on voice 0 to 15, and from 0x90 an ADPCM start, where 0x92 means channel 2.
    const uint8_t kind = Byte(p);
    if (kind == 0) {
        StartMusic(p + 1);
    } else if (kind < 0x80) {
        StartEffect(p + 1, kind, block);
    } else if (kind < 0x90) {
        voice = static_cast<uint8_t>(kind - 0x80);
        StartSample(p + 1, block);
    } else {
        voice = static_cast<uint8_t>((kind & 0x7F) - 16);
        StartAdpcm(p + 1, block);
    }
}

// Byte 1 of the block selects the action. Byte 4 names a voice or channel or gives an amount, and
// fades take their step from bytes 3 and 4 as one word.
void SoundDriver::Special(const uint8_t* block) {
    const uint16_t word = static_cast<uint16_t>((block[3] << 8) | block[4]);
    const bool negative = block[3] == 0xFF;
    switch (block[1]) {
        case 0x00:
            state.masterFade = 0;
            for (unsigned set = 0; set < 2; ++set) {
                for (unsigned v = 0; v < 16; ++v) {
                    voice = static_cast<uint8_t>(v);
                    // Set 0 holds the effect tracks and set 1 the music tracks. Only tracks that
                    // were running silence their voice.
                    Track& t = state.tracks[16 * set + v];
                    if (t.state != 0) Silence(v);
                    t.state = 0;
                    t.priority = 0;
                }
            }
            StopAdpcm();
            break;
        case 0x01:
            for (unsigned v = 0; v < 16; ++v) {
                voice = static_cast<uint8_t>(v);
                if (Effect(v).state != 0) EndEffect(Effect(v));
            }
            break;
        case 0x02:
            // The range test must come first, as byte 4 is used as a track index.
            if (block[4] < 16 && Effect(block[4]).state != 0) {
                voice = block[4];
                EndEffect(Effect(voice));
            }
            break;
        case 0x03: StopAdpcm(); break;
        case 0x04:
            if (block[4] <= 2 && state.adpcm[block[4]].left != 0) {
                Adpcm& a = state.adpcm[block[4]];
                a.priority = 0;
                a.left = 0;
                SilenceAdpcm(block[4]);
            }
            break;
        case 0x05:
            for (unsigned v = 0; v < 16; ++v) {
                voice = static_cast<uint8_t>(v);
                if (Music(v).state == 0) continue;
                Music(v).state = 0;
                // A voice on which an effect is running is left sounding; only its music track
                // stops.
                if (Effect(v).state == 0) Silence(v);
            }
            break;
        case 0x06:
        case 0x07: {
            const bool down = block[1] == 0x07;
            // A fade starts from the far end only when none is active; otherwise it goes on from
            // the present level, so a change of direction makes no jump.
            if (state.musicFade == 0) state.musicFadeLevel = down ? 0xFFFF : 0;
            state.musicFade = down ? 0xFF : 1;
            // The step is stored negated for a fade down, so Fades can add it in both directions.
            state.musicFadeStep = static_cast<int16_t>(down ? -word : word);
            // The low bit is dropped to stay on whole words: 4 and 5 both select the third target.
            state.musicFadeTarget = Word(kFadeTargets + (block[2] & 0xFE));
            break;
        }
        case 0x08: {
            const unsigned m = block[4];
            pending += MulCost(m);
            // Scales the amount by 873/256, rounding down: 16 gives 54, or -54 when byte 3 is
            // 0xFF.
            const int v = static_cast<int>((m * 873) >> 8);
            state.tempoOffset = static_cast<int16_t>(negative ? -v : v);
            break;
        }
        case 0x09:
            state.pitchOffset = static_cast<int16_t>(negative ? -(block[4] * 16) : block[4] * 16);
            break;
        case 0x0C:
        case 0x0D: {
            const bool down = block[1] == 0x0D;
            if (state.masterFade == 0) state.masterFadeLevel = down ? 0xFFFF : 0;
            state.masterFade = down ? 0xFF : 1;
            state.masterFadeStep = static_cast<int16_t>(down ? -word : word);
            break;
        }
        default: break;
    }
}

// Advances both fades by one step in 16-bit arithmetic. With a negative step, a carry means the
// level stayed at or above 0: 0x8000 with step -0x100 sums to 0x17F00 and leaves 0x7F00.
void SoundDriver::Fades() {
    if (state.masterFade != 0) {
        const uint32_t sum = uint32_t(state.masterFadeLevel) + uint16_t(state.masterFadeStep);
        const bool carry = sum > 0xFFFF;
        if (state.masterFade == 0xFF) {
            // Fading down wraps below 0 without a carry: it stays at 0.
            state.masterFadeLevel = carry ? static_cast<uint16_t>(sum) : 0;
        } else if (carry) {
            // A finished fade up switches itself off, whereas a fade down stays active and holds
            // the level at 0.
            state.masterFade = 0;
            state.masterFadeLevel = 0;
        } else {
            state.masterFadeLevel = static_cast<uint16_t>(sum);
        }
    }
    if (state.musicFade != 0) {
        const uint32_t sum = uint32_t(state.musicFadeLevel) + uint16_t(state.musicFadeStep);
        const bool carry = sum > 0xFFFF;
        const uint16_t n = static_cast<uint16_t>(sum);
        const bool down = state.musicFade == 0xFF;
        // Going down, the target is reached when the level passes below 0 or below the target;
        // going up, when it overflows or is no longer below the target.
        const bool reached = carry != down || ((n < state.musicFadeTarget) == down);
        if (reached) {
            state.musicFadeLevel = state.musicFadeTarget;
            // With other targets the fade stays active, and later steps set the level to the
            // target again, which holds it there.
            if (state.musicFadeTarget == 0xFFFE) state.musicFade = 0;
        } else {
            state.musicFadeLevel = n;
        }
    }
}

void SoundDriver::Describe(unsigned v) const {
    for (unsigned c = 0; c < 3; ++c) {
        const Adpcm& a = state.adpcm[c];
        std::fprintf(stderr,
                     "  driver ADPCM %d: starting %02X repeats %02X priority %02X left %04X length %04X volume %04X "
                     "bank %02X start %04X end %04X pan mode %02X at %04X step %02X target %02X speed %04X %04X "
                     "delay %u\n",
                     int(c), a.starting, a.repeats, a.priority, a.left, a.length, a.volume, a.bank, a.start, a.end,
                     a.pan.mode, a.pan.at, uint8_t(a.pan.step), a.pan.target, uint16_t(a.pan.speed),
                     uint16_t(a.pan.speed2), unsigned(a.pan.delay));
    }
    // Keeps the track index within the 16 voices of each set.
    v &= 15;
    for (unsigned set = 0; set < 2; ++set) {
        const Track& t = state.tracks[16 * set + v];
        // Signed steps and speeds are cast to their unsigned width, so negative values print as
        // two or four hex digits instead of eight.
        std::fprintf(stderr,
                     "  driver %s %u: state %02X priority %02X time %08X gate %08X place %06X flags %02X pan mode %02X "
                     "at %04X step %02X target %02X speed %04X %04X delay %u envelope %u level %04X volume %04X "
                     "stereo %02X\n",
                     set ? "music" : "effect", v, t.state, t.priority, uint32_t(t.time), t.gate, t.place, t.flags,
                     t.pan.mode, t.pan.at, uint8_t(t.pan.step), t.pan.target, uint16_t(t.pan.speed),
                     uint16_t(t.pan.speed2), unsigned(t.pan.delay), unsigned(t.envelope), t.level, t.volume,
                     state.stereo);
    }
}

}  // namespace arcrun
