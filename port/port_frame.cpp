// The frame driver: how many board frames a screen tick runs, and what the
// port does around each one.
#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "port/native_port.h"
#include "port/spare.h"

namespace port {

namespace {

// --poke A=B,...: bytes written into work RAM after every frame.
void PokeAll(const std::vector<Poke>& pokes) {
    for (const Poke& poke : pokes) *arcrun::Ram(poke.offset) = poke.value;
}

}  // namespace

// Returns whether at least one frame ran. Netplay takes over the whole tick; otherwise fast
// forward goes before pause, and pause before slow motion.
bool Port::Tick() {
    if (net) return NetTick();
    // Ahead of the pause test, so a key script can still act on a paused run.
    if (!options.keys.empty()) RunKeys();
    ++ticks;
    if (arcrun::FastForward()) {
        // Up to 120 frames, never past the frame limit, each without sound.
        int ran = 0;
        // Every condition is tested again before each frame, since a frame may itself end the fast
        // forward or set quit. A limit of 0 means none.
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
    // At a slowdown of 4 a frame runs on ticks 4, 8, 12 and so on. SlowBy must be at least 1, as
    // it is the divisor.
    if (ticks % uint64_t(menu.SlowBy()) != 0) return false;
    RunFrame();
    return true;
}

// Runs one board frame: settle the inputs, load a state if asked, run the machine between the
// game's two hooks, then write the outputs. The order matters, as each step works on what the one
// before left.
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
        // A movie holds only changes, so a frame without an entry keeps the inputs of the one
        // before. The low half is inputs[0], the high half inputs[1]: 0x04000800 gives 0x0800 and
        // 0x0400.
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

    // A copy, so that the bits added for a held coin or start do not stay in `inputs` after the
    // hold ends.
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
        // The scripted window includes its first frame and leaves out its last; equal bounds never
        // press the switch.
        m.testSwitch = options.testSwitchFrom <= frame && frame < options.testSwitchTo ? 1 : 0;
    }

    std::string error;
    // A state that cannot be loaded leaves the run going from where it is.
    if (options.stateLoad.At(frame) && !LoadState(options.stateLoad.file, error))
        std::fprintf(stderr, "--state-load: %s\n", error.c_str());

    const arcrun::Game& game = arcrun::TheGame();
    if (game.beforeFrame) game.beforeFrame(m);
    // Marks where this frame's samples begin, as the buffer may already hold others.
    frameSoundStart = m.sound.size();
    m.RunFrame();
    if (options.musicTest != 0) MusicTest();
    if (options.soundTestSeed != 0) SoundTest();
    if (game.afterFrame) game.afterFrame(m);

    // Steps above see the number of the frame being run, steps below the count after it. A state
    // saved at 100 and one loaded at 100 therefore meet at the same point, just before frame 100
    // runs.
    ++frame;

    // Before the trace, the dump, the saved state and the hash, so all of them see the poked
    // bytes.
    PokeAll(options.pokes);
    Trace();
    if (options.dumpRam.At(frame)) DumpRam(options.dumpRam.file);
    if (options.stateSave.At(frame) && !SaveState(options.stateSave.file, error))
        OutputFailed(Output::StateSave, error);
    if (hashFile.IsOpen() && !OutputTold(Output::HashLog) &&
        !hashFile.Print("%llu %08x\n", (unsigned long long)frame, unsigned(StateHash())))
        OutputFailed(Output::HashLog, hashFile.Failure());

    // Whatever the game's functions wrote into the inputs is undone.
    m.inputs[0] = board[0];
    m.inputs[1] = board[1];
    RunAhead();

    if (options.shotEvery != 0 && frame % options.shotEvery == 0) Shot();
}

void Port::Key(char key, unsigned value) {
    if (net) return;
    switch (key) {
    case '-':
        menu.SetSlowBy(menu.SlowBy() * 2);
        break;
    case '=':
        // Whole-number halving: 4 gives 2, 2 gives 1, and 1 passes 0 on to SetSlowBy.
        menu.SetSlowBy(menu.SlowBy() / 2);
        break;
    case 'k': {
        // Zero would match every command whose hotkey is 0.
        if (value == 0) break;
        const auto& commands = arcrun::TheGame().commands;
        for (size_t i = 0; i < commands.size(); ++i)
            if (commands[i].hotkey == value) RunCommand(i);
        break;
    }
    case 'o':
        // The first press only pauses; each further one adds a frame for Tick to run.
        if (paused) ++steps;
        paused = true;
        break;
    case 'p':
        paused = !paused;
        // Steps not yet run are dropped, or they would run at the next pause.
        steps = 0;
        break;
    default:
        break;
    }
}

void Port::RunCommand(uint64_t index) {
    if (net) return;
    const auto& commands = arcrun::TheGame().commands;
    // A negative number cast to uint64_t becomes a huge index and is refused here.
    if (index < commands.size() && commands[index].run) commands[index].run(*machine);
}

// Cases that break close the menu; those that return decide for themselves. A failed save or load
// keeps it open so that its message can be read.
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
        // Counted down by RunFrame, so the coin is held for six board frames however slowly they
        // run, and waits during a pause.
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
