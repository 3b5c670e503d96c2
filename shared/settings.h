#pragma once
// The settings layer both programs compile in: the line-preserving ini file,
// the feature values and presets of its "features" section, and the
// feature-list text the game program hands to the launcher. No SDL here.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace recomp {

// Feature flag bits, shared by the registry and the launcher's parsed list.
inline constexpr uint32_t kFeatureEnhanced = 0x02;     // on in the "enhanced" preset
inline constexpr uint32_t kFeatureExclusive = 0x04;    // at most one of its section on
inline constexpr uint32_t kFeatureSession = 0x08;      // never saved nor listed
inline constexpr uint32_t kFeatureLauncher = 0x10;     // mirrored to launcher.ini, not listed
inline constexpr uint32_t kFeatureTrainingAid = 0x20;  // reads 0 while training is off
inline constexpr uint32_t kFeatureOwn = 0x40;          // marked, never tested

// --- line classification -------------------------------------------------

// Drops spaces, tabs and carriage returns at both ends; nothing else counts
// as blank.
std::string_view Trimmed(std::string_view text);

// "[name]" after trimming; the name is trimmed again.
bool SectionLine(std::string_view line, std::string_view& name);

// "key=value" after trimming, not a ";" or "#" comment; both halves trimmed,
// the value keeps everything after the first "=".
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value);

// --- numbers --------------------------------------------------------------

// A decimal int read the way atoi reads it (leading white space, a sign,
// digits up to the first other byte, none gives 0), except that it saturates
// at the int limits instead of overflowing.
int ReadInt(std::string_view text);

// An unsigned decimal read the way strtoul reads digits (leading white space,
// digits up to the first other byte, none gives 0), saturating at 32 bits.
uint32_t ReadUnsigned(std::string_view text);

// --- ini file ---------------------------------------------------------------

// Whether text holds a byte below 0x20 (line feed, carriage return, tab,
// NUL...) or DEL, which no line of an ini file may hold.
bool HasControl(std::string_view text);

// Whether a key line gives text back as its value: no control byte, and no
// blank at either end (a value is read trimmed).
bool ReadsBackAsValue(std::string_view text);

// A file held as its lines, interpreted afresh on every query, so comments,
// order and sections nobody asks for survive a load, set and save untouched.
struct Ini {
    std::filesystem::path path;
    std::vector<std::string> lines;  // without their line ends

    explicit Ini(std::filesystem::path file) : path(std::move(file)) {}

    // Replaces `lines` with the file's. A missing file loads as empty and
    // counts as success; a file that exists but cannot be read also leaves
    // `lines` empty, and returns false so a caller does not save over it.
    bool load();
    bool load(std::string& error);

    // Writes every line with an LF through the shared user-file writer,
    // creating missing folders. On failure the old file stays as it was.
    bool save() const;
    bool save(std::string& error) const;

    // The value of the first matching key line in file order, or "".
    std::string get(std::string_view section, std::string_view key) const;

    // Replaces the first matching key line with "key=value", or inserts it
    // after the last line of the section, or appends the section; true.
    // A section, key or value holding a control byte (a line break among
    // them), or a value that would not read back as itself (ReadsBackAsValue)
    // is refused: false, and the lines stay as they were. Callers refuse such
    // a value in the player's words first.
    bool set(std::string_view section, std::string_view key, std::string_view value);
};

// --- feature values ---------------------------------------------------------

// One feature as plain owned values (the launcher parses these from the
// feature-list text; the game program copies them from its registry).
struct FeatureInfo {
    std::string key;
    std::string section;
    std::string label;
    std::string description;
    uint32_t flags = 0;
    std::vector<std::string> choices;  // empty: an on/off feature
};

// "0", "no", "off" or "false", exactly.
bool SettingOff(std::string_view text);

// The "preset" of the "features" section, "pure" when missing or empty.
std::string Preset(const Ini& ini);

// One value per feature, in list order, from the preset and stored values.
std::vector<int> FeatureValues(const Ini& ini, const std::vector<FeatureInfo>& features);

// Stores one feature's value, freezing the preset into explicit values
// first when it is not "custom", and switching off its exclusive mates.
void SetFeature(Ini& ini, const std::vector<FeatureInfo>& features, uint64_t index, int32_t value);

// Chooses a preset; any preset but "custom" clears the stored values.
void SetPreset(Ini& ini, const std::vector<FeatureInfo>& features, std::string_view name);

// --- feature-list text ------------------------------------------------------

// One tab-separated line per feature that is not session-only.
std::string FeatureListText(const std::vector<FeatureInfo>& features);

// The features of a feature-list text; unusable lines are skipped.
std::vector<FeatureInfo> ParseFeatureList(std::string_view text);

}  // namespace recomp
