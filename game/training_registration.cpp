// The training mode's menu groups, commands and features.
#include "game/game.h"
#include "game/training_session.h"

namespace arcrun {

namespace {

// The game's fighters in character-number order; 16 is the hidden boss.
// Stage n is named after fighter n.
constexpr const char* kRoster[17] = {"Kaito", "Mirela", "Brock", "Sable", "Dagny", "Oru",    "Talia", "Rusk", "Ivo",
                                     "Nadja", "Corvin", "Yeva", "Hollis", "Pim", "Senna", "Garrow", "Vorn"};

// The parameters come in a different order from Feature's members: flags sits third here but fifth
// in the aggregate. Label and description are both plain strings, so swapping them still compiles.
// The choices start empty, and the features that offer a list fill them in before they are pushed.
Feature On(const char* key, const char* section, uint32_t flags, const char* label, const char* description) {
    return Feature{key, section, label, description, flags, {}};
}

}  // namespace

// Everything is appended to the game's registry, so a second call would enter each group, command
// and feature twice. The key strings are the link to the session code, which asks for them by
// spelling through FeatureOn and FeatureValue; a renamed key has to change in both places.
void RegisterTraining() {
    Game& game = TheGame();
    game.groups.push_back({"Alternative modes", "", "Modes beyond the original arcade game.", true});
    game.groups.push_back(
        {"Training mode", "Alternative modes", "Practise against a second player or a basic dummy.", false});

    const char* const t = "Training mode";
    game.commands.push_back({"training_start", t, "Start",
                             "Reset the board, add two players and open character select for practice.", Start, 0});
    game.commands.push_back(
        {"training_restart", t, "Start over",
         "Return to the beginning of this training round (Backspace or the gamepad's left shoulder).", StartOver, 1});

    std::vector<Feature>& f = game.features;
    f.push_back(On("training_mode", t, kFeatureSession, "Training session",
                   "Keeps the clock at 99; Start opens character select. Reset ends the session."));
    f.push_back(On("training_health", t, kFeatureEnhanced, "Full health",
                   "Restores both fighters' health every frame so a training round does not end by knockout."));
    f.push_back(On("training_no_dizzy", t, kFeatureEnhanced, "No dizzy",
                   "Clears both fighters' dizzy counters during training."));
    f.push_back(On("training_full_meter", t, 0, "Full super meter", "Keeps both super meters full during training."));
    f.push_back(On("training_input_display", t, kFeatureEnhanced, "Input display",
                   "Shows both players' recent directions, buttons and held frames."));
    f.push_back(On("training_combo_readout", t, kFeatureEnhanced, "Damage readout",
                   "Shows the damage of each hit and counts hits that land while the opponent reels."));
    f.push_back(On("training_hitboxes", t, kFeatureEnhanced, "Hitboxes",
                   "Show the game's blue vulnerability, red attack and green push boxes."));
    f.push_back(On("training_frame_data", t, kFeatureEnhanced, "Frame data",
                   "Show startup, active and recovery counts measured during training."));
    f.push_back(On("training_frame_meter", t, kFeatureEnhanced, "Frame meter",
                   "Show recent startup, active, recovery and hit-reaction frames for both players."));

    // The value is one more than the stage number, because entry 0 leaves the stage alone.
    // Choosing Dagny gives value 5, and TrainingBeforeFrame subtracts one and writes stage 4.
    Feature stage = On("training_stage", t, 0, "Stage",
                       "Choose the stage for the next training match; Original choice lets the game decide.");
    stage.choices.push_back("Original choice");
    // Stops at 16 names, so the hidden boss, number 16, has no stage entry.
    for (int i = 0; i < 16; ++i) stage.choices.push_back(kRoster[i]);
    f.push_back(std::move(stage));

    // The order of these choices is the order of the cases in FightUpkeep: 0 leaves the second
    // player's input word alone, 1 clears it, 2 holds down and 3 presses up at intervals. A new
    // choice belongs at the end, with a case of its own there.
    Feature dummy = On("training_dummy", t, 0, "Player 2", "Choose manual control, still, crouching or repeated jumps.");
    dummy.choices = {"Manual", "Stand", "Crouch", "Jump"};
    f.push_back(std::move(dummy));

    // Value n stands for character n - 1, and 0 leaves the selection to the players. All 17 names
    // are offered here, the boss included, so the highest value is 17; AutomaticFighter checks for
    // that same range and treats the boss separately.
    Feature character = On("training_character", t, 0, "P2 character",
                           "Choose the training opponent automatically on the character-select screen.");
    character.choices.push_back("Choose on screen");
    for (const char* name : kRoster) character.choices.push_back(name);
    f.push_back(std::move(character));

    f.push_back(On("dummy_record", "Dummy", kFeatureExclusive, "Record",
                   "P1 controls P2 while its inputs are recorded, up to 20 seconds in the selected slot."));
    f.push_back(On("dummy_replay", "Dummy", kFeatureExclusive, "Replay",
                   "P2 repeats the selected recording with a short pause between loops."));
    f.push_back(On("dummy_replay_any", "Dummy", kFeatureExclusive, "Replay any slot",
                   "P2 repeats one of the recorded slots, chosen at random each loop."));
    Feature slot = On("dummy_slot", "Dummy", 0, "Recording slot", "Choose which recording to make or replay.");
    slot.choices = {"1", "2", "3"};
    f.push_back(std::move(slot));

    // Names every feature registered above except training_mode, the session switch itself. The
    // keys are repeated as strings, so the compiler does not notice one that is misspelt or left
    // out when a feature is added.
    TrainingAids({"training_health", "training_no_dizzy", "training_full_meter", "training_input_display",
                  "training_combo_readout", "training_stage", "training_dummy", "training_character",
                  "training_hitboxes", "training_frame_data", "training_frame_meter", "dummy_record", "dummy_replay",
                  "dummy_replay_any", "dummy_slot"});
}

}  // namespace arcrun
