/*
 * Sorts each player's frame into a kind and derives from the run of kinds the length of moves, the
 * advantage after a contact and a two-row meter. Step has to run for player 0 and then player 1
 * every frame: the first call advances the shared frame counter, the second lets BothStepped
 * compare the two. Contact names the player struck and has to come before that player's stunned
 * Step, which reads it to tell a hit from a guard. Hud only reads the results.
 */
#include "game/frames.h"

#include <cstdio>
#include <cstring>

#include "board/archive.h"

namespace arcrun::fight {

namespace {

bool Flag(uint8_t v) { return v <= 1; }

// A loaded block whose numbers would index past a table is refused whole.
bool Valid(const FramesBlock& b) {
    for (const auto& p : b.players)
        if (p.kind > 7 || !Flag(p.inMove) || !Flag(p.activeSeen) || !Flag(p.frozenBefore) ||
            !Flag(p.contactGuard) || !Flag(p.contactPending))
            return false;
    for (const auto& row : b.meter)
        for (uint8_t kind : row)
            if (kind > 7) return false;
    // meterLength may equal kColumns, a full meter: BothStepped then shifts the rows instead of
    // writing at column 60.
    return Flag(b.pending) && Flag(b.pendingGuard) && Flag(b.advantage.guard) && b.pendingVictim >= 0 &&
           b.pendingVictim <= 1 && b.advantage.player >= -1 && b.advantage.player <= 1 && b.meterLength >= 0 &&
           b.meterLength <= FramesBlock::kColumns && b.idle >= 0 && b.idle <= FramesBlock::kIdle;
}

}  // namespace

void Frames::Reset() {
    // Only the base part is assigned, which is how trace, a member of Frames itself, survives.
    static_cast<FramesBlock&>(*this) = FramesBlock{};
}

// Counts from 1 at the first frame of a move; the free frame that ends it is not counted. If the
// attack box shows on frames 5 to 7 and the count ends at 20, startup is 5 (the first active frame
// included), active 3 and recovery 20 - 7 = 13. Frames between two attack boxes return Recovery
// but enter neither the active nor the recovery total.
int Frames::Track(PlayerState& p, const StepView& view, int previousKind, uint8_t previousFrozen) {
    if (view.free) {
        if (p.inMove) {
            p.inMove = 0;
            if (p.activeSeen) {  // a move without an active frame ends unmeasured
                p.startup = p.firstActive;
                p.active = p.activeCount;
                p.recovery = uint16_t(p.frames - p.lastActive);
                p.doneFrame = frame;
            }
        }
        return int(FrameKind::Free);
    }
    // Applies only before a move starts; one already in progress goes on counting when attacking
    // drops to 0.
    if (view.attacksOnly && !view.attacking && !p.inMove) return int(FrameKind::Busy);
    if (!p.inMove) {
        p.inMove = 1;
        p.frames = 1;
        p.activeSeen = 0;
        p.firstActive = p.activeCount = p.lastActive = 0;
        if (!view.attackBox) return int(FrameKind::Startup);
        p.activeSeen = 1;
        p.firstActive = p.activeCount = p.lastActive = 1;
        return int(FrameKind::Active);
    }
    // Comes after the start of a move, so a first frame is counted even when the frame before it
    // was frozen.
    if (previousFrozen) return previousKind;  // the frame after a frozen one is not counted
    ++p.frames;
    if (view.attackBox) {
        if (!p.activeSeen) {
            p.activeSeen = 1;
            p.firstActive = p.frames;
        }
        ++p.activeCount;
        p.lastActive = p.frames;
        return int(FrameKind::Active);
    }
    return int(p.activeSeen ? FrameKind::Recovery : FrameKind::Startup);
}

// Does the sorting of Step for one player without advancing frame, storing the kind or settling an
// advantage. It still changes the move counters and frozenBefore, so calling it besides Step would
// count a frame twice.
int Frames::Classify(int player, const StepView& view) {
    PlayerState& p = players[player & 1];
    if (view.stun) {
        p.frozenBefore = 0;
        p.inMove = 0;
        if (view.stun != 1) return int(FrameKind::Other);
        return int(p.contactGuard ? FrameKind::Guard : FrameKind::Hit);
    }
    const uint8_t frozen = p.frozenBefore;
    p.frozenBefore = view.frozen ? 1 : 0;
    return Track(p, view, p.kind, frozen);
}

void Frames::Step(int player, const StepView& view) {
    player &= 1;
    if (player == 0) ++frame;
    PlayerState& p = players[player];
    if (view.stun) {
        p.frozenBefore = 0;
        p.inMove = 0;  // a move in progress is dropped unmeasured
        p.kind = uint8_t(view.stun != 1      ? FrameKind::Other
                         : p.contactGuard    ? FrameKind::Guard
                                             : FrameKind::Hit);
    } else {
        const uint8_t previous = p.kind;
        const uint8_t frozen = p.frozenBefore;
        p.frozenBefore = view.frozen ? 1 : 0;
        p.kind = uint8_t(Track(p, view, previous, frozen));
        if (p.kind == uint8_t(FrameKind::Free) && previous != uint8_t(FrameKind::Free)) {
            // doneFrame equals frame only if Track measured a move just now, which leaves out
            // releases from stun and moves without an active frame.
            if (trace && p.doneFrame == frame)
                std::fprintf(stderr, "frames: player %d startup %u active %u recovery %u\n", player + 1,
                             unsigned(p.startup), unsigned(p.active), unsigned(p.recovery));
            p.freeFrame = frame;
            // The first return to Free after a contact starts the wait for the other player;
            // clearing the flag keeps later moves of this player from starting another.
            if (p.contactPending) {
                p.contactPending = 0;
                pending = 1;
                pendingVictim = player;
                pendingFree = frame;
                pendingGuard = previous == uint8_t(FrameKind::Guard) ? 1 : 0;
            }
        }
    }
    // Runs only once both kinds belong to the same frame; after player 0 alone, player 1's kind
    // would still be last frame's.
    if (player == 1) BothStepped();
}

void Frames::BothStepped() {
    const uint8_t k0 = players[0].kind;
    const uint8_t k1 = players[1].kind;
    if (pending) {
        const int victim = pendingVictim & 1;
        const int other = victim ^ 1;
        // The struck player is busy again before the other became free, so there is no advantage
        // to measure.
        if (players[victim].kind != 0) {
            pending = 0;
        } else if (players[other].kind == 0) {
            advantage.player = other;
            // Positive when the other player was free first: the victim free at frame 120 and the
            // other at 115 gives +5, the other at 123 gives -3. The cast turns the wrapped
            // unsigned difference into that negative number.
            advantage.frames = int32_t(pendingFree - players[other].freeFrame);
            advantage.guard = pendingGuard;
            advantage.frame = frame;
            pending = 0;
            if (trace)
                std::fprintf(stderr, "frames: player %d %+d on %s\n", other + 1, int(advantage.frames),
                             advantage.guard ? "guard" : "hit");
        }
    }
    if (k0 == 0 && k1 == 0) {
        if (idle < kIdle) ++idle;
        return;
    }
    int column;
    // After 30 frames with both players free the next busy frame starts a new meter. Shorter
    // pauses add no column, and until then the old meter stays to be read.
    if (idle >= kIdle) {
        column = 0;
        meterLength = 1;
    } else if (meterLength >= kColumns) {
        // A full meter drops its oldest column: 59 bytes move left by one, and the ranges overlap,
        // hence memmove.
        std::memmove(meter[0], meter[0] + 1, kColumns - 1);
        std::memmove(meter[1], meter[1] + 1, kColumns - 1);
        column = kColumns - 1;
    } else {
        column = meterLength++;
    }
    meter[0][column] = k0;
    meter[1][column] = k1;
    idle = 0;
}

void Frames::Contact(int player, bool guarded) {
    PlayerState& p = players[player & 1];
    p.contactGuard = guarded ? 1 : 0;
    p.contactPending = 1;
}

void Frames::Hud(bool data, bool meterOn, std::vector<HudLine>& lines, std::vector<HudBox>& boxes, float y,
                 int meterY, int width, int wide) const {
    static constexpr uint8_t kColors[8][3] = {
        {40, 44, 56},   {60, 200, 110}, {240, 60, 60},  {70, 120, 250},
        {250, 210, 60}, {90, 220, 230}, {150, 150, 160}, {200, 110, 230},
    };
    if (data) {
        char text[64];
        for (int player = 0; player < 2; ++player) {
            const float x = player == 0 ? 0.03f : 0.97f;
            const int32_t align = player == 0 ? -1 : 1;
            // Shown for 300 frames, the measured one included. A player of -1 matches neither
            // side.
            if (advantage.player == player && uint32_t(frame - advantage.frame) <= 299) {
                std::snprintf(text, sizeof text, "%+d on %s", int(advantage.frames), advantage.guard ? "guard" : "hit");
                lines.push_back(HudLine{x, y, align, text});
            }
            const PlayerState& p = players[player];
            if (p.doneFrame != 0 && uint32_t(frame - p.doneFrame) <= 299) {
                std::snprintf(text, sizeof text, "startup %u  active %u  recovery %u", unsigned(p.startup),
                              unsigned(p.active), unsigned(p.recovery));
                lines.push_back(HudLine{x, y + 0.065f, align, text});
            }
        }
    }
    if (meterOn && meterLength > 0) {
        const int x0 = (width - 360) / 2 + wide;
        // The backing has the full size even for a short meter: 60 cells at a step of 6 end at
        // 359, two rows of 5 with a gap of 1 make 11, and a border of 2 on each side gives 363 by
        // 15.
        boxes.push_back(HudBox{x0 - 2, meterY - 2, 363, 15, 10, 12, 18, 200});
        const int length = meterLength < kColumns ? meterLength : kColumns;
        for (int row = 0; row < 2; ++row) {
            for (int i = 0; i < length; ++i) {
                const uint8_t* c = kColors[meter[row][i] & 7];
                boxes.push_back(HudBox{x0 + 6 * i, meterY + 6 * row, 5, 5, c[0], c[1], c[2], 255});
            }
        }
    }
}

void Frames::Serialize(Archive& archive) {
    FramesBlock& block = *this;
    archive.Tag(kTagFrames);  // loading, a wrong or missing tag clears ok; the block is still read
    if (archive.saving) {
        archive.Bytes(&block, sizeof block);
        return;
    }
    if (archive.Remaining() < sizeof block) {
        archive.ok = false;
        return;
    }
    // Checked in a local copy first, so a refused block leaves the live state and the read
    // position as they were.
    FramesBlock loaded;
    std::memcpy(&loaded, archive.data->data() + archive.pos, sizeof loaded);
    if (!Valid(loaded)) {
        archive.ok = false;
        return;
    }
    block = loaded;
    archive.pos += sizeof loaded;
}

}  // namespace arcrun::fight
