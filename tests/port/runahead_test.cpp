// Run-ahead and the spare board state on the test set: what is shown runs
// ahead, what is kept (state, hash log, sound) stays the real frames'.
#include <vector>

#include "board/archive.h"
#include "port/spare.h"
#include "tests/port/app_fixture.h"

namespace port {
namespace {

using testing::AppPort;
using testing::ReadAll;

struct Shown {
    std::vector<std::vector<uint32_t>> pictures;  // after each frame, index = frame count
    std::vector<int16_t> sound;
};

class RunAheadPort : public AppPort {
protected:
    void Restart() {
        port_ = std::make_unique<Port>();
        arcrun::ResetSharedState();
        port_->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
        port_->options.cpu = "interp";
    }
    // `frames` frames with run-ahead `ahead`; player 1 presses `change` from
    // frame `changeAt` on.
    Shown Frames(int ahead, int frames, const std::string& hashLog, uint64_t changeAt = ~0ull, uint16_t change = 0) {
        Restart();
        port_->options.hashLog = hashLog;
        Start();
        arcrun::SetFeatureValue("run_ahead", ahead);
        Shown run;
        run.pictures.emplace_back();
        for (int f = 0; f < frames; ++f) {
            if (port_->frame == changeAt) port_->inputs[0] = change;
            port_->RunFrame();
            run.pictures.push_back(port_->machine->picture);
            run.sound.insert(run.sound.end(), port_->machine->sound.begin(), port_->machine->sound.end());
            port_->machine->sound.clear();
        }
        port_->Finish();
        return run;
    }
};

// The test set's background colour follows player 1's input at once, so the
// pictures tell held words from new ones: here player 1 presses from the
// 61st frame on.
constexpr uint64_t kChange = 60;
constexpr uint16_t kPress = 0x0010;

// Frames the game's before-frame function saw, and how many of them ran ahead.
int g_frames = 0;
int g_ahead = 0;
void CountFrame(arcrun::Machine&) {
    ++g_frames;
    g_ahead += arcrun::RunningAhead() ? 1 : 0;
}

TEST_F(RunAheadPort, ShowsFramesAheadWhileHashesAndSoundStayTheRealOnes) {
    const Shown plain = Frames(0, 70, File("plain.txt"), kChange, kPress);
    const Shown two = Frames(2, 66, File("two.txt"), kChange, kPress);
    ASSERT_NE(plain.pictures[60], plain.pictures[62]);  // else the pictures could not tell
    // Frame 60 still ran on the old words: the frames ahead hold those,
    // not the words frame 61 brings.
    EXPECT_EQ(two.pictures[60], plain.pictures[60]);
    for (size_t k = 61; k <= 66; ++k) EXPECT_EQ(two.pictures[k], plain.pictures[k + 2]) << k;
    const std::string log = ReadAll(File("two.txt"));
    EXPECT_EQ(log, ReadAll(File("plain.txt")).substr(0, log.size()));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 66);
    ASSERT_FALSE(two.sound.empty());
    EXPECT_EQ(two.sound, std::vector<int16_t>(plain.sound.begin(), plain.sound.begin() + long(two.sound.size())));
    EXPECT_EQ(port_->frame, 66u);
}

TEST_F(RunAheadPort, RunsAsManyFramesAheadAsSetUnlessItMustNot) {
    const struct {
        const char* name;
        int ahead;
        void (*set)(Port&);
        int perFrame;  // board frames a real frame costs
    } cases[] = {
        {"two", 2, [](Port&) {}, 3},
        {"five, as --features may set", 5, [](Port&) {}, 6},
        {"none", 0, [](Port&) {}, 1},
        {"paused", 2, [](Port& p) { p.paused = true; }, 1},
        {"menu slow motion", 2, [](Port& p) { p.menu.SetSlowBy(2); }, 1},
        {"game slow motion", 2, [](Port&) { arcrun::SetSlowMotion(2); }, 1},
        {"fast forward", 2, [](Port&) { arcrun::SetFastForward(true); }, 1},
        {"game turns it off", 2, [](Port&) { arcrun::TheGame().runAheadOff = [] { return true; }; }, 1},
    };
    for (const auto& c : cases) {
        Restart();
        Start();
        arcrun::TheGame().beforeFrame = CountFrame;
        arcrun::SetFeatureValue("run_ahead", c.ahead);
        c.set(*port_);
        g_frames = g_ahead = 0;
        while (port_->frame < 62) {
            if (port_->frame == kChange) port_->inputs[0] = kPress;
            port_->RunFrame();
        }
        EXPECT_EQ(g_frames, 62 * c.perFrame) << c.name;
        EXPECT_EQ(g_ahead, 62 * (c.perFrame - 1)) << c.name;
        EXPECT_FALSE(arcrun::RunningAhead()) << c.name;
        // Shown: the real frame.
        if (c.perFrame == 1) {
            const std::vector<uint32_t> shown = port_->machine->picture;
            const Shown plain = Frames(0, 62, "", kChange, kPress);
            EXPECT_EQ(shown, plain.pictures[62]) << c.name;
        }
        arcrun::SetSlowMotion(1);
        arcrun::SetFastForward(false);
    }
}

// A game with its own saved state: a count its frames move on, ahead or not.
uint32_t g_gameFrames = 0;
void CountGameFrame(arcrun::Machine&) { ++g_gameFrames; }
void SerializeGameFrames(arcrun::Archive& a) { a.Value(g_gameFrames); }

TEST_F(RunAheadPort, PutsTheGamesOwnStateBack) {
    Start();
    arcrun::TheGame().beforeFrame = CountGameFrame;
    arcrun::TheGame().serialize = SerializeGameFrames;
    arcrun::SetFeatureValue("run_ahead", 2);
    g_gameFrames = 0;
    for (uint32_t f = 1; f <= 10; ++f) {
        port_->RunFrame();
        // The frames ahead counted too, and were taken back.
        EXPECT_EQ(g_gameFrames, f) << "after real frame " << f;
    }
}

std::vector<uint8_t> Saved(arcrun::Machine& m) {
    std::vector<uint8_t> bytes;
    arcrun::Archive a = arcrun::Archive::ForSaving(bytes);
    m.Serialize(a);
    return bytes;
}

TEST_F(AppPort, SpareFramesLeaveTheRealBoardAndPromoteSwapsThemIn) {
    Start();
    Port& p = *port_;
    arcrun::Machine& m = *p.machine;
    for (int f = 0; f < 30; ++f) p.RunFrame();
    m.sound.clear();
    m.video.layerMask = 5;
    m.inputs[0] = 0x0012;

    int befores = 0, prepares = 0, afters = 0;
    uint32_t maskSeen = 0;
    arcrun::SpareKeeping keeping;
    keeping.before = [&](arcrun::Machine&) { ++befores; };
    keeping.prepare = [&](arcrun::Machine& b) {
        ++prepares;
        maskSeen = b.video.layerMask;
    };
    keeping.after = [&](arcrun::Machine&) { ++afters; };
    arcrun::SetSpareKeeping(keeping);

    const uint32_t hash = p.StateHash();
    const std::vector<uint32_t> picture = m.picture;
    const std::vector<uint8_t> real = Saved(m);
    arcrun::Spare spare;
    arcrun::Made made;
    uint16_t inputSeen = 0;
    const auto input = [](arcrun::Machine& b) { b.inputs[0] = 0x0001; };
    const auto after = [&](arcrun::Machine& b) { inputSeen = b.inputs[0]; };
    arcrun::ClearSpareRan();
    arcrun::RunSpare(m, spare, input, &made, after);
    EXPECT_TRUE(arcrun::SpareRan());
    EXPECT_EQ(p.StateHash(), hash);
    EXPECT_EQ(m.picture, picture);
    EXPECT_EQ(Saved(m), real);
    EXPECT_EQ(m.inputs[0], 0x0012);
    EXPECT_EQ(m.video.layerMask, 5u);
    EXPECT_TRUE(m.sound.empty());
    EXPECT_EQ(maskSeen, 15u);
    EXPECT_EQ(inputSeen, 0x0001);
    EXPECT_EQ(befores, 1);
    EXPECT_EQ(prepares, 1);
    EXPECT_EQ(afters, 1);
    ASSERT_FALSE(spare.state.empty());
    EXPECT_EQ(made.picture.size(), size_t(m.pitch) * arcrun::Machine::kPictureLines);
    EXPECT_FALSE(made.sound.empty());

    // The spare moves on from where it was, not from power-on again.
    const std::vector<uint8_t> once = spare.state;
    arcrun::RunSpare(m, spare, input, nullptr, nullptr);
    EXPECT_NE(spare.state, once);
    EXPECT_EQ(Saved(m), real);

    arcrun::Give(m, made);
    EXPECT_EQ(m.sound, made.sound);
    EXPECT_TRUE(std::equal(made.picture.begin(), made.picture.end(), m.picture.begin()));

    const std::vector<uint8_t> spareState = spare.state;
    arcrun::Promote(m, spare);
    EXPECT_TRUE(spare.state.empty());
    EXPECT_EQ(Saved(m), spareState);
    arcrun::SetSpareKeeping({});

    // The next frame clears the flag.
    p.RunFrame();
    EXPECT_FALSE(arcrun::SpareRan());
}

}  // namespace
}  // namespace port
