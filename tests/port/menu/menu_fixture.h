#pragma once
// The registry as this program fills it, for menu tests: the training
// groups and commands, the game's feature rows and the port's features.
#include "game/game.h"
#include "port/port_features.h"
#include "tests/game/registry_fixture.h"

namespace menutest {

inline void NoOp(arcrun::Machine&) {}

inline void RegisterMenuFixture() {
    arcrun::ResetSharedState();
    arcrun::Game& game = arcrun::TheGame();
    game.groups.push_back({"Alternative modes", "", "Modes beyond the original arcade game.", true});
    game.groups.push_back(
        {"Training mode", "Alternative modes", "Practise against a second player or a basic dummy.", false});
    game.commands.push_back({"training_start", "Training mode", "Start",
                             "Reset the board, add two players and open character select for practice.", NoOp, 0});
    game.commands.push_back(
        {"training_restart", "Training mode", "Start over",
         "Return to the beginning of this training round (Backspace or the gamepad's left shoulder).", NoOp, 1});
    arcrun::fixture::RegisterGameRows();
    port::RegisterPortFeatures();
}

}  // namespace menutest
