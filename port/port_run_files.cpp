// The files of this run, read and written, as each role's own code names
// them, for the check that no output is a file the run reads or another
// output, at the start and again at each write.
#include <string>
#include <vector>

#include "game/frames.h"
#include "game/game.h"
#include "port/native_port.h"
#include "port/run_files.h"

namespace port {

std::vector<RunFile> Port::RunFiles() const {
    std::vector<RunFile> files;
    for (const std::string& path : roms.files) files.push_back({"--rom", "a file of the ROM set", path});
    if (!options.movie.empty()) files.push_back({"--movie", "the movie", options.movie});
    if (!options.stateLoad.file.empty())
        files.push_back({"--state-load", "the state to load", options.stateLoad.file});
    // Written back when the menu changes a feature, and the launcher's file
    // beside them when the feature is one of the launcher's.
    if (!options.settings.empty()) {
        files.push_back({"--settings", "the settings", options.settings, true, true});
        files.push_back({"--settings", "the launcher's file", arcrun::LauncherIniBeside(options.settings), true, true});
    }
    // The training mode's move log beside the settings, read and appended to.
    files.push_back({"--settings", "the frame data log", arcrun::fight::MoveLog::PathFor(options.settings), true, true});
    // The menu's save slots beside the EEPROM, saved and loaded whenever
    // the player picks one.
    for (const std::string& slot : StateSlots())
        files.push_back({"--eeprom", "a save slot of the in-game menu", slot, true, true});
    // The soundtrack may be switched on at any time in the run.
    const std::string music = SoundtrackFolder();
    if (!music.empty() && arcrun::TheGame().soundCount != 0) {
        const char* option = options.soundtrack.empty() ? "--settings" : "--soundtrack";
        for (const SoundtrackFile& file : SoundtrackFiles(music))
            files.push_back({option, file.role, file.path, file.written, file.written});
    }
    for (const OutputName& out : OutputNames(options)) {
        RunFile file{OptionOf(out.output), RoleOf(out.output), out.path, true, out.readToo};
        if (!out.pictures.empty()) {
            file.path = out.pictures;
            file.pictures = true;
        }
        files.push_back(std::move(file));
    }
    return files;
}

bool Port::CheckRunFiles(std::string& error) const {
    const std::vector<RunFile> files = RunFiles();
    if (!port::CheckRunFiles(files, error)) return false;
    GuardRunFiles(files);
    return true;
}

}  // namespace port
