// The custom soundtrack's folder as the port takes it up when the feature is
// switched on: the songs.txt check and rewrite, the folder listing with
// soundtrack.ini, and the choice of songs or a playlist, on a port started on
// the test set. Whatever the folder holds:
// - songs.txt, where it can be a file, ends up holding the song list when
//   it was missing or began with the list's header; any other is left as
//   it was;
// - in songs mode every chosen file is a regular file, the board's replaced
//   set is exactly the codes with a file, and every entry's volume and loop
//   are in range;
// - in playlist mode the list holds only music files, in natural order, and
//   the board hands every music code to it.
//
// Input: byte 0 (bit 0: shuffled; bit 1: music codes from the input instead
// of the set's; bit 2: the folder is missing); with bit 1 a count and that
// many codes (2 bytes each, low byte first); then parts split at NUL bytes:
// songs.txt ("" for none), soundtrack.ini, then folder entries
// "NAME\x01CONTENT". A name starting with ">" is made a folder, one with "@"
// a link to CONTENT.
#include <algorithm>
#include <cmath>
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
#include "port/soundtrack/soundtrack.h"

namespace {

namespace fs = std::filesystem;
using fuzz::Check;

struct Setup {
    port::Port port;
    std::vector<uint16_t> setCodes;

    Setup() {
        port.options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
        port.options.cpu = "interp";
        std::string error;
        if (!port.Init(error)) {
            std::fprintf(stderr, "soundtrack_folder_fuzz: %s\n", error.c_str());
            std::abort();
        }
        setCodes = port.machine->soundtrack.musicCodes;
        // Songs the game names, so stems and sections by name are reached.
        auto& songs = arcrun::TheGame().songs;
        songs.push_back({0x01, "Theme_Kaito", "Kaito's theme", false});
        songs.push_back({0x02, "Stage_Mirela", "Harbour at night", true});
        songs.push_back({0x1A, "Ending", "Ending", true});
    }
};

bool Replaced(const arcrun::Soundtrack& board, size_t code) {
    return code < board.replacedMusic.size() && board.replacedMusic[code];
}

bool MusicExtension(const fs::path& path) {
    const std::string e = port::Lower(path.extension().string());
    return e == ".ogg" || e == ".oga" || e == ".flac" || e == ".mp3" || e == ".wav";
}

void Make(const fs::path& folder, const std::string& entry) {
    const size_t split = entry.find('\x01');
    std::string name = entry.substr(0, std::min<size_t>(split, 100));
    const std::string content = split == std::string::npos ? "" : entry.substr(split + 1);
    const char kind = name.empty() ? 0 : name[0];
    if (kind == '>' || kind == '@') name.erase(0, 1);
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name == "." || name == "..") return;
    std::error_code ignored;
    const fs::path path = folder / name;
    if (kind == '>') {
        fs::create_directory(path, ignored);
    } else if (kind == '@') {
        fs::create_symlink(content, path, ignored);
    } else {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
}

// Made before the first input; lives to the end: the registry refers to its song rows.
Setup& TheSetup() {
    static Setup* const setup = new Setup;
    return *setup;
}

}  // namespace

void fuzz::SetUp() { TheSetup(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup* const setup = &TheSetup();
    if (size < 1) return 0;
    const QuietStderr quiet;  // what the folder holds that cannot be used is said on every input
    port::Port& p = setup->port;
    arcrun::Soundtrack& board = p.machine->soundtrack;
    const uint8_t how = data[0];

    size_t at = 1;
    board.musicCodes = setup->setCodes;
    if (how & 2) {
        board.musicCodes.clear();
        const size_t count = at < size ? std::min<size_t>(data[at++], 64) : 0;
        for (size_t i = 0; i < count && at + 1 < size; ++i, at += 2)
            board.musicCodes.push_back(uint16_t(data[at] | data[at + 1] << 8));
    }
    std::vector<std::string> parts(1);
    for (; at < size; ++at) {
        if (data[at] == 0) parts.emplace_back();
        else parts.back() += char(data[at]);
    }
    parts.resize(std::max<size_t>(parts.size(), 2));

    const fs::path folder = fuzz::Folder().path / "music";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!(how & 4)) {
        fs::create_directory(folder);
        if (!parts[0].empty()) Make(folder, "songs.txt\x01" + parts[0]);
        if (!parts[1].empty()) Make(folder, "soundtrack.ini\x01" + parts[1]);
        for (size_t i = 2; i < parts.size() && i < 40; ++i) Make(folder, parts[i]);
    }
    p.options.soundtrack = folder.string();

    const fs::path songs = folder / "songs.txt";
    const bool hadSongs = fs::is_regular_file(songs, ignored);
    const std::string before = hadSongs ? ReadAll(songs) : "";

    arcrun::SetFeatureValue("custom_soundtrack", 0);
    p.SoundtrackFollow();
    Check(board.replacedMusic.empty());
    arcrun::SetFeatureValue("custom_soundtrack", (how & 1) ? 2 : 1);
    p.SoundtrackFollow();
    Check(p.soundtrackOn);

    if (fs::is_regular_file(songs, ignored)) {
        const std::string now = ReadAll(songs);
        const std::string_view header(port::kSongsHeader, std::string_view(port::kSongsHeader).find('\n') + 1);
        if (hadSongs && before.compare(0, header.size(), header) != 0) {
            Check(now == before);  // the player's own file
        } else {
            // The program's own list, or one that is not text, left as it was.
            Check(now == port::kSongsHeader + port::SongList(board) || (hadSongs && now == before));
        }
    }

    const port::SoundtrackPlayer& player = p.soundtrack;
    if (!player.playlist.empty()) {
        Check(player.entries.empty());
        for (size_t i = 0; i < player.playlist.size(); ++i) {
            Check(MusicExtension(player.playlist[i]));
            if (i > 0) Check(!port::NaturalLess(player.playlist[i], player.playlist[i - 1]));
        }
        for (uint16_t code : board.musicCodes) Check(Replaced(board, code));
    } else {
        Check(board.replacedMusic.size() <= player.entries.size());
        for (size_t code = 0; code < player.entries.size(); ++code) {
            const port::SoundtrackPlayer::Entry& e = player.entries[code];
            Check(Replaced(board, code) == !e.path.empty());
            Check(player.FileFor(uint16_t(code)) == e.path);
            if (e.path.empty()) continue;
            Check(std::find(board.musicCodes.begin(), board.musicCodes.end(), code) != board.musicCodes.end());
            Check(fs::is_regular_file(port::PathOf(e.path), ignored));
            Check(e.volume >= 0 && e.volume <= 400);
            Check(e.loopFrom == -1 || (e.loopFrom >= 0 && e.loopFrom <= 1e7));
            Check(e.loopTo == -1 || (std::isfinite(e.loopTo) && e.loopTo > e.loopFrom));
        }
    }
    Check(player.volume >= 0 && player.volume <= 400);
    return 0;
}
