// Input that does not come from a player at the controls: movie files, the
// made-up input generator and the --keys script.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "port/native_port.h"
#include "port/option_values.h"
#include "port/screenshot.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"

namespace port {

namespace {

// Entry lines are some twenty characters; far longer ones are kept only in part.
constexpr size_t kKeptLine = 4096;

constexpr char kMovieHeader[] = "# arcrun input movie: frame player1 player2 (pressed bits, hex)\n";

// The twelve stick directions a made-up word picks from (none appears twice,
// right and left three times, so the fighters mostly walk about).
constexpr uint16_t kSticks[12] = {0, 2, 1, 8, 4, 6, 5, 10, 9, 0, 1, 2};

}  // namespace

bool Movie::AddLine(const std::string& line) {
    if (!line.empty() && line[0] == '#') return true;
    unsigned long long frame = 0;
    unsigned p1 = 0, p2 = 0;
    if (std::sscanf(line.c_str(), "%llu %x %x", &frame, &p1, &p2) == 3) {
        entries[uint64_t(frame)] = uint32_t(p1 & 0xFFFF) | uint32_t(p2 & 0xFFFF) << 16;
        return true;
    }
    return line.find_first_not_of(" \t\r\v\f") == std::string::npos;
}

bool Movie::Load(const std::string& path, std::string& error, uint64_t& unread) {
    unread = 0;
    // Whole lines, so that the tail of a long comment never reads as an
    // entry; of a line only its start is kept, and one longer than that is
    // no entry this program wrote. Lines end as any editor ends them: "\n",
    // "\r\n" or a lone "\r".
    const auto take = [&](const recomp::TextLine& line) -> const char* {
        const bool comment = !line.text.empty() && line.text[0] == '#';
        if ((line.cut && !comment) || !AddLine(line.text)) ++unread;
        return nullptr;
    };
    return recomp::ReadLines(path, error, recomp::FileKind::Movie, take, {.keep = kKeptLine, .loneCrEnds = true}) ==
           recomp::ReadStatus::Read;
}

bool Movie::Load(const std::string& path) {
    std::string error;
    uint64_t unread = 0;
    return Load(path, error, unread);
}

bool Movie::Save(const std::string& path) const {
    std::string error;
    return Save(path, error);
}

bool Movie::Save(const std::string& path, std::string& error) const {
    std::string text = kMovieHeader;
    char line[64];
    for (const auto& [frame, both] : entries) {
        std::snprintf(line, sizeof line, "%llu %04x %04x\n", (unsigned long long)frame, unsigned(both & 0xFFFF),
                      unsigned(both >> 16));
        text += line;
    }
    return recomp::WriteFile(path, text, error, recomp::FileKind::Movie);
}

void Port::MakeUpInput() {
    uint64_t s = autoState;
    // Every player steps the generator, so the sequence does not depend on
    // how many words are kept; only the first four have a place to go.
    for (int32_t i = 0; i < options.autoPlayers; ++i) {
        uint64_t t = s ^ (s << 13);
        t ^= t >> 7;
        const bool change = (t & 7) == 0;
        s = t ^ (t << 17);
        if (!change) continue;
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        const uint64_t y = s;
        uint16_t word = uint16_t(((y >> 8) & (y >> 16) & 0x3F0) | kSticks[y % 12]);
        if ((y >> 32) % 24 == 0) word |= 0x400;
        if ((y >> 40) % 96 == 0) word |= 0x800;
        if (i < 4) autoInputs[i] = word;
    }
    autoState = s;
    inputs[0] = autoInputs[0];
    inputs[1] = autoInputs[1];
}

void Port::RunKeys() {
    const std::vector<KeyItem>& items = options.keys;
    auto item = std::lower_bound(items.begin(), items.end(), ticks,
                                 [](const KeyItem& i, uint64_t tick) { return i.tick < tick; });
    for (; item != items.end() && item->tick == ticks; ++item) {
        switch (item->key) {
        case 'c': {
            const auto& commands = arcrun::TheGame().commands;
            for (size_t i = 0; i < commands.size(); ++i)
                if (item->argument == commands[i].key) RunCommand(i);
            break;
        }
        case 'f': {
            // Checked as --features items are: a value outside the
            // feature's choices (a huge run-ahead, say) would stall the run.
            std::string error;
            if (!CheckFeatureList(item->argument, arcrun::FeatureList(), error)) {
                std::fprintf(stderr, "--keys: %s is not a feature and one of its values; left out\n",
                             Quoted("f" + item->argument).c_str());
                break;
            }
            arcrun::SetFeatureValue(item->feature.c_str(), item->value);
            break;
        }
        default:  // p, o, -, = and k: as the front end's keys
            Key(item->key, item->number);
            break;
        }
    }
}

void Port::MenuScript() {
    const MenuScriptParts& script = options.menu;
    if (script.frame != frame) return;
    menu.Open(true);
    for (const char c : script.keys) {
        unsigned short word = 0;
        switch (c) {
        case 'u': word = 0x08; break;
        case 'd': word = 0x04; break;
        case 'l': word = 0x02; break;
        case 'r': word = 0x01; break;
        case 'a': word = 0x10; break;
        default: break;
        }
        MenuAct(menu.Buttons(word));
    }
    if (!script.picture.empty() && menu.menu.open) {
        std::vector<uint32_t> picture;
        unsigned width = 0, height = 0;
        MenuPicture(picture, width, height);
        menu.menu.Draw(picture.data(), int(width), int(height));
        std::string error;
        if (!WritePng(script.picture, picture.data(), width, height, error))
            OutputFailed(Output::MenuPicture, error);
    } else if (!script.picture.empty()) {
        OutputFailed(Output::MenuPicture,
                     "the script's keys closed the menu; " + recomp::ShownPath(script.picture) + " not written");
    }
    menu.menu.open = false;
}

bool Port::KeysAhead() const { return !options.keys.empty() && options.keys.back().tick >= ticks; }

}  // namespace port
