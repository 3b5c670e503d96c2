#pragma once
// Every reader of a player's file (settings, EEPROM, states, movies, colour
// files, music, ROM files) opens it through here, so that only a regular
// file is ever read. A folder, a named pipe or a device standing where a file
// should be is refused, and opening never waits: a pipe with no writer would
// otherwise stop the program for good, and a folder or /dev/zero "read whole"
// asks for more memory than there is.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace recomp {

// A missing file is told apart from a refused one: a first run has no EEPROM,
// no settings and no states yet, and that is no fault. A file larger than
// the reader's limit is a file all the same, only not one it can use.
enum class ReadStatus { Read, Missing, Refused, TooLarge };

constexpr uint64_t kAnySize = UINT64_MAX;

// On failure `error` is "PATH: why" on one line; the caller puts its own
// words before it ("cannot read the movie ...").
//
// Opens a regular file for reading in binary mode, closed on exec.
ReadStatus OpenForReading(const std::string& path, std::FILE*& file, std::string& error);

// The whole file; a file larger than `limit` bytes is refused unread.
ReadStatus ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, uint64_t limit = kAnySize);
ReadStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                         uint64_t limit = kAnySize);

// The next line without its "\n", however long: only its first `keep` bytes
// are kept and `cut` tells that more were dropped. False at the end of the
// file (or on a read error, which std::ferror then tells).
bool ReadLine(std::FILE* file, std::string& line, size_t keep, bool& cut);
bool ReadLine(std::FILE* file, std::string& line);

// A path as shown in a one-line message: control characters become "?" and
// a very long path is cut.
std::string ShownPath(const std::string& path);

}  // namespace recomp
