// brmark_app running a training session on the test set's stand-in game:
// "Start" by the --keys script, the boot script, the automatic fighter and
// stage, the fight's upkeep, "Start over", save states with the session's
// part, and the feature list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "shared/file_writer.h"
#include "tests/support/png_picture.h"
#include "tests/port/process_fixture.h"

namespace {

using port::testing::kSet;
using port::testing::Outcome;
using port::testing::ReadAll;

constexpr uint16_t kFighter[2] = {0x8400, 0x8800};

// Address of a symbol of the test set's 68000 program.
uint32_t Symbol(const std::string& name) {
    std::ifstream in(std::string(BRMARK_ROMSET_DIR) + "/m68k.sym");
    std::string n, address;
    while (in >> n >> address)
        if (n == name) return uint32_t(std::stoul(address, nullptr, 16));
    ADD_FAILURE() << "no symbol " << name;
    return 0;
}

class TrainingProcess : public port::testing::ProgramRun {
protected:
    // A headless run with a hash log and a trace of the mode byte; the
    // hashes, one per frame.
    std::vector<std::string> Run(const std::string& name, std::vector<std::string> args) {
        const std::string log = File(name + ".log");
        std::vector<std::string> all = {"--rom", kSet, "--headless", "--cpu", "interp", "--hash-log", log,
                                        "--trace", "8009-8009:" + File(name + ".modes")};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome r = App(all);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "") << name;
        std::vector<std::string> hashes;
        std::istringstream lines(ReadAll(log));
        for (std::string line; std::getline(lines, line);) hashes.push_back(line.substr(line.find(' ') + 1));
        return hashes;
    }
    std::string Modes(const std::string& name) { return ReadAll(File(name + ".modes")); }
    // Player 1 confirms on the select screen: light punch for four frames.
    std::string Movie(const std::string& name, uint64_t confirmAt) {
        std::ofstream out(File(name));
        out << "# arcrun input movie: frame player1 player2 (pressed bits, hex)\n";
        out << "0 0000 0000\n" << confirmAt << " 0010 0000\n" << confirmAt + 4 << " 0000 0000\n";
        return File(name);
    }
    static uint16_t Word(const std::string& ram, uint32_t address) {
        const size_t a = address & 0xFFFF;
        return uint16_t(uint8_t(ram[a]) << 8 | uint8_t(ram[a + 1]));
    }
};

// The whole way in: attract mode, both players joined by the boot script,
// player 2 walked to its fighter, player 1 confirmed by the movie, the
// chosen stage, then the fight with its clock held.
TEST_F(TrainingProcess, StartBootsToAFightOnTheChosenStage) {
    const std::string ram = File("ram");
    Run("run", {"--frames", "2700", "--keys", "0:ctraining_start", "--features", "training_character=14,training_stage=5",
                "--movie", Movie("p1.txt", 2300), "--dump-ram", "2700:" + ram});
    std::string modes = Modes("run");
    ASSERT_EQ(modes.size(), 2700u);
    // Work RAM is clear until the program's boot has run.
    const size_t attract = modes.find('\x02');
    ASSERT_LT(attract, 10u);
    EXPECT_EQ(modes.substr(0, attract), std::string(attract, '\0'));
    std::string steps;
    for (char c : modes.substr(attract))
        if (steps.empty() || steps.back() != c) steps += c;
    EXPECT_EQ(steps, std::string("\x02\x00\x04\x08\x0A", 5));
    // Both join at the script's first start press; the stage screen follows
    // player 1's confirm.
    EXPECT_GE(modes.find('\0', attract), 1230u);
    EXPECT_LE(modes.find('\0', attract), 1234u);
    EXPECT_GE(modes.find('\x04'), 2300u);
    EXPECT_LE(modes.find('\x04'), 2303u);
    const std::string bytes = ReadAll(ram);
    ASSERT_EQ(bytes.size(), 0x10000u);
    EXPECT_EQ(Word(bytes, Symbol("game_joined")), 3);
    EXPECT_EQ(uint8_t(bytes[kFighter[1] + 0x3DF]), 13);
    EXPECT_EQ(uint8_t(bytes[kFighter[1] + 0x3E0]), 13);
    EXPECT_EQ(uint8_t(bytes[0x8C4F]), 4);
    EXPECT_EQ(Word(bytes, 0xFF8DCE), 0x9927);  // 99 seconds and 40 frames, one counted by the game
}

// With "Full health" player 2 is never knocked out, whatever made-up input
// does; without it the same input loses rounds.
TEST_F(TrainingProcess, FullHealthKeepsPlayerTwoStanding) {
    const uint32_t lost = Symbol("game_lost");
    for (bool health : {true, false}) {
        const std::string ram = File(health ? "with" : "without");
        std::string keys = "0:ctraining_start";
        if (!health) keys += ",1:ftraining_health=0";
        Run(health ? "with" : "without", {"--frames", "11900", "--keys", keys, "--features", "training_character=1",
                                          "--auto", "5:1900", "--dump-ram", "11900:" + ram});
        const std::string bytes = ReadAll(ram);
        ASSERT_EQ(bytes.size(), 0x10000u);
        const std::string modes = Modes(health ? "with" : "without");
        if (health) {
            EXPECT_GT(std::count(modes.begin(), modes.end(), '\x0A'), 5000);
            EXPECT_EQ(Word(bytes, lost + 2), 0);
        } else {
            EXPECT_GT(Word(bytes, lost + 2), 0);
        }
    }
}

// "Start over" (command key 1) returns to the fight's first frame: the
// next frame, with the same input, logs the fight's second frame's hash.
TEST_F(TrainingProcess, StartOverRepeatsTheFightsSecondFrame) {
    const std::vector<std::string> hashes =
        Run("run", {"--frames", "2700", "--keys", "0:ctraining_start,600:k1,700:k1", "--features",
                    "training_character=1", "--movie", Movie("p1.txt", 2200)});
    const std::string modes = Modes("run");
    const size_t fight = modes.find('\x0A');
    ASSERT_NE(fight, std::string::npos);
    ASSERT_LT(fight + 1, hashes.size());
    const std::string second = hashes[fight + 1];
    std::vector<size_t> again;
    for (size_t i = fight + 2; i < hashes.size(); ++i)
        if (hashes[i] == second) again.push_back(i);
    ASSERT_EQ(again.size(), 2u);
    // The key runs before the frame it is pressed in.
    EXPECT_EQ(again[1] - again[0], 100u);
}

// States saved in the boot script and in the fight (with a dummy recording
// under way) continue the unbroken run's hash log in a new process.
TEST_F(TrainingProcess, StatesContinueTheUnbrokenRun) {
    const std::vector<std::string> features = {"--features", "training_character=3,dummy_record"};
    std::vector<std::string> args = {"--frames", "2700", "--keys", "0:ctraining_start", "--movie",
                                     Movie("p1.txt", 2250), "--state-save", "1000:" + File("boot.bin")};
    args.insert(args.end(), features.begin(), features.end());
    const std::vector<std::string> whole = Run("whole", args);
    ASSERT_EQ(whole.size(), 2700u);
    const size_t fight = Modes("whole").find('\x0A');
    ASSERT_LT(fight, 2500u);
    args[args.size() - 3] = "2500:" + File("fight.bin");
    EXPECT_EQ(Run("again", args), whole);

    const struct {
        const char* file;
        uint64_t at;
    } states[] = {{"boot.bin", 1000}, {"fight.bin", 2500}};
    for (const auto& s : states) {
        std::vector<std::string> load = {"--frames", std::to_string(2700 - s.at), "--state-load",
                                         "0:" + File(s.file), "--features",
                                         "training_mode,training_health,training_no_dizzy,training_input_display,"
                                         "training_combo_readout,training_character=3,dummy_record"};
        if (s.at < 2250) load.insert(load.end(), {"--movie", Movie("late.txt", 2250 - s.at)});
        const std::vector<std::string> loaded = Run(std::string("load_") + s.file, load);
        ASSERT_EQ(loaded.size(), 2700 - s.at) << s.file;
        for (size_t i = 0; i < loaded.size(); ++i) ASSERT_EQ(loaded[i], whole[s.at + i]) << s.file << " " << i;
    }

    // Cut anywhere, the state is refused whole and the run goes on.
    const std::string good = ReadAll(File("fight.bin"));
    for (size_t cut : {size_t(20), good.size() / 3, good.size() / 2, good.size() - 9, good.size() - 1}) {
        std::ofstream(File("cut.bin"), std::ios::binary) << good.substr(0, cut);
        const Outcome r = App({"--rom", kSet, "--headless", "--frames", "3", "--state-load", "1:" + File("cut.bin")});
        EXPECT_EQ(r.code, 0) << cut;
        EXPECT_EQ(r.err, "--state-load: " + File("cut.bin") + " is not a state this build wrote\n") << cut;
    }
}

// The fight's picture with the training HUD, as the screenshot shows it:
// the wide shapes on three stages, and every readout with the guide lines.
TEST_F(TrainingProcess, WideFightGoldenPictures) {
    const struct {
        const char* name;
        const char* features;
        uint32_t width;
        uint32_t crc;
    } cases[] = {
        {"hud_wide", "display_shape=3,wall_helper,training_stage=3,training_hitboxes,training_frame_data,"
                     "training_frame_meter", 512, 0xB639EDFAu},
        {"safe_stage1", "display_shape=3,training_stage=2", 512, 0x7B4FEC4Au},
        {"safe_stage12", "display_shape=3,training_stage=13", 512, 0xFEF860ACu},
        {"safe_stage4", "display_shape=3,training_stage=5", 512, 0x3B5E3FDFu},
        {"experimental_stage1", "display_shape=4,training_stage=2", 512, 0x36DA1442u},
        {"experimental_stage12", "display_shape=4,training_stage=13", 512, 0x6EF77B32u},
        {"experimental_stage4", "display_shape=4,training_stage=5", 512, 0x9AF92110u},
    };
    // Each picture also goes to $BRMARK_PICTURE_DIR for the eye, when set.
    const char* keep = std::getenv("BRMARK_PICTURE_DIR");
    for (const auto& c : cases) {
        // Player 1 walks in and punches just before the shot.
        std::ofstream movie(File("walk.txt"));
        movie << "# arcrun input movie: frame player1 player2 (pressed bits, hex)\n"
              << "0 0000 0000\n2200 0010 0000\n2204 0000 0000\n2440 0001 0000\n2472 0010 0000\n2474 0000 0000\n";
        movie.close();
        const std::string prefix = File(std::string(c.name) + "_");
        const Outcome r = App({"--rom", kSet, "--headless", "--cpu", "interp", "--frames", "2475", "--keys",
                               "0:ctraining_start", "--features", std::string("training_character=2,") + c.features,
                               "--movie", File("walk.txt"), "--shot-every", "2475:" + prefix});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string png = prefix + "002475.png";
        const testpng::PixelPicture p = testpng::ReadPngPixels(png);
        ASSERT_EQ(p.width, c.width) << c.name;
        ASSERT_EQ(p.height, 224u) << c.name;
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(p.pixels.data()), uInt(p.pixels.size() * 4)));
        EXPECT_EQ(crc, c.crc) << c.name << std::hex << " crc 0x" << crc;
        if (keep && *keep) {
            std::string error;
            recomp::WriteFile(std::string(keep) + "/training_" + c.name + ".png", ReadAll(png), error);
        }
    }
}

}  // namespace
