#pragma once
// The port object: everything one run of the game program owns around the
// board, the start-up that builds it, the frame driver, save states and the
// files a run leaves behind.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/romset/romset.h"
#include "port/menu/menu.h"
#include "port/netplay/native_netplay.h"
#include "port/port_options.h"
#include "port/run_files.h"
#include "port/soundtrack/soundtrack.h"
#include "shared/file_writer.h"
#include "shared/wav_writer.h"

namespace port {

// The files a run writes because the player asked for them. Each is tried
// at the start where it can be, and told about once when it cannot be
// written; the run then ends with status 1.
enum class Output : uint8_t {
    Record,
    HashLog,
    Trace,
    DumpRam,
    Shots,
    StateSave,
    MenuPicture,
    AudioDump,
    SoundtrackDump,
    PresentTest,
    EntryList,
    NetLog,
    BusLog,  // the ARCRUN_BUS_LOG debug log, which the board tells about itself
    Eeprom,  // written back at the end of the run
    Count
};

// The option that names the output, as its messages begin, and what its
// file is to the run ("the hash log").
const char* OptionOf(Output output);
const char* RoleOf(Output output);

// A file the run writes, by the name it will have. `tried`: written later in
// the run, so tried at the start.
struct OutputName {
    Output output;
    std::string path;
    bool tried = false;
    bool readToo = false;  // read first, and written back (the EEPROM, the entry lists)
    // For --shot-every: the start of every picture's name (`path` is the
    // first picture's).
    std::string pictures = {};
};
// Every file the options ask the run to write (the EEPROM and the bus log
// among them).
std::vector<OutputName> OutputNames(const Options& options);

// An input movie: both players' pressed-bits words by the frame they start at.
struct Movie {
    std::map<uint64_t, uint32_t> entries;  // player 1 in the low half

    // Adds the file's entries; false when it cannot be read (`error` names
    // it and says why). A line that is neither an entry, a comment nor blank
    // is skipped and counted in `unread`.
    bool Load(const std::string& path, std::string& error, uint64_t& unread);
    bool Load(const std::string& path);
    // One line of movie text (without its line end) into the entries; false
    // when it is neither an entry, a comment nor blank.
    bool AddLine(const std::string& line);
    // Writes the movie text; false when the file cannot be written whole
    // (the older file, if any, is then kept), with "cannot write PATH: why".
    bool Save(const std::string& path) const;
    bool Save(const std::string& path, std::string& error) const;
};

class Port {
public:
    Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    ~Port();

    // Start-up: the ROM set, the board and everything around it, from
    // `options`. False with `error` filled when the run cannot start; with
    // `badCommandLine` set too when a --features item is refused (and
    // `usageWithRefusal`) or an output is a file the run reads or another
    // output.
    bool Init(std::string& error);
    // The end-of-run files: logs closed, recording, EEPROM, entry lists.
    // False when any output the player asked for could not be written.
    bool Finish();

    // Says once for each output, on one line beginning with its option,
    // that it could not be written (`error` names the path and the reason),
    // and marks the run as failed.
    void OutputFailed(Output output, const std::string& error);
    bool OutputTold(Output output) const { return (outputsTold >> unsigned(output)) & 1u; }
    bool OutputsFailed() const { return outputsTold != 0; }

    // One screen tick: true when at least one board frame ran.
    bool Tick();
    // One board frame with everything the port does around it.
    void RunFrame();
    // A front-end key: '-', '=', 'k' (with a command key), 'o', 'p'.
    void Key(char key, unsigned value);
    void RunCommand(uint64_t index);
    void MenuAct(Menu::Action action);

    // The picture the player sees: the board's with the HUD and the status
    // line (width the board's, 224 rows).
    void Shown(std::vector<uint32_t>& out) const;
    // The shown picture enlarged to 672 rows, for the menu to draw over.
    void MenuPicture(std::vector<uint32_t>& out, unsigned& width, unsigned& height) const;

    std::string StatePath(int slot) const;
    // The files of every save slot the menu offers.
    std::vector<std::string> StateSlots() const;
    bool SaveState(const std::string& path, std::string& error);
    bool LoadState(const std::string& path, std::string& error);
    uint32_t StateHash() const;

    // Netplay: set-up, the tick while it runs, and its end.
    bool InitNetplay(std::string& error);
    bool NetTick();
    bool EndNetplay();
    // The netplay hash of the current state: the EEPROM chained onto the
    // state hash.
    uint32_t NetHash() const;
    // The window title with the netplay player, status and frame after
    // `title`; `title` alone without netplay.
    std::string NetTitle(const std::string& title) const;
    // The menu key during netplay leaves the game (sets `quit`) and returns
    // true; without netplay false, and the caller opens the menu.
    bool MenuKeyLeaves();

    // Follows the custom soundtrack setting (before every frame).
    void SoundtrackFollow();
    // The custom soundtrack's folder: --soundtrack, else "soundtrack" beside
    // the settings file, else "".
    std::string SoundtrackFolder() const;
    // Runs frames ahead for lower latency (after every frame).
    void RunAhead();

    // Made-up input: steps the generator and sets `inputs` (port/made_up_input.cpp).
    void MakeUpInput();
    // The --keys items for the current tick (port/keys_script.cpp).
    void RunKeys();
    // Whether the --keys script holds an item for the current tick or a later one.
    bool KeysAhead() const;
    // The --menu script when it names the current frame (port/menu_script.cpp).
    void MenuScript();
    // The sound side's developer tests, after a board frame (port/sound_tools.cpp).
    void MusicTest();
    void SoundTest();

    Options options;
    bool badCommandLine = false;
    bool usageWithRefusal = false;
    std::unique_ptr<NetSession> net;
    std::string netError;
    uint32_t netHash = 0;
    arcrun::RomSet roms;
    std::unique_ptr<arcrun::Machine> machine;
    uint64_t frame = 0;
    uint16_t inputs[2] = {0, 0};
    uint8_t service = 0;
    uint8_t testHeld = 0;
    Movie replay;
    Movie recording;
    uint32_t lastRecorded = 0xFFFFFFFF;
    recomp::OutputFile hashFile;  // --hash-log, open from Init to Finish
    uint64_t autoState = 0;
    uint16_t autoInputs[4] = {0, 0, 0, 0};
    Menu menu;
    uint64_t ticks = 0;
    bool paused = false;
    int32_t steps = 0;
    int32_t coinHold = 0;
    int32_t startHold = 0;
    int32_t testHold = 0;
    bool quit = false;
    SoundtrackPlayer soundtrack;
    bool soundtrackOn = false;
    int32_t soundtrackChoice = 0;
    uint64_t musicStart = 0;
    uint64_t musicLastSound = 0;
    uint64_t musicIndex = 0;
    uint64_t soundState = 0;
    uint16_t soundCounter = 0;
    size_t frameSoundStart = 0;  // where this frame's samples begin in the board's buffer

    // Kept from frame to frame for this run only, so a second run in the
    // same process starts as a new process would.
    recomp::OutputFile traceFile;  // --trace, open from Init to Finish
    uint32_t outputsTold = 0;  // a bit for each Output that failed and was told
    std::vector<uint32_t> shot;          // --shot-every's picture: reused, so a shot does not allocate anew
    std::vector<uint8_t> aheadState;     // run-ahead's real frame: reused, so saving allocates nothing
    bool aheadFailureTold = false;       // run-ahead's put-back failure is reported once a run
    bool eepromAside = false;    // the EEPROM file had another size: keep it before writing
    bool eepromUnread = false;   // the EEPROM file could not be read: never written
    recomp::FileIdentity eepromRead;  // the EEPROM file that was read, the one to set aside

private:
    // Every file the run may read or write, as each role names its own
    // (port/port_run_files.cpp).
    std::vector<RunFile> RunFiles() const;
    // False, with the refusal's line, when an output is a file the run
    // reads or another output; else the files read are guarded until the
    // run's last write.
    bool CheckRunFiles(std::string& error) const;
    // Opens the logs and tries the files written later (port/port_outputs.cpp).
    bool OpenOutputs(std::string& error);
    // Closes the logs, telling a write that failed at the end.
    void CloseOutputs();
    // Says of each output scheduled at a frame the run never reached that
    // it was not written.
    void TellUnreached();
    // --trace LOW-HIGH:FILE: those work-RAM bytes appended after every frame.
    void Trace();
    // --dump-ram's four files, --shot-every's picture.
    void DumpRam(const std::string& path);
    void Shot();
    // Moves a wrongly sized EEPROM file to NAME.bad before it is written
    // over; false (and nothing is written) when it cannot be moved.
    bool KeepEepromAside();
};

// --- small file helpers the port's parts share ------------------------------

// Merges recorded addresses into a sorted list file, one per line in
// `format`; rewrites the file only when it gains an address (or was empty or
// missing) and reports the count on standard error. False with `error` when
// the list could not be read or written (it is then left as it was).
bool MergeEntryList(const std::string& path, const std::vector<uint32_t>& recorded, const char* format,
                    std::string& error);

// --- the headless run ---------------------------------------------------------

// Frames until --frames or quit, with the WAV dumps and the present test;
// 0, or 1 when the present test failed (a dump that could not be written is
// told through OutputFailed).
int RunHeadless(Port& port);

// The last shown picture drawn off screen as the display features have it,
// into the --present-test file; 0, or 1 on any failure.
int PresentTest(Port& port);

// The WAV dumps' formats: 16-bit board sound and the soundtrack's floats.
recomp::WavFormat BoardDumpFormat();
recomp::WavFormat MusicDumpFormat(int32_t rate);

// The silent values a soundtrack dump holding `written` values takes before
// a frame's `fresh` ones, so that this frame's music starts where the frame
// count says.
size_t SilenceBefore(uint64_t written, size_t fresh, int32_t rate, uint64_t frame);

}  // namespace port
