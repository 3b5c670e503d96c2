#pragma once
// The files of one run as a set: a file the run writes is none of the files
// it reads and none of the others it writes, whatever names lead to it (a
// second name by a link or a hard link, "..", a relative path).
#include <cstdint>
#include <string>
#include <vector>

namespace port {

// Where a name leads: the file there, by device and inode; or, for a file
// not made yet, the path a write would make it at (links followed as the
// file layer follows them, the working folder, "." and ".." resolved).
struct FilePlace {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string path;  // when it does not exist
    bool operator==(const FilePlace&) const = default;
};
FilePlace PlaceOf(const std::string& path);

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
