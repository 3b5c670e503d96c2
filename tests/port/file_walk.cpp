// Every file the game program reads or writes, walked through the real
// brmark_app process with each kind of thing a player's folder may hold at
// its name: a folder, a named pipe, a device, a link to a device, a dangling
// link, a link loop, a file the player cannot read, a read-only file of the
// player's own, a 20 GB sparse file, a name whose folder is a file, another
// file of the run (a hard link to the ROM set's zip, to the parent's zip, to
// a loose ROM file, to a music file soundtrack.ini names; a link to the
// movie), a
// link another user planted in a folder everyone may write, a file that
// would pass its bound once written back, and content not of its kind. For
// each: the run neither hangs nor crashes, ends with the status the file's
// use gives, says what went wrong on one line naming the path, and leaves
// the player's file as it was unless the run was meant to write it (then
// through a link, never over it, with what a run on a fresh name writes).
//
// What it sees and what it cannot: only what the process does at each name,
// from outside; not how. A write the start-up's trial refuses never reaches
// the code that would write the file at the end, so a fault there (a file
// opened around the file layer, say) shows only in the rows that get past
// the trial: the dangling link and the huge file, where the written content
// is compared with a run's on a fresh name. Files the headless runs never
// reach are not walked (see kPlaces).
//
// kPlaces is the one list of those files. The options among them are the
// file options of the usage text, which a test below holds against it, so a
// new file option joins the walk or fails that test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "shared/file_reader.h"
#include "tests/port/soundtrack/soundtrack_files.h"
#include "tests/shared/not_a_file.h"
#include "tests/shared/temp_folder.h"
#include "tests/support/other_user.h"

namespace {

namespace fs = std::filesystem;
using recomp::BoundOf;
using recomp::FileKind;

const fs::path kSets = BRMARK_ROMSET_DIR;
const fs::path kSet = kSets / "brmark";

// A run that takes longer has hung: the slowest takes a few seconds, and a
// busy machine may take ten times that.
constexpr int kTimeLimit = 60;
constexpr uint64_t kHuge = uint64_t(20) << 30;

// What stands at a file's name.
enum class Kind {
    Folder,
    Pipe,
    Device,
    LinkToDevice,
    DanglingLink,
    LinkLoop,
    Unreadable,
    ReadOnly,
    Huge,
    ParentIsFile,
    TheRomZip,     // a hard link to the ROM set's zip the run reads
    TheMovie,      // a link to the movie the run replays
    TheParentZip,  // a hard link to the parent's zip beside the set's
    TheRomFile,    // a hard link to a file of a set of loose files the run reads
    TheMusicFile,  // a hard link to a music file soundtrack.ini names in a folder below its own
    TheMusicFileByRoot,  // ... and one it names from the root, of an ending of its own
    PlantedLink,   // another user's link, in a folder everyone may write, to a file of the player's
    PastTheBound,  // a file just under its bound, which the run's write-back would take past it
    NotItsKind,    // a file of another kind (a settings file for an entry list)
};

struct KindName {
    Kind kind;
    const char* name;
};
constexpr KindName kKinds[] = {
    {Kind::Folder, "Folder"},
    {Kind::Pipe, "Pipe"},
    {Kind::Device, "Device"},
    {Kind::LinkToDevice, "LinkToDevice"},
    {Kind::DanglingLink, "DanglingLink"},
    {Kind::LinkLoop, "LinkLoop"},
    {Kind::Unreadable, "Unreadable"},
    {Kind::ReadOnly, "ReadOnly"},
    {Kind::Huge, "Huge"},
    {Kind::ParentIsFile, "ParentIsFile"},
    {Kind::TheRomZip, "TheRomZip"},
    {Kind::TheMovie, "TheMovie"},
    {Kind::TheParentZip, "TheParentZip"},
    {Kind::TheRomFile, "TheRomFile"},
    {Kind::TheMusicFile, "TheMusicFile"},
    {Kind::TheMusicFileByRoot, "TheMusicFileByRoot"},
    {Kind::PlantedLink, "PlantedLink"},
    {Kind::PastTheBound, "PastTheBound"},
    {Kind::NotItsKind, "NotItsKind"},
};

// What the program does with a file.
enum class Use {
    Read,       // reads it; the run goes on without it or stops (readStatus)
    ReadWrite,  // reads it and writes it back (at the end, or on a change)
    Write,      // writes it, whatever was there before
    Folder,     // a folder whose files it reads and writes
};

// A file larger than its reader's bound is refused and left alone (songs.txt
// too, though the program makes it), or set aside under another name before
// the file is written anew (the EEPROM).
enum class TooLarge { Refused, SetAside };

// Where one case's files are.
struct Scene {
    fs::path player;    // the player's folder, where every file under test lies
    fs::path set;       // the test set as loose files, for a run on a good set
    std::string path;   // the file under test
    std::string music;  // the soundtrack folder
    std::string boot;   // a movie that makes the test set ask for music from frame 100
};

using Args = std::vector<std::string> (*)(const Scene&);

// What stands around the file: the set's other files, for a file of a set.
enum class Around { Nothing, Zips, LooseSet };

// The music file of a soundtrack folder, for the runs that play music.
constexpr char kMusicFile[] = "music/01.wav";

std::string OlderFile() { return "the player's older file\n"; }

// Player 2's second kick held at boot: the test set's music schedule.
constexpr char kBootMovie[] = "0 0000 0100\n10 0000 0000\n";
constexpr char kMovieHeader[] = "# arcrun input movie: frame player1 player2 (pressed bits, hex)\n";

// `head`, then lines made by `line` up to a few bytes short of `bound`, the
// rest a comment line: a file its reader takes whole, which any growth
// takes past the bound.
std::string NearBound(const std::string& head, uint64_t bound, std::string (*line)(size_t)) {
    const size_t size = size_t(bound) - 8;
    std::string text = head;
    text.reserve(size);
    for (size_t i = 0;; ++i) {
        const std::string next = line(i);
        if (text.size() + next.size() + 3 > size) break;
        text += next;
    }
    text += "#" + std::string(size - text.size() - 2, 'x') + "\n";
    return text;
}

std::string WavBytes() {
    const std::vector<uint8_t> wav = soundtrack_test::MakeWav(soundtrack_test::WavSpec{});
    return std::string(wav.begin(), wav.end());
}

struct Place {
    const char* name;
    const char* option;  // the option naming the file; "" for a file found beside another
    // The option a refusal of a file the run writes begins with ("" for one
    // no option names: the menu's save slots).
    const char* writtenAs = "";
    bool inUsage = true;
    Use use = Use::Read;
    const char* at = "";  // below the player's folder
    Args args = nullptr;  // besides --headless --frames and, unless they name one, --rom
    std::string (*good)() = OlderFile;  // what a good file there holds
    bool holdsState = false;            // a good file there is a state, made by a run of the program
    Around around = Around::Nothing;
    bool missingIsFault = false;  // a run on a missing file says so (else: a first run, quietly)
    bool folderTaken = false;     // a folder at the name is taken as one (a set of loose files)
    bool triedAtStart = false;  // the program tries the write before it reads the file
    int readStatus = 0;   // when it cannot be read
    int writeStatus = 0;  // when it cannot be written
    uint64_t bound = 0;   // the reader's bound
    TooLarge tooLarge = TooLarge::Refused;
    int usual = 0;        // the status of a run where all is well
    const char* alsoNamed = "";  // a line of a good run that names the path
    bool menuSays = false;       // failures are said on the in-game menu, not on standard error
    bool music = false;          // the run must last until the game plays music
    bool gpu = false;            // the run draws with the GPU path
    bool busLog = false;         // the file is named by ARCRUN_BUS_LOG, not by an option
    std::string (*nearBound)() = nullptr;  // good content just under the bound, which grows when written back
    std::string (*foreign)() = nullptr;    // content of another kind of file
    const char* foreignSaid = "";          // ... and why the reader refuses it
    std::string (*written)() = nullptr;    // what a run writes there, when the test knows it itself
    // Of what a run writes there, the part that is the same from run to
    // run, when not all of it is.
    std::string (*steady)(const std::string& written) = nullptr;
};

// The first line of a text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

std::vector<std::string> Words(std::initializer_list<std::string> words) { return words; }

// A run long enough for the test set to ask for music, with the custom
// soundtrack on.
void MusicRun(const Scene& s, std::vector<std::string>& args) {
    args.insert(args.end(), {"--movie", s.boot, "--features", "custom_soundtrack", "--soundtrack", s.music});
}

// The one list of the files the game program reads or writes. Not here,
// since no headless run reaches them: launcher.ini (read only when the
// program, started bare, hands over to a launcher beside it), frame_data.csv
// (nothing in this game starts the move log) and the palettes folder (this
// game registers no colours).
const Place kPlaces[] = {
    // The ROM set: its zip and the parent's zip beside it, or loose files.
    {.name = "RomZip", .option = "--rom", .at = "sets/brmark.zip",
     .args = [](const Scene& s) { return Words({"--rom", s.path}); },
     .good = [] { return brmark_test::ReadBytes(kSets / "brmark.zip"); }, .around = Around::Zips,
     .missingIsFault = true, .folderTaken = true, .readStatus = 1, .bound = BoundOf(FileKind::RomZip)},
    {.name = "ParentZip", .option = "", .at = "sets/brmkp.zip",
     .args = [](const Scene& s) { return Words({"--rom", (s.player / "sets/brmark.zip").string()}); },
     .good = [] { return brmark_test::ReadBytes(kSets / "brmkp.zip"); }, .around = Around::Zips,
     .missingIsFault = true, .readStatus = 1, .bound = BoundOf(FileKind::RomZip)},
    {.name = "RomFile", .option = "", .at = "set/bmk.p01",
     .args = [](const Scene& s) { return Words({"--rom", (s.player / "set").string()}); },
     .good = [] { return brmark_test::ReadBytes(kSet / "bmk.p01"); }, .around = Around::LooseSet,
     .missingIsFault = true, .readStatus = 1, .bound = BoundOf(FileKind::RomFile)},
    // The player's folder: the EEPROM and the state slots beside it (saved
    // and loaded from the menu, its second and third rows), the settings.
    {.name = "Eeprom", .option = "--eeprom", .writtenAs = "--eeprom", .use = Use::ReadWrite, .at = "saves/eeprom.bin",
     .args = [](const Scene& s) { return Words({"--eeprom", s.path}); },
     .good =
         [] {
             std::string bytes(128, '\0');
             for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 37 + 11);
             return bytes;
         },
     .writeStatus = 1, .bound = BoundOf(FileKind::Eeprom), .tooLarge = TooLarge::SetAside},
    {.name = "SlotSavedFromTheMenu", .option = "", .use = Use::Write, .at = "saves/state1.bin",
     .args = [](const Scene& s) {
         return Words({"--eeprom", (s.player / "saves/eeprom.bin").string(), "--menu", "3:da"});
     },
     .menuSays = true},
    {.name = "SlotLoadedFromTheMenu", .option = "", .at = "saves/state1.bin",
     .args = [](const Scene& s) {
         return Words({"--eeprom", (s.player / "saves/eeprom.bin").string(), "--menu", "3:dda"});
     },
     .holdsState = true, .bound = BoundOf(FileKind::State), .menuSays = true},
    {.name = "Settings", .option = "--settings", .at = "settings.ini",
     .args = [](const Scene& s) { return Words({"--settings", s.path}); },
     .good = [] { return std::string("# the player's own\n[features]\n"); }, .bound = BoundOf(FileKind::Settings)},
    // A feature set as the menu sets one, written through to the file.
    {.name = "SettingsChanged", .option = "", .writtenAs = "--settings", .use = Use::ReadWrite, .at = "settings.ini",
     .args = [](const Scene& s) { return Words({"--settings", s.path, "--keys", "2:fdisplay_crt=1"}); },
     .good = [] { return std::string("# the player's own\n[features]\n"); }, .bound = BoundOf(FileKind::Settings),
     .nearBound =
         [] {
             return NearBound("# the player's own\n[features]\n", BoundOf(FileKind::Settings),
                              [](size_t) { return std::string("# a note of the player's\n"); });
         }},
    // Movies and states.
    {.name = "Movie", .option = "--movie", .at = "movie.txt",
     .args = [](const Scene& s) { return Words({"--movie", s.path}); },
     .good = [] { return std::string("10 0001 0000\n20 0000 0000\n"); }, .missingIsFault = true, .readStatus = 1, .bound = BoundOf(FileKind::Movie)},
    // The boot movie's input, recorded as it is replayed: its first entry
    // in the run's five frames.
    {.name = "Record", .option = "--record", .writtenAs = "--record", .use = Use::Write, .at = "movies/record.txt",
     .args = [](const Scene& s) { return Words({"--movie", s.boot, "--record", s.path}); }, .writeStatus = 1,
     .written = [] { return std::string(kMovieHeader) + "0 0000 0100\n"; }},
    {.name = "StateSave", .option = "--state-save", .writtenAs = "--state-save", .use = Use::Write,
     .at = "states/save.bin",
     .args = [](const Scene& s) { return Words({"--state-save", "3:" + s.path}); }, .writeStatus = 1},
    {.name = "StateLoad", .option = "--state-load", .at = "states/load.bin",
     .args = [](const Scene& s) { return Words({"--state-load", "3:" + s.path}); }, .holdsState = true,
     .missingIsFault = true, .bound = BoundOf(FileKind::State)},
    // What the test tools write.
    {.name = "DumpRam", .option = "--dump-ram", .writtenAs = "--dump-ram", .use = Use::Write, .at = "dumps/ram.bin",
     .args = [](const Scene& s) { return Words({"--dump-ram", "3:" + s.path}); }, .writeStatus = 1},
    {.name = "Trace", .option = "--trace", .writtenAs = "--trace", .use = Use::Write, .at = "logs/trace.bin",
     .args = [](const Scene& s) { return Words({"--trace", "0-f:" + s.path}); }, .writeStatus = 1},
    {.name = "HashLog", .option = "--hash-log", .writtenAs = "--hash-log", .use = Use::Write, .at = "logs/hashes.txt",
     .args = [](const Scene& s) { return Words({"--hash-log", s.path}); }, .writeStatus = 1},
    // The option names the start of the name; the frame number ends it.
    {.name = "Screenshot", .option = "--shot-every", .writtenAs = "--shot-every", .use = Use::Write,
     .at = "shots/shot_000005.png",
     .args = [](const Scene& s) {
         return Words({"--shot-every", "5:" + s.path.substr(0, s.path.size() - std::strlen("000005.png"))});
     },
     .writeStatus = 1},
    {.name = "PresentTest", .option = "--present-test", .writtenAs = "--present-test", .use = Use::Write,
     .at = "shots/present.png",
     .args = [](const Scene& s) { return Words({"--present-test", s.path}); }, .writeStatus = 1, .gpu = true},
    {.name = "MenuPicture", .option = "--menu", .writtenAs = "--menu", .inUsage = false, .use = Use::Write,
     .at = "shots/menu.png",
     .args = [](const Scene& s) { return Words({"--menu", "3::" + s.path}); }, .writeStatus = 1},
    {.name = "AudioDump", .option = "--audio-dump", .writtenAs = "--audio-dump", .use = Use::Write,
     .at = "dumps/sound.wav",
     .args = [](const Scene& s) { return Words({"--audio-dump", s.path}); }, .writeStatus = 1},
    {.name = "SoundtrackDump", .option = "--soundtrack-dump", .writtenAs = "--soundtrack-dump", .use = Use::Write,
     .at = "dumps/music.wav",
     .args = [](const Scene& s) {
         std::vector<std::string> args = {"--soundtrack-dump", s.path};
         MusicRun(s, args);
         return args;
     },
     .writeStatus = 1, .music = true},
    {.name = "EntryList", .option = "--record-entries", .writtenAs = "--record-entries", .use = Use::ReadWrite,
     .at = "entries.txt", .args = [](const Scene& s) { return Words({"--record-entries", s.path}); },
     .good = [] { return std::string("# the player's own\n000400\n"); }, .triedAtStart = true, .readStatus = 1,
     .writeStatus = 1, .bound = BoundOf(FileKind::EntryList), .alsoNamed = "entries: ",
     // Places no run reaches, past the 68000's 24 bits: every one the run
     // records is new.
     .nearBound =
         [] {
             return NearBound("# the player's own\n", BoundOf(FileKind::EntryList), [](size_t i) {
                 char line[16];
                 std::snprintf(line, sizeof line, "%07zX\n", 0x1000000 + i);
                 return std::string(line);
             });
         },
     .foreign = [] { return std::string("# the player's settings\n[features]\ndisplay_crt = 1\n"); },
     .foreignSaid = "line 2 is not an address, a comment or blank: [features]"},
    // Nobody answers on port 1: the run ends as a failed netplay does, 5,
    // after writing its log, whose last line says the connection was
    // refused or, when a busy machine made the first try come past the
    // time-out, that it timed out.
    {.name = "NetLog", .option = "--net-log", .writtenAs = "--net-log", .use = Use::Write, .at = "logs/net.txt",
     .args = [](const Scene& s) {
         return Words({"--net-join", "127.0.0.1:1", "--net-timeout", "100", "--net-log", s.path});
     },
     .writeStatus = 1, .usual = 5, .steady = FirstLine},
    // The custom soundtrack's folder and its files.
    {.name = "SoundtrackFolder", .option = "--soundtrack", .use = Use::Folder, .at = "music",
     .args = [](const Scene& s) { return Words({"--features", "custom_soundtrack", "--soundtrack", s.path}); }},
    {.name = "SongList", .option = "", .writtenAs = "--soundtrack", .use = Use::ReadWrite, .at = "music/songs.txt",
     .args = [](const Scene& s) { return Words({"--features", "custom_soundtrack", "--soundtrack", s.music}); },
     // An older list of the program's own, which it replaces.
     .good =
         [] {
             return std::string("The songs of Brawlmark a custom soundtrack can play: name the file as the first "
                                "column (or\nan older list\n");
         },
     .bound = BoundOf(FileKind::SongList)},
    {.name = "SoundtrackIni", .option = "", .at = "music/soundtrack.ini",
     .args = [](const Scene& s) { return Words({"--features", "custom_soundtrack", "--soundtrack", s.music}); },
     .good = [] { return std::string("volume = 90\n"); }, .bound = BoundOf(FileKind::SoundtrackIni)},
    // The board's own debug log, named by the environment: walked for the
    // other files of the run only.
    {.name = "BusLog", .option = "", .writtenAs = "ARCRUN_BUS_LOG", .inUsage = false, .use = Use::Write,
     .at = "logs/bus.txt", .args = [](const Scene&) { return Words({}); }, .writeStatus = 1, .busLog = true},
    // A headless run plays music only into its dump, which a music file
    // that cannot be read leaves unmade (status 1).
    {.name = "MusicFile", .option = "", .at = kMusicFile,
     .args = [](const Scene& s) {
         std::vector<std::string> args = {"--soundtrack-dump", (s.player / "dumps/music.wav").string()};
         MusicRun(s, args);
         return args;
     },
     .good = WavBytes, .missingIsFault = true, .readStatus = 1, .bound = BoundOf(FileKind::Music), .music = true},
};


// The kinds that are another file of the run.
bool IsAnotherFile(Kind k) {
    return k == Kind::TheRomZip || k == Kind::TheMovie || k == Kind::TheParentZip || k == Kind::TheRomFile ||
           k == Kind::TheMusicFile || k == Kind::TheMusicFileByRoot;
}

bool Applies(const Place& p, Kind k) {
    if (p.busLog && !IsAnotherFile(k)) return false;
    switch (k) {
    case Kind::ParentIsFile:
        // Only a name the command line gives can have a file for its folder.
        return *p.option != '\0';
    case Kind::ReadOnly:
        // A read-only folder is one the player may well keep music in.
        return p.use != Use::Folder;
    case Kind::TheRomZip:
    case Kind::TheMovie:
    case Kind::TheParentZip:
    case Kind::TheRomFile:
    case Kind::TheMusicFile:
    case Kind::TheMusicFileByRoot:
        // A file the run writes, against the files it reads.
        return *p.writtenAs != '\0';
    case Kind::PlantedLink:
        return p.use != Use::Folder;
    case Kind::PastTheBound:
        return p.nearBound != nullptr;
    case Kind::NotItsKind:
        return p.foreign != nullptr;
    default:
        return true;
    }
}

// What a case should come to.
struct Expectation {
    enum After { Kept, Written, SetAside, SongsListed };
    int status = 0;
    bool failure = false;  // a line names the path ...
    std::string reason;    // ... followed by ": " and this, when not empty
    std::string also;      // ... or, for another file of the run, " is also " and this
    bool inFolder = false;  // ... or a file in the folder at the path, taken as a set of files
    After after = Kept;
};

std::string NotAFile(Kind k) {
    switch (k) {
    case Kind::Folder:
        return "a folder, not a file";
    case Kind::Pipe:
        return "a named pipe, not a file";
    default:
        return "a device, not a file";
    }
}

Expectation Expected(const Place& p, Kind k) {
    Expectation e;
    e.status = p.usual;
    auto fail = [&](int status, std::string reason) {
        e.failure = true;
        e.reason = std::move(reason);
        e.status = status != 0 ? status : p.usual;
        e.after = Expectation::Kept;
        return e;
    };
    // Another file of the run: refused as a command line is, before
    // anything is written.
    auto clash = [&](const char* what) {
        fail(2, "");
        e.also = what;
        return e;
    };
    if (k == Kind::TheRomZip || k == Kind::TheParentZip || k == Kind::TheRomFile)
        return clash("a file of the ROM set (--rom); not written");
    if (k == Kind::TheMusicFile || k == Kind::TheMusicFileByRoot)
        return clash("a music file of the soundtrack (--soundtrack); not written");
    if (k == Kind::TheMovie) return clash("the movie (--movie); not written");
    // Never followed: a read refused as one of a file that cannot be read,
    // a write as one that cannot be written. The reason is the file layer's.
    if (k == Kind::PlantedLink)
        return fail(p.use == Use::Write || p.triedAtStart ? p.writeStatus : p.readStatus,
                    "a link another user put in a shared folder");
    // Not written back, and said: by the writer, which would make a file
    // its reader refuses, or by the reader, which met a line no such file
    // holds.
    if (k == Kind::PastTheBound)
        return fail(p.writeStatus, "it would be larger than " + std::to_string(p.bound) + " bytes");
    if (k == Kind::NotItsKind) return fail(p.writeStatus, p.foreignSaid);
    if (p.use == Use::Folder) {
        // The folder itself is the usual case, where the program lists the
        // songs; anything else there, or nothing, is said and the run goes
        // on without music.
        if (k == Kind::Folder) {
            e.after = Expectation::SongsListed;
            return e;
        }
        return fail(0, "");
    }
    if (p.use != Use::Write) {
        switch (k) {
        case Kind::Folder:
            if (p.folderTaken) {
                fail(p.readStatus, "");
                e.inFolder = true;
                return e;
            }
            [[fallthrough]];
        case Kind::Pipe:
        case Kind::Device:
        case Kind::LinkToDevice:
            return fail(p.readStatus, NotAFile(k));
        case Kind::LinkLoop:
            return fail(p.readStatus, std::strerror(ELOOP));
        case Kind::Unreadable:
            if (p.triedAtStart) return fail(p.writeStatus, "the file there cannot be read, so it is not written over");
            return fail(p.readStatus, std::strerror(EACCES));
        case Kind::Huge:
            if (p.tooLarge == TooLarge::Refused)
                return fail(p.readStatus, "larger than " + std::to_string(p.bound) + " bytes");
            if (p.tooLarge == TooLarge::SetAside) {
                // Said, but no failure: the file is kept under another name.
                e.failure = true;
                e.after = Expectation::SetAside;
                return e;
            }
            break;
        case Kind::DanglingLink:
        case Kind::ParentIsFile:
            // Missing: a first run's file, or one the player named wrongly.
            if (p.missingIsFault) return fail(p.readStatus, "");
            break;
        case Kind::ReadOnly:
        default:  // the kinds of another file of the run, above
            break;
        }
        if (p.use == Use::Read) return e;
    }
    switch (k) {
    case Kind::Folder:
    case Kind::Pipe:
    case Kind::Device:
    case Kind::LinkToDevice:
        return fail(p.writeStatus, NotAFile(k));
    case Kind::LinkLoop:
        return fail(p.writeStatus, std::strerror(ELOOP));
    case Kind::Unreadable:
        return fail(p.writeStatus, "the file there cannot be read, so it is not written over");
    case Kind::ReadOnly:
        return fail(p.writeStatus, "the file is read-only");
    case Kind::ParentIsFile:
        return fail(p.writeStatus, std::strerror(ENOTDIR));
    case Kind::DanglingLink:
        e.after = Expectation::Written;
        return e;
    case Kind::Huge:
        if (e.after != Expectation::SetAside) e.after = Expectation::Written;
        return e;
    default:
        return e;
    }
}

// What stood at a name, to tell whether the run changed it.
struct Snapshot {
    fs::file_type type = fs::file_type::not_found;
    std::string link;      // a link's target
    uint64_t size = 0;
    uint64_t inode = 0;
    uint32_t mode = 0;
    int64_t modified = 0;  // nanoseconds
    std::string bytes;     // a small regular file's content
    size_t entries = 0;    // a folder's
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const fs::path& path) {
    Snapshot s;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return s;
    s.type = fs::symlink_status(path).type();
    s.size = uint64_t(info.st_size);
    s.inode = uint64_t(info.st_ino);
    s.mode = uint32_t(info.st_mode);
    s.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    std::error_code ec;
    if (S_ISLNK(info.st_mode)) s.link = fs::read_symlink(path, ec).string();
    if (S_ISREG(info.st_mode) && info.st_size < (1 << 20)) s.bytes = brmark_test::ReadBytes(path);
    if (S_ISDIR(info.st_mode)) s.entries = size_t(std::distance(fs::directory_iterator(path, ec), {}));
    return s;
}

struct Outcome {
    int code = -1;  // exit status; 128 + signal; -1 when it did not end in time
    std::string err;
};

// The lines of `text` that hold `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

// The lines that name the file at `path`: the path not followed by more of
// a path (a longer name, or a file in the folder of that name).
std::vector<std::string> LinesNaming(const std::string& text, const std::string& path) {
    std::vector<std::string> lines;
    for (const std::string& line : LinesWith(text, path)) {
        for (size_t at = line.find(path); at != std::string::npos; at = line.find(path, at + 1)) {
            const size_t end = at + path.size();
            if (end == line.size() || (std::string_view(".-_/").find(line[end]) == std::string_view::npos &&
                                       !std::isalnum(static_cast<unsigned char>(line[end])))) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}

struct Case {
    const Place* place;
    Kind kind;
    const char* kindName;
};

// As ctest lists the case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.place->name << " with " << c.kindName; }

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Place& p : kPlaces)
        for (const KindName& k : kKinds)
            if (Applies(p, k.kind)) cases.push_back({&p, k.kind, k.name});
    return cases;
}

class FileWalk : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Case& c = GetParam();
        std::string pattern = (fs::temp_directory_path() / "brmark_walk_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        scratch_ = pattern;
        app_ = BRMARK_APP;
        if (c.kind == Kind::Unreadable || c.kind == Kind::ReadOnly) {
            // Root reads and writes every file: the program runs as another
            // user then, the player who owns the folder and its files, from
            // a folder that user can reach.
            other_ = std::make_unique<brmark_test::OtherUser>();
            ASSERT_TRUE(other_->ready()) << other_->error();
            app_ = other_->Program(BRMARK_APP);
            scene_.set = other_->Copy(kSet, "set");
            scene_.player = other_->OwnFolder("player");
            ASSERT_TRUE(other_->ready()) << other_->error();
        } else {
            scene_.set = kSet;
            scene_.player = scratch_ / "player";
            fs::create_directories(scene_.player);
        }
        scene_.music = (scene_.player / "music").string();
        scene_.boot = (scene_.player / "boot.txt").string();
        Put(scene_.boot, kBootMovie);
    }

    void TearDown() override {
        std::error_code ec;
        // A folder of mode 0 cannot be emptied by a user other than root.
        if (!locked_.empty()) chmod(locked_.c_str(), 0700);
        if (!scratch_.empty()) fs::remove_all(scratch_, ec);
        other_.reset();
    }

    // A folder in a player's folder, made by the test as the running user's
    // own, with the folders on the way.
    void Folder(const fs::path& folder) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        const std::string below = scene_.player.string() + "/";
        for (fs::path at = folder; at.string().rfind(below, 0) == 0; at = at.parent_path()) Own(at);
    }
    void Own(const fs::path& at) {
        if (other_ && other_->dropping() && lchown(at.c_str(), other_->uid(), other_->gid()) != 0 && errno != ENOENT)
            ADD_FAILURE() << "cannot give " << at << " away";
    }
    void Put(const fs::path& at, const std::string& bytes) {
        Folder(at.parent_path());
        std::ofstream(at, std::ios::binary | std::ios::trunc) << bytes;
        Own(at);
    }
    // The real file, linked where the test runs as itself and copied where
    // another user must read it.
    void Beside(const fs::path& from, const fs::path& at) {
        Folder(at.parent_path());
        if (other_) {
            Put(at, brmark_test::ReadBytes(from));
        } else {
            fs::create_symlink(from, at);
        }
    }

    // The place's surroundings: the set it runs on, the folders it needs.
    void Surround(const Place& p, const Scene& scene) {
        if (p.around == Around::Zips) {
            Beside(kSets / "brmark.zip", scene.player / "sets/brmark.zip");
            Beside(kSets / "brmkp.zip", scene.player / "sets/brmkp.zip");
        }
        if (p.around == Around::LooseSet)
            for (const auto& entry : fs::directory_iterator(kSet))
                Beside(entry.path(), scene.player / "set" / entry.path().filename());
        if (p.use != Use::Folder) Folder(scene.music);
        if (p.music && std::string(p.at) != kMusicFile) Put(scene.player / kMusicFile, WavBytes());
    }

    // What a run with the same options writes on a fresh name: the run's
    // own, in a player's folder of its own.
    std::string Reference(const Place& p) {
        Scene fresh = scene_;
        fresh.player = scratch_ / "reference";
        fresh.path = (fresh.player / p.at).string();
        fresh.music = (fresh.player / "music").string();
        Folder(fresh.player);
        Surround(p, fresh);
        const Outcome r = Run(p, fresh, {});
        EXPECT_EQ(r.code, p.usual) << r.err;
        return brmark_test::ReadBytes(fresh.path);
    }

    // The file the planted link leads to: the player's, in a folder of the
    // player's own.
    fs::path Victim() const { return scene_.player / "victim" / fs::path(scene_.path).filename(); }

    // A state of this build, made by a run of its own.
    std::string State() {
        const std::string at = (scratch_ / "good.bin").string();
        const Outcome r =
            RunAsSelf(BRMARK_APP, {"--headless", "--rom", kSet.string(), "--frames", "3", "--state-save", "2:" + at},
                      {}, scratch_);
        EXPECT_EQ(r.code, 0) << r.err;
        return brmark_test::ReadBytes(at);
    }

    // Puts the kind at the scene's path.
    void Plant(const Place& p, Kind k) {
        const fs::path at = scene_.path;
        if (k != Kind::ParentIsFile) Folder(at.parent_path());
        std::error_code ec;
        fs::remove_all(at, ec);
        switch (k) {
        case Kind::Folder:
            ASSERT_TRUE(brmark_test::Plant(at, brmark_test::NotAFile::Folder));
            break;
        case Kind::Pipe:
            ASSERT_TRUE(brmark_test::Plant(at, brmark_test::NotAFile::Pipe));
            break;
        case Kind::Device:
            // A device node of the test's own where it may make one (as root).
            ASSERT_TRUE(brmark_test::Plant(at, brmark_test::NotAFile::Zeros));
            break;
        case Kind::LinkToDevice:
            fs::create_symlink("/dev/zero", at);
            break;
        case Kind::DanglingLink:
            fs::create_symlink("elsewhere/" + at.filename().string(), at);
            break;
        case Kind::LinkLoop:
            fs::create_symlink(at.filename(), at);
            break;
        case Kind::Unreadable:
        case Kind::ReadOnly: {
            if (p.use == Use::Folder) {
                Folder(at);
                ASSERT_EQ(chmod(at.c_str(), 0), 0);
                locked_ = at;
                break;
            }
            Put(at, p.holdsState ? State() : p.good());
            ASSERT_EQ(chmod(at.c_str(), k == Kind::Unreadable ? 0 : 0444), 0);
            break;
        }
        case Kind::Huge: {
            const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, off_t(kHuge)), 0);
            close(fd);
            Own(at);
            break;
        }
        case Kind::ParentIsFile:
            Put(at.parent_path(), "a file where a folder should be\n");
            break;
        case Kind::TheRomZip:
            Put(scene_.player / "sets/brmark.zip", brmark_test::ReadBytes(kSets / "brmark.zip"));
            Put(scene_.player / "sets/brmkp.zip", brmark_test::ReadBytes(kSets / "brmkp.zip"));
            ASSERT_EQ(link((scene_.player / "sets/brmark.zip").c_str(), at.c_str()), 0) << std::strerror(errno);
            break;
        case Kind::TheMovie:
            fs::create_symlink(scene_.boot, at);
            break;
        case Kind::TheParentZip:
            Put(scene_.player / "sets/brmark.zip", brmark_test::ReadBytes(kSets / "brmark.zip"));
            Put(scene_.player / "sets/brmkp.zip", brmark_test::ReadBytes(kSets / "brmkp.zip"));
            ASSERT_EQ(link((scene_.player / "sets/brmkp.zip").c_str(), at.c_str()), 0) << std::strerror(errno);
            break;
        case Kind::TheRomFile:
            // Copies: the test set itself is never at stake. A file the set
            // reads last, not its first.
            for (const auto& entry : fs::directory_iterator(kSet))
                Put(scene_.player / "loose" / entry.path().filename(), brmark_test::ReadBytes(entry.path()));
            ASSERT_EQ(link((scene_.player / "loose/bmk.s02").c_str(), at.c_str()), 0) << std::strerror(errno);
            break;
        case Kind::TheMusicFile:
        case Kind::TheMusicFileByRoot: {
            const fs::path song = k == Kind::TheMusicFile ? fs::path(scene_.music) / "sub/theme.wav"
                                                          : scene_.player / "elsewhere/theme.track";
            Put(song, WavBytes());
            const std::string named = k == Kind::TheMusicFile ? "sub/theme.wav" : song.string();
            Put(fs::path(scene_.music) / "soundtrack.ini", "[title]\nfile=" + named + "\n");
            ASSERT_EQ(link(song.c_str(), at.c_str()), 0) << std::strerror(errno);
            break;
        }
        case Kind::PlantedLink: {
            // The system's folder for temporary files is such a folder.
            ASSERT_EQ(geteuid(), 0u) << "a link of another user's takes root to plant";
            const struct passwd* nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            Put(Victim(), p.holdsState ? State() : p.good());
            ASSERT_EQ(chmod(at.parent_path().c_str(), 01777), 0);
            fs::create_symlink(Victim(), at);
            ASSERT_EQ(lchown(at.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << std::strerror(errno);
            break;
        }
        case Kind::PastTheBound:
            Put(at, p.nearBound());
            break;
        case Kind::NotItsKind:
            Put(at, p.foreign());
            break;
        }
        Own(at);
    }

    Outcome RunAsSelf(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const fs::path& folder) {
        std::vector<std::string> words = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
        words.insert(words.end(), env.begin(), env.end());
        words.insert(words.end(), {"timeout", "-k", "10", std::to_string(kTimeLimit), program});
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string errPath = (scratch_ / "err.txt").string();
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int out = open("/dev/null", O_WRONLY);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
                chdir(folder.c_str()) != 0)
                _exit(126);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        Outcome r;
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // timeout's own word for a run it had to stop.
        if (r.code == 124 || r.code == 128 + SIGKILL) r.code = -1;
        r.err = brmark_test::ReadBytes(errPath);
        return r;
    }

    // The place's run in `scene`, with `extra` words after its own.
    Outcome Run(const Place& p, const Scene& scene, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--headless", "--frames", p.music ? "130" : "5"};
        std::vector<std::string> own = p.args(scene);
        own.insert(own.end(), extra.begin(), extra.end());
        if (std::find(own.begin(), own.end(), "--rom") == own.end())
            args.insert(args.end(), {"--rom", scene.set.string()});
        args.insert(args.end(), own.begin(), own.end());
        std::vector<std::string> env;
        // The Vulkan driver keeps allocations for the life of the process,
        // which the leak check cannot tell from ours.
        if (p.gpu) env = {"SDL_VIDEO_DRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
        if (p.busLog) env.push_back("ARCRUN_BUS_LOG=" + scene.path);
        if (!other_) return RunAsSelf(app_, args, env, scene.player);
        const auto r = other_->Run(app_, args, env, scene.player, std::chrono::seconds(kTimeLimit));
        return {r.code, r.err};
    }

    // The words a kind adds to the place's run: the other file of the run
    // it is.
    std::vector<std::string> KindWords(const Place& p, Kind k) const {
        if (k == Kind::TheRomZip || k == Kind::TheParentZip)
            return {"--rom", (scene_.player / "sets/brmark.zip").string()};
        if (k == Kind::TheRomFile) return {"--rom", (scene_.player / "loose").string()};
        const std::vector<std::string> own = p.args(scene_);
        const auto named = [&](const char* option) { return std::find(own.begin(), own.end(), option) != own.end(); };
        if (k == Kind::TheMovie && !named("--movie")) return {"--movie", scene_.boot};
        if ((k == Kind::TheMusicFile || k == Kind::TheMusicFileByRoot) && !named("--soundtrack"))
            return {"--soundtrack", scene_.music};
        return {};
    }

    fs::path scratch_;
    std::string app_;
    Scene scene_;
    std::unique_ptr<brmark_test::OtherUser> other_;
    fs::path locked_;  // a folder the test set to mode 0
};

TEST_P(FileWalk, SaidOnceNeitherHungNorLost) {
    const Case& c = GetParam();
    const Place& p = *c.place;
    fs::path at = scene_.player / p.at;
    if (c.kind == Kind::ParentIsFile) at = scene_.player / "plain" / at.filename();
    scene_.path = at.string();
    if (p.use == Use::Folder) scene_.music = scene_.path;
    Surround(p, scene_);
    Plant(p, c.kind);
    if (HasFatalFailure()) return;
    // What a later look compares: the file, or the file standing for its folder.
    const fs::path planted = c.kind == Kind::ParentIsFile ? at.parent_path() : at;
    const Snapshot before = Take(planted);
    const std::string victim = c.kind == Kind::PlantedLink ? brmark_test::ReadBytes(Victim()) : "";

    const Outcome r = Run(p, scene_, KindWords(p, c.kind));
    const Expectation e = Expected(p, c.kind);
    const std::string shown = recomp::ShownPath(scene_.path);
    SCOPED_TRACE("status " + std::to_string(r.code) + ", standard error:\n" + r.err);

    ASSERT_NE(r.code, -1) << "the run did not end in " << kTimeLimit << " s";
    EXPECT_LT(r.code, 128) << "the run ended by a signal";
    for (const char* report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(r.err.find(report), std::string::npos) << "a sanitizer's report";
    EXPECT_EQ(r.code, e.status);

    // Said once, on a line naming the path and why; a good run names it only
    // where it always does.
    const std::vector<std::string> named = e.inFolder ? LinesWith(r.err, shown) : LinesNaming(r.err, shown);
    if (e.failure && !p.menuSays) {
        const std::string because = !e.also.empty()     ? std::string(p.writtenAs) + ": " + shown + " is also " + e.also
                                    : e.reason.empty() ? shown
                                                       : shown + ": " + e.reason;
        EXPECT_FALSE(LinesWith(r.err, because).empty()) << "no line says \"" << because << "\"";
        EXPECT_EQ(named.size(), 1u) << "not one line names the path";
    } else if (!e.failure) {
        for (const std::string& line : named)
            EXPECT_TRUE(*p.alsoNamed && line.find(p.alsoNamed) != std::string::npos) << "said: " << line;
    }

    // The player's file: as it was, written (through a link, which stays),
    // or kept under another name and written anew.
    const Snapshot after = Take(planted);
    // What a written file holds: what the same run writes on a fresh name
    // (and, where the test knows it, what that is).
    auto writtenWhole = [&] {
        std::error_code ec;
        ASSERT_TRUE(fs::is_regular_file(at, ec)) << "nothing was written";
        ASSERT_LT(fs::file_size(at, ec), kHuge);
        const std::string written = brmark_test::ReadBytes(at);
        EXPECT_FALSE(written.empty());
        const auto steady = [&](const std::string& text) { return p.steady ? p.steady(text) : text; };
        EXPECT_TRUE(steady(written) == steady(Reference(p)))
            << "what was written is not what a run writes on a fresh name";
        if (p.written) {
            EXPECT_EQ(written, p.written());
        }
    };
    switch (e.after) {
    case Expectation::Kept:
        EXPECT_TRUE(after == before) << scene_.path << " was changed";
        if (c.kind == Kind::PlantedLink) {
            EXPECT_TRUE(brmark_test::ReadBytes(Victim()) == victim) << "the link was followed";
        }
        break;
    case Expectation::Written:
        if (before.type == fs::file_type::symlink) {
            EXPECT_EQ(after.type, fs::file_type::symlink) << "the link was replaced";
            EXPECT_EQ(after.link, before.link);
        }
        writtenWhole();
        break;
    case Expectation::SetAside: {
        std::error_code ec;
        EXPECT_EQ(fs::file_size(scene_.path + ".bad", ec), kHuge) << "the old file was not kept aside";
        writtenWhole();
        break;
    }
    case Expectation::SongsListed:
        // The list of the game's songs, for the player to name files by.
        EXPECT_EQ(brmark_test::ReadBytes(at / "songs.txt").rfind("The songs of Brawlmark", 0), 0u);
        break;
    }
    // Beside the name, and beside the file a dangling link leads to.
    if (p.use != Use::Folder) {
        std::vector<fs::path> places = {at};
        if (c.kind == Kind::DanglingLink) places.push_back(at.parent_path() / before.link);
        for (const fs::path& place : places)
            EXPECT_EQ(brmark_test::TemporariesBeside(place), 0u) << "a temporary file was left beside " << place;
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.place->name) + "_" + info.param.kindName;
}

INSTANTIATE_TEST_SUITE_P(Files, FileWalk, ::testing::ValuesIn(AllCases()), CaseName);

// The file options of the usage text: every one is walked above, and every
// option walked above as one of the usage's is still there.
TEST(FileWalkList, EveryFileOptionOfTheUsageIsWalked) {
    const std::string command = std::string("'") + BRMARK_APP + "' --help 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string usage;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) usage.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << usage;

    // "--option PLACEHOLDER": a placeholder that names a file, a folder or
    // the start of a name, or that ends in a file's ending (F.png).
    auto namesAFile = [](const std::string& placeholder) {
        for (const char* word : {"FILE", "PATH", "DIR", "FOLDER", "PFX"})
            if (placeholder.find(word) != std::string::npos) return true;
        const size_t dot = placeholder.rfind('.');
        return dot != std::string::npos && dot + 1 < placeholder.size() &&
               std::all_of(placeholder.begin() + long(dot) + 1, placeholder.end(),
                           [](char c) { return c >= 'a' && c <= 'z'; });
    };
    std::set<std::string> named;
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < usage.size() && (std::islower(static_cast<unsigned char>(usage[end])) || usage[end] == '-'))
            ++end;
        if (end == at + 2 || end + 1 >= usage.size() || usage[end] != ' ' ||
            std::isspace(static_cast<unsigned char>(usage[end + 1])))
            continue;
        const size_t stop = usage.find_first_of(" \n", end + 1);
        if (namesAFile(usage.substr(end + 1, stop - end - 1))) named.insert(usage.substr(at, end - at));
    }
    ASSERT_FALSE(named.empty()) << usage;

    std::set<std::string> walked;
    for (const Place& p : kPlaces)
        if (*p.option && p.inUsage) walked.insert(p.option);
    for (const std::string& o : named) EXPECT_TRUE(walked.count(o)) << o << " names a file and is not walked";
    for (const std::string& o : walked) EXPECT_TRUE(named.count(o)) << o << " is walked but not in the usage";
}

}  // namespace
