#include "game/registration.h"

#include "game/game.h"

namespace arcrun {

void RegisterGame() {
    Game& game = TheGame();
    // Where the sound program's command table lies and how many codes it
    // has, for the custom soundtrack's music scan.
    game.soundTable = 0x9006;
    game.soundCount = 64;
    // The training mode's features, commands and hooks are registered here
    // once the training session exists.
}

}  // namespace arcrun
