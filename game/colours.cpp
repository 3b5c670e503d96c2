// The colour description, colour words, the saved copy of the game's own
// colours, registration and applying the colours each frame.
#include "game/colours.h"

#include <algorithm>
#include <cstdio>

#include "game/colour_editor.h"
#include "game/colours_internal.h"
#include "game/game.h"

namespace arcrun::colours {
namespace {

// Reads and writes 12-bit colours directly in the program image and keeps a copy of the game's own
// bytes to return to. Register stores the description that supplies the addresses; BeforeFrame
// then calls Apply the first time and when the Custom colours setting differs from the one last
// applied. Apply has Prepare take the copy once, puts it back over the image and lays the folder's
// files on top, so repeated calls do not build on each other. The editor changes the same image
// through SetColour, and those changes last only until the next Apply unless saved.
Description g_description;
// Filled while g_original is still empty means that preparing has failed, and Prepare then refuses
// without trying again.
std::vector<std::pair<uint32_t, uint32_t>> g_ranges;
std::vector<uint8_t> g_original;
uint32_t g_originalFrom = 0;
bool g_applied = false;
bool g_wasOn = false;

uint32_t WordAddress(int character, int set, int line, int colour) {
    return SetAddress(character, set) + 32u * uint32_t(line) + 2u * uint32_t(colour);
}

bool PrepareFails() {
    Diagnose("custom colours: the ROM is not as expected; left alone");
    // The dummy entry marks the failure, so the message is printed once and not on each later
    // Prepare.
    g_ranges.emplace_back(0, 0);
    return false;
}

const char* Plural(long n) { return n == 1 ? "" : "s"; }

}  // namespace

Description& TheDescription() { return g_description; }

// Keeps each message to one line of limited length, since paths and names in it may hold line
// breaks.
void Diagnose(const std::string& line) {
    constexpr size_t kMax = 400;
    std::string text = line.size() > kMax ? line.substr(0, kMax) + "..." : line;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", text.c_str());
}

const Character* FindCharacter(int id) {
    for (const Character& c : g_description.characters)
        if (c.id == id) return &c;
    return nullptr;
}

// Gives an empty text, not null, for an unknown or unnamed character, so callers can build strings
// from it directly.
const char* Name(int id) {
    const Character* c = FindCharacter(id);
    return c && c->name ? c->name : "";
}

uint32_t SetAddress(int character, int set) {
    return g_description.setAddress ? g_description.setAddress(character, set) : 0;
}

uint16_t Colour(int character, int set, int line, int colour) {
    const uint32_t a = WordAddress(character, set, line, colour);
    // Widened to 64 bits before adding: an address of 0xFFFFFFFF plus 2 would otherwise wrap to 1
    // and pass the test.
    if (uint64_t(a) + 2 > ProgramSize()) return 0;  // a faulty description reads nothing
    return uint16_t(((Program(a)[0] << 8) | Program(a + 1)[0]) & 0xFFF);
}

uint16_t GameColour(int character, int set, int line, int colour) {
    const uint32_t a = WordAddress(character, set, line, colour);
    // Outside the saved copy, or before there is one, the answer is the present colour from the
    // image, which may already be changed.
    if (!g_original.empty() && a >= g_originalFrom && uint64_t(a - g_originalFrom) + 2 <= g_original.size()) {
        const uint8_t* p = g_original.data() + (a - g_originalFrom);
        return uint16_t(((p[0] << 8) | p[1]) & 0xFFF);
    }
    return Colour(character, set, line, colour);
}

void SetColour(int character, int set, int line, int colour, uint16_t rgb) {
    const uint32_t a = WordAddress(character, set, line, colour);
    if (uint64_t(a) + 2 > ProgramSize()) return;
    uint8_t* p = Program(a);
    // The high byte comes first and its upper four bits are kept: writing 0x123 over the bytes 7A
    // BC gives 71 23.
    p[0] = uint8_t((p[0] & 0xF0) | ((rgb >> 8) & 0x0F));
    p[1] = uint8_t(rgb & 0xFF);
}

bool Prepare() {
    if (!g_original.empty()) return true;
    if (!g_ranges.empty()) return false;
    if (!g_description.colourRanges) return false;
    g_ranges = g_description.colourRanges();
    if (g_ranges.empty()) return PrepareFails();
    // One copy spans from the lowest start to the highest end, gaps between the ranges included.
    // The ends are exclusive.
    uint32_t from = g_ranges[0].first, to = g_ranges[0].second;
    for (const auto& [f, t] : g_ranges) {
        if (f > t) return PrepareFails();  // an inverted range would copy nearly 4 GB
        from = std::min(from, f);
        to = std::max(to, t);
    }
    // With a ROM file in use, the span must also lie wholly within the part of the program which
    // that file covers.
    if (g_description.romFile &&
        (from < g_description.romBase || uint64_t(g_description.romBase) + g_description.romSize < to))
        return PrepareFails();
    // Nothing to save (all ranges empty) counts as a failure: an empty copy
    // could not be told from an unprepared one.
    if (ProgramSize() < to || from == to) return PrepareFails();
    g_originalFrom = from;
    g_original.assign(Program(from), Program(from) + (to - from));
    return true;
}

void Apply() {
    g_applied = true;
    if (!Prepare()) return;
    // Restoring comes before the setting is looked at, so switching it off leaves the game's
    // colours, and colours from files since removed disappear.
    std::copy(g_original.begin(), g_original.end(), Program(g_originalFrom));
    g_wasOn = FeatureOn("custom_colours");
    const std::string folder = FolderPath();
    if (!g_wasOn || folder.empty()) return;
    // The ROM file is loaded first, so the characters' own files win where both set the same
    // colour.
    const unsigned words = LoadRomFile(folder);
    if (words > 0) {
        char line[1200];
        std::snprintf(line, sizeof line, "custom colours: %u colour%s from %s/%s", words, Plural(words),
                      folder.c_str(), g_description.romFile);
        Diagnose(line);
    }
    long sets = 0, characters = 0;
    for (const Character& c : g_description.characters) {
        const int m = Load(c, folder);
        sets += m;
        if (m > 0) ++characters;
    }
    if (characters > 0) {
        char line[1200];
        std::snprintf(line, sizeof line, "custom colours: %ld set%s for %ld character%s from %s", sets, Plural(sets),
                      characters, Plural(characters), folder.c_str());
        Diagnose(line);
    }
}

bool Applied() { return g_applied; }

void Register(const Description& description) {
    // The caller may pass TheDescription() itself after filling it in place; there is nothing to
    // copy then.
    if (&description != &g_description) g_description = description;
    g_description.lines = std::clamp(g_description.lines, 1, 8);
    Game& game = TheGame();
    game.features.push_back({"custom_colours", "Display", "Custom colours", g_description.featureText,
                             kFeatureEnhanced, {}});
    RegisterEditor();
    game.commands.push_back({"colours_reload", "Colour editor", "Load colour files again",
                             "Reads the palettes folder again, for files changed while the game runs. They are "
                             "taken when a player is next coloured.",
                             [](Machine&) { Apply(); }, 0});
    game.commands.push_back({"colours_write", "Colour editor", "Write the game's colours",
                             "Writes every character's own colours as files in palettes/original, to copy into the "
                             "palettes folder and change.",
                             WriteGameColours, 0});
}

void BeforeFrame(Machine&) {
    // Has to come first: it may end the editor, which saves waiting edits that Apply would
    // overwrite, or switch the setting back on before it is compared.
    EditorCheck();
    if (!g_applied || FeatureOn("custom_colours") != g_wasOn) Apply();
}

void ResetModule() {
    g_description = Description{};
    g_ranges.clear();
    g_original.clear();
    g_originalFrom = 0;
    g_applied = false;
    g_wasOn = false;
    // Drops edits that wait to be saved, unlike EndEditor, which writes them.
    ResetEditor();
    ForgetAnimationNames();
}

// --- colour words in text ---------------------------------------------------

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (i < n) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) break;
        size_t end = i;
        while (end < n && !blank(line[end])) ++end;
        // A # starts a comment only at the start of a word and when no hex digit follows: "# note"
        // and "#note" end the line, while "#1F0" is kept as a colour.
        if (line[i] == '#' && (end - i == 1 || HexDigit(line[i + 1]) < 0)) break;  // a comment
        words.emplace_back(line, i, end - i);
        i = end;
    }
    return words;
}

int ParseColour(const std::string& word) {
    if ((word.size() != 4 && word.size() != 7) || word[0] != '#') return -1;
    int d[6] = {};
    for (size_t i = 1; i < word.size(); ++i)
        if ((d[i - 1] = HexDigit(word[i])) < 0) return -1;
    if (word.size() == 4) return (d[0] << 8) | (d[1] << 4) | d[2];
    int rgb = 0;
    // Rounds each 8-bit level to the nearest of 16, which lie 17 apart: 0x80 gives (128 + 8) / 17
    // = 8, and 0xFF gives 15.
    for (int c = 0; c < 3; ++c) rgb = (rgb << 4) | (((d[2 * c] << 4 | d[2 * c + 1]) + 8) / 17);
    return rgb;
}

std::string WrittenColour(uint16_t rgb) {
    char text[8];
    // Multiplying by 17 doubles the hex digit, so 0xF80 is written as #FF8800 and ParseColour
    // reads back exactly the same value.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", ((rgb >> 8) & 15) * 17, ((rgb >> 4) & 15) * 17,
                  (rgb & 15) * 17);
    return text;
}

const char* CountWord(int count, bool capital) {
    static const char* const kLower[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight"};
    static const char* const kCapital[] = {"No", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"};
    // Counts outside the tables give the same lower-case word, whatever capital says.
    if (count < 0 || count > 8) return "several";
    return capital ? kCapital[count] : kLower[count];
}

}  // namespace arcrun::colours
