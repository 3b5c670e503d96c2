/*
 * Ties the dummy to the feature registry. RegisterDummy stores the game's options and then adds
 * the features that go with them. FromFeatures reads the same keys back into a plain DummySettings
 * for each BeforeFrame, so that Step works on one set of values throughout the frame. The two
 * sides share the key strings, and Step relies on the order of the choices because it uses the
 * chosen value as a number; a change on one side has to be matched on the other.
 */
#include <algorithm>

#include "game/game.h"
#include "game/training.h"
#include "game/training_options.h"

namespace arcrun::fight {

DummySettings DummySettings::FromFeatures() {
    DummySettings s;
    s.record = FeatureOn("dummy_record");
    s.replay = FeatureOn("dummy_replay");
    s.replayAny = FeatureOn("dummy_replay_any");
    s.slot = FeatureValue("dummy_slot");
    s.stand = FeatureOn("dummy_stand");
    s.crouch = FeatureOn("dummy_crouch");
    s.jump = FeatureOn("dummy_jump");
    s.guard = FeatureValue("dummy_guard");
    s.guardAction = FeatureValue("dummy_guard_action");
    s.reversal = FeatureValue("dummy_reversal");
    s.reversalRandom = FeatureOn("dummy_reversal_random");
    s.tech = FeatureValue("dummy_tech");
    s.getup = FeatureValue("dummy_getup");
    return s;
}

void Dummy::BeforeFrame(unsigned short& player1, unsigned short& player2, const DummyView& view) {
    Step(player1, player2, view, DummySettings::FromFeatures());
}

bool Dummy::StartReplay(bool anySlot) { return StartReplay(anySlot, FeatureValue("dummy_slot")); }

// Choices count from 0, so "3" is index 2. The clamp keeps whatever value the feature holds within
// the three slots.
std::vector<unsigned short>& Dummy::Slot() { return slots[std::clamp(FeatureValue("dummy_slot"), 0, 2)]; }

void RegisterDummy(const DummyOptions& options) {
    DummyOptions& kept = DummyOptionsInUse();
    // The options passed in may be the stored object itself, which needs no copy. Storing comes
    // before adding, because the entries below take their names, help texts and conditions from
    // kept. The copy duplicates the pointers to those texts, not the texts.
    if (&options != &kept) kept = options;
    std::vector<Feature>& features = TheGame().features;
    // An index is used because push_back may move the elements. The loop at the end starts from
    // it, so only the features added here are marked as training aids.
    const size_t first = features.size();
    auto add = [&](const char* key, const char* label, std::vector<const char*> choices, uint32_t flags,
                   const char* description) {
        Feature f;
        f.key = key;
        f.section = "Dummy";
        f.label = label;
        f.description = description;
        f.flags = flags;
        f.choices = std::move(choices);
        features.push_back(std::move(f));
    };
    add("dummy_stand", "Stands", {}, kFeatureExclusive, "Player 2 stands still, whatever its controls do.");
    add("dummy_crouch", "Crouches", {}, kFeatureExclusive, "Player 2 crouches.");
    add("dummy_jump", "Jumps", {}, kFeatureExclusive, "Player 2 jumps on the spot, again and again.");
    add("dummy_record", "Record", {}, kFeatureExclusive,
        "Player 1's controls work player 2, and what they do is recorded in the slot chosen (20 seconds at "
        "most). Switch to Replay when done.");
    add("dummy_replay", "Replay", {}, kFeatureExclusive,
        "Player 2 does what was recorded in the slot chosen, over and over.");
    add("dummy_replay_any", "Replay any slot", {}, kFeatureExclusive,
        "Player 2 does what was recorded, over and over, each time from a slot picked at random.");
    add("dummy_slot", "Recording slot", {"1", "2", "3"}, 0,
        "Which of three recordings Record makes and Replay plays.");
    // The order is the one Step tests: 1 guards, 2 guards up to 89 frames after a hit, and 3 draws
    // once per attack.
    add("dummy_guard", "Guards", {"Off", "Always", "After a hit", "At random"}, 0,
        "Player 2 guards player 1's attacks, standing or crouching as each needs: always; only for a moment "
        "after being hit (to see whether a combo really is one); or one attack in two, at random.");
    if (!kept.guardActions.empty()) {
        // "Nothing" is value 0, the actions follow from 1 and "At random" comes last, as Step
        // expects: with two actions, 3 is random. The getup choices below follow the same scheme.
        std::vector<const char*> choices{"Nothing"};
        for (const DummyOptions::Action& a : kept.guardActions) choices.push_back(a.name);
        choices.push_back("At random");
        add("dummy_guard_action", "While guarding", std::move(choices), 0, kept.guardActionHelp);
    }
    // Step reads the value as two bits, so "After either" has to be 3, the sum of the two choices
    // before it.
    add("dummy_reversal", "Answers with the recording", {"Off", "After guarding", "After being hit", "After either"},
        0,
        "Player 2 plays the recording once as soon as it can act after guarding, after being hit (or knocked "
        "down, or thrown), or both.");
    add("dummy_reversal_random", "Answers now and then", {}, 0,
        "With an answer chosen: player 2 answers only one time in two, with any slot that has a recording, so "
        "you cannot learn when or how it will.");
    // Added only when the game supplies a tech function; a null label or help text becomes an
    // empty string.
    if (kept.tech)
        add("dummy_tech", kept.techLabel ? kept.techLabel : "", {"Off", "Always", "At random"}, 0,
            kept.techHelp ? kept.techHelp : "");
    if (!kept.getups.empty()) {
        std::vector<const char*> choices{"Where it fell"};
        for (const DummyOptions::Action& a : kept.getups) choices.push_back(a.name);
        choices.push_back("At random");
        add("dummy_getup", "Gets up", std::move(choices), 0, kept.getupHelp);
    }
    for (size_t i = first; i < features.size(); ++i) features[i].flags |= kFeatureTrainingAid;
}

}  // namespace arcrun::fight
