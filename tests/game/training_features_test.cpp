// The dummy driven by the live feature values, and its full feature set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/training.h"

namespace arcrun::fight {
namespace {

// Keeps the registry as it found it.
class DummyFeatures : public ::testing::Test {
protected:
    size_t before = TheGame().features.size();
    void TearDown() override {
        TheGame().features.resize(before);
        LoadFeatures("", "");
    }
};

TEST_F(DummyFeatures, BeforeFrameReadsTheFeaturesAtEveryCall) {
    Dummy d{};
    const DummyView view{1, 0, 1, 0, 0, Combos::kLongAgo, 0, 0};
    LoadFeatures("", "dummy_record,dummy_slot=7");  // the slot is clamped to 3
    unsigned short p1 = 0x10, p2 = 0;
    d.BeforeFrame(p1, p2, view);
    EXPECT_EQ(p2, 0x10);
    EXPECT_EQ(d.slots[2], std::vector<unsigned short>{0x10});
    EXPECT_EQ(&d.Slot(), &d.slots[2]);

    LoadFeatures("", "dummy_replay,dummy_slot=2,dummy_crouch");
    p1 = 0;
    p2 = 0x0008;
    d.BeforeFrame(p1, p2, view);
    EXPECT_EQ(p2, 0x10);  // the replay wins over the stance
    EXPECT_TRUE(d.StartReplay(false));
    EXPECT_EQ(d.replaySlot, 2);

    LoadFeatures("", "dummy_crouch,dummy_jump,dummy_slot=-4");
    d.BeforeFrame(p1, p2, view);
    EXPECT_EQ(p2, 0x0004);
    EXPECT_FALSE(d.StartReplay(false));
    EXPECT_EQ(d.replaySlot, 0);
}

unsigned short Hold(int, unsigned short forward, unsigned short) { return forward; }

TEST_F(DummyFeatures, RegisterDummyAddsTheFullSetAsTrainingAids) {
    RegisterDummy(DummyOptions{});
    std::vector<std::string> keys;
    for (size_t i = before; i < TheGame().features.size(); ++i) {
        const Feature& f = TheGame().features[i];
        keys.push_back(f.key);
        EXPECT_STREQ(f.section, "Dummy");
        EXPECT_TRUE(f.flags & kFeatureTrainingAid) << f.key;
        EXPECT_EQ((f.flags & kFeatureExclusive) != 0, i - before < 6) << f.key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"dummy_stand", "dummy_crouch", "dummy_jump", "dummy_record",
                                              "dummy_replay", "dummy_replay_any", "dummy_slot", "dummy_guard",
                                              "dummy_reversal", "dummy_reversal_random"}));
    TheGame().features.resize(before);

    DummyOptions options;
    options.guardActions = {{"Push", Hold, 0}};
    options.guardActionHelp = "What player 2 does while guarding.";
    options.tech = Hold;
    options.techLabel = "Techs";
    options.getups = {{"Roll", Hold, 0}, {"Stay", Hold, 0}};
    RegisterDummy(options);
    std::vector<const Feature*> added;
    for (size_t i = before; i < TheGame().features.size(); ++i) added.push_back(&TheGame().features[i]);
    ASSERT_EQ(added.size(), 13u);
    EXPECT_STREQ(added[8]->key, "dummy_guard_action");
    EXPECT_EQ(std::vector<std::string>(added[8]->choices.begin(), added[8]->choices.end()),
              (std::vector<std::string>{"Nothing", "Push", "At random"}));
    EXPECT_STREQ(added[11]->key, "dummy_tech");
    EXPECT_STREQ(added[11]->label, "Techs");
    EXPECT_STREQ(added[12]->key, "dummy_getup");
    EXPECT_EQ(added[12]->choices.size(), 4u);
    EXPECT_STREQ(added[12]->description, "How player 2 gets up after being knocked down.");

    // The registered behaviours drive the dummy: a guard action in guard
    // stun, and a get-up after a long hit stun.
    Dummy d{};
    DummySettings s;
    s.guardAction = 1;
    s.getup = 2;
    DummyView view{1, 5, 1, 0, 0, Combos::kLongAgo, 0, 0};
    unsigned short p1 = 0, p2 = 0;
    d.Step(p1, p2, view, s);
    EXPECT_EQ(p2, 0x0002);  // forward when facing left
    view.kind = 0;
    d.Step(p1, p2 = 0, view, s);
    view.kind = 4;
    for (int i = 0; i < 34; ++i) d.Step(p1, p2 = 0, view, s);
    EXPECT_EQ(p2, 0);  // 34 frames: not yet past the 34 of a knock-down
    d.Step(p1, p2 = 0, view, s);
    EXPECT_EQ(p2, 0x0002);
    RegisterDummy(DummyOptions{});  // back to the defaults for the other tests
}

}  // namespace
}  // namespace arcrun::fight
