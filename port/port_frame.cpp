// The frame driver: how many board frames a screen tick runs, and what the
// port does around each one.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/game.h"
#include "port/native_port.h"
#include "port/screenshot.h"
#include "port/spare.h"
#include "shared/file_writer.h"

namespace port {

namespace {

// --poke A=B,...: bytes written into work RAM after every frame.
void Poke(const std::string& spec) {
    const char* p = spec.c_str();
    while (*p) {
        char* end = nullptr;
        const unsigned long address = std::strtoul(p, &end, 16);
        if (*end != '=') return;
        const unsigned long value = std::strtoul(end + 1, &end, 16);
        *arcrun::Ram(uint32_t(address)) = uint8_t(value);
        p = end;
        if (*p == ',') ++p;
    }
}

// --dump-ram: work RAM, video RAM, object RAM and the register blocks.
void DumpRam(const arcrun::Machine& m, const std::string& path) {
    std::string ignored;
    recomp::WriteFile(path, m.workRam.data(), m.workRam.size(), ignored);
    recomp::WriteFile(path + ".video", m.videoRam.data(), m.videoRam.size(), ignored);
    recomp::WriteFile(path + ".objects", m.objectRam.data(), m.objectRam.size(), ignored);
    uint8_t regs[140];
    size_t n = 0;
    auto put = [&](const uint16_t* words, int count) {
        for (int i = 0; i < count; ++i) {
            regs[n++] = uint8_t(words[i]);
            regs[n++] = uint8_t(words[i] >> 8);
        }
    };
    put(m.videoRegisters, 32);
    put(m.controlRegisters, 32);
    put(m.objectRegisters, 6);
    recomp::WriteFile(path + ".regs", regs, n, ignored);
}

}  // namespace

// The file stays open for the rest of the run.
void Port::Trace() {
    const std::string& spec = options.trace;
    if (!traceFile) {
        traceLow = uint16_t(std::strtoul(spec.c_str(), nullptr, 16));
        const size_t dash = spec.find('-');
        traceHigh =
            uint16_t(std::strtoul(dash == std::string::npos ? spec.c_str() : spec.c_str() + dash + 1, nullptr, 16));
        const size_t colon = spec.find(':');
        const std::string path = colon == std::string::npos ? spec : spec.substr(colon + 1);
        traceFile.reset(std::fopen(path.c_str(), "wb"));
        if (!traceFile) return;  // tried again next frame
    }
    if (traceHigh >= traceLow) {
        std::fwrite(machine->workRam.data() + traceLow, 1, size_t(traceHigh - traceLow) + 1, traceFile.get());
        std::fflush(traceFile.get());
    }
}

bool Port::Tick() {
    if (net) return NetTick();
    if (!options.keys.empty()) RunKeys();
    ++ticks;
    if (arcrun::FastForward()) {
        // Up to 120 frames, never past the frame limit, each without sound.
        int ran = 0;
        while (arcrun::FastForward() && ran < 120 && !quit && (options.frames == 0 || frame < options.frames)) {
            RunFrame();
            machine->sound.clear();
            ++ran;
        }
        return ran > 0;
    }
    if (paused) {
        if (steps == 0) return false;
        --steps;
        RunFrame();
        return true;
    }
    if (ticks % uint64_t(menu.SlowBy()) != 0) return false;
    RunFrame();
    return true;
}

void Port::RunFrame() {
    arcrun::Machine& m = *machine;
    arcrun::ClearSpareRan();
    SoundtrackFollow();

    const bool arcade = arcrun::FeatureOn("arcade_timing");
    m.arcadeTiming = arcade ? 1 : 0;
    m.m68k.wait = arcade ? 1 : 0;

    // Input source: the replayed movie alone, else made-up input, else
    // what the front end or the netplay exchange left.
    if (!net && !options.movie.empty()) {
        const auto it = replay.entries.find(frame);
        if (it != replay.entries.end()) {
            inputs[0] = uint16_t(it->second);
            inputs[1] = uint16_t(it->second >> 16);
        }
    } else if (options.autoInput && frame >= options.autoFrom) {
        MakeUpInput();
    }
    if (!options.record.empty()) {
        const uint32_t both = uint32_t(inputs[0]) | uint32_t(inputs[1]) << 16;
        if (both != lastRecorded) {
            recording.entries[frame] = both;
            lastRecorded = both;
        }
    }

    if (!options.menu.empty()) MenuScript();

    uint16_t board[2] = {inputs[0], inputs[1]};
    if (coinHold > 0) {
        --coinHold;
        board[0] |= 0x800;
    }
    if (startHold > 0) {
        --startHold;
        board[1] |= 0x400;
    }
    m.inputs[0] = board[0];
    m.inputs[1] = board[1];
    m.service = service;
    if (testHeld) {
        if (testHold > 0) --testHold;
        m.testSwitch = 1;
    } else if (testHold > 0) {
        --testHold;
        m.testSwitch = 1;
    } else {
        m.testSwitch = options.testSwitchFrom <= frame && frame < options.testSwitchTo ? 1 : 0;
    }

    std::string file, error;
    if (AtFrame(options.stateLoad, frame, file) && !LoadState(file, error)) std::fprintf(stderr, "%s\n", error.c_str());

    const arcrun::Game& game = arcrun::TheGame();
    if (game.beforeFrame) game.beforeFrame(m);
    frameSoundStart = m.sound.size();
    m.RunFrame();
    if (options.musicTest != 0) MusicTest();
    if (options.soundTestSeed != 0) SoundTest();
    if (game.afterFrame) game.afterFrame(m);

    ++frame;

    if (!options.poke.empty()) Poke(options.poke);
    if (!options.trace.empty()) Trace();
    if (AtFrame(options.dumpRam, frame, file)) DumpRam(m, file);
    if (AtFrame(options.stateSave, frame, file) && !SaveState(file, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        stateSaveLost = true;
    }
    if (hashFile) std::fprintf(hashFile, "%llu %08x\n", (unsigned long long)frame, unsigned(StateHash()));

    // Whatever the game's functions wrote into the inputs is undone.
    m.inputs[0] = board[0];
    m.inputs[1] = board[1];
    RunAhead();

    if (options.shotEvery != 0 && frame % options.shotEvery == 0) {
        // The name is used whole, however long the prefix: a cut name would
        // write over another file.
        char number[24];
        std::snprintf(number, sizeof number, "%06llu", (unsigned long long)frame);
        Shown(shot);
        WritePng(options.shotPrefix + number + ".png", shot.data(), uint32_t(m.pitch),
                 uint32_t(arcrun::Machine::kPictureLines));
    }
}

void Port::Key(char key, unsigned value) {
    if (net) return;
    switch (key) {
    case '-':
        menu.SetSlowBy(menu.SlowBy() * 2);
        break;
    case '=':
        menu.SetSlowBy(menu.SlowBy() / 2);
        break;
    case 'k': {
        if (value == 0) break;
        const auto& commands = arcrun::TheGame().commands;
        for (size_t i = 0; i < commands.size(); ++i)
            if (commands[i].hotkey == value) RunCommand(i);
        break;
    }
    case 'o':
        if (paused) ++steps;
        paused = true;
        break;
    case 'p':
        paused = !paused;
        steps = 0;
        break;
    default:
        break;
    }
}

void Port::RunCommand(uint64_t index) {
    if (net) return;
    const auto& commands = arcrun::TheGame().commands;
    if (index < commands.size() && commands[index].run) commands[index].run(*machine);
}

void Port::MenuAct(Menu::Action action) {
    if (net) return;
    std::string error;
    const std::string path = StatePath(menu.menu.slot);
    switch (action) {
    case Menu::None:
        return;
    case Menu::SaveState:
        if (SaveState(path, error))
            menu.menu.open = false;
        else
            menu.menu.message = error;
        return;
    case Menu::LoadState:
        if (LoadState(path, error))
            menu.menu.open = false;
        else
            menu.menu.message = "Nothing is kept in slot " + std::to_string(menu.menu.slot) + ".";
        return;
    case Menu::InsertCoin:
        coinHold = 6;
        break;
    case Menu::PlayerTwoStart:
        startHold = 6;
        break;
    case Menu::TestMenu:
        testHold = 6;
        break;
    case Menu::Reset:
        arcrun::EndSessionFeatures();
        machine->Reset();
        break;
    case Menu::GameCommand:
        RunCommand(uint64_t(menu.command));
        break;
    case Menu::Quit:
        quit = true;
        break;
    default:
        menu.menu.message.clear();
        return;
    }
    menu.menu.open = false;
}

}  // namespace port
