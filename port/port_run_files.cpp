// The files of this run, read and written, gathered from the options for
// the check that no output is a file the run reads or another output.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "game/game.h"
#include "port/native_port.h"
#include "port/path_text.h"
#include "port/run_files.h"

namespace port {

namespace {

// The endings of the files the soundtrack folder's scan takes for music.
constexpr const char* kMusicEndings[] = {".ogg", ".oga", ".flac", ".mp3", ".wav"};

bool IsMusic(const std::filesystem::path& path) {
    const std::string ending = Lower(path.extension().string());
    for (const char* music : kMusicEndings)
        if (ending == music) return true;
    return false;
}

// The soundtrack folder's files: its song list (which the run writes), its
// ini file and its music files.
void SoundtrackFiles(const std::string& folder, const std::string& option, std::vector<RunFile>& files) {
    const std::filesystem::path at = TextPath(folder);
    files.push_back({option, "the soundtrack's song list", PathText(at / "songs.txt"), true});
    files.push_back({option, "a file of the soundtrack folder", PathText(at / "soundtrack.ini"), false});
    std::error_code error;
    std::filesystem::directory_iterator it(at, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        if (IsMusic(it->path()))
            files.push_back({option, "a file of the soundtrack folder", PathText(it->path()), false});
}

}  // namespace

bool Port::CheckRunFiles(std::string& error) const {
    std::vector<RunFile> files;
    for (const std::string& path : roms.files) files.push_back({"--rom", "a file of the ROM set", path, false});
    if (!options.movie.empty()) files.push_back({"--movie", "the movie", options.movie, false});
    if (!options.stateLoad.file.empty())
        files.push_back({"--state-load", "the state to load", options.stateLoad.file, false});
    // Written back when the menu changes a feature.
    if (!options.settings.empty()) files.push_back({"--settings", "the settings", options.settings, true});
    const std::string music = SoundtrackFolder();
    if (!music.empty() && arcrun::TheGame().soundCount != 0)
        SoundtrackFiles(music, options.soundtrack.empty() ? "--settings" : "--soundtrack", files);
    // The EEPROM and the entry lists are read too, and written back.
    for (const OutputName& out : OutputNames(options))
        files.push_back({OptionOf(out.output), RoleOf(out.output), out.path, true});
    return port::CheckRunFiles(files, error);
}

}  // namespace port
