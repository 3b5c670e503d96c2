// All training tools for one frame of the test set's stand-in fight: hit
// boxes of both fighters and eight projectile slots, frame data, damage
// readout, input history and the replaying dummy, with their HUD lists;
// reported as a share of the board's frame time.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/romset/romset.h"
#include "game/frames.h"
#include "game/game.h"
#include "game/registration.h"
#include "game/training.h"
#include "game/training_session.h"
#include "bench/test_set.h"

namespace {

using bench::TestSet;

constexpr double kFrameNs = 1e9 / 59.63740458015267;

void TrainingFrame(benchmark::State& state) {
    using namespace arcrun;
    using namespace arcrun::fight;
    if (TestSet().program.empty()) {
        state.SkipWithError("the test set did not load");
        return;
    }
    auto m = std::make_unique<Machine>(TestSet());
    m->inputs[0] = m->inputs[1] = 0x0400;  // both starts through the boot: the fight
    for (int i = 0; i < 5; ++i) m->RunFrame();
    m->inputs[0] = 0x0010;  // a punch under way: attack boxes out
    m->inputs[1] = 0;
    for (int i = 0; i < 3; ++i) m->RunFrame();
    SetRam(m->workRam.data());
    SetProgram(const_cast<uint8_t*>(m->m68k.program), m->m68k.programSize);
    // Every projectile slot filled like the decoy of slot 7, as projectiles.
    const uint32_t decoy = 0xFF97A2 + 7 * 0xC0;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t slot = 0xFF97A2 + i * 0xC0;
        for (uint32_t b = 0; b < 0x40; ++b) *Ram(slot + b) = *Ram(decoy + b);
        *Ram(slot) = 0x01;
        *Ram(slot + 1) = 0x01;
    }

    InputHistory history{};
    Combos combos;
    combos.Reset();
    Frames frames{};
    frames.Reset();
    Dummy dummy{};
    dummy.slots[0].assign(600, 0x0011);
    DummySettings settings;
    settings.replay = true;
    std::vector<HudBox> boxes;
    std::vector<HudLine> lines;
    const uint32_t fighters[2] = {0xFF8400, 0xFF8800};
    unsigned frame = 0;
    for (auto _ : state) {
        boxes.clear();
        lines.clear();
        bool attack[2] = {false, false};
        for (int p = 0; p < 2; ++p) AddPlayerBoxes(fighters[p] + 0x4E, 64, boxes, attack[p], false);
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t slot = 0xFF97A2 + i * 0xC0;
            bool ignored = false;
            if (Ram(slot)[0] == 1 && Ram(slot)[1] == 1) AddPlayerBoxes(slot, 64, boxes, ignored, true);
        }
        for (int p = 0; p < 2; ++p) {
            const uint8_t s = *Ram(fighters[p] + 0x51);
            const uint8_t free = s == 0 || s == 2;
            frames.Step(p, StepView{uint8_t(s == 8 || s == 14 || s == 20), free, 0, uint8_t(!free), 0,
                                    uint8_t(attack[p])});
        }
        combos.Frame();
        if ((++frame & 63) == 0) {
            combos.Hit(1, 12, 0, true);
            frames.Contact(1, false);
        }
        for (int p = 0; p < 2; ++p) combos.Hud(p, lines, 0.17f, false, std::string(), false);
        unsigned short p1 = uint16_t(frame >> 3 & 0x3F), p2 = 0;
        dummy.Step(p1, p2, DummyView{1, frames.players[1].kind, 1, 0, 0, combos.players[1].framesSinceHit, 0, 0},
                   settings);
        history.Push(0, p1, false);
        history.Push(1, p2, true);
        history.Hud(0, lines, 0.3f, 0.062f);
        history.Hud(1, lines, 0.3f, 0.062f);
        frames.Hud(true, true, lines, boxes, 0.7f, 193, 384, 64);
        dummy.Hud(lines, 0.17f);
        benchmark::DoNotOptimize(boxes.data());
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["boxes"] = double(boxes.size());
    state.counters["frame_share_pct"] = benchmark::Counter(
        double(state.iterations()) * kFrameNs / 1e11, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SetRam(nullptr);
    SetProgram(nullptr, 0);
}

BENCHMARK(TrainingFrame)->Unit(benchmark::kMicrosecond);

// The game's registered hooks around a frame of the stand-in fight, every
// training aid and the wide picture with its guide lines on: what the port
// adds to each frame while training. The board's own frame is not timed.
void TrainingHooks(benchmark::State& state) {
    using namespace arcrun;
    if (TestSet().program.empty()) {
        state.SkipWithError("the test set did not load");
        return;
    }
    ResetSharedState();
    RegisterGame();
    LoadFeatures("", "training_mode,training_health,training_no_dizzy,training_full_meter,training_input_display,"
                     "training_combo_readout,training_hitboxes,training_frame_data,training_frame_meter,"
                     "training_dummy=3,dummy_replay,display_shape=3,wall_helper");
    auto m = std::make_unique<Machine>(TestSet());
    m->inputs[0] = m->inputs[1] = 0x0400;  // both starts through the boot: the fight
    for (int i = 0; i < 5; ++i) m->RunFrame();
    SetRam(m->workRam.data());
    SetProgram(const_cast<uint8_t*>(m->m68k.program), m->m68k.programSize);
    session::g_dummy.slots[0].assign(600, 0x0011);
    const Game& game = TheGame();
    unsigned frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Punches and hits now and then, so the readouts have work.
        m->inputs[0] = uint16_t((++frame & 31) < 2 ? 0x0010 : 0x0001);
        m->inputs[1] = 0;
        m->RunFrame();
        state.ResumeTiming();
        game.beforeFrame(*m);
        game.afterFrame(*m);
    }
    state.counters["boxes"] = double(Boxes().size());
    state.counters["frame_share_pct"] = benchmark::Counter(
        double(state.iterations()) * kFrameNs / 1e11, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SetRam(nullptr);
    SetProgram(nullptr, 0);
    ResetSharedState();
}

BENCHMARK(TrainingHooks)->Unit(benchmark::kMicrosecond);

}  // namespace
