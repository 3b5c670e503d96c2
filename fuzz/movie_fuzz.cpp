// Input movies and the --keys and --menu scripts from arbitrary bytes, on a
// port started on the test set. The first byte picks what the rest is (by
// its value modulo 4):
//   0 or 3: a movie file. It always loads (it is a regular file); no more lines
//      are counted as not understood, and no more entries made, than it has
//      lines; the entries written out read back the same, with nothing left
//      over.
//   1: a --keys script read as the command line reads it and, when taken,
//      carried out for ticks 0 to 47.
//   2: a --menu script read the same way and, when taken, carried out at its
//      frame (without its picture); the menu is closed after.
// Bits 2 and 3 of the first byte both set run a board frame afterwards, so
// whatever the script did to the board is also run (a frame is slow here,
// so only now and then). Between inputs the features, speed,
// pause and holds go back to how they were, so every input starts alike.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/quiet_stderr.h"
#include "fuzz/fuzz_target.h"
#include "game/game.h"
#include "port/native_port.h"

namespace {

using fuzz::Check;

// The scratch folder: a movie input is put there as a file of its own (the
// file layer walks a path itself, so a descriptor's name under /proc is no
// file to it).
const std::string& Scratch() {
    static const std::string path = fuzz::Folder().path.string();
    return path;
}

port::Port& ThePort() {
    static port::Port* port = [] {
        auto* p = new port::Port;
        p->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark.zip";
        // Save states the menu asks for go beside the EEPROM file: here.
        p->options.eeprom = Scratch() + "/eeprom.bin";
        std::string error;
        if (!p->Init(error)) {
            std::fprintf(stderr, "port: %s\n", error.c_str());
            std::abort();
        }
        for (int i = 0; i < 3; ++i) p->RunFrame();
        return p;
    }();
    return *port;
}

// Lines as the movie reader ends them: at "\n", "\r\n" or a lone "\r", the
// last one also at the end of the file.
uint64_t LinesOf(const uint8_t* data, size_t size) {
    uint64_t lines = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n' && data[i] != '\r') continue;
        ++lines;
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
    }
    if (size > 0 && data[size - 1] != '\n' && data[size - 1] != '\r') ++lines;
    return lines;
}

void Movie(const uint8_t* data, size_t size) {
    const std::string input = fuzz::Folder().Write("input.txt", data, size);
    const uint64_t lines = LinesOf(data, size);

    port::Movie movie;
    std::string error;
    uint64_t unread = 0;
    Check(movie.Load(input, error, unread));
    Check(unread <= lines && movie.entries.size() + unread <= lines);

    const std::string saved = Scratch() + "/movie.txt";
    Check(movie.Save(saved));
    port::Movie back;
    uint64_t again = 1;
    Check(back.Load(saved, error, again));
    Check(again == 0 && back.entries == movie.entries);
}

// A script the command line takes is read into its parts: the --keys items
// in tick order, each a key the script knows with its argument; the --menu
// frame and keys with no ":" left in the keys.
void Keys(port::Port& p, const std::string& text) {
    std::string error;
    if (!port::SetOption(p.options, "--keys", text, error)) return;
    const std::vector<port::KeyItem>& items = p.options.keys;
    for (size_t i = 0; i < items.size(); ++i) {
        const port::KeyItem& item = items[i];
        Check(i == 0 || items[i - 1].tick <= item.tick);
        Check(std::string_view("po-=kcf").find(item.key) != std::string_view::npos);
        Check((item.key == 'k') == (item.number != 0));
        Check((item.key == 'c' || item.key == 'f') == !item.argument.empty());
        Check(item.key != 'f' || item.argument.find('=') != std::string::npos);
    }
    for (uint64_t tick = 0; tick < 48; ++tick) {
        p.ticks = tick;
        p.RunKeys();
        // Keys ahead: an item at this tick or a later one, wherever it stands.
        Check(p.KeysAhead() ==
              std::any_of(items.begin(), items.end(), [&](const port::KeyItem& i) { return i.tick >= tick; }));
    }
    p.options.keys.clear();
}

void MenuScript(port::Port& p, const std::string& text) {
    std::string error;
    if (!port::SetOption(p.options, "--menu", text, error)) return;
    port::MenuScriptParts& script = p.options.menu;
    Check(!script.empty() && script.keys.find(':') == std::string::npos);
    // No picture: drawing one costs seconds here, and the file name would
    // be the fuzzer's.
    script.picture.clear();
    p.frame = script.frame;  // so that it acts now
    p.MenuScript();
    Check(!p.menu.menu.open);
    script = {};
}

}  // namespace

void fuzz::SetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t how = data[0];
    ++data;
    --size;
    if (how % 4 == 0 || how % 4 == 3) {
        Movie(data, size);
        return 0;
    }

    port::Port& p = ThePort();
    const QuietStderr quiet;  // a script's words it does not take are said on every input
    const uint64_t frame = p.frame;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (how % 4 == 1) {
        Keys(p, text);
    } else {
        MenuScript(p, text);
    }
    p.frame = frame;
    if ((how & 0x0C) == 0x0C) {
        p.paused = false;
        p.RunFrame();
    }

    // Back to the start's settings for the next input.
    arcrun::LoadFeatures("", "");
    arcrun::SetFastForward(false);
    arcrun::SetSlowMotion(1);
    p.paused = false;
    p.steps = 0;
    p.quit = false;
    p.coinHold = p.startHold = p.testHold = 0;
    return 0;
}
