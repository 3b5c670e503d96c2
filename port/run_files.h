#pragma once
// The files of one run as a set: a file the run writes is none of the files
// it reads and none of the others it writes, whatever names lead to it (a
// second name by a link or a hard link, "..", a relative path), as the file
// layer's walk finds where each leads.
#include <string>
#include <vector>

namespace port {

// One file of the run. A role that reads and writes its own file (the
// EEPROM, the settings) is one entry, marked written.
struct RunFile {
    std::string option;  // the option that names it, as messages begin
    std::string role;    // what it is to the run: "the movie", "a file of the ROM set"
    std::string path;    // as named
    bool written = false;
};

// False, with one line in `error`, when a file the run writes is also
// another of its files: "--hash-log: PATH is also the movie (--movie); not
// written".
bool CheckRunFiles(const std::vector<RunFile>& files, std::string& error);

}  // namespace port
