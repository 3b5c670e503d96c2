// Colour files in the palettes folder: the reader, the editor's writer of the
// sets that differ from the game's, and the templates of the game's colours.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "game/colours_internal.h"
#include "game/game.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"

namespace arcrun::colours {
namespace {

// The faults of one file said line by line, up to this many.
constexpr size_t kMostFaults = 1000;

std::string LineMessage(const std::string& path, int number, const std::string& text) {
    return recomp::ShownPath(path) + ", line " + std::to_string(number) + ": " + text;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Whether the player's file at `path` may be replaced or removed: there is
// none, or it reads whole as a colour file. One past the bound, one that
// cannot be read to its end, or one that is no text is never written over.
bool Replaceable(const std::string& path, std::string& error) {
    const recomp::ReadStatus read = recomp::ReadLines(path, error, recomp::FileKind::Colours, recomp::NotText);
    return read == recomp::ReadStatus::Read || read == recomp::ReadStatus::Missing;
}

}  // namespace

// Empty when no settings file is known, which callers must take as "no folder". Otherwise the
// folder sits beside that file: "data/a.ini" gives "data/palettes", and a bare "a.ini" gives
// "./palettes". Both kinds of slash are accepted.
std::string FolderPath() {
    const std::string& settings = SettingsPath();
    if (settings.empty()) return "";
    const size_t slash = settings.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "./" : settings.substr(0, slash) + "/";
    return folder + "palettes";
}

// Reads in two steps: `take` gathers colours and faults line by line, then the gathered colours go
// to SetColour. Returns the number of known set headers met, a repeated one counted again, not the
// number of colours; 0 also when there is no file or the read fails.
int Load(const Character& character, const std::string& folder) {
    if (!character.name) return 0;
    const Description& d = TheDescription();
    // Put into the program, and its lines' faults said, only once the whole
    // file is read: a read that fails part way gives no colours at all. By
    // set, line and colour: the colour read last, or -1 for none.
    std::vector<int32_t> changes(d.setNames.size() * size_t(std::max(d.lines, 0)) * 16, -1);
    std::vector<std::string> faults;
    uint64_t unsaid = 0;
    // Past the bound faults are only counted, so a file of nothing but bad lines cannot grow the
    // list without end.
    const auto fault = [&](std::string line) {
        if (faults.size() < kMostFaults) {
            faults.push_back(std::move(line));
        } else {
            ++unsaid;
        }
    };
    // A set of -1 means no known header is in force, and colour lines are then passed over.
    int set = -1, line = 0, headers = 0;
    std::string path;
    const auto take = [&](const recomp::TextLine& text) -> const char* {
        if (!recomp::IsText(text.text)) return "text";
        const int number = int(text.number);
        const std::vector<std::string> words = Words(text.text);
        // A line without words does not count as one of the set's lines. The check also makes
        // words[0][0] below valid.
        if (words.empty()) return nullptr;
        if (words[0][0] == '[') {
            // Takes what stands between the brackets: for "[ABC]" the ']' is at 4, so 3 characters
            // from 1. Without a ']' the rest of the word is the name.
            std::string name = words[0].substr(1, words[0].find(']') == std::string::npos
                                                      ? std::string::npos
                                                      : words[0].find(']') - 1);
            // The description's set names are upper case, so raising the file's letters makes the
            // match ignore case.
            for (char& c : name)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            // Cleared before the search, so that lines under an unknown name are dropped and do
            // not land in the set before it.
            set = -1;
            for (size_t s = 0; s < d.setNames.size(); ++s)
                if (d.setNames[s] && name == d.setNames[s]) set = int(s);
            // Each header starts again at the first line. A set named twice is therefore laid over
            // itself, and the later colours win where both give one.
            line = 0;
            if (set < 0) {
                std::string all;
                for (const char* s : d.setNames) all += (all.empty() ? "" : " ") + std::string(s ? s : "");
                fault(LineMessage(path, number, "not a set's name (" + all + ")"));
            } else {
                ++headers;
            }
            return nullptr;
        }
        // Nothing is said here: an unknown header has already had its fault.
        if (set < 0) return nullptr;
        // Besides telling the player, this keeps the index into `changes` within the set; a line
        // too many would write into the next set's colours.
        if (line >= d.lines) {
            fault(
                LineMessage(path, number, std::string("a set has ") + CountWord(d.lines, false) + " lines of colours"));
            return nullptr;
        }
        if (words.size() > 16) fault(LineMessage(path, number, "more than 16 colours: the rest are left out"));
        for (size_t k = 0; k < words.size() && k < 16; ++k) {
            // The entry stays as it was: -1, or the colour an earlier block for the same set gave.
            if (words[k] == "-") continue;
            const int rgb = ParseColour(words[k]);
            if (rgb < 0) {
                // Only this colour is lost. The words after it keep their places, since k counts
                // every word.
                fault(LineMessage(path, number, "not a colour (#RRGGBB, #RGB, or - for the game's own)"));
                continue;
            }
            changes[(size_t(set) * size_t(d.lines) + size_t(line)) * 16 + k] = rgb;
        }
        // Counts even when every word was "-" or faulty, so the lines below keep their positions.
        ++line;
        return nullptr;
    };
    std::string error;
    path = folder + "/" + character.name + ".txt";
    recomp::ReadStatus read = recomp::ReadLines(path, error, recomp::FileKind::Colours, take);
    // The second name is tried only when the first file is missing; one that is there but cannot
    // be read is reported instead. `path` is changed before the read because the fault messages
    // take it by reference.
    if (read == recomp::ReadStatus::Missing && character.altName) {
        path = folder + "/" + character.altName + ".txt";
        read = recomp::ReadLines(path, error, recomp::FileKind::Colours, take);
    }
    if (read != recomp::ReadStatus::Read) {
        if (read != recomp::ReadStatus::Missing) Diagnose("cannot read " + error);
        return 0;
    }
    for (const std::string& said : faults) Diagnose(said);
    if (unsaid) Diagnose(recomp::ShownPath(path) + ": " + std::to_string(unsaid) + " more faults not shown");
    for (size_t at = 0; at < changes.size(); ++at)
        if (changes[at] >= 0)
            SetColour(character.id, int(at / 16 / size_t(d.lines)), int(at / 16 % size_t(d.lines)), int(at % 16),
                      uint16_t(changes[at]));
    return headers;
}

// Compares the colours now in use with the game's, builds the whole text in memory and touches the
// file last. False means the file was not brought up to date.
bool SaveColours(int id) {
    const Character* c = FindCharacter(id);
    const std::string folder = FolderPath();
    if (!c || !c->name || folder.empty()) return false;
    // Without the game's colours every colour would compare equal and the
    // player's file would be removed: touch nothing.
    if (!Prepare()) return false;
    // Same preference as in Load: the second name is used only if its file exists and the first
    // does not. Otherwise the edits would go to a new file that hides the one the player has.
    std::string path = folder + "/" + c->name + ".txt";
    if (c->altName && !Exists(path) && Exists(folder + "/" + c->altName + ".txt"))
        path = folder + "/" + c->altName + ".txt";

    const Description& d = TheDescription();
    std::string sets;
    for (size_t s = 0; s < d.setNames.size(); ++s) {
        std::string lines;
        bool differs = false;
        for (int l = 0; l < d.lines; ++l) {
            bool equal = true;
            for (int k = 0; k < 16; ++k)
                if (Colour(id, int(s), l, k) != GameColour(id, int(s), l, k)) equal = false;
            // A lone "-" holds the line's place, because Load finds lines by counting. If only the
            // third of 4 lines differs, the set is written as "-", "-", 16 colours, "-".
            if (equal) {
                lines += "-\n";
                continue;
            }
            differs = true;
            // A line with one changed colour is written with all 16, the game's own among them.
            for (int k = 0; k < 16; ++k) lines += (k ? " " : "") + WrittenColour(Colour(id, int(s), l, k));
            lines += "\n";
        }
        if (differs) sets += "\n[" + std::string(d.setNames[s] ? d.setNames[s] : "") + "]\n" + lines;
    }
    std::string error;
    // Checked before both the removal and the write, since either would destroy what the player
    // has there.
    if (!Replaceable(path, error)) {
        Diagnose("custom colours: cannot read " + error + "; not written");
        return false;
    }
    if (sets.empty()) {
        // A link stays where the player put it: what goes is its file.
        if (recomp::RemoveFile(path, error)) return true;
        Diagnose("custom colours: " + error);
        return false;
    }
    const std::string text = std::string("# ") + c->name +
                             ": colours made with the colour editor (the sets and lines that are not the game's;\n"
                             "# a line that is - is the game's). The format is in palettes/original, \"Write the "
                             "game's colours\".\n" +
                             sets;
    if (recomp::WriteFile(path, text, error, recomp::FileKind::Colours)) return true;
    Diagnose("custom colours: " + error);
    return false;
}

void WriteGameColours(Machine&) {
    if (!Applied()) Apply();
    const std::string folder = FolderPath();
    if (folder.empty() || !Prepare()) {
        Diagnose("custom colours: no data folder to write to");
        return;
    }
    // A subfolder of its own keeps these templates apart from the files of the same names that
    // SaveColours writes.
    const std::string target = folder + "/original";
    const Description& d = TheDescription();
    for (const Character& c : d.characters) {
        if (!c.name) continue;
        std::string text = std::string("# ") + c.name;
        if (c.altName) text += std::string(" (") + c.altName + ")";
        text += ": the game's own colours.\n";
        text += d.originalNote ? d.originalNote : "";
        for (size_t s = 0; s < d.setNames.size(); ++s) {
            text += "\n[" + std::string(d.setNames[s] ? d.setNames[s] : "") + "]\n";
            for (int l = 0; l < d.lines; ++l) {
                // GameColour, not Colour, so the player's changes do not show up in the templates.
                // Every line is written out, with no "-".
                for (int k = 0; k < 16; ++k) text += (k ? " " : "") + WrittenColour(GameColour(c.id, int(s), l, k));
                text += "\n";
            }
        }
        std::string error;
        // The first failure ends the run; files written before it stay.
        if (!recomp::WriteFile(target + "/" + c.name + ".txt", text, error, recomp::FileKind::Colours)) {
            Diagnose("custom colours: " + error);
            return;
        }
    }
    Diagnose("custom colours: the game's colours written to " + recomp::ShownPath(target));
}

}  // namespace arcrun::colours
