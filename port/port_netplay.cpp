// Netplay in the port: the session set up from the command line, board
// frames run only on inputs both sides agreed, and the final exchange that
// compares the last states.
#include <SDL3/SDL.h>

#include <cstdio>
#include <iterator>

#include "game/game.h"
#include "port/netplay/native_netplay_identity.h"
#include "port/native_port.h"

namespace port {

namespace {

constexpr char kRefused[] =
    "Netplay requires exactly one host/join endpoint and normal gameplay; debug mutations and local state "
    "commands are unavailable.";

// Options that would change one side's game behind the other's back, or that
// only make sense for a single local run.
bool NetplayRefuses(const Options& o) {
    if (!o.netHost.empty() && !o.netJoin.empty()) return true;
    return o.autoInput || o.musicTest != 0 || o.cpuSpeed != 1 || o.hashPicture || o.hashGame || o.checkRewrites ||
           !o.pokes.empty() || !o.keys.empty() || !o.stateSave.file.empty() || !o.stateLoad.file.empty() ||
           !o.menu.empty() || !o.recordEntries.empty() || o.soundTestSeed != 0 || o.testSwitchTo != 0;
}

// The given --features text with run-ahead, training mode and every training
// aid switched off after it, so both sides play them off whatever was asked.
std::string NetplayFeatures(const std::string& given) {
    std::string text = given;
    for (const arcrun::Feature& f : arcrun::TheGame().features) {
        const std::string key = f.key;
        if (key == "run_ahead" || key == "training_mode" || (f.flags & arcrun::kFeatureTrainingAid)) {
            text += ",-";
            text += key;
        }
    }
    return text;
}

}  // namespace

bool Port::InitNetplay(std::string& error) {
    if (options.netHost.empty() && options.netJoin.empty()) return true;
    if (NetplayRefuses(options)) {
        error = kRefused;
        return false;
    }

    arcrun::LoadFeatures(options.settings, NetplayFeatures(options.features));
    const bool arcade = arcrun::FeatureOn("arcade_timing");
    machine->arcadeTiming = arcade ? 1 : 0;
    machine->m68k.wait = arcade ? 1 : 0;

    NetIdentityInputs in;
    in.executableHash = NetExecutableHash(error);
    if (in.executableHash.empty()) return false;
    netHash = NetHash();
    in.cpu = options.cpu;
    in.sound = options.sound;
    in.noRewrites = options.noRewrites;
    in.frameLimit = options.frames;
    for (const arcrun::Feature& f : arcrun::TheGame().features)
        in.features.emplace_back(f.key, arcrun::FeatureSetting(f.key));
    in.replacedMusic = machine->soundtrack.replacedMusic;
    in.initialHash = netHash;
    const std::string identity = NetIdentity(in, roms);

    net.reset();
    net = std::make_unique<NetSession>();
    const bool host = !options.netHost.empty();
    if (!net->Open(host ? options.netHost : options.netJoin, host, identity, options.netTimeout, options.netLog,
                   error))
        return false;
    std::fprintf(stderr, "Netplay P%d: %s\n", net->Player() + 1, net->Status().c_str());
    return true;
}

bool Port::NetTick() {
    // The joiner plays with the controls the front end reads as player 1;
    // a replayed movie feeds this side's own column instead.
    uint16_t input = inputs[0];
    if (!options.movie.empty()) {
        input = 0;
        auto it = replay.entries.upper_bound(frame);
        if (it != replay.entries.begin()) {
            const uint32_t both = std::prev(it)->second;
            input = net->Player() == 0 ? uint16_t(both) : uint16_t(both >> 16);
        }
    }

    uint16_t agreed[2] = {0, 0};
    const int result = net->Poll(frame, input, netHash, agreed, false);
    // A log that can no longer be written is told, and the game goes on.
    if (net->LogFailed() && !OutputTold(Output::NetLog)) OutputFailed(Output::NetLog, net->LogFailure());
    if (result == 0) return false;
    if (result != 1) {
        netError = net->Error();
        quit = true;
        std::fprintf(stderr, "%s (frame %llu)\n", netError.c_str(), (unsigned long long)frame);
        return false;
    }

    // Nothing local reaches the board besides the agreed inputs.
    coinHold = 0;
    startHold = 0;
    testHold = 0;
    service = 0;
    testHeld = 0;
    const uint16_t own = inputs[0];
    inputs[0] = agreed[0];
    inputs[1] = agreed[1];
    RunFrame();
    // This side's word stays its own: without a front end refreshing it
    // each tick, the agreed word (the host's, on the joiner) would be sent
    // back as this side's next input.
    inputs[0] = own;
    netHash = NetHash();
    return true;
}

bool Port::EndNetplay() {
    if (!net || !netError.empty()) return netError.empty();
    if (options.frames == 0 || frame != options.frames) return true;
    uint16_t scratch[2] = {0, 0};
    for (;;) {
        const int result = net->Poll(frame, 0, netHash, scratch, true);
        if (result == 1) return true;
        if (result != 0) break;
        SDL_Delay(1);
    }
    netError = net->Error();
    std::fprintf(stderr, "%s\n", netError.c_str());
    return false;
}

uint32_t Port::NetHash() const { return NetplayHash(StateHash(), machine->eeprom.words); }

std::string Port::NetTitle(const std::string& title) const {
    if (!net) return title;
    return title + " | P" + std::to_string(net->Player() + 1) + " | " + net->Status() + " | frame " +
           std::to_string(frame) + " | Esc: leave";
}

bool Port::MenuKeyLeaves() {
    if (!net) return false;
    quit = true;
    return true;
}

}  // namespace port
