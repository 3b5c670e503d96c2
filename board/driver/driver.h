#pragma once
// The sound driver: the work of the game's Z80 sound program done as
// ordinary code. It reads the program image only as data (command table,
// sequences, instruments, tables) and hands every QSound register write to a
// writer with the Z80 cycles the program would have spent since the last one.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace arcrun {

struct Archive;

class SoundDriver {
public:
    using Writer = std::function<void(uint8_t reg, uint16_t data, uint32_t cycles)>;

    enum Work : uint8_t { CommandWork = 1, SequenceWork = 2, AdpcmWork = 3 };

    struct Pan {
        uint8_t mode;      // 0 bounce, 1 stop at target, 2 target then far edge, 0xFF still
        uint8_t reserved0;
        uint16_t at;       // position x 256; 16 is the centre
        int8_t step;
        uint8_t target;
        int16_t speed;
        int16_t speed2;
        uint8_t delay;     // ticks before a cloned stereo partner starts
        uint8_t reserved1;
    };
    static_assert(sizeof(Pan) == 12);

    struct Track {
        uint8_t state;     // 0 idle, 0xFF sequence, 0x80 sequence past a mark, 1 sample effect
        uint8_t priority;
        uint16_t reserved0;
        int32_t time;      // 1/256 of a wait unit
        uint32_t gate;
        uint32_t place;
        uint32_t start;
        uint8_t counters[4];
        uint32_t loops[4];
        uint16_t noteOffset;
        int8_t transpose;
        int8_t shift;
        int16_t detune;
        uint8_t root;
        int8_t fine;
        uint8_t flags;
        uint8_t glide;
        int16_t glideStep;
        uint16_t notePitch;
        uint16_t lastNote;
        uint16_t baseVolume;
        uint8_t velocity;
        int8_t volumeOffset;
        int8_t volumeShift;
        uint8_t reserved1;
        uint16_t volume;
        uint16_t instruments;
        uint8_t envelope;  // 0 attack, 1 decay, 3 sustain, 4 release, 5 off
        uint8_t reserved2;
        uint16_t rate;
        uint16_t level;
        uint8_t attack;
        uint8_t decay;
        uint8_t sustainRate;
        uint8_t release;
        uint16_t sustain;
        uint16_t noteLevel;
        uint16_t sample;
        uint16_t sampleStart;
        uint16_t echo;
        uint16_t tempo;
        uint8_t firstTick;
        uint8_t endless;
        Pan pan;
        uint16_t lfoRate;
        uint16_t lfoPhase;
        uint16_t vibrato;
        uint16_t tremolo;
        uint16_t reserved3;
    };
    static_assert(sizeof(Track) == 112);

    struct Adpcm {
        uint8_t starting;
        uint8_t repeats;
        uint8_t priority;
        uint8_t reserved0;
        uint16_t left;
        uint16_t length;
        uint16_t volume;
        uint8_t bank;
        uint8_t reserved1;
        uint16_t start;
        uint16_t end;
        Pan pan;
    };
    static_assert(sizeof(Adpcm) == 28);

    // Saved byte for byte as the SDRV section.
    struct State {
        uint8_t startDelay;
        uint8_t hold;
        uint8_t started;
        uint8_t tick;
        uint8_t commandsDue;
        uint8_t sequencesDue;
        uint8_t adpcmDue;
        uint8_t ring[256];
        uint8_t ringWrite;
        uint8_t ringRead;
        uint8_t stereo;
        uint8_t masterLevel;
        uint8_t musicLevel;
        uint16_t commandCount;
        uint16_t reserved0;
        uint32_t commandTable;
        uint32_t entry;
        uint16_t musicTempo;
        int16_t tempoOffset;
        int16_t pitchOffset;
        uint8_t masterFade;
        uint8_t reserved1;
        int16_t masterFadeStep;
        uint16_t masterFadeLevel;
        uint8_t musicFade;
        uint8_t reserved2;
        int16_t musicFadeStep;
        uint16_t musicFadeLevel;
        uint16_t musicFadeTarget;
        uint16_t lastEchoDelay;
        uint16_t reserved3;
        Track tracks[32];  // effect tracks of voices 0-15, then music tracks
        Adpcm adpcm[3];
    };
    static constexpr size_t kStateSize = 3972;
    static_assert(sizeof(State) == kStateSize);

    // Accepted program: its version text and at least 32 KB.
    static bool Knows(std::span<const uint8_t> program);

    SoundDriver(std::span<const uint8_t> program, uint8_t* shared, Writer writer);

    void Reset();
    void TakeCommand();
    void Interrupt();
    void Do(Work work);
    void Describe(unsigned voice) const;
    void Serialize(Archive& ar);

    bool checking = false;
    const uint8_t* program = nullptr;
    size_t programSize = 0;
    uint8_t* shared = nullptr;
    Writer writer;
    uint32_t pending = 0;
    State state{};

    // Working fields, not saved.
    uint8_t voice = 0;
    bool musicPass = false;
    bool voiceTaken = false;
    uint8_t lastPriority = 0;

    Track& Effect(unsigned v) { return state.tracks[v & 15]; }
    Track& Music(unsigned v) { return state.tracks[16 + (v & 15)]; }

private:
    // Program reads: beyond the image every byte is 0xFF.
    uint8_t Byte(uint32_t at) const { return at < programSize ? program[at] : 0xFF; }
    uint16_t Word(uint32_t at) const { return uint16_t(Byte(at) | (Byte(at + 1) << 8)); }
    uint16_t BigWord(uint32_t at) const { return uint16_t((Byte(at) << 8) | Byte(at + 1)); }
    // Word table with an index whose doubled value is cut to 8 bits.
    uint16_t Word8(uint32_t base, unsigned n) const { return Word(base + ((2 * n) & 0xFF)); }
    // True when both bytes of a big-endian offset are inside and zero.
    bool ZeroOffset(uint32_t at) const { return at + 1 < programSize && BigWord(at) == 0; }
    static uint32_t Bits(uint32_t v) { return static_cast<uint32_t>(std::popcount(v)); }
    // Cost of a multiplication by m.
    static uint32_t MulCost(uint32_t m, uint32_t base = 660) { return 17 * Bits(m & 0xFFFF) + base; }

    void Emit(uint8_t reg, uint16_t data, uint32_t cycles);
    bool IsMusic(const Track& t) const { return &t >= &state.tracks[16]; }

    // Set-up, intake and scheduling.
    void ClearState();
    void StartUp();
    void Command();
    void Special(const uint8_t* block);
    void Fades();

    // Tracks and sequences.
    void StartTrack(Track& t, uint16_t offset, uint8_t priority);
    void StartMusic(uint32_t offset);
    void StartEffect(uint32_t offset, uint8_t priority, const uint8_t* block);
    void PlaceEffect(Track& t, const uint8_t* block);
    bool SetUpPan(Pan& pan, const uint8_t* block);
    void SequenceTick();
    void RunSequence(Track& t, uint16_t step);
    void CountDown(Track& t, uint16_t step);
    void ReadSequence(Track& t);
    void Note(Track& t, uint8_t code);
    void Instrument(Track& t, uint8_t n);
    void SetNoteOffset(Track& t);
    void ModulationFlags(Track& t, bool pitch);
    void EndTrack(Track& t);
    void EndEffect(Track& t);

    // Voice updates and chip writes.
    void Silence(unsigned v);
    void KeyOn(Track& t);
    void SetSample(Track& t, uint16_t sample);
    void SetVolume(Track& t);
    void Update(Track& t);
    static bool MovePan(Pan& pan);
    // The pan register of the voice; the shared-RAM mirror only when asked.
    void WritePan(uint8_t reg, uint16_t at, uint32_t cycles, bool mirror);

    // Samples and ADPCM.
    void StartSample(uint32_t offset, const uint8_t* block);
    void RunSample(Track& t);
    void StartAdpcm(uint32_t offset, const uint8_t* block);
    void AdpcmPass();
    void RunAdpcm(unsigned c);
    void SilenceAdpcm(unsigned c);
    void StopAdpcm();
};

}  // namespace arcrun
