// Run-ahead: after each real frame the board runs one or more frames further
// on the same input, their picture is kept for showing, and the board goes
// back to the real frame, its sound cut back to the real frames'.
#include <cstdio>

#include "board/archive.h"
#include "game/game.h"
#include "port/native_port.h"
#include "port/spare.h"

namespace port {

void Port::RunAhead() {
    const int n = arcrun::FeatureValue("run_ahead");
    const arcrun::Game& game = arcrun::TheGame();
    if (n <= 0 || arcrun::FastForward() || arcrun::SpareRan() || paused || menu.SlowBy() > 1 ||
        arcrun::SlowMotion() > 1 || (game.runAheadOff && game.runAheadOff()))
        return;
    arcrun::Machine& m = *machine;

    std::vector<uint8_t>& kept = aheadState;
    kept.clear();
    arcrun::Archive save = arcrun::Archive::ForSaving(kept);
    m.Serialize(save);
    if (game.serialize) game.serialize(save);

    const size_t samples = m.sound.size();
    const uint16_t inputs[2] = {m.inputs[0], m.inputs[1]};

    arcrun::SetRunningAhead(true);
    for (int i = 0; i < n; ++i) {
        m.inputs[0] = inputs[0];
        m.inputs[1] = inputs[1];
        if (game.beforeFrame) game.beforeFrame(m);
        m.RunFrame();
        if (game.afterFrame) game.afterFrame(m);
    }
    arcrun::Archive load = arcrun::Archive::ForLoading(kept, 0, 0);
    m.Serialize(load);
    if (game.serialize) game.serialize(load);
    // Only a fault of the program can make its own fresh save unreadable;
    // say so once a run rather than on every frame.
    if (!load.ok && !aheadFailureTold) {
        aheadFailureTold = true;
        std::fprintf(stderr, "run-ahead: the board could not be put back at frame %llu\n",
                     (unsigned long long)frame);
    }
    arcrun::SetRunningAhead(false);

    m.sound.resize(samples, 0);
    m.inputs[0] = inputs[0];
    m.inputs[1] = inputs[1];
}

}  // namespace port
