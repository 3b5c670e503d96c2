// The game program in its window on the test display: the same frames as
// headless, the picture paths, the sound through SDL's disk driver, the
// front-end keys as real X key events, the menu and the window's size.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "port/present/present.h"
#include "tests/port/present/present_gpu_model.h"
#include "tests/port/present/present_x11.h"
#include "tests/port/process_fixture.h"

namespace {

using port::testing::Lines;
using port::testing::Outcome;
using port::testing::Quote;
using port::testing::ReadAll;
using namespace std::chrono_literals;

const char* Display() {
    const char* d = std::getenv("DISPLAY");
    return d ? d : "";
}

// The test set's 68000 symbol, as a work-RAM offset.
uint32_t WorkRamOffset(const std::string& name) {
    std::FILE* f = std::fopen((std::string(BRMARK_ROMSET_DIR) + "/m68k.sym").c_str(), "r");
    char n[128], a[32];
    uint32_t found = 0;
    while (f && std::fscanf(f, "%127s %31s", n, a) == 2)
        if (name == n) found = uint32_t(std::strtoul(a, nullptr, 16)) & 0xFFFF;
    if (f) std::fclose(f);
    return found;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    return out;
}

// Every key a test below presses.
constexpr const char* kKeysPressed = "Alt_L Escape F2 F5 F6 F7 F9 Return Right Tab Up a o p q";

class Window : public port::testing::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        ASSERT_STRNE(Display(), "") << "the window tests need a display (scripts/test starts Xvfb)";
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // xdotool presses a key in the server itself when our window has the
        // focus and sends the release to the window alone when another test's
        // window took the focus meanwhile: the key would stay down for the
        // next window. Every key these tests press is let go in the server.
        if (window_ != 0) Xdo("keyup " + std::string(kKeysPressed));
        ProgramRun::TearDown();
    }

    // The display and no sound card: SDL's disk driver writes what is played.
    // The graphics drivers keep allocations for the life of the process and
    // are unloaded before a leak check could name them, so none is made.
    std::string Env() const {
        return "DISPLAY=" + std::string(Display()) +
               " SDL_AUDIODRIVER=disk SDL_AUDIO_DISK_OUTPUT_FILE=" +
               Quote(File("disk.raw")) + " ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";
    }
    Outcome Windowed(std::vector<std::string> args, const std::string& extra = "") {
        args.insert(args.begin(), {"--rom", port::testing::kSet, "--cpu", "interp"});
        return App(args, Env() + " " + extra);
    }

    // Starts the windowed program in the background. It traces the board's
    // third input word as the test program keeps it (two bytes a frame,
    // written at once), which also counts the frames that ran.
    void Launch(std::vector<std::string> args, const std::string& extra = "") {
        const uint32_t ports = WorkRamOffset("input_ports");
        ASSERT_NE(ports, 0u);
        char trace[64];
        std::snprintf(trace, sizeof trace, "%x-%x:", ports + 4, ports + 5);
        args.insert(args.begin(), {"--rom", port::testing::kSet, "--cpu", "interp", "--trace",
                                   std::string(trace) + File("trace.bin")});
        std::string command =
            "cd " + Quote(dir_.string()) + " && exec env " + Env() + " " + extra + " " + Quote(BRMARK_APP);
        for (const std::string& a : args) command += " " + Quote(a);
        command += " >out.txt 2>err.txt";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid_, 0);
        // The window is there once xdotool finds it by the program's process.
        const std::string found = Shell("xdotool search --sync --onlyvisible --pid " + std::to_string(pid_) +
                                        " 2>/dev/null | head -n1");
        window_ = std::strtoul(found.c_str(), nullptr, 10);
        ASSERT_NE(window_, 0u) << ReadAll(dir_ / "err.txt");
    }
    // Waits for the program's end; its exit code, or -1 after `limit`.
    int Finish(std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    std::string Shell(const std::string& command) {
        std::string out;
        if (std::FILE* p = ::popen(("env DISPLAY=" + std::string(Display()) + " " + command).c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
            ::pclose(p);
        }
        return out;
    }
    // A key held for a few passes of the loop and let go, sent to our window.
    void Tap(const std::string& key, const std::string& hold = "0.15") {
        const std::string w = std::to_string(window_);
        Shell("xdotool keydown --window " + w + " " + key + " sleep " + hold + " keyup --window " + w + " " + key +
              " sleep 0.1");
    }
    void Xdo(const std::string& args) { Shell("xdotool " + args); }
    // Width and height of our window.
    std::pair<int, int> Geometry() {
        const std::string g = Shell("xdotool getwindowgeometry --shell " + std::to_string(window_));
        const size_t w = g.find("WIDTH="), h = g.find("HEIGHT=");
        if (w == std::string::npos || h == std::string::npos) return {0, 0};
        return {std::atoi(g.c_str() + w + 6), std::atoi(g.c_str() + h + 7)};
    }
    // Frames run so far by the launched program, from its trace.
    size_t Frames() const { return ReadAll(dir_ / "trace.bin").size() / 2; }
    bool WaitFrames(size_t count, std::chrono::seconds limit = 30s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (Frames() < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Waits for the frames to stop (no new one for three seconds, far longer
    // than a busy machine holds back a running game's frames): the event a
    // pause or the menu makes, whenever a busy machine gets to it. The
    // count they stopped at; false when they went on for `limit`.
    bool WaitStill(size_t& count, std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        count = Frames();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
            const size_t now = Frames();
            if (now != count) {
                count = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= 3s) {
                return true;
            }
        }
        return false;
    }

    pid_t pid_ = 0;
    unsigned long window_ = 0;
};

// Hertz of the louder channel of 16-bit stereo at `rate`, from the median
// distance between its rising zero crossings, so gaps where the sound ran
// dry (a slow build cannot always keep up) do not count.
double Pitch(const std::string& raw, int rate) {
    const auto* s = reinterpret_cast<const int16_t*>(raw.data());
    const size_t frames = raw.size() / 4;
    long long energy[2] = {0, 0};
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) energy[c] += std::llabs(s[2 * i + c]);
    const int c = energy[1] > energy[0] ? 1 : 0;
    std::vector<double> gaps;
    double last = -1;
    for (size_t i = 1; i < frames; ++i) {
        const double a = s[2 * (i - 1) + c], b = s[2 * i + c];
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + -a / (b - a);  // between the two samples
            if (last >= 0) gaps.push_back(at - last);
            last = at;
        }
    }
    if (gaps.size() < 100) return 0;
    // The mean of the periods near the median: a square wave's crossings
    // fall on whole output samples, so single periods come out a sample
    // long or short.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const double median = gaps[gaps.size() / 2];
    double sum = 0;
    size_t n = 0;
    for (double g : gaps)
        if (std::fabs(g - median) < median * 0.05) {
            sum += g;
            ++n;
        }
    return double(rate) * double(n) / sum;
}

TEST_F(Window, SameFramesAsHeadlessWithTheToneOnTheDiskDriver) {
    const Outcome shown =
        Windowed({"--frames", "300", "--auto", "5", "--hash-log", File("window.txt"), "--stats", "--renderer", "gpu"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    const Outcome headless = App({"--rom", port::testing::kSet, "--cpu", "interp", "--headless", "--frames", "300",
                                  "--auto", "5", "--hash-log", File("headless.txt")});
    ASSERT_EQ(headless.code, 0) << headless.err;
    const std::string log = ReadAll(dir_ / "window.txt");
    EXPECT_EQ(Lines(log), 300u);
    EXPECT_EQ(log, ReadAll(dir_ / "headless.txt"));
    EXPECT_NE(shown.err.find("picture: vulkan\n"), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find("no GPU device"), std::string::npos) << shown.err;

    // The test program plays a 439.97 Hz tone from its second second on;
    // the device's rate is the one the audio log names.
    const Outcome logged = Windowed({"--frames", "2"}, "ARCRUN_AUDIO_LOG=1 SDL_AUDIO_DISK_OUTPUT_FILE=" + Quote(File("rate.raw")));
    const size_t at = logged.err.find("audio: device ");
    ASSERT_NE(at, std::string::npos) << logged.err;
    const int rate = std::atoi(logged.err.c_str() + at + 14);
    ASSERT_GT(rate, 0);
    const double hz = Pitch(ReadAll(dir_ / "disk.raw"), rate);
    EXPECT_NEAR(hz, 439.97, 439.97 * 0.02) << rate << " Hz output";
}

// The power of one frequency in samples [from, to) of one channel of
// 16-bit stereo, as a share of that stretch's whole power (Goertzel).
double Share(const std::string& raw, int rate, double hz, size_t from, size_t to, int channel) {
    const auto* s = reinterpret_cast<const int16_t*>(raw.data());
    to = std::min(to, raw.size() / 4);
    if (from >= to) return 0;
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double q1 = 0, q2 = 0, total = 0;
    for (size_t i = from; i < to; ++i) {
        const double x = s[2 * i + channel];
        total += x * x;
        const double q0 = k * q1 - q2 + x;
        q2 = q1;
        q1 = q0;
    }
    const double power = q1 * q1 + q2 * q2 - k * q1 * q2;
    return total > 0 ? power * 2 / (double(to - from) * total) : 0;
}

// A song at a rate the device does not play: the music stream opens at the
// file's rate, so the song's 2500 Hz sine comes out at 2500 Hz once the
// game asks for its music (frame 100 of the schedule), and not before.
// The schedule's boot input keeps the board's own sound back.
TEST_F(Window, SoundtrackSongThroughItsOwnStream) {
    std::filesystem::create_directories(dir_ / "songs");
    const std::string sox = "sox -q -n -r 32000 -c 2 -b 16 " + Quote(File("songs/04.wav")) +
                            " synth 8 sine 2500 vol 0.5";
    ASSERT_EQ(std::system(sox.c_str()), 0);
    std::ofstream(dir_ / "schedule.txt") << "0 0 100\n10 0 0\n";
    // The device's rate from the audio log, in a run of its own: the log
    // silences the output.
    const Outcome logged = Windowed({"--frames", "2"}, "ARCRUN_AUDIO_LOG=1 SDL_AUDIO_DISK_OUTPUT_FILE=" + Quote(File("rate.raw")));
    const size_t at = logged.err.find("audio: device ");
    ASSERT_NE(at, std::string::npos) << logged.err;
    const int rate = std::atoi(logged.err.c_str() + at + 14);
    ASSERT_GT(rate, 0);
    ASSERT_NE(rate, 32000);
    const size_t block = size_t(rate) / 10;
    // The share of the song's tone in each tenth of a second of what the
    // device played, on the louder channel's terms: stretches without it
    // are left out (the device plays silence while a slow build falls
    // behind, and a queue grown too long is thrown away).
    const auto songBlocks = [&](const std::string& raw, int channel) {
        std::vector<std::pair<size_t, double>> found;
        for (size_t from = 0; from + block <= raw.size() / 4; from += block) {
            const double share = Share(raw, rate, 2500, from, from + block, channel);
            if (share >= 0.01) found.push_back({from, share});
        }
        return found;
    };

    // Ended at frame 99, before the game asks: no song at all. Counted in
    // the program's frames, since the device's clock need not keep pace
    // with the frames on a busy machine.
    const Outcome early = Windowed({"--frames", "99", "--movie", File("schedule.txt"), "--features",
                                    "custom_soundtrack", "--soundtrack", File("songs")});
    ASSERT_EQ(early.code, 0) << early.err;
    const std::string before = ReadAll(dir_ / "disk.raw");
    EXPECT_GT(before.size(), size_t(rate));  // a second and more was played
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_TRUE(songBlocks(before, channel).empty()) << "channel " << channel;

    // Asked for: the song, at its own rate. Five seconds of it, so that
    // enough reaches the device however much of it a loaded machine drops.
    const Outcome r = Windowed({"--frames", "400", "--movie", File("schedule.txt"), "--features",
                                "custom_soundtrack", "--soundtrack", File("songs")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string raw = ReadAll(dir_ / "disk.raw");
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        const auto found = songBlocks(raw, channel);
        EXPECT_GE(found.size(), 5u);
        // Played at the device's rate it would sound higher. Summed over
        // the stretches: one that holds only the edge of a burst spreads a
        // little of everything.
        double song = 0, higher = 0;
        for (const auto& [from, share] : found) {
            song += share;
            higher += Share(raw, rate, 2500.0 * rate / 32000, from, from + block, channel);
        }
        EXPECT_LT(higher, song / 20);
    }
}

TEST_F(Window, MutePlaysZerosAndTheLogReportsTheQueue) {
    const Outcome muted = Windowed({"--frames", "150", "--mute"});
    ASSERT_EQ(muted.code, 0) << muted.err;
    const std::string raw = ReadAll(dir_ / "disk.raw");
    EXPECT_GT(raw.size(), 24038u * 4);  // over a second played
    EXPECT_EQ(raw.find_first_not_of('\0'), std::string::npos);

    const Outcome logged = Windowed({"--frames", "185"}, "ARCRUN_AUDIO_LOG=1");
    ASSERT_EQ(logged.code, 0) << logged.err;
    EXPECT_NE(logged.err.find("audio: device "), std::string::npos) << logged.err;
    EXPECT_NE(logged.err.find(" frames a buffer (disk)\n"), std::string::npos) << logged.err;
    size_t lines = 0;
    for (const char* frame : {"audio: frame 60, ", "audio: frame 120, ", "audio: frame 180, "}) {
        lines += logged.err.find(frame) != std::string::npos;
    }
    EXPECT_EQ(lines, 3u) << logged.err;
    EXPECT_EQ(logged.err.find("audio: frame 61,"), std::string::npos);
    // Silenced by the log: the disk holds zeros only.
    EXPECT_EQ(ReadAll(dir_ / "disk.raw").find_first_not_of('\0'), std::string::npos);
}

TEST_F(Window, PicturePathsAndDrivers) {
    struct Case {
        std::string env;
        std::vector<std::string> args;
        int code;
        std::string says, never;
    };
    const Case cases[] = {
        {"", {"--renderer", "sdl"}, 0, "picture: ", "picture: vulkan"},
        {"SDL_VIDEODRIVER=dummy", {}, 0, "picture: ", "picture: vulkan"},
        {"SDL_VIDEODRIVER=nonsense", {}, 1, "SDL_Init: ", "picture: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "20", "--stats"});
        const Outcome r = Windowed(args, c.env);
        EXPECT_EQ(r.code, c.code) << c.env << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.env << "\n" << r.err;
        EXPECT_EQ(r.err.find(c.never), std::string::npos) << c.env << "\n" << r.err;
        // Refused on purpose, not by failure.
        EXPECT_EQ(r.err.find("no GPU device"), std::string::npos) << c.env << "\n" << r.err;
    }
}

TEST_F(Window, SizeFollowsScaleAndShape) {
    // Square pixels from the 60th screen tick on.
    Launch({"--scale", "2", "--keys", "60:fdisplay_shape=1"});
    const int fourThree = int(std::lroundf(port::PictureShape(384, 224, port::kShapeFourThree, 1.3333334f) * 448));
    const int square = int(std::lroundf(port::PictureShape(384, 224, port::kShapeSquarePixels, 1.3333334f) * 448));
    EXPECT_EQ(Geometry(), std::make_pair(fourThree, 448));
    ASSERT_TRUE(WaitFrames(70));
    std::pair<int, int> size;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while ((size = Geometry()).first != square && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(size, std::make_pair(square, 448)) << ReadAll(dir_ / "err.txt");
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(Finish(), 128 + SIGTERM) << ReadAll(dir_ / "err.txt");
}

// Near-black pixels in the band of the window where the status line's dark
// panel sits; the test picture has none there.
size_t StatusPanel(const std::vector<uint32_t>& pixels, int width, int height) {
    size_t n = 0;
    for (int y = height * 211 / 224; y < height * 223 / 224; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            n += (p & 0xFF) < 40 && (p >> 8 & 0xFF) < 40 && (p >> 16 & 0xFF) < 40;
        }
    return n;
}

// The seconds --stats reports for the run.
double Seconds(const Outcome& r) {
    const size_t at = r.err.find(" frames in ");
    return at == std::string::npos ? -1.0 : std::atof(r.err.c_str() + at + 11);
}

// The window as it shows now, with the status line's panel counted.
size_t PanelNow(presenttest::X11Reader& x11, unsigned long window, int width, int height) {
    return StatusPanel(x11.Read(window, width, height), width, height);
}

TEST_F(Window, PassesWithoutAFrameStillShowAndArePaced) {
    // 30 frames with a pause from screen tick 10 to 130: every one of the
    // 150 passes is paced, the 120 that run no frame too, so the run lasts
    // at least 150 frame periods (2.5 s). Pacing never runs a pass before
    // its deadline, so a busy machine can only make it longer; unpaced
    // passes would leave a third of that.
    const Outcome paused = Windowed({"--keys", "10:p,130:p", "--frames", "30", "--stats", "--renderer", "sdl"});
    ASSERT_EQ(paused.code, 0) << paused.err;
    EXPECT_NE(paused.err.find("30 frames in "), std::string::npos) << paused.err;
    EXPECT_GT(Seconds(paused), 140 * 0.016768) << paused.err;

    // Paused: the picture goes on being shown, with the STOPPED line.
    Launch({"--keys", "120:p"});
    presenttest::X11Reader x11;
    ASSERT_TRUE(x11.Open());
    ASSERT_TRUE(WaitFrames(20));
    const auto [width, height] = Geometry();
    const size_t before = PanelNow(x11, window_, width, height);
    ASSERT_LT(Frames(), 118u) << "the picture was read too late to be one from before the pause";
    EXPECT_EQ(before, 0u);
    // Waited for: a slow build gets to the pause, and shows it, when it can.
    ASSERT_TRUE(WaitFrames(119, 120s));
    size_t after = 0;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while ((after = PanelNow(x11, window_, width, height)) <= 1000 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    EXPECT_GT(after, 1000u);
    const size_t stopped = Frames();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Frames(), stopped);
}

// Movie lines of player 1's words: "frame p1 p2".
std::vector<unsigned> PlayerOneWords(const std::string& movie) {
    std::vector<unsigned> words;
    unsigned long long frame = 0;
    unsigned p1 = 0, p2 = 0;
    size_t at = 0;
    while (at < movie.size()) {
        if (std::sscanf(movie.c_str() + at, "%llu %x %x", &frame, &p1, &p2) == 3) words.push_back(p1);
        const size_t end = movie.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return words;
}

bool Has(const std::vector<unsigned>& words, unsigned w) {
    for (unsigned x : words)
        if (x == w) return true;
    return false;
}

TEST_F(Window, FrontEndKeysAsRealKeyEvents) {
    Launch({"--record", File("movie.txt")});
    ASSERT_TRUE(WaitFrames(20));

    // Held keys reach the game through the default bindings; Return is
    // start while unbound; Alt+Return is the full-screen switch only.
    Tap("Right", "0.3");
    Tap("a", "0.3");
    Tap("Return", "0.3");
    const std::string w = std::to_string(window_);
    Xdo("keydown --window " + w + " Alt_L sleep 0.1 keydown --window " + w + " Return sleep 0.3 keyup --window " + w +
        " Return sleep 0.1 keyup --window " + w + " Alt_L sleep 0.3");
    Xdo("keydown --window " + w + " Alt_L sleep 0.1 keydown --window " + w + " Return sleep 0.3 keyup --window " + w +
        " Return sleep 0.1 keyup --window " + w + " Alt_L sleep 0.3");

    // F2 holds the board's test switch until pressed again.
    Tap("F2");
    std::this_thread::sleep_for(300ms);
    Tap("F2");

    // P stops the frames while the loop goes on; O steps one; P goes on.
    Tap("p");
    size_t stopped = 0;
    ASSERT_TRUE(WaitStill(stopped)) << "P did not stop the frames";
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(Frames(), stopped);
    Tap("o");
    EXPECT_TRUE(WaitFrames(stopped + 1));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(Frames(), stopped + 1);
    Tap("p");
    ASSERT_TRUE(WaitFrames(stopped + 20));

    // F6 and F7 wrap the slot; F5 and F9 save and load it.
    Tap("F6");  // 1 becomes 9
    Tap("F5");
    Tap("F7");  // 9 becomes 1
    Tap("F7");
    Tap("F5");
    Tap("F9");
    Tap("F6");  // 2 becomes 1, which holds nothing
    Tap("F9");
    std::this_thread::sleep_for(200ms);

    ::kill(pid_, SIGTERM);  // ends the run as its last frame would
    ASSERT_EQ(Finish(), 128 + SIGTERM) << ReadAll(dir_ / "err.txt");
    const std::string err = ReadAll(dir_ / "err.txt");

    const std::vector<unsigned> words = PlayerOneWords(ReadAll(dir_ / "movie.txt"));
    EXPECT_TRUE(Has(words, 0x0001)) << ReadAll(dir_ / "movie.txt");
    EXPECT_TRUE(Has(words, 0x0010)) << ReadAll(dir_ / "movie.txt");
    EXPECT_TRUE(Has(words, 0x0400)) << ReadAll(dir_ / "movie.txt");
    size_t starts = 0;
    for (size_t i = 0; i < words.size(); ++i) starts += words[i] == 0x0400 && (i == 0 || words[i - 1] != 0x0400);
    EXPECT_EQ(starts, 1u) << "Alt+Return pressed start";
    for (unsigned x : words) EXPECT_EQ(x & ~0x0411u, 0u) << std::hex << x;

    // The test switch is bit 1 of the low byte, active low.
    const std::string t = ReadAll(dir_ / "trace.bin");
    size_t held = 0;
    for (size_t i = 1; i < t.size(); i += 2) held += (t[i - 1] != 0 || t[i] != 0) && (uint8_t(t[i]) & 0x02) == 0;
    EXPECT_GT(held, 5u);
    EXPECT_LT(held, t.size() / 2);
    EXPECT_EQ(uint8_t(t.back()) & 0x02, 0x02) << "let go by the second F2";

    EXPECT_TRUE(std::filesystem::exists(dir_ / "state9.bin"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "state1.bin") == false);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "state2.bin"));
    EXPECT_EQ(err.find("state 2:"), std::string::npos) << err;
    EXPECT_NE(err.find("state 1: "), std::string::npos) << err;
}

TEST_F(Window, MenuOverAFrozenGameReachesThePort) {
    Launch({});
    ASSERT_TRUE(WaitFrames(20));
    Tap("Escape");
    size_t open = 0;
    ASSERT_TRUE(WaitStill(open)) << "frames went on under the menu";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Frames(), open) << "a frame ran under the menu";
    // Up from the first row wraps to the last: Resume, Quit, Reset, Test
    // menu, Player 2 joins, Insert coin. The menu reads the keys once a
    // pass and answers a key it sees go down; a starved program can miss a
    // short tap whole, so each key is held until the menu's picture moves,
    // and pressed again if it never did (its release went unseen).
    presenttest::X11Reader x11;
    ASSERT_TRUE(x11.Open());
    const auto [width, height] = Geometry();
    const std::string w = std::to_string(window_);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint32_t> before = x11.Read(window_, width, height);
        bool moved = false;
        for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
            Shell("xdotool keydown --window " + w + " Up");
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (!moved && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(20ms);
                moved = x11.Read(window_, width, height) != before;
            }
            Shell("xdotool keyup --window " + w + " Up");
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(moved) << "the menu never answered Up";
    }
    // Return inserts the coin and closes the menu: held until frames run.
    bool resumed = false;
    for (int attempt = 0; attempt < 10 && !resumed; ++attempt) {
        Shell("xdotool keydown --window " + w + " Return");
        resumed = WaitFrames(open + 1, 5s);
        Shell("xdotool keyup --window " + w + " Return");
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(resumed) << "the menu never answered Return";
    ASSERT_TRUE(WaitFrames(open + 20));
    ::kill(pid_, SIGTERM);
    ASSERT_EQ(Finish(), 128 + SIGTERM) << ReadAll(dir_ / "err.txt");
    // The coin is bit 4 of the high byte, active low, held six frames; the
    // test program copies the word once a pass of its main loop, which now
    // and then takes two frames, so the copy shows one run of about six
    // (frames before its first copy read 0000).
    const std::string t = ReadAll(dir_ / "trace.bin");
    size_t coin = 0, runs = 0;
    bool before = false;
    for (size_t i = 0; i + 1 < t.size(); i += 2) {
        const bool held = (t[i] != 0 || t[i + 1] != 0) && (uint8_t(t[i]) & 0x10) == 0;
        runs += held && !before;
        coin += held;
        before = held;
    }
    EXPECT_EQ(runs, 1u) << Hex(t);
    EXPECT_GE(coin, 4u) << Hex(t);
    EXPECT_LE(coin, 7u) << Hex(t);
}

TEST_F(Window, KeysBoundInTheSettingsFile) {
    // Q for light punch and Tab for medium punch: a bound Tab plays instead
    // of opening the menu.
    {
        std::ofstream settings(File("settings.ini"));
        settings << "[keyboard1]\nlp=Q\nmp=Tab\n";
    }
    Launch({"--settings", File("settings.ini"), "--record", File("movie.txt")});
    ASSERT_TRUE(WaitFrames(20));
    Tap("q", "0.3");
    Tap("Tab", "0.3");
    const size_t before = Frames();
    ASSERT_TRUE(WaitFrames(before + 10)) << "the menu opened";
    Tap("a", "0.3");  // light punch by default, which Q takes here: A plays nothing
    ::kill(pid_, SIGTERM);
    ASSERT_EQ(Finish(), 128 + SIGTERM) << ReadAll(dir_ / "err.txt");
    const std::vector<unsigned> words = PlayerOneWords(ReadAll(dir_ / "movie.txt"));
    EXPECT_TRUE(Has(words, 0x0010)) << ReadAll(dir_ / "movie.txt");
    EXPECT_TRUE(Has(words, 0x0020)) << ReadAll(dir_ / "movie.txt");
    for (unsigned x : words) EXPECT_EQ(x & ~0x0030u, 0u) << std::hex << x;
}

// The close button and the three stop signals end the windowed run as its
// last frame does: the EEPROM and the recording written whole (the
// recording plays the run back hash for hash), status 0 for the button and
// 128 + the signal, with a line saying so, for a signal.
TEST_F(Window, TheCloseButtonAndTheSignalsKeepThePlayersFiles) {
    const struct {
        int signal;  // 0: the close button
        const char* line;
    } cases[] = {
        {0, ""},
        {SIGINT, "stopped by signal 2 (Interrupt)\n"},
        {SIGTERM, "stopped by signal 15 (Terminated)\n"},
        {SIGHUP, "stopped by signal 1 (Hangup)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // Nothing of the case before, which an unwritten file would show.
        for (const char* name : {"eeprom.bin", "movie.txt", "hash.txt", "replay.txt"})
            std::filesystem::remove(File(name));
        Launch({"--auto", "3", "--record", File("movie.txt"), "--eeprom", File("eeprom.bin"), "--hash-log",
                File("hash.txt")});
        ASSERT_TRUE(WaitFrames(40));
        if (c.signal == 0) {
            presenttest::X11Reader x11;
            ASSERT_TRUE(x11.Open());
            ASSERT_TRUE(x11.Close(window_));
        } else {
            ASSERT_EQ(::kill(pid_, c.signal), 0);
        }
        const std::string err = [&] {
            EXPECT_EQ(Finish(), c.signal == 0 ? 0 : 128 + c.signal);
            return ReadAll(dir_ / "err.txt");
        }();
        // Other lines (the picture path chosen) may come before it.
        const size_t stopped = err.find("stopped by signal");
        EXPECT_EQ(stopped == std::string::npos ? "" : err.substr(stopped), c.line) << err;
        EXPECT_EQ(ReadAll(dir_ / "eeprom.bin").size(), 128u);
        const std::string hashes = ReadAll(dir_ / "hash.txt");
        ASSERT_GE(Lines(hashes), 40u);
        const Outcome replay = App({"--rom", port::testing::kSet, "--cpu", "interp", "--headless", "--frames",
                                    std::to_string(Lines(hashes)), "--movie", File("movie.txt"), "--hash-log",
                                    File("replay.txt")});
        ASSERT_EQ(replay.code, 0) << replay.err;
        EXPECT_EQ(ReadAll(dir_ / "replay.txt"), hashes) << "the recording does not play the run back";
    }
}

// The resident size of a running process in kB, from /proc; 0 when gone.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Presenting must not cost memory frame after frame: a driver that keeps a
// new copy of the fragment program for each upload of its uniforms grows by
// hundreds of kB a frame. The GPU path, effects off and on; the sanitizers'
// quarantine is off so that freed memory is not counted.
TEST_F(Window, ResidentSizeStaysFlatWhilePresenting) {
    for (const char* effects : {"display_crt=0", "display_crt=2,display_curvature=1"}) {
        SCOPED_TRACE(effects);
        Launch({"--renderer", "gpu", "--features", effects, "--stats"},
               "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:quarantine_size_mb=0");
        ASSERT_TRUE(WaitFrames(100, 300s));
        const long early = ResidentKb(pid_);
        ASSERT_TRUE(WaitFrames(500, 300s));
        const long late = ResidentKb(pid_);
        ::kill(pid_, SIGTERM);
        ASSERT_EQ(Finish(), 128 + SIGTERM) << ReadAll(dir_ / "err.txt");
        EXPECT_NE(ReadAll(dir_ / "err.txt").find("picture: vulkan\n"), std::string::npos);
        ASSERT_GT(early, 0);
        EXPECT_LT(late - early, 8 * 1024) << early << " kB at frame 100, " << late << " kB at frame 500";
    }
}

// On a Vulkan device that is the processor (Mesa's lavapipe, which the test
// points the loader at) the renderer path is chosen with the reason said,
// unless the GPU path is asked for by name; the two show the same picture.
TEST_F(Window, ProcessorVulkanTakesTheRenderer) {
    const std::string lavapipe = "VK_DRIVER_FILES=" + Quote(BRMARK_LAVAPIPE_ICD);
    struct Run {
        std::vector<std::string> args;
        std::string picture;
        bool reason;
    };
    std::vector<uint32_t> pictures[2];
    const Run runs[2] = {{{}, "picture: software\n", true}, {{"--renderer", "gpu"}, "picture: vulkan\n", false}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Square pixels at twice the size with whole-pixel scaling: both paths
        // show each board pixel as a flat 2 x 2 block. Stopped at tick 30.
        std::vector<std::string> args = runs[i].args;
        args.insert(args.end(), {"--scale", "2", "--features", "display_shape=1,display_scaling=1", "--keys", "30:p",
                                 "--stats"});
        Launch(args, lavapipe);
        ASSERT_TRUE(WaitFrames(29));
        presenttest::X11Reader x11;
        ASSERT_TRUE(x11.Open());
        const auto [width, height] = Geometry();
        ASSERT_EQ(width, 768);
        ASSERT_EQ(height, 448);
        // Stopped, the window holds one picture once the status line is on
        // it (a slow build takes a while to get there; a window not yet
        // shown into reads black).
        const auto settled = [&](const std::vector<uint32_t>& p) {
            if (p.size() != size_t(width) * height || StatusPanel(p, width, height) < 1000) return false;
            return size_t(std::count(p.begin(), p.end(), 0xFF000000u)) < p.size() / 2;
        };
        for (int attempt = 0; attempt < 100 && !settled(pictures[i]); ++attempt) {
            std::this_thread::sleep_for(200ms);
            pictures[i] = x11.Read(window_, width, height);
        }
        std::this_thread::sleep_for(300ms);
        pictures[i] = x11.Read(window_, width, height);
        // Two black pictures would compare equal: each must have come.
        const bool came = settled(pictures[i]);
        ::kill(pid_, SIGTERM);
        ASSERT_EQ(Finish(), 128 + SIGTERM);
        ASSERT_TRUE(came) << "the window never showed the stopped game with its status line";
        const std::string err = ReadAll(dir_ / "err.txt");
        EXPECT_NE(err.find(runs[i].picture), std::string::npos) << err;
        EXPECT_EQ(err.find(") is the processor: the picture goes through SDL's renderer\n") != std::string::npos,
                  runs[i].reason)
            << err;
        EXPECT_EQ(err.find("no GPU device"), std::string::npos) << err;
    }
    ASSERT_EQ(pictures[0].size(), size_t(768) * 448);
    ASSERT_EQ(pictures[1].size(), pictures[0].size());
    int worst = 0;
    size_t worstAt = 0, differing = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) {
        const int d = presenttest::ChannelDistance(pictures[0][i], pictures[1][i]);
        differing += d > 1;
        if (d > worst) worst = d, worstAt = i;
    }
    EXPECT_LE(worst, 1) << differing << " pixels differ, the most at " << worstAt % 768 << "," << worstAt / 768
                        << ": " << std::hex << pictures[0][worstAt] << " and " << pictures[1][worstAt];
}

}  // namespace
