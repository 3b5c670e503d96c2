// Runs the board headless on a ROM set for a number of frames and prints a
// CRC-32 of the 68000 state and the board's memories after each frame;
// optionally writes one frame's picture and the sound of the whole run.
//
//   brmark_headless [options] [ROMSET]
//
// ROMSET is a folder or a zip; by default the test set the build makes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/romset/rom_list_texts.h"
#include "board/romset/romset.h"
#include "board/state_crc.h"
#include "port/option_values.h"
#include "port/run_files.h"
#include "port/stop_signals.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"
#include "shared/wav_writer.h"
#include "tools/picture_file.h"

namespace {

// A bound on --frames that no real run reaches (about 19 days of play), so a
// typo or a wrapped negative number is refused rather than run for ever.
constexpr uint64_t kMaxFrames = 100000000;

struct Options {
    std::string romSet = BRMARK_DEFAULT_ROMSET;
    uint64_t frames = 600;
    arcrun::M68K::Mode cpu = arcrun::M68K::Mode::Interp;
    bool finalOnly = false;
    std::string picture;        // PPM file for the picture of pictureFrame
    uint64_t pictureFrame = 0;  // 0: the last frame
    int wide = -1;              // columns added on each side, -1: left to the board
    std::string wav;            // WAV file for the sound of the whole run
};

// A frame count or number: 1 to kMaxFrames, read as the game program reads
// its numbers (digits only, so "-1", "+5", " 7" and "12x" are refused).
bool ParseFrames(const char* text, uint64_t& out) { return port::ReadWhole(text, 1, kMaxFrames, out); }

bool ParseCpu(const char* text, arcrun::M68K::Mode& out) {
    static const struct {
        const char* name;
        arcrun::M68K::Mode mode;
    } kModes[] = {
        {"interp", arcrun::M68K::Mode::Interp},
        {"blocks", arcrun::M68K::Mode::Blocks},
        {"native", arcrun::M68K::Mode::Native},
        {"check", arcrun::M68K::Mode::Check},
    };
    for (const auto& m : kModes) {
        if (std::strcmp(text, m.name) == 0) {
            out = m.mode;
            return true;
        }
    }
    return false;
}

// One row per option: its name, whether it takes a value, and what it does
// with it (false: the value is not acceptable).
struct Option {
    const char* name;
    bool hasValue;
    bool (*apply)(Options& o, const char* value);
    const char* valueName;
    const char* help;
};

const Option kOptions[] = {
    {"--frames", true, [](Options& o, const char* v) { return ParseFrames(v, o.frames); },
     "N", "frames to run, 1 to 100000000 (default 600)"},
    {"--cpu", true, [](Options& o, const char* v) { return ParseCpu(v, o.cpu); },
     "MODE", "interp, blocks, native or check (default interp)"},
    {"--picture", true,
     [](Options& o, const char* v) {
         o.picture = v;
         return !o.picture.empty();
     },
     "FILE", "write the picture of one frame as a PPM file"},
    {"--picture-frame", true, [](Options& o, const char* v) { return ParseFrames(v, o.pictureFrame); },
     "N", "the frame --picture writes, 1 to --frames (default the last)"},
    {"--wide", true,
     [](Options& o, const char* v) {
         uint64_t n = 0;
         if (!port::ReadWhole(v, 0, 64, n)) return false;
         o.wide = int(n);
         return true;
     },
     "N", "widen the picture by N columns on each side, 0 to 64"},
    {"--wav", true,
     [](Options& o, const char* v) {
         o.wav = v;
         return !o.wav.empty();
     },
     "FILE", "write the sound of the whole run as a WAV file"},
    {"--final", false,
     [](Options& o, const char*) {
         o.finalOnly = true;
         return true;
     },
     "", "print only the last frame's line"},
};

void Usage() {
    std::fprintf(stderr, "usage: brmark_headless [options] [ROMSET]\n");
    for (const Option& o : kOptions) std::fprintf(stderr, "  %-10s %-5s %s\n", o.name, o.valueName, o.help);
}

bool ParseArgs(int argc, char** argv, Options& options) {
    bool haveSet = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-') {
            const Option* found = nullptr;
            for (const Option& o : kOptions)
                if (std::strcmp(arg, o.name) == 0) found = &o;
            if (!found) {
                std::fprintf(stderr, "%s is not an option\n", port::Quoted(arg).c_str());
                return false;
            }
            const char* value = nullptr;
            if (found->hasValue) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "%s: the value is missing\n", arg);
                    return false;
                }
                value = argv[++i];
            }
            if (!found->apply(options, value)) {
                std::fprintf(stderr, "%s: %s is not a valid value\n", arg, port::Quoted(value ? value : "").c_str());
                return false;
            }
        } else if (!haveSet) {
            options.romSet = arg;
            haveSet = true;
        } else {
            std::fprintf(stderr, "%s: only one ROM set is taken (%s is given already)\n",
                         port::Quoted(arg).c_str(), port::Quoted(options.romSet).c_str());
            return false;
        }
    }
    if (options.pictureFrame > options.frames) {
        // The run would end before that frame and write no picture at all.
        std::fprintf(stderr, "--picture-frame %llu is past the last frame (--frames %llu)\n",
                     (unsigned long long)options.pictureFrame, (unsigned long long)options.frames);
        return false;
    }
    return true;
}

// The run's files: the ROM set's, which it reads, and what it writes (the
// board's bus log too, when asked for), held to the game program's rules.
std::vector<port::RunFile> RunFiles(const Options& options, const arcrun::RomSet& set) {
    std::vector<port::RunFile> files;
    for (const std::string& path : set.files) files.push_back({"ROMSET", "a file of the ROM set", path});
    if (!options.picture.empty()) files.push_back({"--picture", "the picture", options.picture, true});
    if (!options.wav.empty()) files.push_back({"--wav", "the sound", options.wav, true});
    if (const char* bus = std::getenv("ARCRUN_BUS_LOG")) files.push_back({"ARCRUN_BUS_LOG", "the bus log", bus, true});
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    // From the start: a signal then ends the run as its last frame would.
    port::CatchStopSignals();
    Options options;
    if (!ParseArgs(argc, argv, options)) {
        Usage();
        return 2;
    }

    arcrun::RomList list;
    arcrun::RomSet set;
    std::string error;
    if (!arcrun::ParseRomList(arcrun::kRomListProgram, arcrun::kRomListGraphics, arcrun::kRomListAudio,
                              arcrun::kRomListSamples, arcrun::kRomSetName, arcrun::kRomParentName, list, error) ||
        !arcrun::LoadRomSet(options.romSet, list, set, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // Nothing written is a file the run reads, or another it writes, at
    // the start or at any write later.
    const std::vector<port::RunFile> files = RunFiles(options, set);
    if (!port::CheckRunFiles(files, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    port::GuardRunFiles(files);

    // The picture is written late in the run: a path that cannot be written
    // is found now. The trial leaves no file behind.
    if (!options.picture.empty()) {
        recomp::FileWriter trial;
        if (!trial.Open(options.picture, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }

    auto machine = std::make_unique<arcrun::Machine>(set);
    machine->cpuMode = options.cpu;
    recomp::WavWriter wav;
    if (!options.wav.empty() && !wav.Open(options.wav, uint32_t(arcrun::Machine::kSampleRate), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    uint32_t crc = 0;
    const uint64_t pictureAt = options.pictureFrame ? options.pictureFrame : options.frames;
    uint64_t done = 0;  // frames run
    int code = 0;
    // A file that fails is said and makes the status 1; the run goes on, so
    // the other output is still written whole.
    bool soundFailed = false;
    for (uint64_t f = 1; f <= options.frames && port::StopSignal() == 0; f++) {
        if (options.wide >= 0) machine->video.wide = options.wide;  // as the display shape sets it
        machine->RunFrame();
        done = f;
        if (!options.picture.empty() && f == pictureAt) {
            std::string error;
            if (!arcrun::WritePicturePpm(options.picture, machine->picture.data(), machine->pitch, 224, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                code = 1;
            }
        }
        // At the WAV's bound the file keeps the sound that fits, said once.
        if (!options.wav.empty() && !soundFailed && !wav.Full() &&
            !wav.Append(machine->sound.data(), machine->sound.size(), error)) {
            std::fprintf(stderr, "--wav: %s\n", error.c_str());
            if (!wav.Full()) {
                soundFailed = true;
                wav.Abandon();
                code = 1;
            }
        }
        machine->sound.clear();
        crc = arcrun::BoardStateCrc(*machine);
        if (!options.finalOnly) std::printf("frame %llu %08X\n", (unsigned long long)f, crc);
    }
    if (options.finalOnly) std::printf("frame %llu %08X\n", (unsigned long long)done, crc);
    if (!options.wav.empty() && !soundFailed && !wav.Finish(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        code = 1;
    }
    if (!options.picture.empty() && done < pictureAt) {
        std::fprintf(stderr, "--picture: the run ended after frame %llu, before frame %llu; %s not written\n",
                     (unsigned long long)done, (unsigned long long)pictureAt,
                     recomp::ShownPath(options.picture).c_str());
        code = 1;
    }
    // A run a signal ended ends as its last frame would, with the status
    // that tells the signal.
    if (const int stop = port::StopSignal()) {
        std::fprintf(stderr, "%s\n", port::StoppedBy(stop).c_str());
        code = 128 + stop;
    }
    return code;
}
