#include "port/native_port.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

#include "board/machine_rewrites.h"
#include "board/romset/rom_list_texts.h"
#include "game/game.h"
#include "game/registration.h"
#include "port/option_values.h"
#include "port/port_features.h"
#include "runtime/hooks.h"
#include "runtime/recomp.h"
#include "runtime/recomp_z80.h"
#include "shared/file_reader.h"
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

// The files this run read are no longer its to guard.
Port::~Port() { EndRunFileGuard(); }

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
    // Only now is it known which features there are.
    if (!CheckFeatureList(options.features, arcrun::FeatureList(), error)) {
        badCommandLine = true;
        usageWithRefusal = true;
        return false;
    }
    // Before anything is written: an output that is a file the run reads,
    // or another output, would destroy it.
    if (!CheckRunFiles(error)) {
        badCommandLine = true;
        return false;
    }
    arcrun::LoadFeatures(options.settings, options.features);

    arcrun::M68K::Mode cpu = arcrun::M68K::Mode::Interp;
    if (!ChooseCpu(options.cpu, cpu)) {
        error = "--cpu: " + Quoted(options.cpu) + " is not native, blocks, interp or check";
        return false;
    }
    machine->cpuMode = cpu;
    machine->z80Mode = arcrun::Z80::Mode(uint8_t(cpu));

    const bool driver = machine->driver != nullptr;
    if (options.sound.empty())
        options.sound = driver && options.cpu == "native" && options.recordEntries.empty() ? "driver" : "z80";
    const bool listed = options.sound == "driver" || options.sound == "z80" || options.sound == "check";
    if (!listed) {
        error = "--sound: " + Quoted(options.sound) + " is not driver, z80 or check";
        return false;
    }
    if (options.sound != "z80" && !driver) {
        error = "--sound: " + Quoted(options.sound) + ": this game's sound program is not one there is a driver for";
        return false;
    }
    machine->soundMode = options.sound == "z80" ? 0 : options.sound == "driver" ? 1 : 2;

    const uint8_t record = options.recordEntries.empty() ? 0 : 1;
    machine->z80.recordEntries = record;
    arcrun::SetRewrites(options.checkRewrites, options.noRewrites);
    machine->m68k.watchLow = options.watchLow;
    machine->m68k.watchHigh = options.watchHigh;
    machine->m68k.recordEntries = record;

    // A missing file leaves the EEPROM erased, quietly: a first run has none.
    // One of another size leaves it erased too, but is still the player's
    // and is kept aside before the first write. One that cannot be read (no
    // access, a link loop, a folder or pipe in its place) is named and never
    // written: whatever it holds stays the player's.
    if (!options.eeprom.empty()) {
        std::string why;
        recomp::ReadStatus found = recomp::ReadStatus::Missing;
        if (!machine->eeprom.Load(options.eeprom, why, found, &eepromRead)) {
            if (found == recomp::ReadStatus::Refused) {
                std::fprintf(stderr, "%s; the EEPROM starts blank and will not be kept\n", why.c_str());
                eepromUnread = true;
            }
            eepromAside = found == recomp::ReadStatus::Read || found == recomp::ReadStatus::TooLarge;
        }
    }

    if (!options.movie.empty()) {
        std::string why;
        uint64_t unread = 0;
        if (!replay.Load(options.movie, why, unread)) {
            error = "cannot read the movie " + why;
            return false;
        }
        const std::string shown = recomp::ShownPath(options.movie);
        if (unread == 1) std::fprintf(stderr, "1 line of %s was not understood\n", shown.c_str());
        if (unread > 1)
            std::fprintf(stderr, "%llu lines of %s were not understood\n", static_cast<unsigned long long>(unread),
                         shown.c_str());
    }

    // A recording (or any other output) that cannot be written is found out
    // now, before the session it would lose.
    if (!OpenOutputs(error)) return false;

    autoState = 0x1234567ull + options.autoSeed * 0x9E3779B97F4A7C15ull;

    const arcrun::Game& game = arcrun::TheGame();
    if (game.soundCount != 0) machine->soundtrack.FindMusic(roms.audio, game.soundTable, game.soundCount);
    SoundtrackFollow();

    const bool arcade = arcrun::FeatureOn("arcade_timing");
    machine->arcadeTiming = arcade ? 1 : 0;
    machine->m68k.wait = arcade ? 1 : 0;

    return InitNetplay(error);
}

bool Port::Finish() {
    TellUnreached();
    CloseOutputs();
    std::string error;
    if (!options.record.empty() && !recording.Save(options.record, error)) OutputFailed(Output::Record, error);
    if (!net && !options.eeprom.empty() && machine && machine->eeprom.dirty && !eepromUnread && KeepEepromAside()) {
        if (!machine->eeprom.Save(options.eeprom, error)) OutputFailed(Output::Eeprom, error);
    }
    if (!options.recordEntries.empty() && machine) {
        if (!MergeEntryList(options.recordEntries, machine->m68k.recorded, "%06X\n", error))
            OutputFailed(Output::EntryList, error);
        const std::vector<uint32_t> z80(machine->z80.recorded.begin(), machine->z80.recorded.end());
        if (!MergeEntryList(options.recordEntries + ".z80", z80, "%04X\n", error))
            OutputFailed(Output::EntryList, error);
    }
    return !OutputsFailed();
}

bool Port::KeepEepromAside() {
    if (!eepromAside) return true;
    const std::string shown = recomp::ShownPath(options.eeprom);
    // Gone since (another run set it aside): nothing of the player's is lost
    // by writing.
    struct stat now {};
    if (stat(options.eeprom.c_str(), &now) != 0 && errno == ENOENT) {
        eepromAside = false;
        return true;
    }
    std::string aside, why;
    if (!recomp::SetAside(options.eeprom, eepromRead, "bad", aside, why)) {
        OutputFailed(Output::Eeprom,
                     shown + " is not a 128-byte EEPROM file and cannot be kept aside (" + why + "); not written over");
        return false;
    }
    std::fprintf(stderr, "%s is not a 128-byte EEPROM file; kept as %s\n", shown.c_str(),
                 recomp::ShownPath(aside).c_str());
    eepromAside = false;
    return true;
}

namespace {

// One address of an entry list, in hexadecimal, blanks around it allowed;
// false for anything else, so that a file of another kind is never taken
// for a list and written back as one.
bool EntryAddress(std::string_view line, uint32_t& address) {
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    if (first == std::string_view::npos) return false;
    line = line.substr(first, last + 1 - first);
    if (line.size() > 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) line.remove_prefix(2);
    if (line.empty() || line.size() > 8) return false;
    uint32_t value = 0;
    for (const char c : line) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        value = value << 4 | uint32_t(digit);
    }
    address = value;
    return true;
}

}  // namespace

bool MergeEntryList(const std::string& path, const std::vector<uint32_t>& recorded, const char* format,
                    std::string& error) {
    std::set<uint32_t> addresses;
    std::string why;
    // Each line a comment, blank, or an address; a line that is none of
    // them makes the file one of another kind, never written over.
    const auto take = [&](const recomp::TextLine& line) -> const char* {
        const size_t first = line.text.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.text[first] == '#') return nullptr;
        uint32_t address = 0;
        if (!EntryAddress(line.text, address)) return "an address, a comment or blank";
        addresses.insert(address);
        return nullptr;
    };
    const recomp::ReadStatus read = recomp::ReadLines(path, why, recomp::FileKind::EntryList, take);
    if (read != recomp::ReadStatus::Read && read != recomp::ReadStatus::Missing) {
        // The list gathers over runs: one that cannot be read is not
        // replaced by this run's alone.
        error = "cannot read " + why + "; not written";
        return false;
    }
    const size_t before = addresses.size();
    addresses.insert(recorded.begin(), recorded.end());
    const size_t added = addresses.size() - before;
    if (before > 0 && added == 0) return true;

    std::string text = "# Places the game's code was seen to reach in ways the translator cannot follow\n";
    char line[32];
    for (uint32_t a : addresses) {
        std::snprintf(line, sizeof line, format, unsigned(a));
        text += line;
    }
    if (!recomp::WriteFile(path, text, error, recomp::FileKind::EntryList)) return false;
    std::fprintf(stderr, "entries: %zu new (%zu in %s)\n", added, addresses.size(), recomp::ShownPath(path).c_str());
    return true;
}

}  // namespace port
