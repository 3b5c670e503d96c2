// The game program's command line, slot paths, frame specs, entry lists and
// sound dumps: the parts of the port that need no board.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "port/native_port.h"
#include "port/option_values.h"
#include "port/port_options.h"

namespace port {
namespace {

namespace fs = std::filesystem;

// The --keys items as "TICK:KEY" words in their order, an f item with the
// feature and value it sets.
std::string KeysText(const std::vector<KeyItem>& items) {
    std::string text;
    for (const KeyItem& i : items) {
        // The pieces follow the item as typed: a k item adds its number and the others their
        // argument, which is empty for keys such as p and o, so 30:k1 and 60:p read back
        // unchanged.
        text += (text.empty() ? "" : " ") + std::to_string(i.tick) + ":" + i.key;
        text += i.key == 'k' ? std::to_string(i.number) : i.argument;
        // The brackets show what was read out of the argument, beside the argument itself; a value
        // that is not a number shows as -1, as in 2:fx=y[x -1].
        if (i.key == 'f') text += "[" + i.feature + " " + std::to_string(i.value) + "]";
    }
    return text;
}

// Puts a menu script into one string, so a single comparison covers its three parts. The word none
// rests on empty(), not on the parts being blank: the value 0: has frame 0, no keys and no picture
// and still counts as a script.
std::string MenuText(const MenuScriptParts& m) {
    return m.empty() ? "none" : "frame " + std::to_string(m.frame) + ", keys " + m.keys + ", picture " + m.picture;
}

// Hands ParseArgs an argv built from the words, with a program name in front. The words come by
// value because they are changed here, and the insertion has to come before the loop: argv holds
// pointers into the strings, which a later insertion could move. No null pointer closes argv, so
// the count is what marks its end.
bool Parse(std::vector<std::string> words, Options& o) {
    words.insert(words.begin(), "brmark_app");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return ParseArgs(int(argv.size()), argv.data(), o);
}

TEST(AppCommandLine, ValuesAsTheOptionsStoreThem) {
    struct Case {
        std::vector<std::string> args;
        // A lambda without captures turns into this plain function pointer, so a case can carry
        // its own checks but sees nothing except the options it is given.
        void (*check)(const Options& o);
    };
    // Several limits are tried from both sides: a value taken here has its neighbour among the
    // refusals of the next test, such as --scale 16 here and 17 there, or --cpu-speed 32 and 33.
    const Case cases[] = {
        {{"--frames", "18446744073709551615", "--scale", "16"},
         [](const Options& o) {
             // 18446744073709551615 is 2 to the 64th less 1, the largest count that fits; one more
             // has to be refused and not wrap round to 0.
             EXPECT_EQ(o.frames, UINT64_MAX);
             EXPECT_EQ(o.scale, 16);
         }},
        {{"--rom", "--headless"},
         [](const Options& o) {
             // An option that takes a value uses up the next word even if it looks like an option,
             // so --headless becomes the path and the flag stays unset.
             EXPECT_EQ(o.rom, "--headless");
             EXPECT_FALSE(o.headless);
         }},
        {{"--features", "a", "--features", "-b"}, [](const Options& o) { EXPECT_EQ(o.features, "a,-b"); }},
        {{"--watch", "ff8000"},
         [](const Options& o) {
             // An address alone is a range whose two ends are the same, and the prefix 0x may be
             // left out.
             EXPECT_EQ(o.watchLow, 0xFF8000u);
             EXPECT_EQ(o.watchHigh, 0xFF8000u);
             EXPECT_EQ(o.cpu, "blocks");
         }},
        {{"--watch", "0xFFFFFF"}, [](const Options& o) { EXPECT_EQ(o.watchLow, 0xFFFFFFu); }},
        {{"--watch", "ff8000-ff80ff", "--cpu", "native"},
         [](const Options& o) {
             EXPECT_EQ(o.watchHigh, 0xFF80FFu);
             // A processor named on the command line stays as named; the case without --cpu ends
             // with blocks.
             EXPECT_EQ(o.cpu, "native");
         }},
        {{"--test-switch", "100"},
         [](const Options& o) {
             EXPECT_EQ(o.testSwitchFrom, 100u);
             // A missing TO becomes the largest frame number, so the switch stays on from frame
             // 100 to the end of the run.
             EXPECT_EQ(o.testSwitchTo, UINT64_MAX);
         }},
        {{"--shot-every", "60"},
         [](const Options& o) {
             EXPECT_EQ(o.shotEvery, 60u);
             // With nothing after the number, the pictures get the prefix shot_.
             EXPECT_EQ(o.shotPrefix, "shot_");
         }},
        {{"--shot-every", "30:pics/a_"}, [](const Options& o) { EXPECT_EQ(o.shotPrefix, "pics/a_"); }},
        {{"--present-size", "1152x672"},
         [](const Options& o) {
             EXPECT_EQ(o.presentWidth, 1152);
             EXPECT_EQ(o.presentHeight, 672);
         }},
        {{"--present-size", "800"}, [](const Options& o) { EXPECT_EQ(o.presentHeight, 0); }},
        {{"--present-size", "0x16384"},
         [](const Options& o) {
             // The x parts width from height, so 0x16384 is a width of 0 and a height of 16384,
             // the largest side taken, and not a hexadecimal number.
             EXPECT_EQ(o.presentWidth, 0);
             EXPECT_EQ(o.presentHeight, 16384);
         }},
        {{"--auto", "7:120:1"},
         [](const Options& o) {
             EXPECT_TRUE(o.autoInput);
             EXPECT_EQ(o.autoSeed, 7u);
             EXPECT_EQ(o.autoFrom, 120u);
             EXPECT_EQ(o.autoPlayers, 1);
         }},
        {{"--auto", "9"},
         [](const Options& o) {
             // Parts left off the end get defaults: a start at frame 0 and two players.
             EXPECT_EQ(o.autoFrom, 0u);
             EXPECT_EQ(o.autoPlayers, 2);
         }},
        {{"--sound-test", "5:0"},
         [](const Options& o) {
             EXPECT_EQ(o.soundTestSeed, 5u);
             // An N of 0 is raised to 1 instead of being refused, as is the 0 of --music-test;
             // leaving N out gives 30.
             EXPECT_EQ(o.soundTestEvery, 1u);
         }},
        {{"--sound-test", "5"}, [](const Options& o) { EXPECT_EQ(o.soundTestEvery, 30u); }},
        {{"--music-test", "0"}, [](const Options& o) { EXPECT_EQ(o.musicTest, 1u); }},
        {{"--net-timeout", "60000"}, [](const Options& o) { EXPECT_EQ(o.netTimeout, 60000u); }},
        {{"--net-timeout", "99"}, [](const Options& o) { EXPECT_EQ(o.netTimeout, 99u); }},
        {{"--frames", "012", "--cpu-speed", "32", "--mute", "--mute"},
         [](const Options& o) {
             // Numbers are decimal even with a zero in front: 012 is 12, not the octal 10.
             EXPECT_EQ(o.frames, 12u);
             EXPECT_EQ(o.cpuSpeed, 32);
             EXPECT_TRUE(o.mute);
         }},
        {{"--state-save", "100:a:b.bin", "--state-load", "0:s.bin", "--dump-ram", "012:ram"},
         [](const Options& o) {
             EXPECT_EQ(o.stateSave.frame, 100u);
             // The first colon ends the frame number and the rest is the file, so a name may hold
             // colons itself.
             EXPECT_EQ(o.stateSave.file, "a:b.bin");
             // A state can be loaded at frame 0, while a save or a dump needs frame 1 or later:
             // the next test has 0:s and 0:r refused.
             EXPECT_TRUE(o.stateLoad.At(0));
             EXPECT_EQ(o.stateLoad.file, "s.bin");
             EXPECT_TRUE(o.dumpRam.At(12));
             EXPECT_FALSE(o.dumpRam.At(13));
             EXPECT_EQ(o.dumpRam.file, "ram");
         }},
        // Work RAM's offsets, whether given as such or as the 68000's addresses.
        {{"--trace", "ff8000-0xff80ff:t-1.bin"},
         [](const Options& o) {
             // The offset is the low 16 bits of the address, 0x8000 for ff8000. The file name
             // starts after the colon, so the dash in t-1.bin is not mistaken for the one in the
             // range.
             EXPECT_EQ(o.trace.low, 0x8000u);
             EXPECT_EQ(o.trace.high, 0x80FFu);
             EXPECT_EQ(o.trace.file, "t-1.bin");
         }},
        {{"--trace", "10f-10f:t"}, [](const Options& o) { EXPECT_EQ(o.trace.high, 0x10Fu); }},
        {{"--poke", "ff8000=1,0x8001=FF"},
         [](const Options& o) {
             // The size is asserted first because the lines below index the list; a failure leaves
             // this lambda before it reads past the end.
             ASSERT_EQ(o.pokes.size(), 2u);
             EXPECT_EQ(o.pokes[0].offset, 0x8000u);
             EXPECT_EQ(o.pokes[0].value, 1u);
             EXPECT_EQ(o.pokes[1].offset, 0x8001u);
             EXPECT_EQ(o.pokes[1].value, 0xFFu);
         }},
        {{"--poke", ""}, [](const Options& o) { EXPECT_TRUE(o.pokes.empty()); }},
        // By tick, those of one tick in the order given.
        {{"--keys", "0:p,60:p,30:k1,5:ctraining_start,5:ftraining_mode=1,7:-,8:=,9:o,9:cx:y"},
         [](const Options& o) {
             // In 9:cx:y the second colon belongs to the name, since the tick ends at the first. A
             // stable order matters for the pair at tick 5, where the command has to come before
             // the feature.
             EXPECT_EQ(KeysText(o.keys), "0:p 5:ctraining_start 5:ftraining_mode=1[training_mode 1] 7:- 8:= 9:o "
                                         "9:cx:y 30:k1 60:p");
         }},
        // A feature item read as --features items are; its check waits for
        // its tick.
        {{"--keys", "3:f run_ahead=02 ,2:fx=y,1:f=,0:k2147483647"},
         [](const Options& o) {
             // The spaces stay in the argument but not in the feature name, and 02 reads as 2.
             // Neither y nor an empty value is a number, so both give -1 and the items are still
             // taken. 2147483647 is the largest 32-bit int.
             EXPECT_EQ(KeysText(o.keys), "0:k2147483647 1:f=[ -1] 2:fx=y[x -1] 3:f run_ahead=02 [run_ahead 2]");
         }},
        {{"--keys", "1:p", "--keys", ""}, [](const Options& o) { EXPECT_TRUE(o.keys.empty()); }},
        {{"--menu", "100:da:menu.png"},
         [](const Options& o) { EXPECT_EQ(MenuText(o.menu), "frame 100, keys da, picture menu.png"); }},
        {{"--menu", "0:"}, [](const Options& o) { EXPECT_EQ(MenuText(o.menu), "frame 0, keys , picture "); }},
        {{"--headless", "--audio-dump", "a.wav", "--soundtrack-dump", "m.wav", "--present-test", "p.png"},
         [](const Options& o) {
             EXPECT_EQ(MenuText(o.menu), "none");
             // The three names are joined to compare them at once. The line needs its --headless:
             // without it the same three options are refused in the next test.
             EXPECT_EQ(o.audioDump + " " + o.soundtrackDump + " " + o.presentTest, "a.wav m.wav p.png");
         }},
        {{"--auto", "1:0:2"}, [](const Options& o) { EXPECT_EQ(o.autoPlayers, 2); }},
        {{"--renderer", "gpu", "--renderer", "sdl"}, [](const Options& o) { EXPECT_EQ(o.renderer, "sdl"); }},
        // Outputs at the last frame a run of --frames reaches, the last
        // state it loads, and a menu with no picture to make past it.
        {{"--frames", "30", "--state-save", "30:s", "--dump-ram", "30:r", "--shot-every", "30", "--menu", "29::m.png",
          "--state-load", "29:l"},
         [](const Options& o) { EXPECT_EQ(o.stateSave.frame, 30u); }},
        {{"--menu", "30:d", "--frames", "30"},
         [](const Options& o) { EXPECT_EQ(MenuText(o.menu), "frame 30, keys d, picture "); }},
    };
    for (const Case& c : cases) {
        // Fresh options for each case keep a value set by one from passing for the result of
        // another.
        Options o;
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        // A refused line ends the whole test here, as the checks would otherwise read options that
        // were not filled in; the trace gives the first two words of the case that failed.
        ASSERT_TRUE(Parse(c.args, o));
        c.check(o);
    }
}

// A refused command line: one line naming the option and the value, then the
// usage text, except for the netplay endpoint and time-out.
TEST(AppCommandLine, RefusalsNameTheOptionAndTheValue) {
    struct Case {
        std::vector<std::string> args;
        // The first line expected on stderr, without its newline, which the comparison adds.
        const char* line;
        // Besides the netplay options, this is false where the value is well formed but does not
        // fit the rest of the command line, such as 31:s with --frames 30.
        bool usage;
    };
    // Several values lie one step past a limit: 18446744073709551616 is 2 to the 64th, 4294967296
    // is 2 to the 32nd, 1000000 follows the last 24-bit address ffffff, 10000 follows the last
    // work RAM offset ffff, and 100 follows the largest byte ff. The poke address 128000 has the
    // low 16 bits 8000, so cutting it down to them would let it in; its upper part has to be
    // checked too. A newline in a value is shown as a backslash and n, which keeps the message on
    // one line.
    const Case cases[] = {
        {{"--nonsense"}, "\"--nonsense\" is not an option", true},
        {{"--rom", "x", "stray"}, "\"stray\" is not an option", true},
        {{"--rom=x"}, "\"--rom=x\" is not an option", true},
        {{"--rom"}, "--rom: the value is missing", true},
        {{"--frames", "0"}, "--frames: \"0\" is not a whole number of 1 or more", true},
        {{"--frames", "+5"}, "--frames: \"+5\" is not a whole number of 1 or more", true},
        {{"--frames", " 5"}, "--frames: \" 5\" is not a whole number of 1 or more", true},
        {{"--frames", "18446744073709551616"},
         "--frames: \"18446744073709551616\" is not a whole number of 1 or more", true},
        {{"--frames", "1\n2"}, "--frames: \"1\\n2\" is not a whole number of 1 or more", true},
        {{"--scale", "0"}, "--scale: \"0\" is not a whole number from 1 to 16", true},
        {{"--scale", "17"}, "--scale: \"17\" is not a whole number from 1 to 16", true},
        {{"--cpu-speed", "33"}, "--cpu-speed: \"33\" is not a whole number from 1 to 32", true},
        {{"--cpu-speed", "2147483647"}, "--cpu-speed: \"2147483647\" is not a whole number from 1 to 32", true},
        {{"--music-test", "4294967296"}, "--music-test: \"4294967296\" is not a whole number of frames", true},
        {{"--sound-test", "5:"}, "--sound-test: \"5:\" is not SEED[:N] in whole numbers", true},
        {{"--auto", "7:x"}, "--auto: \"7:x\" is not SEED[:FROM[:N]] in whole numbers, N 1 or 2", true},
        {{"--auto", "7:0:-1"}, "--auto: \"7:0:-1\" is not SEED[:FROM[:N]] in whole numbers, N 1 or 2", true},
        {{"--auto", "7:0:0"}, "--auto: \"7:0:0\" is not SEED[:FROM[:N]] in whole numbers, N 1 or 2", true},
        {{"--auto", "7:0:3"}, "--auto: \"7:0:3\" is not SEED[:FROM[:N]] in whole numbers, N 1 or 2", true},
        {{"--auto", "1:0:2147483647"},
         "--auto: \"1:0:2147483647\" is not SEED[:FROM[:N]] in whole numbers, N 1 or 2", true},
        {{"--test-switch", ":5"}, "--test-switch: \":5\" is not FROM[:TO] in whole numbers", true},
        {{"--shot-every", "x:p"}, "--shot-every: \"x:p\" is not N:PFX with N a whole number of 1 or more", true},
        {{"--shot-every", "0"}, "--shot-every: \"0\" is not N:PFX with N a whole number of 1 or more", true},
        {{"--present-size", "800x"}, "--present-size: \"800x\" is not WxH in whole numbers up to 16384", true},
        {{"--present-size", "16385x10"}, "--present-size: \"16385x10\" is not WxH in whole numbers up to 16384",
         true},
        {{"--watch", "ff80zz"}, "--watch: \"ff80zz\" is not LOW[-HIGH] in hexadecimal up to ffffff, LOW not past HIGH",
         true},
        {{"--watch", "1000000"},
         "--watch: \"1000000\" is not LOW[-HIGH] in hexadecimal up to ffffff, LOW not past HIGH", true},
        {{"--watch", "20-1f"}, "--watch: \"20-1f\" is not LOW[-HIGH] in hexadecimal up to ffffff, LOW not past HIGH",
         true},
        {{"--renderer", "SDL"}, "--renderer: \"SDL\" is not sdl or gpu", true},
        {{"--state-save", "abc:s"}, "--state-save: \"abc:s\" is not F:FILE with F a whole number of 1 or more", true},
        {{"--state-save", "5x:s"}, "--state-save: \"5x:s\" is not F:FILE with F a whole number of 1 or more", true},
        {{"--state-save", "1e1:s"}, "--state-save: \"1e1:s\" is not F:FILE with F a whole number of 1 or more", true},
        {{"--state-save", "0:s"}, "--state-save: \"0:s\" is not F:FILE with F a whole number of 1 or more", true},
        {{"--state-save", "5"}, "--state-save: \"5\" is not F:FILE with F a whole number of 1 or more", true},
        {{"--state-save", "5:"}, "--state-save: \"5:\" is not F:FILE with F a whole number of 1 or more", true},
        {{"--state-load", "abc:s"}, "--state-load: \"abc:s\" is not F:FILE with F a whole number", true},
        {{"--state-load", "-1:s"}, "--state-load: \"-1:s\" is not F:FILE with F a whole number", true},
        {{"--dump-ram", "0:r"}, "--dump-ram: \"0:r\" is not F:FILE with F a whole number of 1 or more", true},
        {{"--dump-ram", " 5:r"}, "--dump-ram: \" 5:r\" is not F:FILE with F a whole number of 1 or more", true},
        {{"--trace", "10-zz:t"},
         "--trace: \"10-zz:t\" is not LOW-HIGH:FILE with work RAM addresses in hexadecimal, LOW not past HIGH", true},
        {{"--trace", "10f-100:t"},
         "--trace: \"10f-100:t\" is not LOW-HIGH:FILE with work RAM addresses in hexadecimal, LOW not past HIGH",
         true},
        {{"--trace", "100:t-1"},
         "--trace: \"100:t-1\" is not LOW-HIGH:FILE with work RAM addresses in hexadecimal, LOW not past HIGH", true},
        {{"--trace", "10-20"},
         "--trace: \"10-20\" is not LOW-HIGH:FILE with work RAM addresses in hexadecimal, LOW not past HIGH", true},
        {{"--trace", "10000-10010:t"},
         "--trace: \"10000-10010:t\" is not LOW-HIGH:FILE with work RAM addresses in hexadecimal, LOW not past HIGH",
         true},
        {{"--poke", "10=1x"}, "--poke: \"10=1x\" is not A=B,... with work RAM addresses A and bytes B in hexadecimal",
         true},
        {{"--poke", "10=100"},
         "--poke: \"10=100\" is not A=B,... with work RAM addresses A and bytes B in hexadecimal", true},
        {{"--poke", "128000=1"},
         "--poke: \"128000=1\" is not A=B,... with work RAM addresses A and bytes B in hexadecimal", true},
        {{"--poke", "10=5,zz"},
         "--poke: \"10=5,zz\" is not A=B,... with work RAM addresses A and bytes B in hexadecimal", true},
        {{"--poke", "10=5,"},
         "--poke: \"10=5,\" is not A=B,... with work RAM addresses A and bytes B in hexadecimal", true},
        {{"--keys", "5x:p"},
         "--keys: \"5x:p\" is not TICK:KEY,... with TICK a whole number and KEY one of p, o, -, =, kN, cNAME, fNAME=N",
         true},
        {{"--keys", "0:p,,60:p"},
         "--keys: \"0:p,,60:p\" is not TICK:KEY,... with TICK a whole number and KEY one of p, o, -, =, kN, cNAME, "
         "fNAME=N",
         true},
        {{"--keys", "5:q"},
         "--keys: \"5:q\" is not TICK:KEY,... with TICK a whole number and KEY one of p, o, -, =, kN, cNAME, fNAME=N",
         true},
        {{"--keys", "5:px"},
         "--keys: \"5:px\" is not TICK:KEY,... with TICK a whole number and KEY one of p, o, -, =, kN, cNAME, fNAME=N",
         true},
        {{"--keys", "5:k1x"},
         "--keys: \"5:k1x\" is not TICK:KEY,... with TICK a whole number and KEY one of p, o, -, =, kN, cNAME, "
         "fNAME=N",
         true},
        {{"--keys", "5:c"},
         "--keys: \"5:c\" is not TICK:KEY,... with TICK a whole number and KEY one of p, o, -, =, kN, cNAME, fNAME=N",
         true},
        {{"--keys", "5:ftraining_mode"},
         "--keys: \"5:ftraining_mode\" is not TICK:KEY,... with TICK a whole number and KEY one of p, o, -, =, kN, "
         "cNAME, fNAME=N",
         true},
        {{"--menu", "5x:d"}, "--menu: \"5x:d\" is not FRAME:KEYS[:FILE] with FRAME a whole number", true},
        {{"--menu", "100"}, "--menu: \"100\" is not FRAME:KEYS[:FILE] with FRAME a whole number", true},
        {{"--menu", "100:d:"}, "--menu: \"100:d:\" is not FRAME:KEYS[:FILE] with FRAME a whole number", true},
        {{"--net-timeout", "123456"}, "--net-timeout: \"123456\" is not 1 to 5 digits (milliseconds)", false},
        {{"--net-timeout", "12a"}, "--net-timeout: \"12a\" is not 1 to 5 digits (milliseconds)", false},
        {{"--net-timeout", ""}, "--net-timeout: \"\" is not 1 to 5 digits (milliseconds)", false},
        {{"--net-timeout"}, "--net-timeout: the value is missing", false},
        {{"--net-host"}, "--net-host: the value is missing", false},
        {{"--net-join", ""}, "--net-join: \"\" is not IP:PORT", false},
        // Outputs a run of known length never reaches, whichever comes first.
        {{"--frames", "30", "--state-save", "31:s"},
         "--state-save: \"31:s\" is past the run's end (--frames 30)",
         false},
        {{"--menu", "30::m.png", "--frames", "30"}, "--menu: \"30::m.png\" is past the run's end (--frames 30)", false},
        // A state to load before a frame the run never runs.
        {{"--state-load", "30:l", "--frames", "30"}, "--state-load: \"30:l\" is past the run's end (--frames 30)",
         false},
        // Outputs only a run without a window makes, given for a window.
        {{"--audio-dump", "x.wav"}, "--audio-dump: \"x.wav\" is written only by a run with --headless", false},
        {{"--soundtrack-dump", "m.wav", "--frames", "10"},
         "--soundtrack-dump: \"m.wav\" is written only by a run with --headless", false},
        {{"--present-test", "p.png", "--present-size", "800x600"},
         "--present-test: \"p.png\" is written only by a run with --headless", false},
    };
    for (const Case& c : cases) {
        Options o;
        ::testing::internal::CaptureStderr();
        // The result is kept and checked after the capture ends. GoogleTest allows one stderr
        // capture at a time, so nothing may leave the loop body between its start and
        // GetCapturedStderr.
        const bool taken = Parse(c.args, o);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(taken) << c.line;
        // The whole output is compared, so a second message, or usage text where none is due,
        // fails as well.
        EXPECT_EQ(err, std::string(c.line) + "\n" + (c.usage ? UsageText() : "")) << c.line;
    }
}

// One value taken as the command line takes it, for tests and the fuzz
// targets that set a script: the refusal's line, and the options untouched.
TEST(AppCommandLine, OneValueIsTakenAsTheCommandLineTakesIt) {
    Options o;
    std::string error;
    // This list has to be in place before the refusals, as a later check looks for it unchanged.
    ASSERT_TRUE(SetOption(o, "--keys", "4:k3", error)) << error;
    EXPECT_EQ(KeysText(o.keys), "4:k3");
    // The comma at the end leaves an empty item, which refuses the whole list: the good 0:p before
    // it is not stored either, and 4:k3 stays.
    EXPECT_FALSE(SetOption(o, "--keys", "0:p,", error));
    EXPECT_EQ(error, "--keys: \"0:p,\" is not TICK:KEY,... with TICK a whole number and KEY one of p, o, -, =, kN, "
                     "cNAME, fNAME=N");
    EXPECT_EQ(KeysText(o.keys), "4:k3");
    // Without a colon, 7 has no KEYS part; the menu was not set before and has to stay empty.
    EXPECT_FALSE(SetOption(o, "--menu", "7", error));
    EXPECT_EQ(MenuText(o.menu), "none");
    // A flag takes no value, so it is refused here although the command line knows it.
    EXPECT_FALSE(SetOption(o, "--headless", "", error));
    EXPECT_EQ(error, "\"--headless\" is not an option with a value");
}

// Whether `text` is whole UTF-8 characters: every lead byte followed by as
// many continuation bytes as it announces.
bool WholeCharacters(const std::string& text) {
    // The step is taken inside the loop, by the length of the character just checked; empty text
    // passes without a step.
    for (size_t at = 0; at < text.size();) {
        // Where char is signed, 0xC3 would be negative and pass for a single byte below 0x80.
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // The tests run from the highest lead byte down, as 0xF0 is also above 0xE0 and 0xC0: 0xE2
        // gives 3 and 0xC3 gives 2. What is left, 0x80 to 0xBF, is a continuation byte without a
        // lead and gives 0.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        // A length of 0 has to leave here, or the loop would stay at the same byte. The second
        // test finds a character cut off by the end of the text and keeps the inner loop within
        // it.
        if (length == 0 || at + length > text.size()) return false;
        // Continuation bytes have the top bits 10: in E2 82 AC, both 82 and AC give 0x80 under the
        // mask 0xC0.
        for (size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

// A 10,000-byte value in a refusal: one short line, cut between characters
// wherever the cap falls (characters of two, three and four bytes, shifted
// by up to three ASCII bytes before them).
TEST(AppCommandLine, RefusalOfAHugeValueStaysShortAndCutsBetweenCharacters) {
    for (const std::string unit : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xAE"}) {
        // Shifts of 0 to 3 take even the four-byte characters through each position they can have
        // against a fixed cap, so a cut that ignored characters would split one in some round.
        for (size_t shift = 0; shift < 4; ++shift) {
            // The value is then filled up to 10,000 bytes or just under: three-byte characters
            // with no shift give 3333 * 3 = 9999.
            std::string value(shift, '7');
            while (value.size() + unit.size() <= 10000) value += unit;
            Options o;
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(Parse({"--frames", value}, o));
            const std::string err = ::testing::internal::GetCapturedStderr();
            // The usage text follows the refusal, so the first line is cut out to be measured
            // alone.
            const std::string line = err.substr(0, err.find('\n'));
            SCOPED_TRACE(std::to_string(unit.size()) + "-byte characters after " + std::to_string(shift));
            // 500 bytes is an upper bound for the quoted part and the words round it, not the cap
            // itself.
            EXPECT_LT(line.size(), 500u);
            EXPECT_EQ(line.rfind("--frames: \"", 0), 0u) << line;
            // The three dots before the closing quote are the sign that the value was cut.
            EXPECT_NE(line.find("...\" is not a whole number of 1 or more"), std::string::npos) << line;
            EXPECT_TRUE(WholeCharacters(line)) << line;
            // Quoted is also called directly, which checks the cut apart from the message built
            // round it.
            EXPECT_TRUE(WholeCharacters(Quoted(value)));
        }
    }
}

TEST(AppCommandLine, FeatureItemsNameARegisteredFeatureAndAValueItHas) {
    // A feature with choices takes their indices, so the three of run_ahead allow 0 to 2; one
    // without choices is a switch and takes 0 or 1.
    std::vector<recomp::FeatureInfo> features(2);
    features[0].key = "run_ahead";
    features[0].choices = {"Off", "1 frame", "2 frames"};
    features[1].key = "arcade_timing";  // on or off
    // Spaces round an item and empty items are passed over, and a bare name or one with a minus in
    // front is taken. A minus together with a value is refused, and so is a space before the
    // equals sign, which then belongs to the name.
    const struct {
        const char* text;
        const char* error;  // nullptr: taken
    } cases[] = {
        {"", nullptr},
        {" run_ahead=2 ,, -arcade_timing,arcade_timing=1,arcade_timing", nullptr},
        {"run_ahead=02", nullptr},
        {"run_ahead,nosuch", "--features: \"nosuch\" is not a feature (--list-features lists them)"},
        {"-nosuch", "--features: \"-nosuch\" is not a feature (--list-features lists them)"},
        {"-run_ahead=1", "--features: \"-run_ahead=1\" is not a feature (--list-features lists them)"},
        {"run_ahead =1", "--features: \"run_ahead =1\" is not a feature (--list-features lists them)"},
        {"run_ahead=3", "--features: \"run_ahead=3\" is not a value run_ahead has (0 to 2)"},
        {"run_ahead=-1", "--features: \"run_ahead=-1\" is not a value run_ahead has (0 to 2)"},
        {"run_ahead=", "--features: \"run_ahead=\" is not a value run_ahead has (0 to 2)"},
        {"arcade_timing=2", "--features: \"arcade_timing=2\" is not a value arcade_timing has (0 to 1)"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The error starts empty for each list, so the two checks together demand a message on
        // refusal and silence when the list is taken.
        EXPECT_EQ(CheckFeatureList(c.text, features, error), c.error == nullptr) << c.text;
        EXPECT_EQ(error, c.error ? c.error : "") << c.text;
    }
}

TEST(AppCommandLine, UsageNamesTheGameAndItsSet) {
    const std::string usage = UsageText();
    // rfind from position 0 can match at the start alone, so this asks whether the text begins
    // with these words.
    EXPECT_EQ(usage.rfind("Brawlmark\n  --rom PATH             the ROM set (brmark): a folder", 0), 0u);
    // Adding or removing a usage line changes this count, so the number has to move together with
    // UsageText.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 50);
    EXPECT_EQ(usage.find("--menu"), std::string::npos);  // the scripted menu stays unlisted
    // The indent and the column of the description are part of the match.
    EXPECT_NE(usage.find("  --audio-dump FILE      write the sound to a WAV file\n"), std::string::npos);
}

TEST(AppStatePath, FolderOfTheEepromUpToItsLastSlash) {
    const struct {
        const char* eeprom;
        const char* path;
    } cases[] = {
        {"saves/eeprom.bin", "saves/state3.bin"},
        {"eeprom.bin", "state3.bin"},
        {"", "state3.bin"},
        {"saves\\player\\eeprom.bin", "state3.bin"},
        {"/a/b/", "/a/b/state3.bin"},
    };
    // What stands up to the last forward slash is kept and the rest replaced. A backslash does not
    // count, so saves\player\eeprom.bin has no folder and gives a bare state3.bin, while /a/b/ has
    // an empty file name and keeps its whole path.
    for (const auto& c : cases) {
        Port p;
        p.options.eeprom = c.eeprom;
        EXPECT_EQ(p.StatePath(3), c.path) << c.eeprom;
    }
}

// Gives each test an empty scratch folder named after the process and the test, so test programs
// running side by side do not share files, and removes it afterwards.
class AppFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("app_files_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers come round again, so a folder left by a run that broke off may have the
        // same name; its files would upset tests that expect a new list.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string Read(const fs::path& p) {
        // Binary mode hands over the bytes unchanged, which the WAV checks depend on. A file that
        // cannot be opened reads as an empty string.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(AppFiles, EntryListMergesSortsAndReportsItsCount) {
    const std::string path = (dir_ / "entries.txt").string();
    // A long comment line must stay one line, not turn into an address.
    {
        std::ofstream out(path);
        // The letters c and the 123 are all hexadecimal digits, so a tail split off this comment
        // would pass for an address. The inner block closes the stream, which puts the text on
        // disk before the merge reads it.
        out << "# " << std::string(100, 'c') << "123\n\n00ABCD\n001000\n";
    }
    std::string error;
    ::testing::internal::CaptureStderr();
    // 0x1000 is in the file already, so of the two given just 0x2000 is new, and 2 + 1 = 3 are
    // reported. The old comment gives way to the fixed heading, and the addresses come out in
    // rising order.
    EXPECT_TRUE(MergeEntryList(path, {0x2000, 0x1000}, "%06X\n", error));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "entries: 1 new (3 in " + path + ")\n");
    EXPECT_EQ(Read(path),
              "# Places the game's code was seen to reach in ways the translator cannot follow\n"
              "001000\n002000\n00ABCD\n");

    // Nothing new: the file is left alone and nothing is said.
    const auto stamp = fs::last_write_time(path);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(MergeEntryList(path, {0x1000}, "%06X\n", error));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fs::last_write_time(path), stamp);
}

TEST_F(AppFiles, EntryListWrittenEvenEmptyAndFailureReportedInsteadOfTheCount) {
    const std::string path = (dir_ / "new.txt").string();
    std::string error;
    ::testing::internal::CaptureStderr();
    // A list that does not exist yet is created with its heading and reported even with no
    // entries, unlike an existing one that gains nothing.
    EXPECT_TRUE(MergeEntryList(path, {}, "%04X\n", error));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "entries: 0 new (0 in " + path + ")\n");
    EXPECT_EQ(Read(path), "# Places the game's code was seen to reach in ways the translator cannot follow\n");

    // A list whose folder is a file cannot be written: the failure comes
    // back to the caller, not a count of entries that were never stored.
    std::ofstream(dir_ / "file") << "x";
    // The parent of this path is an ordinary file, so opening it fails with the system's text for
    // that error, which ends the message.
    const std::string bad = (dir_ / "file" / "list.txt").string();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(MergeEntryList(bad, {0x10}, "%04X\n", error));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error, "cannot write " + bad + ": Not a directory");

    // One that cannot be read is not replaced by this run's entries alone.
    const std::string folder = (dir_ / "folder.txt").string();
    // A folder under the list's name makes the read fail, even though something exists at that
    // path.
    fs::create_directory(folder);
    EXPECT_FALSE(MergeEntryList(folder, {0x10}, "%04X\n", error));
    EXPECT_EQ(error, "cannot read " + folder + ": a folder, not a file; not written");
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(AppFiles, WavHeadersForBoardAndSoundtrackDumps) {
    std::string error;
    const std::vector<int16_t> board = {1, -1, 300, -300};
    // The size counts single samples, not stereo pairs: four 16-bit samples are two pairs, 8
    // bytes.
    ASSERT_TRUE(recomp::WriteWav((dir_ / "b.wav").string(), BoardDumpFormat(), board.data(), board.size(), error))
        << error;
    const std::vector<float> music = {0.5f, -0.5f};
    ASSERT_TRUE(recomp::WriteWav((dir_ / "m.wav").string(), MusicDumpFormat(44100), music.data(), music.size(), error))
        << error;

    auto u32 = [](const std::string& s, size_t at) {
        // The bytes are put together low byte first. Each goes through uint8_t, as a negative char
        // would otherwise fill the upper bits with ones when widened.
        return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
               uint32_t(uint8_t(s[at + 3])) << 24;
    };
    auto u16 = [](const std::string& s, size_t at) { return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8; };
    const std::string b = Read(dir_ / "b.wav"), m = Read(dir_ / "m.wav");
    // A header of 44 bytes and 8 of samples; the sizes are asserted because the reads below use
    // fixed offsets.
    ASSERT_EQ(b.size(), 44u + 8);
    ASSERT_EQ(m.size(), 44u + 8);
    EXPECT_EQ(b.substr(0, 4) + b.substr(8, 8) + b.substr(36, 4), "RIFFWAVEfmt data");
    const struct {
        const std::string& file;
        // Format 1 is integer PCM and 3 is floating point. A block is two channels of bits / 8
        // bytes, 4 or 8, and the bytes per second are rate times block: 24038 * 4 = 96152 and
        // 44100 * 8 = 352800.
        uint32_t format, rate, bytesPerSecond, block, bits;
    } cases[] = {{b, 1, 24038, 96152, 4, 16}, {m, 3, 44100, 352800, 8, 32}};
    for (const auto& c : cases) {
        // The RIFF size leaves out its own first 8 bytes: 52 - 8 = 44, which is 8 of samples and
        // 36 of header.
        EXPECT_EQ(u32(c.file, 4), 8u + 36);
        EXPECT_EQ(u32(c.file, 16), 16u);
        EXPECT_EQ(u16(c.file, 20), c.format);
        EXPECT_EQ(u16(c.file, 22), 2u);
        EXPECT_EQ(u32(c.file, 24), c.rate);
        EXPECT_EQ(u32(c.file, 28), c.bytesPerSecond);
        EXPECT_EQ(u16(c.file, 32), c.block);
        EXPECT_EQ(u16(c.file, 34), c.bits);
        EXPECT_EQ(u32(c.file, 40), 8u);
    }
    // Comparing with the arrays in memory works on a little-endian machine, as WAV samples are
    // stored low byte first.
    EXPECT_EQ(std::memcmp(b.data() + 44, board.data(), 8), 0);
    EXPECT_EQ(std::memcmp(m.data() + 44, music.data(), 8), 0);
}

TEST(AppSoundtrackDump, SilenceBeforeLateMusicKeepsItsLength) {
    const int32_t rate = 48000;
    // A frame of music is 805 left and right pairs, 1610 samples; SilenceBefore counts samples,
    // not pairs.
    const size_t frame = 2 * 805;
    // Music starts with the 600th frame: the 599 frames before it are silence.
    const uint64_t target = 2 * uint64_t(48000 / 59.63740458015267 * 600);
    const size_t silence = SilenceBefore(0, frame, rate, 600);
    // The samples of frame 600 itself count towards the target, so the silence is 965836 - 1610 =
    // 964226.
    ASSERT_EQ(silence + frame, target);

    // Music that keeps up adds only itself; a gap later is filled again.
    EXPECT_EQ(SilenceBefore(target, frame, rate, 601), 0u);
    // The sum is what was written through frame 601, the silence to add and the samples of frame
    // 700. It has to meet the length due at frame 700, 1126808 samples, so the gap filled is
    // 157752.
    EXPECT_EQ(target + frame + SilenceBefore(target + frame, frame, rate, 700) + frame,
              2 * uint64_t(48000 / 59.63740458015267 * 700));
    // Music ahead of its frame is not held back.
    EXPECT_EQ(SilenceBefore(target * 2, frame, rate, 600), 0u);
    // With no rate known, samples are only appended.
    EXPECT_EQ(SilenceBefore(0, frame, 0, 600), 0u);
}

}  // namespace
}  // namespace port
