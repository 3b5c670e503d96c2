// The training tools' saved images from arbitrary bytes: the input history
// and combo bytes as they stand, then the dummy's and the frame data's parts
// through the state archive. Whatever loads must work frame by frame, and a
// load that succeeds must save back to the same bytes. The same bytes then
// go in as the training session's part of a save state.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/archive.h"
#include "game/frames.h"
#include "game/training.h"
#include "game/training_session.h"

using namespace arcrun;
using namespace arcrun::fight;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputHistory history{};
    Combos combos;
    combos.Reset();
    const size_t fixed = sizeof history + sizeof combos;
    if (size >= fixed) {
        std::memcpy(&history, data, sizeof history);
        std::memcpy(&combos, data + sizeof history, sizeof combos);
    }
    std::vector<uint8_t> rest(data + (size >= fixed ? fixed : 0), data + size);
    Dummy dummy{};
    Frames frames{};
    frames.Reset();
    Archive in = Archive::ForLoading(rest, 0, 0);
    dummy.Serialize(in);
    frames.Serialize(in);

    if (in.ok) {
        std::vector<uint8_t> again;
        Archive out = Archive::ForSaving(again);
        dummy.Serialize(out);
        frames.Serialize(out);
        if (again.size() != in.pos || std::memcmp(again.data(), rest.data(), again.size()) != 0) __builtin_trap();
    }

    // A few frames on what was loaded.
    std::vector<HudLine> lines;
    std::vector<HudBox> boxes;
    const uint8_t mode = size ? data[size - 1] : 0;
    DummySettings settings;
    settings.replay = mode & 1;
    settings.replayAny = mode & 2;
    settings.record = mode & 4;
    settings.reversal = (mode >> 3) & 3;
    settings.guard = (mode >> 5) & 3;
    for (int i = 0; i < 8; ++i) {
        unsigned short p1 = uint16_t(i * 0x53), p2 = uint16_t(i * 0x2F);
        const DummyView view{1, uint8_t(i & 7), uint8_t(i & 1), uint8_t(i >> 2 & 1), 0, i * 20, 0, 0};
        dummy.Step(p1, p2, view, settings);
        frames.Step(0, StepView{uint8_t(i == 5), uint8_t(i & 1), uint8_t(i == 3), 1, 0, uint8_t(i == 2)});
        frames.Step(1, StepView{0, uint8_t(i > 4), 0, 1, 0, 0});
        if (i == 6) frames.Contact(1, mode & 0x80);
        history.Push(i & 1, p1, i & 2);
        combos.Frame();
    }
    for (int p = 0; p < 2; ++p) {
        history.Hud(p, lines, 0.3f, 0.062f);
        combos.Hud(p, lines, 0.17f, true, "", true);
    }
    dummy.Hud(lines, 0.17f);
    frames.Hud(true, true, lines, boxes, 0.7f, 193, 384, 64);

    // The same bytes as the session's part of a state: what loads must save
    // back to the bytes it came from.
    std::vector<uint8_t> whole(data, data + size);
    Archive state = Archive::ForLoading(whole, 0, 7);
    TrainingState(state);
    if (state.ok) {
        std::vector<uint8_t> again;
        Archive out = Archive::ForSaving(again);
        TrainingState(out);
        if (again.size() != state.pos || std::memcmp(again.data(), whole.data(), again.size()) != 0)
            __builtin_trap();
    }
    return 0;
}
