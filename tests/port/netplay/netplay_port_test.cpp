// Netplay inside one port on the test set: what a session switches off and
// what it shows, and the test program's record of the inputs that makes any
// difference of input show in the state.
#include "board/eeprom.h"
#include "tests/port/app_fixture.h"
#include "tests/port/netplay/netplay_peer.h"

namespace {

using port::testing::AppPort;

using NetplayPort = AppPort;

TEST_F(NetplayPort, HostWaitingTurnsLocalControlsOff) {
    port_->options.netHost = nettest::Endpoint(nettest::FreePort());
    port_->options.netTimeout = 5000;
    port_->options.features = "run_ahead=2,arcade_timing=1";
    Start();
    ASSERT_NE(port_->net, nullptr);

    // Run-ahead is off whatever was asked; other features stay as asked.
    EXPECT_EQ(arcrun::FeatureSetting("run_ahead"), 0);
    EXPECT_EQ(arcrun::FeatureSetting("arcade_timing"), 1);
    EXPECT_EQ(port_->machine->m68k.wait, 1);

    EXPECT_EQ(port_->netHash, port_->NetHash());
    EXPECT_EQ(port_->NetTitle("Brawlmark"), "Brawlmark | P1 | Waiting for player 2 | frame 0 | Esc: leave");

    // No joiner yet: the tick runs nothing, however often it comes.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(port_->Tick());
    EXPECT_EQ(port_->frame, 0u);

    port_->Key('p', 0);
    EXPECT_FALSE(port_->paused);
    port_->MenuAct(port::Menu::InsertCoin);
    EXPECT_EQ(port_->coinHold, 0);
    std::string error;
    EXPECT_FALSE(port_->SaveState(File("s.bin"), error));
    EXPECT_EQ(error, "Local save states are unavailable during netplay");

    EXPECT_FALSE(port_->quit);
    EXPECT_TRUE(port_->MenuKeyLeaves());
    EXPECT_TRUE(port_->quit);
    // Ended before any frame limit: no final exchange, no failure.
    EXPECT_TRUE(port_->EndNetplay());
}

TEST_F(NetplayPort, WithoutSessionTheMenuKeyOpensTheMenuAndTheTitleIsPlain) {
    Start();
    EXPECT_EQ(port_->net, nullptr);
    EXPECT_FALSE(port_->MenuKeyLeaves());
    EXPECT_FALSE(port_->quit);
    EXPECT_EQ(port_->NetTitle("Brawlmark"), "Brawlmark");
    EXPECT_TRUE(port_->EndNetplay());
}

TEST_F(NetplayPort, HashCoversTheEeprom) {
    Start();
    for (int i = 0; i < 5; ++i) port_->RunFrame();
    const uint32_t before = port_->NetHash();
    EXPECT_EQ(before, port_->NetHash());
    port_->machine->eeprom.words[63] ^= 0x8000;
    EXPECT_NE(port_->NetHash(), before);
}

TEST_F(NetplayPort, OpenFailureIsAStartUpFailure) {
    port_->options.netJoin = "localhost:7000";
    std::string error;
    EXPECT_FALSE(port_->Init(error));
    EXPECT_EQ(error, "--net-join: \"localhost:7000\": Use a numeric IPv4 address for netplay");
}

// The test program counts each player's new presses and keeps a rolling sum
// of their words, so the other player's input shows in the state too.
TEST_F(NetplayPort, ProgramRecordsBothPlayersInputs) {
    Start();
    for (int i = 0; i < 10; ++i) port_->RunFrame();  // past the boot; no input leaves the record empty
    EXPECT_EQ(RamWord("rec_presses"), 0);
    EXPECT_EQ(RamWord("rec_sums"), 0);
    std::string error0;
    ASSERT_TRUE(port_->SaveState(File("s.bin"), error0));

    // Each step held a few frames, so the program's main loop sees it.
    struct Step {
        uint16_t p1, p2;
    };
    auto play = [&](const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            port_->inputs[0] = s.p1;
            port_->inputs[1] = s.p2;
            for (int i = 0; i < 4; ++i) port_->RunFrame();
        }
        port_->inputs[0] = port_->inputs[1] = 0;
        for (int i = 0; i < 4; ++i) port_->RunFrame();
    };
    // p1: a press, held, released, another of two bits (one a kick);
    // p2: one kick twice.
    play({{0x001, 0}, {0x001, 0x100}, {0, 0}, {0x082, 0x100}});
    const uint32_t presses = port::testing::Symbol("rec_presses") & 0xFFFF;
    const auto& ram = port_->machine->workRam;
    EXPECT_EQ(ram[presses] << 8 | ram[presses + 1], 2);
    EXPECT_EQ(ram[presses + 2] << 8 | ram[presses + 3], 2);
    const uint32_t hash = port_->StateHash();

    // The same again with player 2 pressing another kick once: player 1's
    // record is the same, the state is not.
    std::string error;
    ASSERT_TRUE(port_->LoadState(File("s.bin"), error)) << error;
    play({{0x001, 0}, {0x001, 0x100}, {0, 0}, {0x082, 0x080}});
    EXPECT_EQ(ram[presses] << 8 | ram[presses + 1], 2);
    EXPECT_EQ(ram[presses + 2] << 8 | ram[presses + 3], 2);
    EXPECT_NE(port_->StateHash(), hash);
}

}  // namespace
