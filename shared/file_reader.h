#pragma once
// The file layer. Every file either program reads goes through this reader,
// every file it writes through file_writer.h; nothing else opens a player's
// file. Its rules, which hold for every file alike:
//  1. Only regular files. A folder, a named pipe, a device or a socket where
//     a file should be is refused with what it is; no device is ever opened.
//  2. A bound for each kind of file (kFileBounds). A larger file is refused
//     unread ("larger than N bytes"), never read whole; one that grows past
//     it once open is never read past it.
//  3. Never wait. A pipe is never opened for reading without O_NONBLOCK and
//     never opened for writing at all.
//  4. Never write over what could not be read. The writer leaves alone a
//     file it cannot read or that is read-only; a caller whose read of a
//     file failed does not write that file back.
//  5. Links are followed: a read reads where the link leads, a write
//     replaces the file there (a dangling link's file is made, its folders
//     too) and leaves the link. A link loop is refused and left alone.
//  6. Temporary files are always new: an unpredictable name beside the
//     target, opened with O_CREAT|O_EXCL|O_NOFOLLOW, so that nothing already
//     at that name (a pipe, a link) is ever opened.
//  7. A failure is said once, on one line, with the path (ShownPath) and the
//     reason, where the player looks (standard error, or the launcher's page).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace recomp {

// A missing file is told apart from a refused one: a first run has no EEPROM,
// no settings and no states yet, and that is no fault. A file larger than
// the reader's bound is a file all the same, only not one it can use.
enum class ReadStatus { Read, Missing, Refused, TooLarge };

// The kinds of file the programs read, each with its bound.
enum class FileKind {
    Settings,       // settings.ini with the bindings, launcher.ini
    SoundtrackIni,  // soundtrack.ini of a music folder
    SongList,       // songs.txt of a music folder
    Music,          // a music file (decoded as it plays, never read whole)
    Movie,          // an input movie
    State,          // a save state
    Eeprom,         // the settings EEPROM image
    Colours,        // a colour file or a saved colour set
    FrameData,      // frame_data.csv, the training mode's move log
    EntryList,      // a list of computed-jump targets for the translator
    RomFile,        // one file of a ROM set kept as a folder
    RomZip,         // a ROM set's zip
};

struct FileBound {
    FileKind kind;
    uint64_t bytes;
};

// Each bound is far above what such a file holds when it is what it should
// be, and far below what would stall a start or exhaust memory.
inline constexpr FileBound kFileBounds[] = {
    {FileKind::Settings, uint64_t(16) << 20},       // a few kilobytes in use
    {FileKind::SoundtrackIni, uint64_t(16) << 20},  // a line per song
    {FileKind::SongList, uint64_t(16) << 20},       // a line per song of the game
    {FileKind::Music, uint64_t(4) << 30},          // hours of uncompressed sound
    {FileKind::Movie, uint64_t(64) << 20},         // a line per change of input
    {FileKind::State, uint64_t(64) << 20},         // the board's archive is under 1 MB
    {FileKind::Eeprom, 128},                       // 64 words, exactly
    {FileKind::Colours, uint64_t(16) << 20},        // a line per colour
    {FileKind::FrameData, uint64_t(16) << 20},     // a line per move logged
    {FileKind::EntryList, uint64_t(16) << 20},     // a line per program address
    {FileKind::RomFile, uint64_t(64) << 20},       // the largest file of a set is a few MB
    {FileKind::RomZip, uint64_t(1) << 30},         // the whole set, packed
};

constexpr uint64_t BoundOf(FileKind kind) {
    for (const FileBound& b : kFileBounds)
        if (b.kind == kind) return b.bytes;
    return 0;
}

// Which file was read: what a caller checks before acting on the name again
// (setting a file aside must move the very file that was read).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    bool operator==(const FileIdentity&) const = default;
};

// On failure `error` is "PATH: why" on one line; the caller puts its own
// words before it ("cannot read the movie ...").
//
// Opens a regular file of at most `bound` bytes for reading in binary mode,
// closed on exec. `identity`, when given, tells which file was opened.
// The stream never reads at or past `bound`: should the file grow past it
// once open, a read that reaches it, or a seek to the end, fails with errno
// EFBIG (std::ferror tells) rather than ending quietly. It has no
// descriptor (fileno gives -1): its size is found by seeking to its end.
ReadStatus OpenForReading(const std::string& path, std::FILE*& file, std::string& error, uint64_t bound,
                          FileIdentity* identity = nullptr);
inline ReadStatus OpenForReading(const std::string& path, std::FILE*& file, std::string& error, FileKind kind,
                                 FileIdentity* identity = nullptr) {
    return OpenForReading(path, file, error, BoundOf(kind), identity);
}

// The whole file; a file larger than `bound` bytes is refused unread.
ReadStatus ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, uint64_t bound,
                         FileIdentity* identity = nullptr);
ReadStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, uint64_t bound,
                         FileIdentity* identity = nullptr);
inline ReadStatus ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, FileKind kind,
                                FileIdentity* identity = nullptr) {
    return ReadWholeFile(path, bytes, error, BoundOf(kind), identity);
}
inline ReadStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                                FileKind kind, FileIdentity* identity = nullptr) {
    return ReadWholeFile(path, bytes, error, BoundOf(kind), identity);
}

// Whether `path` still names the file `identity` describes.
bool SameFile(const std::string& path, const FileIdentity& identity);

// The next line without its "\n", however long: only its first `keep` bytes
// are kept and `cut` tells that more were dropped; a "\r" before the "\n"
// stays in the line. False at the end of the file, or on a read error,
// which std::ferror then tells (the line it cut short is dropped).
bool ReadLine(std::FILE* file, std::string& line, size_t keep, bool& cut);
bool ReadLine(std::FILE* file, std::string& line);

// A path as shown in a one-line message: control characters become visible
// escapes ("\n", "\x1b"), and a very long path is cut at a character
// boundary. Every message that names a path shows it through here.
std::string ShownPath(const std::string& path);

// "PATH: why" with the path shown as above.
std::string PathAndReason(const std::string& path, const char* why);

// The size in bytes of an open stream (the reader's, which has no
// descriptor, or any that can seek), by seeking to its end and back to
// where it stood. False when it cannot be told: a stream that cannot seek,
// or a file grown past its bound since it was opened (errno EFBIG).
bool StreamSize(std::FILE* file, uint64_t& size);

}  // namespace recomp
