#pragma once
// The training tools that work on inputs and memory: the input display, the
// damage readout, the recording dummy and the hit boxes. Each is a plain
// value fed frame by frame by the training session, and the first three are
// saved in save states as fixed byte images (little-endian, no padding).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"

namespace arcrun {
struct Archive;
}

namespace arcrun::fight {

static_assert(std::endian::native == std::endian::little,
              "the training images are saved as they lie in memory");

// Numpad notation of one input word relative to the player's facing, with the
// pressed buttons' names after it: "5", "3 LP", "4 MP HK".
std::string Notation(unsigned short input, bool facingLeft);

// Both players' last seven distinct inputs, newest first.
struct InputHistory {
    struct Entry {
        uint16_t input;      // masked to the low 10 bits
        uint16_t held;       // frames held, 1 to 999; 0 marks an empty entry
        uint8_t facingLeft;  // facing when the entry was made
        uint8_t zero;
    };
    Entry rows[2][7];

    void Push(int player, unsigned short input, bool facingLeft);
    void Hud(int player, std::vector<HudLine>& lines, float top, float step) const;
};
static_assert(sizeof(InputHistory::Entry) == 6);
static_assert(offsetof(InputHistory::Entry, held) == 2);
static_assert(offsetof(InputHistory::Entry, facingLeft) == 4);
static_assert(sizeof(InputHistory) == 84);

// Damage taken by each player: the latest hit, the running combo, the best.
struct Combos {
    struct Record {
        uint16_t last;
        uint16_t combo;
        uint16_t extra;
        uint16_t hits;
        uint16_t best;
        uint8_t zero[2];
        int32_t framesSinceHit;  // counts up to kLongAgo and stays there
    };
    static constexpr int32_t kLongAgo = 0x100000;
    Record players[2];

    void Hit(int player, unsigned damage, unsigned extra, bool chained);
    void Frame();
    void Hud(int player, std::vector<HudLine>& lines, float top, bool showBest, const std::string& note,
             bool showSplit) const;
    // Every counter 0, both hits long ago.
    void Reset();
};
static_assert(offsetof(Combos::Record, best) == 8);
static_assert(offsetof(Combos::Record, framesSinceHit) == 12);
static_assert(sizeof(Combos::Record) == 16);
static_assert(sizeof(Combos) == 32);

// What the training session tells the dummy about player 2 each frame.
struct DummyView {
    uint8_t fighting;
    uint8_t kind;
    uint8_t facingLeft;
    uint8_t attacked;
    uint8_t guardStanding;
    int32_t framesSinceHit;
    uint8_t knockedDown;
    uint8_t canGetUp;
};

// The game-specific behaviours a game may give the dummy.
struct DummyOptions {
    // Input bits 0 to 9 from the frames in the state, the forward and the back bit.
    using Input = unsigned short (*)(int frames, unsigned short forward, unsigned short back);
    struct Action {
        const char* name = "";
        Input fn = nullptr;
        uint8_t keepInput = 0;  // added to the guarding input instead of replacing it
    };
    std::vector<Action> guardActions;
    const char* guardActionHelp = "";
    Input tech = nullptr;
    const char* techLabel = nullptr;
    const char* techHelp = nullptr;
    std::vector<Action> getups;
    const char* getupHelp = "How player 2 gets up after being knocked down.";
    int knockdownFrames = 34;
};

// The part of the dummy saved as it stands.
struct DummyBlock {
    uint8_t recording;
    uint8_t replaying;
    uint8_t zero0[2];
    uint32_t position;
    int32_t pause;
    int32_t recordSlot;
    int32_t replaySlot;
    uint8_t reversal;
    uint8_t lastKind;
    uint8_t zero1[2];
    int32_t stateFrames;
    uint8_t guardDecided;
    uint8_t guardChoice;
    uint8_t zero2[2];
    uint32_t rng = 0x2545F491;
    int32_t guardAction;
    int32_t getupChoice;
    uint8_t techChoice;
    uint8_t getupDecided;
    uint8_t zero3[2];
};
static_assert(offsetof(DummyBlock, position) == 4);
static_assert(offsetof(DummyBlock, pause) == 8);
static_assert(offsetof(DummyBlock, recordSlot) == 12);
static_assert(offsetof(DummyBlock, replaySlot) == 16);
static_assert(offsetof(DummyBlock, reversal) == 20);
static_assert(offsetof(DummyBlock, lastKind) == 21);
static_assert(offsetof(DummyBlock, stateFrames) == 24);
static_assert(offsetof(DummyBlock, guardDecided) == 28);
static_assert(offsetof(DummyBlock, guardChoice) == 29);
static_assert(offsetof(DummyBlock, rng) == 32);
static_assert(offsetof(DummyBlock, guardAction) == 36);
static_assert(offsetof(DummyBlock, getupChoice) == 40);
static_assert(offsetof(DummyBlock, techChoice) == 44);
static_assert(offsetof(DummyBlock, getupDecided) == 45);
static_assert(sizeof(DummyBlock) == 48);

// The dummy's feature values as one call acts on them.
struct DummySettings {
    bool record = false;
    bool replay = false;
    bool replayAny = false;
    int slot = 0;  // not yet clamped
    bool stand = false;
    bool crouch = false;
    bool jump = false;
    int guard = 0;
    int guardAction = 0;
    int reversal = 0;
    bool reversalRandom = false;
    int tech = 0;
    int getup = 0;

    static DummySettings FromFeatures();
};

// Player 2 recorded and played back: three slots, replay in a loop, answers
// after a hit or after guarding, stances.
struct Dummy : DummyBlock {
    static constexpr size_t kSlotEntries = 1200;  // 20 seconds
    std::vector<unsigned short> slots[3];

    void BeforeFrame(unsigned short& player1, unsigned short& player2, const DummyView& view);
    bool StartReplay(bool anySlot);
    void Afresh();
    void Serialize(Archive& archive);
    void Hud(std::vector<HudLine>& lines, float y) const;
    unsigned Random();
    std::vector<unsigned short>& Slot();
    unsigned short Turned(unsigned short input, bool facingLeft) const;

    // BeforeFrame on given values instead of the live features.
    void Step(unsigned short& player1, unsigned short& player2, const DummyView& view,
              const DummySettings& settings);

private:
    bool StartReplay(bool anySlot, int slot);
    // The next entry of the replay slot; false when the slot holds none at position.
    bool NextEntry(bool facingLeft, unsigned short& input);
};

constexpr uint32_t kTagDummy = 0x44554D59;  // 'DUMY'

// Stores the game's behaviours and registers the dummy's full feature set.
void RegisterDummy(const DummyOptions& options);

// A box already decoded into world coordinates.
struct StageBox {
    uint8_t kind;
    int32_t x, y, halfWidth, halfHeight;
    uint8_t flag;
};
HudBox ToPicture(const StageBox& box, int cameraX, int floorRow, int cameraY);

}  // namespace arcrun::fight

namespace arcrun {

// Appends the push, vulnerability and attack boxes of the game object at
// `address` in picture pixels; sets attackFound when it shows an attack box.
void AddPlayerBoxes(unsigned address, int wide, std::vector<HudBox>& boxes, bool& attackFound,
                    bool projectile);

}  // namespace arcrun
