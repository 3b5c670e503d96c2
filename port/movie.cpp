// Input that does not come from a player at the controls: movie files, the
// made-up input generator and the --keys script.
#include <cstdio>
#include <cstdlib>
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
    const std::string& text = options.keys;
    size_t pos = 0;
    while (true) {
        const size_t colon = text.find(':', pos);
        if (colon == std::string::npos) return;
        const unsigned long long tick = std::strtoull(text.c_str() + pos, nullptr, 10);
        const size_t comma = text.find(',', colon);
        if (tick == ticks && colon + 1 < text.size()) {
            const char key = text[colon + 1];
            const size_t from = colon + 2;
            // A key that is itself the "," has an empty argument.
            const size_t end = comma == std::string::npos ? text.size() : comma;
            const std::string argument = from < end ? text.substr(from, end - from) : std::string();
            switch (key) {
            case 'c': {
                const auto& commands = arcrun::TheGame().commands;
                for (size_t i = 0; i < commands.size(); ++i)
                    if (argument == commands[i].key) RunCommand(i);
                break;
            }
            case 'f': {
                // Checked as --features items are: a value outside the
                // feature's choices (a huge run-ahead, say) would stall the run.
                std::string error;
                if (argument.find('=') == std::string::npos) break;
                if (!CheckFeatureList(argument, arcrun::FeatureList(), error)) {
                    std::fprintf(stderr, "--keys: %s is not a feature and one of its values; left out\n",
                                 Quoted("f" + argument).c_str());
                    break;
                }
                const size_t equals = argument.find('=');
                arcrun::SetFeatureValue(argument.substr(0, equals).c_str(),
                                        std::atoi(argument.c_str() + equals + 1));
                break;
            }
            case 'k':
                Key('k', unsigned(std::atoi(argument.c_str())));
                break;
            case '-':
            case '=':
            case 'o':
            case 'p':
                Key(key, 0);
                break;
            default:
                break;
            }
        }
        if (comma == std::string::npos || comma + 1 >= text.size()) return;
        pos = comma + 1;
    }
}

void Port::MenuScript() {
    const std::string& text = options.menu;
    if (std::strtoull(text.c_str(), nullptr, 10) != frame) return;
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    const std::string keys = first == std::string::npos ? text
                             : text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                  : second - first - 1);
    menu.Open(true);
    for (const char c : keys) {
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
    if (second != std::string::npos && menu.menu.open) {
        std::vector<uint32_t> picture;
        unsigned width = 0, height = 0;
        MenuPicture(picture, width, height);
        menu.menu.Draw(picture.data(), int(width), int(height));
        std::string error;
        if (!WritePng(text.substr(second + 1), picture.data(), width, height, error))
            OutputFailed(Output::MenuPicture, error);
    }
    menu.menu.open = false;
}

bool Port::KeysAhead() const {
    const std::string& text = options.keys;
    size_t pos = 0;
    while (true) {
        const size_t colon = text.find(':', pos);
        if (colon == std::string::npos) return false;
        if (std::strtoull(text.c_str() + pos, nullptr, 10) >= ticks) return true;
        const size_t comma = text.find(',', colon);
        if (comma == std::string::npos || comma + 1 >= text.size()) return false;
        pos = comma + 1;
    }
}

}  // namespace port
