#pragma once
// The file layer. Every file either program reads goes through this reader,
// every file it writes through file_writer.h; nothing else opens a player's
// file. Its rules, which hold for every file alike:
//  1. Only regular files. A folder, a named pipe, a device or a socket where
//     a file should be is refused with what it is. What stands at a name is
//     looked at before it is opened, so a device found there is never
//     opened; should the name be given another thing between that look and
//     the open, what was opened is looked at again and refused, never read
//     or written.
//  2. A bound for each kind of file (kFileBounds). A larger file is refused
//     unread ("larger than N bytes"), never read whole; of one that grows
//     past it once open, nothing past it is read but the one byte at the
//     bound that tells it grew, and the read fails. A kind the programs
//     read back is never written larger than its bound.
//  3. Never wait. Every open that could meet a named pipe is made without
//     waiting (O_NONBLOCK); a pipe so opened is refused at once, never read
//     or written.
//  4. Never write over what could not be read. The writer leaves alone a
//     file it cannot read or that is read-only; a caller whose read of a
//     file failed, or found content not of the file's kind (a line no such
//     file holds, bytes that are no text), does not write that file back.
//  5. Links are followed: a read reads where the link leads, a write
//     replaces the file there (a dangling link's file is made, its folders
//     too) and leaves the link. A link loop is refused and left alone. The
//     layer walks each path itself and follows a link, the last name's or a
//     folder's, only as the kernel's guard for shared folders would
//     (fs.protected_symlinks), whatever the machine's setting: in a sticky
//     folder everyone may write, only a link of the process's own user or
//     of the folder's owner; any other is refused and nothing is read,
//     written, made or moved through it. A folder there of any other user
//     is refused alike, for reading as for writing: all it holds is that
//     user's to plant. A link of the system's to a file or folder that was
//     deleted ("/dev/fd/3" when "x.log" was removed) leads to no path and
//     is refused alike. Only links count toward the walk's bound on links.
//  6. Temporary files are always new: an unpredictable name beside the
//     target, opened with O_CREAT|O_EXCL|O_NOFOLLOW, so that nothing already
//     at that name (a pipe, a link) is ever opened; made for the owner
//     alone and given the file's final mode before its first byte. The
//     name holds as much of the target's as fits within the longest name
//     the folder takes, so any name the file system takes can be written.
//     A write that fails, or is dropped, removes the folders it made (each
//     only while empty) with its temporary file.
//  7. A failure is said once, on one line, with the path (ShownPath) and the
//     reason, where the player looks (standard error, or the launcher's page).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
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
    Count           // not a kind: how many there are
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

// A row for every kind, in the order of FileKind: a kind left out, or one
// out of its place, does not build.
static_assert(sizeof kFileBounds / sizeof kFileBounds[0] == size_t(FileKind::Count));
static_assert([] {
    for (size_t i = 0; i < size_t(FileKind::Count); ++i)
        if (kFileBounds[i].kind != FileKind(i)) return false;
    return true;
}());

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
// The stream reads nothing past `bound` but the byte at it, which tells
// that the file grew: a read that reaches the bound of a file grown past
// it, or a seek to its end, fails with errno EFBIG (std::ferror tells)
// rather than ending quietly. It has no descriptor (fileno gives -1): its
// size is found by seeking to its end.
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

// Where a path leads as the layer walks it (its links followed by the
// layer's rules, "." and ".." taken as the walk takes them): the file
// there, or, for a file not made yet, the deepest folder on the way that is
// there and the names a write would make below it. Two paths that lead to
// one place give equal places. False when the walk stops (a loop, a link
// the layer does not follow, a folder it cannot enter).
struct PathPlace {
    uint64_t device = 0;  // of the file, or of the folder it would be made in
    uint64_t inode = 0;
    std::string unmade;   // the names below that folder; empty for a file that is there
    bool operator==(const PathPlace&) const = default;
};
bool PlaceOf(const std::string& path, PathPlace& place);

// How a text reader's lines end, and how much of one it keeps.
struct LineRules {
    size_t keep = std::string::npos;  // bytes of a line kept; more are read and dropped
    bool loneCrEnds = false;          // "\r\n" and a lone "\r" end a line too
};

// The next line without its end, however long: only its first `keep`
// bytes are kept and `cut` tells that more were dropped. A line ends at
// "\n" (a "\r" before it stays in the line), or with loneCrEnds also at
// "\r\n" or a lone "\r". False at the end of the file, or on a read error,
// which std::ferror then tells (the line it cut short is dropped).
bool ReadLine(std::FILE* file, std::string& line, const LineRules& rules, bool& cut);
bool ReadLine(std::FILE* file, std::string& line);

// One line of a text file, as ReadLines hands it over.
struct TextLine {
    const std::string& text;
    uint64_t number;  // from 1
    bool cut;         // longer than the rules keep
};

// What a reader does with each line: null to go on, or what the line should
// have been ("an address") when no file of the reader's kind holds such a
// line.
using LineTaker = std::function<const char*(const TextLine& line)>;

// The text file at `path` read line by line, every text reader's one loop.
// Each line goes to `take`, which may end the read: the file is then not
// of its kind, Refused, "PATH: line N is not WHAT: TEXT". A read that fails
// part way is Refused too (TooLarge for a file grown past its bound) with
// the reason the stream had. The lines taken before either stay with the
// caller, which must not act on them: only Read means the whole file.
ReadStatus ReadLines(const std::string& path, std::string& error, uint64_t bound, const LineTaker& take,
                     const LineRules& rules = {});
inline ReadStatus ReadLines(const std::string& path, std::string& error, FileKind kind, const LineTaker& take,
                            const LineRules& rules = {}) {
    return ReadLines(path, error, BoundOf(kind), take, rules);
}

// Why a read of a stream from OpenForReading failed part way: "PATH: why",
// where why is "larger than N bytes" for a file grown past its bound, or
// the system's reason; `code` is errno as the failed read left it.
std::string ReadFailure(const std::string& path, uint64_t bound, int code);

// Whether bytes can be text a player typed or a program wrote: no NUL byte.
// A picture, a movie, an archive or UTF-16 text holds one within its first
// bytes; a stray control byte a player left in a line is text all the same.
bool IsText(std::string_view bytes);
// For a reader's LineTaker: "text" when the line is not.
inline const char* NotText(const TextLine& line) { return IsText(line.text) ? nullptr : "text"; }

// "PATH: line N is not WHAT: TEXT", the one wording of a line that no file
// of the reader's kind holds; the line shown as paths are, cut short.
std::string LineNotTaken(const std::string& path, uint64_t number, std::string_view line, const char* what);

// For a file read whole: LineNotTaken for its first line that is not text,
// or "" when all of it is.
std::string FirstLineNotText(const std::string& path, std::string_view bytes);

// A path as shown in a one-line message: what a terminal would act on
// rather than show becomes a visible escape (C0 controls "\n", "\x1b";
// C1 controls and the line and paragraph separators "\u009b", "\u2028";
// the marks that turn the direction of the text after them, which would
// show the path as another name: U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069, "\u202e"), as does each byte that is not part of valid
// UTF-8 ("\xff"); an empty path shows as ''; a very long path is cut at a
// character boundary. Every message that names a path shows it through
// here.
std::string ShownPath(const std::string& path);

// What stands at a name when it is not what a caller wants there, a file
// or a folder, in the player's words ("a named pipe, not a file", "a file,
// not a folder"); null when it is.
const char* NotWhatIsWanted(mode_t mode, bool folder);

// "PATH: why" with the path shown as above.
std::string PathAndReason(const std::string& path, const char* why);

// The size in bytes of an open stream (the reader's, which has no
// descriptor, or any that can seek), by seeking to its end and back to
// where it stood. False when it cannot be told: a stream that cannot seek,
// or a file grown past its bound since it was opened (errno EFBIG).
bool StreamSize(std::FILE* file, uint64_t& size);

}  // namespace recomp
