/*
 * Fills the registry with seventeen rows through RegisterGameRows and holds kRegistry as the table
 * to compare a registration with. The rows are appended to TheGame(), so a caller needs an empty
 * registry for the indexes to match the table. FixtureTrainingActive links the two hooks to the
 * training_mode value, which makes the aids follow that one feature. The table goes on past these
 * rows with nine more that RegisterGameRows does not add.
 */
#pragma once
// The game and training rows of the registry as this program registers them
// (keys, sections, flags and choice counts), for tests that need a realistic
// registry without the training code. The port's rows come from the port.
#include "game/game.h"

namespace arcrun::fixture {

// Declared ahead because RegisterGameRows stores its address in the hooks before the definition
// appears.
inline bool FixtureTrainingActive();

// Seventeen rows: sixteen training features, then the wall helper.
inline void RegisterGameRows() {
    Game& game = TheGame();
    game.soundTable = 0x9006;
    game.soundCount = 64;
    const char* const t = "Training mode";
    game.features.push_back({"training_mode", t, "Training session", "", kFeatureSession, {}});
    game.features.push_back({"training_health", t, "Full health", "", kFeatureEnhanced, {}});
    game.features.push_back({"training_no_dizzy", t, "No dizzy", "", kFeatureEnhanced, {}});
    game.features.push_back({"training_full_meter", t, "Full super meter", "", 0, {}});
    game.features.push_back({"training_input_display", t, "Input display", "", kFeatureEnhanced, {}});
    game.features.push_back({"training_combo_readout", t, "Damage readout", "", kFeatureEnhanced, {}});
    game.features.push_back({"training_hitboxes", t, "Hitboxes", "", kFeatureEnhanced, {}});
    game.features.push_back({"training_frame_data", t, "Frame data", "", kFeatureEnhanced, {}});
    game.features.push_back({"training_frame_meter", t, "Frame meter", "", kFeatureEnhanced, {}});
    // The first entry is value 0 and leaves the stage alone; with S0 to S15 that makes the 17
    // choices the registration test counts.
    game.features.push_back({"training_stage", t, "Stage", "", 0,
                             {"Original choice", "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10",
                              "S11", "S12", "S13", "S14", "S15"}});
    game.features.push_back({"training_dummy", t, "Player 2", "", 0, {"Manual", "Stand", "Crouch", "Jump"}});
    // One entry for choosing on screen plus F0 to F16 gives 18 choices.
    game.features.push_back({"training_character", t, "P2 character", "", 0,
                             {"Choose on screen", "F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
                              "F11", "F12", "F13", "F14", "F15", "F16"}});
    game.features.push_back({"dummy_record", "Dummy", "Record", "", kFeatureExclusive, {}});
    game.features.push_back({"dummy_replay", "Dummy", "Replay", "", kFeatureExclusive, {}});
    game.features.push_back({"dummy_replay_any", "Dummy", "Replay any slot", "", kFeatureExclusive, {}});
    game.features.push_back({"dummy_slot", "Dummy", "Recording slot", "", 0, {"1", "2", "3"}});
    // Names the fifteen rows between training_mode and wall_helper, which are also the rows
    // carrying 0x20 in kRegistry. training_mode stays out because FixtureTrainingActive reads it
    // to decide whether the aids are active, so its value cannot depend on that answer. A new aid
    // needs its key here as well as its own row.
    TrainingAids({"training_health", "training_no_dizzy", "training_full_meter", "training_input_display",
                  "training_combo_readout", "training_stage", "training_dummy", "training_character",
                  "training_hitboxes", "training_frame_data", "training_frame_meter", "dummy_record", "dummy_replay",
                  "dummy_replay_any", "dummy_slot"});
    game.features.push_back({"wall_helper", "Display", "Wall helper", "", 0, {}});
    // The same answer serves both hooks: a running session enables the aids and keeps run-ahead
    // off.
    game.aidsActive = FixtureTrainingActive;
    game.runAheadOff = FixtureTrainingActive;
}

// Training is active while its session feature is on, as the game's is.
inline bool FixtureTrainingActive() { return FeatureValue("training_mode") != 0; }

// Keys and flags of the whole 26-row registry, in order.
struct Row {
    const char* key;
    const char* section;
    uint32_t flags;
};
// Rows are matched by index, so the order has to follow the registration. Flags are bits that add
// up: 0x22 is 0x20 with 0x02, and 0x24 is 0x20 with 0x04.
inline constexpr Row kRegistry[] = {
    {"training_mode", "Training mode", 0x08},
    {"training_health", "Training mode", 0x22},
    {"training_no_dizzy", "Training mode", 0x22},
    {"training_full_meter", "Training mode", 0x20},
    {"training_input_display", "Training mode", 0x22},
    {"training_combo_readout", "Training mode", 0x22},
    {"training_hitboxes", "Training mode", 0x22},
    {"training_frame_data", "Training mode", 0x22},
    {"training_frame_meter", "Training mode", 0x22},
    {"training_stage", "Training mode", 0x20},
    {"training_dummy", "Training mode", 0x20},
    {"training_character", "Training mode", 0x20},
    {"dummy_record", "Dummy", 0x24},
    {"dummy_replay", "Dummy", 0x24},
    {"dummy_replay_any", "Dummy", 0x24},
    {"dummy_slot", "Dummy", 0x20},
    {"wall_helper", "Display", 0},
    {"run_ahead", "Game", 0},
    {"arcade_timing", "Game", 0},
    {"display_scaling", "Display", 0},
    {"display_shape", "Display", 0},
    {"interface_language", "Display", 0},
    {"display_crt", "Display", 0},
    {"display_curvature", "Display", 0},
    {"window_size", "Display", 0},
    {"custom_soundtrack", "Sound", 0x02},
};

}  // namespace arcrun::fixture
