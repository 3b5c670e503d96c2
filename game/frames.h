#pragma once
// Frame data: each player's frames classified into kinds, every move's
// startup, active and recovery frames, the advantage after a contact, and a
// two-row meter of the last busy frames. Saved in save states as a fixed
// byte image (little-endian, no padding). The move log writes what it
// measured to a file beside the settings.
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

static_assert(std::endian::native == std::endian::little, "the frame data is saved as it lies in memory");

enum class FrameKind : uint8_t { Free = 0, Startup, Active, Recovery, Hit, Guard, Busy, Other };

// One player's frame as the caller sees it.
struct StepView {
    uint8_t stun;         // 0 none, 1 hit or guard stun, other values another involuntary state
    uint8_t free;         // the player can act
    uint8_t frozen;       // the game holds the player this frame; the next frame is not counted
    uint8_t attacking;    // the state is of the player's own doing
    uint8_t attacksOnly;  // only attacking states start a move
    uint8_t attackBox;    // an attack box shows this frame
};

// The saved part of Frames.
struct FramesBlock {
    struct PlayerState {
        uint8_t kind;
        uint8_t inMove;
        uint8_t activeSeen;
        uint8_t frozenBefore;
        uint16_t frames;
        uint16_t firstActive;
        uint16_t activeCount;
        uint16_t lastActive;
        uint16_t startup;
        uint16_t active;
        uint16_t recovery;
        uint8_t zero0[2];
        uint32_t doneFrame;
        uint32_t freeFrame;
        uint8_t contactGuard;
        uint8_t contactPending;
        uint8_t zero1[2];
    };
    struct Advantage {
        int32_t player = -1;  // -1 none
        int32_t frames;
        uint8_t guard;
        uint8_t zero[3];
        uint32_t frame;
    };
    static constexpr int kColumns = 60;
    static constexpr int kIdle = 30;

    PlayerState players[2];
    uint32_t frame;
    uint8_t pending;
    uint8_t zero0[3];
    int32_t pendingVictim;
    uint32_t pendingFree;
    uint8_t pendingGuard;
    uint8_t zero1[3];
    Advantage advantage;
    uint8_t meter[2][kColumns];
    int32_t meterLength;
    int32_t idle;
};
static_assert(sizeof(FramesBlock::PlayerState) == 32);
static_assert(offsetof(FramesBlock::PlayerState, frames) == 4);
static_assert(offsetof(FramesBlock::PlayerState, recovery) == 16);
static_assert(offsetof(FramesBlock::PlayerState, doneFrame) == 20);
static_assert(offsetof(FramesBlock::PlayerState, freeFrame) == 24);
static_assert(offsetof(FramesBlock::PlayerState, contactGuard) == 28);
static_assert(offsetof(FramesBlock::PlayerState, contactPending) == 29);
static_assert(sizeof(FramesBlock::Advantage) == 16);
static_assert(offsetof(FramesBlock, frame) == 64);
static_assert(offsetof(FramesBlock, pending) == 68);
static_assert(offsetof(FramesBlock, pendingVictim) == 72);
static_assert(offsetof(FramesBlock, pendingFree) == 76);
static_assert(offsetof(FramesBlock, pendingGuard) == 80);
static_assert(offsetof(FramesBlock, advantage) == 84);
static_assert(offsetof(FramesBlock, meter) == 100);
static_assert(offsetof(FramesBlock, meterLength) == 220);
static_assert(offsetof(FramesBlock, idle) == 224);
static_assert(sizeof(FramesBlock) == 228);

struct Frames : FramesBlock {
    uint8_t trace;  // prints each measured move and advantage; not saved

    void Step(int player, const StepView& view);
    void BothStepped();
    void Contact(int player, bool guarded);
    void Hud(bool data, bool meter, std::vector<HudLine>& lines, std::vector<HudBox>& boxes, float y, int meterY,
             int width, int wide) const;
    void Serialize(Archive& archive);
    int Classify(int player, const StepView& view);
    // The initial state: everything zero, no advantage; the trace switch kept.
    void Reset();

private:
    // The move bookkeeping of a frame that is not stunned; returns the kind.
    int Track(PlayerState& p, const StepView& view, int previousKind, uint8_t previousFrozen);
};

constexpr uint32_t kTagFrames = 0x4652414D;  // 'FRAM'

// One comma-separated line per measured move, with the advantage after it
// when one comes in time, appended to "frame_data.csv" beside the settings.
struct MoveLog {
    struct Start {
        std::string character;
        std::string input;
        bool air = false;
        uint32_t move = 0;  // low 24 bits written
    };
    struct Row {
        uint8_t open = 0;  // a move is followed
        uint8_t done = 0;  // measured, waiting for its advantage
        Start start;
        uint16_t startup = 0, active = 0, recovery = 0;
        uint32_t doneFrame = 0;
        int32_t waited = 0;
    };
    Row rows[2];
    uint32_t lastAdvantage = 0;
    std::string file;     // the log's path once opening was tried and worked
    uint8_t opened = 0;   // opening was tried

    void Step(int player, const Frames& frames, Start (*start)(int player));
    void Write(int player, const Frames::Advantage* advantage);

    // The log's path for a settings file path.
    static std::string PathFor(const std::string& settingsPath);
};

}  // namespace arcrun::fight
