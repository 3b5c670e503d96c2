#pragma once
// The files of one run as a set: a file the run writes is none of the files
// it reads and none of the others it writes, whatever names lead to it (a
// second name by a link or a hard link, "..", a relative path), as the file
// layer's walk finds where each leads. The check is made before anything is
// written, and made again for the files the run reads right before each
// file is put in place, since a name may come to lead elsewhere meanwhile.
// The game program and the headless tool both take their set here.
#include <string>
#include <vector>

namespace port {

// One file of the run. A role that reads and writes its own file (the
// EEPROM, the settings) is one entry, marked written and read too.
struct RunFile {
    std::string option;  // the option that names it, as messages begin
    std::string role;    // what it is to the run: "the movie", "a file of the ROM set"
    std::string path;    // as named; for `pictures`, the start of their names
    bool written = false;
    bool readToo = false;   // written and read (only a file not written is read otherwise)
    bool pictures = false;  // the files PATH + frame digits + ".png", as many as the run makes
};

// Whether the run reads the file (so that nothing else may be put over it).
inline bool IsRead(const RunFile& file) { return !file.written || file.readToo; }

// The name --shot-every gives the picture of `frame`: the frame in at least
// six digits after the start the option names, whole however long.
std::string PictureName(const std::string& start, unsigned long long frame);

// False, with one line in `error`, when a file the run writes is also
// another of its files: "--hash-log: PATH is also the movie (--movie); not
// written".
bool CheckRunFiles(const std::vector<RunFile>& files, std::string& error);

// Keeps which files the run reads (those there now, by device and inode)
// and has the file layer's writer refuse, from here on, to put a file in
// place over one of them or remove one, but for the role that writes its
// own file back by the name it was read by: "cannot write PATH: it now
// leads to the movie (--movie), which this run reads". One set at a time:
// a new one replaces the last.
void GuardRunFiles(const std::vector<RunFile>& files);
// The writer goes unchecked again.
void EndRunFileGuard();

}  // namespace port
