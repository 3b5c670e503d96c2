// The soundtrack folder: which file plays for which music code, the ini
// that adjusts it, and the playlist when no file is named for any code.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "game/game.h"
#include "port/soundtrack/soundtrack.h"
#include "shared/file_reader.h"

namespace port {

namespace fs = std::filesystem;

namespace {

// A loop time past this (about 116 days) is a typing error, and past it the
// product with the rate would no longer fit the frame counters.
constexpr double kMaxLoopSeconds = 1e7;

const arcrun::Song* SongRow(int code) {
    for (const arcrun::Song& row : arcrun::TheGame().songs) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// The endings the folder's scan takes for music files.
constexpr const char* kMusicEndings[] = {".ogg", ".oga", ".flac", ".mp3", ".wav"};

bool IsMusicExtension(const std::string& extension) {
    for (const char* music : kMusicEndings)
        if (extension == music) return true;
    return false;
}

// The file a `file=` line of soundtrack.ini names: a path from the folder,
// or one from the root.
std::string NamedMusic(const std::string& folder, const std::string& value) {
    return !value.empty() && value[0] == '/' ? value : (fs::path(PathOf(folder)) / PathOf(value)).string();
}

// The ini's sections, quietly; false (with `error`) when it was there but
// could not be read whole.
bool ReadIniSections(const std::string& path, IniSections& ini, std::string& error) {
    ini.clear();
    std::string section;
    const auto take = [&](const recomp::TextLine& raw) -> const char* {
        std::string line = Trim(raw.text);
        if (line.empty() || line[0] == '#' || line[0] == ';') return nullptr;
        if (line[0] == '[') {
            size_t close = line.find(']');
            if (close == std::string::npos) return nullptr;
            section = Lower(Trim(std::string_view(line).substr(1, close - 1)));
            ini[section];  // a section with no keys still names itself
            return nullptr;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos) return nullptr;
        std::string key = Lower(Trim(std::string_view(line).substr(0, equals)));
        std::string value = line.substr(equals + 1);
        // A file name may hold "#" or ";"; other values end their comment there.
        if (key != "file") value = value.substr(0, value.find_first_of("#;"));
        ini[section][key] = Trim(value);
        return nullptr;
    };
    const recomp::ReadStatus read = recomp::ReadLines(path, error, recomp::FileKind::SoundtrackIni, take);
    if (read == recomp::ReadStatus::Read || read == recomp::ReadStatus::Missing) return true;
    // A file cut short (it failed, or grew past its bound while read) is
    // not taken for the whole: as one that cannot be read at all.
    ini.clear();
    return false;
}

// atoi without its overflow: the number saturates, then the caller clamps.
int64_t WholeNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < 1'000'000'000'000) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

int32_t Percent(std::string_view text) {
    return static_cast<int32_t>(std::clamp<int64_t>(WholeNumber(text), 0, 400));
}

bool UsableLoopTime(double seconds) {
    return std::isfinite(seconds) && seconds >= 0 && seconds <= kMaxLoopSeconds;
}

void ApplyLoop(SoundtrackPlayer::Entry& entry, const std::string& value) {
    const std::string word = Lower(value);
    if (word == "no" || word == "off" || word == "once") {
        entry.once = true;
        return;
    }
    if (word == "yes" || word == "on") {
        entry.once = false;
        return;
    }
    size_t dash = value.find('-');
    if (dash == std::string::npos) return;
    entry.once = false;
    const double from = Seconds(std::string_view(value).substr(0, dash));
    const double to = Seconds(std::string_view(value).substr(dash + 1));
    if (!UsableLoopTime(from)) return;  // no range; the file's own loop applies
    entry.loopFrom = from;
    entry.loopTo = UsableLoopTime(to) && to > from ? to : -1;
}

bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(PathOf(path), error);
}

}  // namespace

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

double Seconds(std::string_view text) {
    double total = 0;
    size_t start = 0;
    while (true) {
        size_t colon = text.find(':', start);
        std::string part(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        total = total * 60 + std::atof(part.c_str());
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return total;
}

bool NaturalLess(std::string_view a, std::string_view b) {
    if (a.empty()) return !b.empty();
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (!digit(a[i]) || !digit(b[j])) {
            unsigned char x = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a[i])));
            unsigned char y = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b[j])));
            if (x != y) return x < y;
            ++i;
            ++j;
            continue;
        }
        size_t ei = i, ej = j;
        while (ei < a.size() && digit(a[ei])) ++ei;
        while (ej < b.size() && digit(b[ej])) ++ej;
        std::string_view ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
        i = ei;
        j = ej;
        ra.remove_prefix(std::min(ra.find_first_not_of('0'), ra.size()));
        rb.remove_prefix(std::min(rb.find_first_not_of('0'), rb.size()));
        if (ra.size() != rb.size()) return ra.size() < rb.size();
        if (ra != rb) return ra < rb;
    }
    return a.size() - i < b.size() - j;
}

std::vector<std::string> NamesOf(uint16_t code) {
    std::vector<std::string> names;
    if (const arcrun::Song* row = SongRow(code)) names.push_back(Lower(row->key ? row->key : ""));
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", code);
    std::string name = Lower(hex);
    names.push_back(name);
    names.push_back("0" + name);
    names.push_back("0x" + name);
    return names;
}

IniSections ReadIni(const std::string& path) {
    IniSections ini;
    std::string error;
    if (!ReadIniSections(path, ini, error)) std::fprintf(stderr, "soundtrack: cannot read %s\n", error.c_str());
    return ini;
}

std::string SongListPath(const std::string& folder) { return (fs::path(PathOf(folder)) / "songs.txt").string(); }

std::string SoundtrackIniPath(const std::string& folder) {
    return (fs::path(PathOf(folder)) / "soundtrack.ini").string();
}

std::vector<SoundtrackFile> SoundtrackFiles(const std::string& folder) {
    std::vector<SoundtrackFile> files = {{SongListPath(folder), "the soundtrack's song list", true},
                                         {SoundtrackIniPath(folder), "the soundtrack's soundtrack.ini", false}};
    std::error_code error;
    fs::directory_iterator it(PathOf(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        if (IsMusicExtension(Lower(it->path().extension().string())))
            files.push_back({it->path().string(), "a music file of the soundtrack", false});
    // Every file the ini names, whichever music it is for and whatever its
    // ending: the player's music all the same.
    IniSections ini;
    std::string why;
    ReadIniSections(SoundtrackIniPath(folder), ini, why);
    for (const auto& [name, keys] : ini)
        if (auto file = keys.find("file"); file != keys.end() && !file->second.empty())
            files.push_back({NamedMusic(folder, file->second), "a music file of the soundtrack", false});
    return files;
}

std::string SongList(const arcrun::Soundtrack& soundtrack) {
    std::string text;
    for (uint16_t code : soundtrack.musicCodes) {
        const arcrun::Song* row = SongRow(code);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", code);
        // At most 255 characters a line; a cut line keeps its line end.
        char line[256];
        std::snprintf(line, sizeof line - 1, "%-22s %-4s %s%s", row && row->key ? row->key : "", hex,
                      row && row->title ? row->title : "", row && row->playedOnce ? " (played once)" : "");
        text += line;
        text += '\n';
    }
    return text;
}

std::string SoundtrackPlayer::FileFor(uint16_t musicCode) const {
    return musicCode < entries.size() ? entries[musicCode].path : std::string();
}

uint32_t SoundtrackPlayer::Open(const std::string& folder, arcrun::Soundtrack& soundtrack, bool shuffleOn) {
    entries.clear();
    decoder.reset();
    code = -1;
    playlist.clear();
    order.clear();
    shuffle = shuffleOn;
    reports_ = 0;
    failed_.clear();  // a new look at the folder: every file gets its chance again

    // Stems first-listed-wins; candidates in listing order.
    std::map<std::string, std::string> stems;
    std::vector<std::string> candidates;
    {
        std::error_code error;
        fs::directory_iterator it(PathOf(folder), error);
        // A folder there that cannot be listed is one failure, the caller's
        // to say: nothing in it is read either.
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
            entries.clear();
            soundtrack.replacedMusic.clear();
            return 0;
        }
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const fs::path& path = it->path();
            if (!IsMusicExtension(Lower(path.extension().string()))) continue;
            std::string text = path.string();
            stems.emplace(Lower(path.stem().string()), text);
            candidates.push_back(std::move(text));
        }
    }

    const IniSections ini = ReadIni(SoundtrackIniPath(folder));
    if (auto global = ini.find(""); global != ini.end()) {
        if (auto v = global->second.find("volume"); v != global->second.end()) volume = Percent(v->second);
    }

    std::vector<bool> replaced;
    uint32_t count = 0;
    for (uint16_t musicCode : soundtrack.musicCodes) {
        Entry entry;
        if (const arcrun::Song* row = SongRow(musicCode)) entry.once = row->playedOnce;
        const std::map<std::string, std::string>* section = nullptr;
        bool named = false;
        for (const std::string& name : NamesOf(musicCode)) {
            if (!section) {
                if (auto s = ini.find(name); s != ini.end()) section = &s->second;
            }
            if (!named) {
                if (auto s = stems.find(name); s != stems.end()) {
                    entry.path = s->second;
                    named = true;
                }
            }
        }
        if (section) {
            if (auto v = section->find("file"); v != section->end()) {
                entry.path = NamedMusic(folder, v->second);
            }
            if (auto v = section->find("volume"); v != section->end()) entry.volume = Percent(v->second);
            if (auto v = section->find("loop"); v != section->end()) ApplyLoop(entry, v->second);
        }
        if (entry.path.empty() || !IsRegularFile(entry.path)) continue;
        if (entries.size() <= musicCode) {
            entries.resize(musicCode + 1u);
            replaced.resize(musicCode + 1u, false);
        }
        entries[musicCode] = std::move(entry);
        replaced[musicCode] = true;
        ++count;
    }
    if (count > 0) {
        soundtrack.replacedMusic = std::move(replaced);
        return count;
    }

    entries.clear();
    soundtrack.replacedMusic.clear();
    if (candidates.empty()) return 0;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    playlist = std::move(candidates);
    // Every music code goes to the playlist; with no music codes the set
    // stays empty.
    if (!soundtrack.musicCodes.empty()) {
        uint16_t largest = *std::max_element(soundtrack.musicCodes.begin(), soundtrack.musicCodes.end());
        soundtrack.replacedMusic.assign(largest + 1u, false);
        for (uint16_t musicCode : soundtrack.musicCodes) soundtrack.replacedMusic[musicCode] = true;
    }
    orderIndex = kUnset;
    carry = 0;
    return static_cast<uint32_t>(playlist.size());
}

}  // namespace port
