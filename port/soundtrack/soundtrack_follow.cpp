// The port's side of the custom soundtrack: follows the custom_soundtrack
// feature, opens the player on the chosen folder when it is switched on,
// hands the music back to the board when it is switched off, and keeps the
// folder's songs.txt listing the names the player's files should have.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "game/game.h"
#include "port/native_port.h"
#include "port/path_text.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"

namespace port {

const char kSongsHeader[] =
    "The songs of Brawlmark a custom soundtrack can play: name the file as the first column (or\n"
    "the number, the second), with .ogg, .flac, .mp3 or .wav; or name it in soundtrack.ini.\n"
    "(With no file named for a song, the folder's files play as a playlist instead.)\n\n";

namespace {

void SwitchOff(arcrun::Soundtrack& soundtrack) {
    soundtrack.replacedMusic.clear();
    soundtrack.state.song = -1;
}

// Rewrites songs.txt only when its text changed, so a folder the player
// keeps under version control or a file manager's view stays untouched.
// Only the program's own list (it begins with the list's first line) or no
// file at all is written: a songs.txt of the player's (their notes, or a
// link to them), one that could not be read or that is no text is left as
// it is. Each is said once for each switch-on.
void KeepSongList(const std::string& folder, const arcrun::Soundtrack& soundtrack) {
    const std::string text = kSongsHeader + SongList(soundtrack);
    const std::string path = SongListPath(folder);
    std::string old, error;
    recomp::ReadStatus read = recomp::ReadWholeFile(path, old, error, recomp::FileKind::SongList);
    if (read == recomp::ReadStatus::Read && old == text) return;
    if (read == recomp::ReadStatus::Read && !(error = recomp::FirstLineNotText(path, old)).empty())
        read = recomp::ReadStatus::Refused;
    if (read == recomp::ReadStatus::Refused || read == recomp::ReadStatus::TooLarge) {
        std::fprintf(stderr, "soundtrack: cannot read %s\n", error.c_str());
        return;
    }
    const std::string_view header(kSongsHeader, std::string_view(kSongsHeader).find('\n') + 1);
    if (read == recomp::ReadStatus::Read && old.compare(0, header.size(), header) != 0) {
        std::fprintf(stderr, "soundtrack: %s is not this program's song list; left as it is\n",
                     recomp::ShownPath(path).c_str());
        return;
    }
    if (!recomp::WriteFile(path, text, error, recomp::FileKind::SongList))
        std::fprintf(stderr, "soundtrack: %s\n", error.c_str());
}

}  // namespace

std::string Port::SoundtrackFolder() const {
    if (!options.soundtrack.empty()) return options.soundtrack;
    if (!options.settings.empty()) return PathText(TextPath(options.settings).parent_path() / "soundtrack");
    return "";
}

void Port::SoundtrackFollow() {
    arcrun::Soundtrack& board = machine->soundtrack;
    if (arcrun::TheGame().soundCount == 0) {
        if (soundtrackChoice != 0) {
            soundtrackChoice = 0;
            soundtrackOn = false;
            SwitchOff(board);
        }
        return;
    }
    const int v = arcrun::FeatureValue("custom_soundtrack");
    if (v == soundtrackChoice) return;
    soundtrackChoice = v;
    soundtrackOn = v > 0;
    if (v <= 0) {
        SwitchOff(board);
        return;
    }

    const std::string folder = SoundtrackFolder();
    if (folder.empty()) return;
    const std::filesystem::path path = TextPath(folder);
    bool told = false;
    if (std::string error; options.soundtrack.empty() && !recomp::MakeFolder(folder, error)) {
        std::fprintf(stderr, "soundtrack: %s\n", error.c_str());
        told = true;
    }
    // What stands at the folder's name is said once when it is no folder:
    // the music is then the board's own.
    struct stat info {};
    const char* why =
        stat(path.c_str(), &info) != 0 ? std::strerror(errno) : recomp::NotWhatIsWanted(info.st_mode, true);
    // A folder the player may not list or enter is said as such, not as
    // each file in it that could not be read.
    if (!why && faccessat(AT_FDCWD, path.c_str(), R_OK | X_OK, AT_EACCESS) != 0) why = std::strerror(errno);
    if (why) {
        if (!told)
            std::fprintf(stderr, "soundtrack: cannot read the folder %s\n", recomp::PathAndReason(folder, why).c_str());
    } else {
        KeepSongList(folder, board);
    }

    const uint32_t count = soundtrack.Open(folder, board, v == 2);
    if (options.stats || std::getenv("ARCRUN_SOUNDTRACK_LOG")) {
        std::fprintf(stderr, "soundtrack: %u %s from %s\n", count,
                     soundtrack.playlist.empty() ? "songs" : "files as a playlist",
                     recomp::ShownPath(folder).c_str());
    }
}

}  // namespace port
