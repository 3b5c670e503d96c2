#include "port/native_port.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "board/machine_rewrites.h"
#include "board/rom_list_texts.h"
#include "game/game.h"
#include "game/registration.h"
#include "port/port_features.h"
#include "runtime/hooks.h"
#include "runtime/recomp.h"
#include "runtime/recomp_z80.h"
#include "shared/file_writer.h"

namespace port {

namespace {

bool ChooseCpu(std::string& cpu, arcrun::M68K::Mode& mode) {
    static const struct {
        const char* name;
        arcrun::M68K::Mode mode;
    } kModes[] = {
        {"native", arcrun::M68K::Mode::Native},
        {"blocks", arcrun::M68K::Mode::Blocks},
        {"interp", arcrun::M68K::Mode::Interp},
        {"check", arcrun::M68K::Mode::Check},
    };
    if (cpu.empty()) cpu = arcrun::HasNativeCode() || arcrun::HasZ80Code() ? "native" : "interp";
    for (const auto& m : kModes) {
        if (cpu == m.name) {
            mode = m.mode;
            return true;
        }
    }
    return false;
}

}  // namespace

Port::~Port() {
    if (hashFile) std::fclose(hashFile);
}

bool Port::Init(std::string& error) {
    arcrun::RomList list;
    if (!arcrun::ParseRomList(arcrun::kRomListProgram, arcrun::kRomListGraphics, arcrun::kRomListAudio,
                              arcrun::kRomListSamples, arcrun::kRomSetName, arcrun::kRomParentName, list, error) ||
        !arcrun::LoadRomSet(options.rom, list, roms, error))
        return false;

    machine = std::make_unique<arcrun::Machine>(roms);
    machine->cpuSpeed = options.cpuSpeed > 0 ? uint32_t(options.cpuSpeed) : 1;
    arcrun::SetRam(machine->workRam.data());
    arcrun::SetProgram(roms.program.data(), uint32_t(roms.program.size()));
    arcrun::SetEeprom(&machine->eeprom);

    arcrun::RegisterGame();
    RegisterPortFeatures();
    arcrun::LoadFeatures(options.settings, options.features);

    arcrun::M68K::Mode cpu = arcrun::M68K::Mode::Interp;
    if (!ChooseCpu(options.cpu, cpu)) {
        error = "--cpu: native, blocks, interp or check";
        return false;
    }
    machine->cpuMode = cpu;
    machine->z80Mode = arcrun::Z80::Mode(uint8_t(cpu));

    const bool driver = machine->driver != nullptr;
    static const char kNoDriver[] = "--sound: this game's sound program is not one there is a driver for";
    if (options.sound.empty())
        options.sound = driver && options.cpu == "native" && options.recordEntries.empty() ? "driver" : "z80";
    if (options.sound == "z80") {
        machine->soundMode = 0;
    } else if ((options.sound == "driver" || options.sound == "check") && driver) {
        machine->soundMode = options.sound == "driver" ? 1 : 2;
    } else {
        error = driver && options.sound != "driver" && options.sound != "check" ? "--sound: driver, z80 or check"
                                                                                  : kNoDriver;
        return false;
    }

    const uint8_t record = options.recordEntries.empty() ? 0 : 1;
    machine->z80.recordEntries = record;
    arcrun::SetRewrites(options.checkRewrites, options.noRewrites);
    machine->m68k.watchLow = options.watchLow;
    machine->m68k.watchHigh = options.watchHigh;
    machine->m68k.recordEntries = record;

    // A missing or wrongly sized file leaves the EEPROM erased, quietly: a
    // first run has none.
    if (!options.eeprom.empty()) {
        std::string ignored;
        machine->eeprom.Load(options.eeprom, ignored);
    }

    if (!options.movie.empty() && !replay.Load(options.movie)) {
        error = "cannot read the movie " + options.movie;
        return false;
    }

    if (!options.hashLog.empty()) hashFile = std::fopen(options.hashLog.c_str(), "w");

    autoState = 0x1234567ull + options.autoSeed * 0x9E3779B97F4A7C15ull;

    const arcrun::Game& game = arcrun::TheGame();
    if (game.soundCount != 0) machine->soundtrack.FindMusic(roms.audio, game.soundTable, game.soundCount);
    SoundtrackFollow();

    const bool arcade = arcrun::FeatureOn("arcade_timing");
    machine->arcadeTiming = arcade ? 1 : 0;
    machine->m68k.wait = arcade ? 1 : 0;

    return InitNetplay(error);
}

void Port::Finish() {
    if (hashFile) {
        std::fclose(hashFile);
        hashFile = nullptr;
    }
    if (!options.record.empty() && !recording.Save(options.record))
        std::fprintf(stderr, "cannot write the movie %.400s\n", options.record.c_str());
    if (!net && !options.eeprom.empty() && machine && machine->eeprom.dirty) {
        std::string error;
        if (!machine->eeprom.Save(options.eeprom, error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (!options.recordEntries.empty() && machine) {
        MergeEntryList(options.recordEntries, machine->m68k.recorded, "%06X\n");
        const std::vector<uint32_t> z80(machine->z80.recorded.begin(), machine->z80.recorded.end());
        MergeEntryList(options.recordEntries + ".z80", z80, "%04X\n");
    }
}

bool AtFrame(const std::string& spec, uint64_t frame, std::string& file) {
    const size_t colon = spec.find(':');
    if (spec.empty() || colon == std::string::npos) return false;
    if (std::strtoull(spec.c_str(), nullptr, 10) != frame) return false;
    file = spec.substr(colon + 1);
    return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    // A folder opens and reports an enormous size; only files are read.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.assign(size_t(size), 0);
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

void MergeEntryList(const std::string& path, const std::vector<uint32_t>& recorded, const char* format) {
    std::set<uint32_t> addresses;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        // Whole lines, however long, so one long line never reads as two.
        std::string line;
        for (int c = std::fgetc(f);; c = std::fgetc(f)) {
            if (c != EOF && c != '\n') {
                line += char(c);
                continue;
            }
            if (!line.empty() && line[0] != '#') addresses.insert(uint32_t(std::strtoul(line.c_str(), nullptr, 16)));
            line.clear();
            if (c == EOF) break;
        }
        std::fclose(f);
    }
    const size_t before = addresses.size();
    addresses.insert(recorded.begin(), recorded.end());
    const size_t added = addresses.size() - before;
    if (before > 0 && added == 0) return;

    std::string text = "# Places the game's code was seen to reach in ways the translator cannot follow\n";
    char line[32];
    for (uint32_t a : addresses) {
        std::snprintf(line, sizeof line, format, unsigned(a));
        text += line;
    }
    std::string error;
    if (!recomp::WriteFile(path, text, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    std::fprintf(stderr, "entries: %zu new (%zu in %s)\n", added, addresses.size(), path.c_str());
}

}  // namespace port
