/*
 * Works player 2 for training by recording inputs, playing them back and laying reactions over
 * them. Step handles one frame in a fixed order: it switches recording and replay, and while
 * recording passes player 1's input straight across. Otherwise it takes a base input from an
 * answer, the loop or a stance, which guard, guard action, tech and getup may then change, later
 * stages winning. Recordings are kept as if facing left and turned on the way in and out. The
 * state that lasts between frames lies in the block and the slots, which Serialize handles
 * together.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/archive.h"
#include "game/training.h"
#include "game/training_options.h"

namespace arcrun::fight {

namespace {

int ClampSlot(int slot) { return std::clamp(slot, 0, 2); }

bool Flag(uint8_t v) { return v <= 1; }

// A loaded block whose numbers would index past a table is refused whole.
bool Valid(const DummyBlock& b) {
    return Flag(b.recording) && Flag(b.replaying) && b.recordSlot >= 0 && b.recordSlot <= 2 &&
           b.replaySlot >= 0 && b.replaySlot <= 2 && Flag(b.reversal) && b.lastKind <= 7 &&
           Flag(b.guardDecided) && Flag(b.guardChoice) && Flag(b.techChoice) && Flag(b.getupDecided);
}

// Drops neutral frames at both ends so that a replay starts on the first real input: 0 0 4 0 6 0
// becomes 4 0 6. A slot of zeros alone ends up empty.
void Trim(std::vector<unsigned short>& slot) {
    while (!slot.empty() && slot.back() == 0) slot.pop_back();
    const auto first = std::find_if(slot.begin(), slot.end(), [](unsigned short v) { return v != 0; });
    slot.erase(slot.begin(), first);
}

}  // namespace

DummyOptions& DummyOptionsInUse() {
    static DummyOptions options;
    return options;
}

unsigned Dummy::Random() {
    // A zero state would stay zero forever, hence the block's nonzero starting value. The state is
    // part of the saved block, so random picks continue from where they were saved.
    uint32_t x = rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng = x;
    return x;
}

unsigned short Dummy::Turned(unsigned short input, bool facingLeft) const {
    // Swapping the two horizontal bits is its own inverse, so one function serves both recording
    // and playback. Facing right, 0x11 becomes 0x12; neither or both bits held stay as they are.
    if (facingLeft) return input;
    const unsigned horizontal = input & 3;
    if (horizontal == 1 || horizontal == 2) return uint16_t((input & ~3u) | (horizontal ^ 3));
    return input;
}

bool Dummy::StartReplay(bool anySlot, int slot) {
    replaySlot = ClampSlot(slot);
    if (anySlot) {
        int recorded[3];
        int count = 0;
        for (int i = 0; i < 3; ++i)
            if (!slots[i].empty()) recorded[count++] = i;
        // With slots 0 and 2 filled, count is 2 and an odd draw picks slot 2. With nothing
        // recorded the clamped slot stays and the result is false.
        if (count > 0) replaySlot = recorded[Random() % unsigned(count)];
    }
    position = 0;
    return !slots[replaySlot].empty();
}

bool Dummy::NextEntry(bool facingLeft, unsigned short& input) {
    const std::vector<unsigned short>& slot = slots[replaySlot];
    // A slot recorded again, or emptied, under a running replay can leave the
    // position past its end: no entry is read then.
    if (position >= slot.size()) return false;
    input = Turned(slot[position], facingLeft);
    ++position;
    return true;
}

// Recordings, the record and replay switches and the random state are kept.
void Dummy::Afresh() {
    position = 0;
    pause = 0;
    reversal = 0;
    lastKind = 0;
    stateFrames = 0;
    guardDecided = 0;
    guardChoice = 0;
    getupDecided = 0;
}

void Dummy::Step(unsigned short& player1, unsigned short& player2, const DummyView& view,
                 const DummySettings& s) {
    const bool wasRecording = recording != 0;
    const int slot = ClampSlot(s.slot);
    if (s.record && !wasRecording) {
        slots[slot].clear();
        slots[slot].reserve(kSlotEntries);
    }
    // recordSlot names the slot last recorded into; the slot setting may have changed since.
    if (wasRecording && !s.record) Trim(slots[recordSlot]);
    if (s.replay || s.replayAny) {
        if (!replaying) {
            StartReplay(s.replayAny, slot);
            pause = 0;
        }
        replaying = 1;
    } else {
        replaying = 0;
    }
    recording = s.record ? 1 : 0;

    if (s.record) {
        recordSlot = slot;
        if (!view.fighting) return;
        std::vector<unsigned short>& v = slots[recordSlot];
        // A full slot stops growing, but player 1 still drives player 2. Clearing player 1's low
        // ten bits below keeps its own fighter from acting on the same input.
        if (v.size() < kSlotEntries) v.push_back(Turned(player1 & 0x3FF, view.facingLeft != 0));
        player2 = uint16_t((player2 & 0xFC00) | (player1 & 0x3FF));
        player1 &= 0xFC00;
        return;
    }

    if (!view.fighting) return;
    const DummyOptions& options = DummyOptionsInUse();
    const unsigned short own = player2;
    const unsigned short back = view.facingLeft ? 1 : 2;
    const unsigned short forward = back ^ 3;
    const unsigned short downBack = back | 4;
    const uint8_t kind = view.kind;

    if (kind == 4 || kind == 5 || kind == 7) {
        ++stateFrames;
    } else {
        stateFrames = 0;
        // This runs before the playback below, so an answer's first entry plays on the very frame
        // player 2 returns to kind 0. The setting is two bits: 1 answers after kind 5, 2 after
        // kind 4 or 7, and 3 after either. An empty slot starts no answer.
        if (kind == 0 && lastKind != 0 && !reversal) {
            bool due = (lastKind == 5 && (s.reversal & 1)) || ((lastKind == 4 || lastKind == 7) && (s.reversal & 2));
            if (due && s.reversalRandom) due = (Random() >> 8 & 1) != 0;
            if (due && StartReplay(s.replayAny || s.reversalRandom, slot)) reversal = 1;
        }
    }
    lastKind = kind;

    unsigned short m = 0;
    bool played = false;  // an entry was played: the guard step is skipped
    if (reversal) {
        if (NextEntry(view.facingLeft != 0, m)) played = true;
        if (!played || position >= slots[replaySlot].size()) {
            reversal = 0;
            position = 0;
            // Holds a running loop back for 60 frames after an answer.
            pause = 60;
        }
    } else if (replaying) {
        if (slots[replaySlot].empty()) {
            StartReplay(s.replayAny, slot);
        } else if (pause > 0) {
            --pause;
        } else {
            if (NextEntry(view.facingLeft != 0, m)) played = true;
            if (!played || position >= slots[replaySlot].size()) {
                // A changed slot setting takes effect here, between passes. Left undisturbed, a
                // 120-entry recording plays for 120 frames, waits 60 and starts again.
                StartReplay(s.replayAny, slot);
                pause = 60;
            }
        }
    } else {
        m = s.crouch ? 4 : s.jump ? 8 : s.stand ? 0 : uint16_t(own & 0x3FF);
    }

    if (played) {
        guardDecided = 0;
    } else {
        bool guarding = false;
        if (s.guard == 0 || !view.attacked) {
            guardDecided = 0;
        } else {
            // The choice is made once and held while attacked stays set. Drawn on every frame, a
            // random guard would come and go within one attack.
            if (!guardDecided) {
                bool choice = false;
                if (s.guard == 1) choice = true;
                else if (s.guard == 2) choice = view.framesSinceHit <= 89;
                else if (s.guard == 3) choice = (Random() >> 8 & 1) != 0;
                guardChoice = choice ? 1 : 0;
                guardDecided = 1;
            }
            guarding = guardChoice != 0;
        }
        // Facing right, a crouching guard is 2 | 4 = 6. In kind 5 back is held even when no guard
        // was chosen.
        if (guarding)
            m = uint16_t(back | (view.guardStanding ? 0 : 4));
        else if (kind == 5)
            m = view.guardStanding ? back : downBack;
    }

    if (kind == 5) {
        const int n = int(options.guardActions.size());
        int v = s.guardAction;
        // With three actions, value 4 means random: one draw of 0 to 3 on the state's first frame,
        // 0 being no action, is kept for the frames that follow.
        if (v == n + 1) {
            if (stateFrames == 1) guardAction = int(Random() % unsigned(n + 1));
            v = guardAction;
        }
        if (v >= 1 && v <= n) {
            const DummyOptions::Action& a = options.guardActions[size_t(v - 1)];
            if (a.fn) {
                const unsigned short bits = a.fn(stateFrames, forward, back);
                m = a.keepInput ? uint16_t(bits | m) : bits;
            }
        }
    }
    if (kind == 7) {
        if (stateFrames == 1) techChoice = uint8_t(Random() >> 8 & 1);
        if (options.tech && (s.tech == 1 || (s.tech == 2 && techChoice))) m = options.tech(stateFrames, forward, back);
    }
    // Besides a reported knockdown, kind 4 with stateFrames above knockdownFrames counts too: from
    // frame 35 at the default of 34. getupDecided limits the random pick to one draw each time.
    const bool getup = (view.knockedDown && view.canGetUp) ||
                       (kind != 5 && kind != 7 && !view.knockedDown && kind == 4 &&
                        stateFrames > options.knockdownFrames);
    if (!getup) {
        getupDecided = 0;
    } else {
        const int n = int(options.getups.size());
        if (!getupDecided) getupChoice = int(Random() % unsigned(n + 1));
        getupDecided = 1;
        int v = s.getup;
        if (v == n + 1) v = getupChoice;
        if (v >= 1 && v <= n && options.getups[size_t(v - 1)].fn)
            m = options.getups[size_t(v - 1)].fn(stateFrames, forward, back);
    }

    // Bits 10 to 15 stay player 2's own; the stages above decide only the low ten.
    player2 = uint16_t((own & 0xFC00) | (m & 0x3FF));
}

void Dummy::Hud(std::vector<HudLine>& lines, float y) const {
    char text[48];
    if (recording) {
        std::snprintf(text, sizeof text, "REC %d  %.1f s", recordSlot + 1,
                      double(slots[recordSlot].size()) / 60.0);
    } else if (replaying) {
        const std::vector<unsigned short>& slot = slots[replaySlot];
        if (slot.empty())
            std::snprintf(text, sizeof text, "nothing recorded");
        else
            std::snprintf(text, sizeof text, "PLAY %d  %.1f / %.1f s", replaySlot + 1, double(position) / 60.0,
                          double(slot.size()) / 60.0);
    } else {
        return;
    }
    lines.push_back(HudLine{0.5f, y, 0, text});
}

void Dummy::Serialize(Archive& archive) {
    // The reference narrows the object to its plain 48-byte base, so the vectors are never copied
    // as raw bytes. Each slot follows as a 64-bit count and its entries.
    DummyBlock& block = *this;
    archive.Tag(kTagDummy);  // loading, a wrong or missing tag clears ok; the block is still read
    if (archive.saving) {
        archive.Bytes(&block, sizeof block);
        for (auto& slot : slots) {
            uint64_t count = slot.size();
            archive.Value(count);
            if (count) archive.Bytes(slot.data(), count * sizeof(unsigned short));
        }
        return;
    }
    if (archive.Remaining() < sizeof block) {
        archive.ok = false;
    } else {
        // Read into a copy first, so a refused block leaves the current one whole. With ok false,
        // the slots below keep their recordings too.
        DummyBlock loaded;
        std::memcpy(&loaded, archive.data->data() + archive.pos, sizeof loaded);
        if (Valid(loaded)) {
            block = loaded;
            archive.pos += sizeof loaded;
        } else {
            archive.ok = false;
        }
    }
    for (auto& slot : slots) {
        if (archive.Remaining() < 8) {
            archive.ok = false;
            continue;
        }
        uint64_t count = 0;
        archive.Value(count);
        // The count comes from a file: bound it before any multiplication.
        if (!archive.ok || count > kSlotEntries || count > archive.Remaining() / 2) {
            archive.ok = false;
            continue;
        }
        slot.resize(count);
        if (count) archive.Bytes(slot.data(), count * sizeof(unsigned short));
    }
}

}  // namespace arcrun::fight
