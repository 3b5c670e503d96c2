// The frame driver on the test set: ticks, holds, switches, pokes, traces,
// dumps, and the menu's actions.
#include <filesystem>
#include <vector>

#include "tests/port/app_fixture.h"

namespace port {
namespace {

using testing::AppPort;
using testing::ReadAll;

TEST_F(AppPort, PausedTicksRunNothingAndEachStepOneFrame) {
    Start();
    Port& p = *port_;
    p.Key('o', 0);  // from running, the first only stops
    EXPECT_TRUE(p.paused);
    EXPECT_FALSE(p.Tick());
    EXPECT_FALSE(p.Tick());
    EXPECT_EQ(p.frame, 0u);
    // The two presses are kept as two steps: the next two ticks run a frame each and the third
    // runs none.
    p.Key('o', 0);
    p.Key('o', 0);
    EXPECT_TRUE(p.Tick());
    EXPECT_TRUE(p.Tick());
    EXPECT_FALSE(p.Tick());
    EXPECT_EQ(p.frame, 2u);
    EXPECT_EQ(p.ticks, 5u);  // every tick counts, frame or not
    p.Key('p', 0);
    EXPECT_FALSE(p.paused);
    EXPECT_TRUE(p.Tick());
    EXPECT_EQ(p.frame, 3u);
}

TEST_F(AppPort, SlowMotionRunsEveryFourthTick) {
    Start();
    Port& p = *port_;
    // Two presses give a divisor of 4 and the later '=' gives 2, so of twelve ticks the 4th, 8th
    // and 12th run a frame.
    p.Key('-', 0);
    p.Key('-', 0);
    EXPECT_EQ(p.menu.SlowBy(), 4);
    std::vector<uint64_t> ran;
    for (uint64_t t = 1; t <= 12; ++t)
        if (p.Tick()) ran.push_back(t);
    EXPECT_EQ(ran, (std::vector<uint64_t>{4, 8, 12}));
    EXPECT_EQ(p.frame, 3u);
    p.Key('=', 0);
    EXPECT_EQ(p.menu.SlowBy(), 2);
    // The game's own slow motion wins when it is slower.
    arcrun::SetSlowMotion(6);
    // The larger divisor counts, not the product: 2 from the menu and 6 from the game give 6, not
    // 12.
    EXPECT_EQ(p.menu.SlowBy(), 6);
    arcrun::SetSlowMotion(1);
}

TEST_F(AppPort, FastForwardStopsAtTheFrameLimit) {
    port_->options.frames = 50;
    Start();
    Port& p = *port_;
    arcrun::SetFastForward(true);
    // One tick runs many frames here; the limit of 50 lies below the 120 a tick may run, so the
    // limit ends it.
    EXPECT_TRUE(p.Tick());
    EXPECT_EQ(p.frame, 50u);
    EXPECT_TRUE(p.machine->sound.empty());  // fast-forwarded frames are silent
    EXPECT_FALSE(p.Tick());
    EXPECT_EQ(p.frame, 50u);
    // Zero lifts the limit, so the same port goes on from where it stopped: 50 + 120 = 170.
    p.options.frames = 0;
    EXPECT_TRUE(p.Tick());
    EXPECT_EQ(p.frame, 170u);  // at most 120 a tick
}

TEST_F(AppPort, MenuHoldsLastSixFramesAndStayOutOfTheRecording) {
    port_->options.record = File("movie.txt");
    Start();
    Port& p = *port_;
    const struct {
        Menu::Action action;
        int word;
        uint16_t bit;
    } cases[] = {{Menu::InsertCoin, 0, 0x800}, {Menu::PlayerTwoStart, 1, 0x400}};
    for (const auto& c : cases) {
        // The menu is opened by hand for each case because closing it is part of what the action
        // does. The hold begins with the next frame: f 0 to 5 carry the bit and f 6 does not.
        p.menu.menu.open = true;
        p.MenuAct(c.action);
        EXPECT_FALSE(p.menu.menu.open);
        for (int f = 0; f < 7; ++f) {
            p.RunFrame();
            // The board's words after a frame are the ones the frame was given.
            EXPECT_EQ(p.machine->inputs[c.word] & c.bit, f < 6 ? c.bit : 0) << f;
        }
    }
    p.menu.menu.open = true;
    p.MenuAct(Menu::TestMenu);
    for (int f = 0; f < 7; ++f) {
        p.RunFrame();
        EXPECT_EQ(p.machine->testSwitch, f < 6 ? 1 : 0) << f;
    }
    // An entry packs both input words: 0x04000800 is the start bit 0x400 of word 1 in the high
    // half and the coin bit 0x800 of word 0 in the low half.
    for (const auto& [frame, both] : p.recording.entries) EXPECT_EQ(both & 0x04000800u, 0u) << frame;
}

TEST_F(AppPort, TestSwitchFromTenToTwenty) {
    port_->options.testSwitchFrom = 10;
    port_->options.testSwitchTo = 20;
    Start();
    for (int f = 0; f < 25; ++f) {
        // The number is read before RunFrame moves it on. Frames 10 to 19 have the switch on; 9
        // and 20 do not.
        const uint64_t before = port_->frame;
        port_->RunFrame();
        EXPECT_EQ(port_->machine->testSwitch, before >= 10 && before < 20 ? 1 : 0) << before;
    }
}

TEST_F(AppPort, PokeWritesEveryFrame) {
    port_->options.pokes = {{0x8000, 1}, {0x8001, 2}, {0x9010, 5}};
    Start();
    auto& ram = port_->machine->workRam;
    for (int f = 0; f < 3; ++f) {
        // The bytes are spoiled before each frame, so a poke made just once would show. 0x9020 is
        // not in the list and has to keep its 0xEE.
        ram[0x8000] = ram[0x8001] = ram[0x9010] = ram[0x9020] = 0xEE;
        port_->RunFrame();
        EXPECT_EQ(ram[0x8000], 1);
        EXPECT_EQ(ram[0x8001], 2);
        EXPECT_EQ(ram[0x9010], 5);
        EXPECT_EQ(ram[0x9020], 0xEE);
    }
}

TEST_F(AppPort, TraceAppendsTheRangeEachFrame) {
    const std::string a = File("a.bin"), b = File("b.bin");
    port_->options.trace = {0x100, 0x10f, a};
    Start();
    for (int f = 0; f < 3; ++f) port_->RunFrame();
    const std::string bytes = ReadAll(a);
    // Both ends belong to the range, so 0x100 to 0x10f is 16 bytes and three frames make 48. The
    // last block starts at 32 and matches the RAM as the third frame left it.
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes.substr(32), std::string(reinterpret_cast<const char*>(&port_->machine->workRam[0x100]), 16));
}

TEST_F(AppPort, DumpRamAfterTheNamedFrame) {
    const std::string dump = File("d.bin");
    port_->options.dumpRam = {5, dump};
    Start();
    for (int f = 0; f < 5; ++f) {
        // The file has to be missing before each of the five runs, so the dump is made at the end
        // of the fifth, and RAM still holds what was written.
        EXPECT_FALSE(std::filesystem::exists(dump));
        port_->RunFrame();
    }
    const arcrun::Machine& m = *port_->machine;
    EXPECT_EQ(ReadAll(dump), std::string(m.workRam.begin(), m.workRam.end()));
    EXPECT_EQ(ReadAll(dump + ".video").size(), m.videoRam.size());
    EXPECT_EQ(ReadAll(dump + ".objects"), std::string(m.objectRam.begin(), m.objectRam.end()));
    const std::string regs = ReadAll(dump + ".regs");
    ASSERT_EQ(regs.size(), 140u);
    // Registers are stored low byte first: video from byte 0, control from 64, objects from 128.
    // The last part has (140 - 128) / 2 = 6 registers, so index 5 is its end.
    EXPECT_EQ(uint8_t(regs[2 * 5]) | uint8_t(regs[2 * 5 + 1]) << 8, m.videoRegisters[5]);
    EXPECT_EQ(uint8_t(regs[64 + 2 * 24]) | uint8_t(regs[64 + 2 * 24 + 1]) << 8, m.controlRegisters[24]);
    EXPECT_EQ(uint8_t(regs[128 + 2 * 5]) | uint8_t(regs[128 + 2 * 5 + 1]) << 8, m.objectRegisters[5]);
}

TEST_F(AppPort, FrameCounterAndBackgroundFollowTheProgram) {
    Start();
    Port& p = *port_;
    for (int f = 0; f < 10; ++f) p.RunFrame();
    const uint32_t a = testing::Symbol("app_frames") & 0xFFFF;
    const auto& ram = p.machine->workRam;
    // The counter is big-endian. The first byte is widened before its shift, as 24 places could
    // push a plain int into its sign bit.
    const uint32_t frames = uint32_t(ram[a]) << 24 | ram[a + 1] << 16 | ram[a + 2] << 8 | ram[a + 3];
    EXPECT_GT(frames, 0u);
    EXPECT_LE(frames, 10u);
    // The first picture row's left pixel is background in the boot scene.
    const uint32_t before = p.machine->picture[0];
    p.inputs[0] = 0x0011;  // right and light punch
    p.RunFrame();
    p.RunFrame();
    // The colour is the base word XORed with the input, 0xF428 ^ 0x0011 = 0xF439; with the input
    // cleared, the first pixel returns to what it was.
    EXPECT_EQ(RamWord("app_colour"), 0xF428 ^ 0x0011);
    EXPECT_NE(p.machine->picture[0], before);
    p.inputs[0] = 0;
    p.RunFrame();
    p.RunFrame();
    EXPECT_EQ(p.machine->picture[0], before);
}

TEST_F(AppPort, MenuActionsThatCloseAndThatLeaveAMessage) {
    // State files go into the folder of the EEPROM file, so this keeps state3.bin in the scratch
    // folder.
    port_->options.eeprom = File("eeprom.bin");
    Start();
    Port& p = *port_;
    p.menu.menu.slot = 3;
    p.menu.menu.open = true;
    p.MenuAct(Menu::LoadState);
    EXPECT_TRUE(p.menu.menu.open);
    EXPECT_EQ(p.menu.menu.message, "Nothing is kept in slot 3.");
    p.MenuAct(Menu::SaveState);
    EXPECT_FALSE(p.menu.menu.open);
    EXPECT_TRUE(std::filesystem::exists(File("state3.bin")));
    p.menu.menu.open = true;
    p.MenuAct(Menu::LoadState);
    EXPECT_FALSE(p.menu.menu.open);
    p.menu.menu.open = true;
    p.menu.menu.message = "old";
    // An action that leaves the menu open still has to clear the message of the one before it.
    p.MenuAct(Menu::Action(9));
    EXPECT_TRUE(p.menu.menu.open);
    EXPECT_EQ(p.menu.menu.message, "");
    for (int f = 0; f < 3; ++f) p.RunFrame();
    p.MenuAct(Menu::Reset);
    EXPECT_EQ(p.machine->frame, 0u);
    EXPECT_EQ(p.frame, 3u);  // the port's count goes on through a reset
    p.MenuAct(Menu::Quit);
    EXPECT_TRUE(p.quit);
}

int g_ran = 0;

TEST_F(AppPort, CommandKeysRunEveryCommandWithThatKey) {
    Start();
    auto& commands = arcrun::TheGame().commands;
    // Each command adds to a decimal place of its own, so the sum tells which ran: key 2 runs a
    // and c for 1 + 100 = 101, and d, which has the same key but no function, is passed over.
    commands.push_back({"a", "", "A", "", [](arcrun::Machine&) { g_ran += 1; }, 2});
    commands.push_back({"b", "", "B", "", [](arcrun::Machine&) { g_ran += 10; }, 3});
    commands.push_back({"c", "", "C", "", [](arcrun::Machine&) { g_ran += 100; }, 2});
    commands.push_back({"d", "", "D", "", nullptr, 2});
    g_ran = 0;
    port_->Key('k', 2);
    EXPECT_EQ(g_ran, 101);
    // Neither key 0 nor an index past the end of the list may run a command.
    port_->Key('k', 0);
    port_->RunCommand(99);
    EXPECT_EQ(g_ran, 101);
    // Four commands were added, so size - 4 is a and size - 3 is b, which brings the sum to 111.
    port_->menu.command = int64_t(commands.size()) - 3;  // "b", after the game's own commands
    port_->MenuAct(Menu::GameCommand);
    EXPECT_EQ(g_ran, 111);
}

}  // namespace
}  // namespace port
