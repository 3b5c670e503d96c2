#pragma once
// The custom soundtrack player: the player's music files in place of the
// board's music, either one file per music code (songs mode) or every file
// of the folder in turn (playlist mode), one video frame of float stereo
// samples at a time, kept in step with the board's music record.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "board/soundtrack.h"
#include "port/soundtrack/decoders.h"

namespace port {

class SoundtrackPlayer {
public:
    struct Entry {
        std::string path;     // the file that replaces the code; empty: none
        double loopFrom = -1;  // seconds, from the ini's loop range
        double loopTo = -1;    // seconds; -1 when not given or not after loopFrom
        bool once = false;     // play to the end once instead of looping
        int32_t volume = 100;  // percent, 0 to 400
    };

    SoundtrackPlayer();
    ~SoundtrackPlayer();
    SoundtrackPlayer(const SoundtrackPlayer&) = delete;
    SoundtrackPlayer& operator=(const SoundtrackPlayer&) = delete;

    // Scans the folder and its soundtrack.ini, replaces the board's set of
    // replaced music, and returns the codes matched (songs mode) or the
    // files found (playlist mode). Prints nothing.
    uint32_t Open(const std::string& folder, arcrun::Soundtrack& soundtrack, bool shuffle);

    // entries[code].path, or empty past the entries.
    std::string FileFor(uint16_t code) const;

    // This video frame's music as left/right float pairs at `rate`.
    void Make(const arcrun::Soundtrack::State& state, bool playing, std::vector<float>& out);

    void Start(int32_t song);
    uint64_t Place(uint64_t pos) const;
    void SeekTo(uint64_t pos);
    void Playlist(const arcrun::Soundtrack::State& state, bool playing, std::vector<float>& out);
    void NextTrack();

    static constexpr uint64_t kUnset = ~uint64_t{0};
    static constexpr int kBufferFrames = 1024;
    static constexpr int kMaxChannels = 8;
    // Lines about files that cannot be played, per Open; each file is
    // reported once, and a folder of thousands of them says so in a line.
    static constexpr uint32_t kMaxReports = 32;

    int32_t volume = 100;
    std::vector<Entry> entries;
    std::unique_ptr<Decoder> decoder;
    int32_t code = -1;
    uint32_t requestsSeen = 0;
    uint64_t target = 0;
    uint64_t position = 0;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;
    bool once = false;
    bool ended = false;
    float gain = 0;
    int32_t rate = 0;
    std::vector<std::string> playlist;
    std::vector<uint64_t> order;
    uint64_t orderIndex = 0;
    bool shuffle = false;
    double carry = 0;

private:
    void Produce(uint64_t frames, float level, std::vector<float>& out);
    // A decoder for `path`, or none when it cannot be played; that is said
    // once, and the file is not tried again until the next Open.
    std::unique_ptr<Decoder> OpenFile(const std::string& path);
    void Fail(const std::string& path, const std::string& line);

    std::vector<float> buffer_;  // kBufferFrames x kMaxChannels, made once
    uint32_t reports_ = 0;
    // Files that could not be played since the last Open. Opening a damaged
    // file costs real work, and a playlist would retry it every frame.
    std::set<std::string> failed_;
    bool played_ = false;  // the playlist's open file gave sound
};

// The songs.txt table for the board's music codes (the port adds the header).
std::string SongList(const arcrun::Soundtrack& soundtrack);
// The text songs.txt begins with.
extern const char kSongsHeader[];

// The stems and ini sections tried for a music code, in order.
std::vector<std::string> NamesOf(uint16_t code);

using IniSections = std::map<std::string, std::map<std::string, std::string>>;

// The folder's own files: the song list the program keeps there, and the
// player's soundtrack.ini.
std::string SongListPath(const std::string& folder);
std::string SoundtrackIniPath(const std::string& folder);

// A file the custom soundtrack reads from its folder, or writes there.
struct SoundtrackFile {
    std::string path;
    const char* role;  // what it is to the run: "a music file of the soundtrack"
    bool written;      // the song list, which the program writes (and reads first)
};
// Every file the soundtrack may read or write for `folder`, whichever music
// plays: the song list, soundtrack.ini, each file of the folder with a
// music ending, and every file soundtrack.ini names (in a folder below, or
// from the root, of any ending).
std::vector<SoundtrackFile> SoundtrackFiles(const std::string& folder);
// soundtrack.ini: section name to key to value; empty when unreadable.
IniSections ReadIni(const std::string& path);

// "90", "1:30", "1:02:03.5" in seconds; a part that is no number counts 0.
double Seconds(std::string_view text);
std::string Lower(std::string_view text);
std::string Trim(std::string_view text);
// Case-blind order in which digit runs compare as numbers: track2 < track10.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace port
