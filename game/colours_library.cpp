// The library of saved sets: one text file per saved set in the character's
// library folder, loadable into any of that character's sets.
#include <algorithm>
#include <array>
#include <filesystem>

#include "game/colours_internal.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"

namespace arcrun::colours {
namespace fs = std::filesystem;

// An empty result means "no library", and every caller checks for it. An empty name is refused
// too, as the path would then be the folder that holds all the characters' libraries.
std::string LibraryPath(int character) {
    const std::string folder = FolderPath();
    const Character* c = FindCharacter(character);
    if (folder.empty() || !c || !c->name || !*c->name) return "";
    return folder + "/library/" + c->name;
}

// `savedName` is filled in before the file is written, so it can hold a name even when the result
// is false; only the result tells whether the set was saved.
bool SaveSet(int character, int set, std::string& savedName) {
    const std::string folder = LibraryPath(character);
    if (folder.empty()) return false;
    const std::string name = Name(character);
    std::string chosen;
    // Takes the lowest free number, so gaps are filled: with 1 and 3 present the new set is 2.
    for (unsigned n = 1;; ++n) {
        chosen = name + " " + std::to_string(n);
        std::error_code state;
        // The link itself is looked at, not its target, so a link that leads nowhere still counts
        // as taken. An error ends the search, or a folder that cannot be examined could keep it
        // counting.
        const fs::file_status status = fs::symlink_status(folder + "/" + chosen + ".txt", state);
        if (state || !fs::exists(status)) break;  // unreadable counts as free
    }
    savedName = chosen;
    const Description& d = TheDescription();
    const char* setName = set >= 0 && size_t(set) < d.setNames.size() && d.setNames[set] ? d.setNames[set] : "";
    std::string text = "# " + name + ": a set of colours saved in the colour editor (" + setName +
                       "), to load into any of the character's sets.\n# " + CountWord(d.lines, true) +
                       " lines of 16 colours: the character's own, then its effects'. A colour is #RRGGBB or "
                       "#RGB;\n# - keeps the colour of the set it is loaded into.\n";
    // No set header and no "-" is written: all colours are spelled out, which lets the file go
    // into any set.
    for (int l = 0; l < d.lines; ++l) {
        for (int k = 0; k < 16; ++k) text += (k ? " " : "") + WrittenColour(Colour(character, set, l, k));
        text += "\n";
    }
    std::string error;
    return recomp::WriteFile(folder + "/" + chosen + ".txt", text, error, recomp::FileKind::Colours);
}

// `values` must hold the description's number of lines and already contain the colours of the set
// being loaded into, as whatever the file leaves open keeps them. False, with `values` untouched,
// if the file is missing, fails to read or has no line of colours.
bool ReadSavedSet(int character, const std::string& savedName, uint16_t values[][16]) {
    const std::string folder = LibraryPath(character);
    if (folder.empty()) return false;
    const int lines = TheDescription().lines;
    // Read into a copy, taken only once the whole file is read: a read that
    // fails part way changes nothing.
    std::vector<std::array<uint16_t, 16>> read(size_t(std::max(lines, 0)));
    for (int l = 0; l < lines; ++l) std::copy(values[l], values[l] + 16, read[size_t(l)].begin());
    int l = 0;
    const auto take = [&](const recomp::TextLine& text) -> const char* {
        if (!recomp::IsText(text.text)) return "text";
        // Lines beyond the set's are ignored without a fault, and `read` is never indexed past its
        // end.
        if (l >= lines) return nullptr;
        const std::vector<std::string> words = Words(text.text);
        // Header lines are skipped, so a block copied from a character's colour file can be read
        // as well.
        if (words.empty() || words[0][0] == '[') return nullptr;
        for (size_t k = 0; k < words.size() && k < 16; ++k) {
            const int rgb = ParseColour(words[k]);
            // A word that is no colour keeps the target's colour without a message, unlike in
            // Load.
            if (rgb >= 0) read[size_t(l)][k] = uint16_t(rgb);
        }
        ++l;
        return nullptr;
    };
    std::string error;
    const recomp::ReadStatus status =
        recomp::ReadLines(folder + "/" + savedName + ".txt", error, recomp::FileKind::Colours, take);
    if (status != recomp::ReadStatus::Read) {
        if (status != recomp::ReadStatus::Missing) Diagnose("cannot read " + error);
        return false;
    }
    // Only the lines found are copied: a file with two lines changes the first two and leaves the
    // others.
    for (int r = 0; r < l; ++r) std::copy(read[size_t(r)].begin(), read[size_t(r)].end(), values[r]);
    return l > 0;
}

// Names come without ".txt", the form ReadSavedSet and RemoveSavedSet expect. A missing folder
// simply gives an empty list.
std::vector<std::string> SavedSets(int character) {
    std::vector<std::string> names;
    const std::string folder = LibraryPath(character);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return names;
    fs::directory_iterator it(folder, ec), end;
    // An error while stepping ends the loop, and the names found so far are still returned.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!fs::is_regular_file(it->path(), kind) || it->path().extension().string() != ".txt") continue;
        names.push_back(it->path().stem().string());  // bytes as stored: UTF-8 on this system
    }
    std::sort(names.begin(), names.end(), Before);
    return names;
}

bool RemoveSavedSet(int character, const std::string& savedName) {
    const std::string folder = LibraryPath(character);
    if (folder.empty()) return false;
    std::string error;
    bool removed = false;
    // The call's own result only decides whether a problem is reported; the caller is given
    // `removed`.
    if (!recomp::RemoveFile(folder + "/" + savedName + ".txt", error, &removed))
        Diagnose("custom colours: " + error);
    return removed;
}

namespace {
bool Digit(char c) { return c >= '0' && c <= '9'; }
// Unsigned, so that bytes of 128 and up sort after ASCII whether or not char is signed.
unsigned char Lower(char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : (unsigned char)c; }
}  // namespace

// Ignores ASCII case and orders runs of digits by value, so "Set 2" comes before "Set 10". Names
// that differ only in case or leading zeros count as equal, which std::sort may leave in either
// order.
bool Before(const std::string& a, const std::string& b) {
    if (a.empty()) return !b.empty();
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (!Digit(a[i]) || !Digit(b[j])) {
            if (Lower(a[i]) != Lower(b[j])) return Lower(a[i]) < Lower(b[j]);
            ++i, ++j;
            continue;
        }
        // Runs are compared by value without converting, so runs of any
        // length order correctly: drop leading zeros, then the longer run is
        // the larger, then the digits decide.
        size_t ie = i, je = j;
        while (ie < a.size() && Digit(a[ie])) ++ie;
        while (je < b.size() && Digit(b[je])) ++je;
        // The last digit is always kept, so "000" becomes "0" and not an empty run. For "007"
        // against "12" this leaves "7", which is shorter and so smaller.
        size_t is = i, js = j;
        while (is + 1 < ie && a[is] == '0') ++is;
        while (js + 1 < je && b[js] == '0') ++js;
        if (ie - is != je - js) return ie - is < je - js;
        const int c = a.compare(is, ie - is, b, js, je - js);
        if (c != 0) return c < 0;
        i = ie, j = je;
    }
    // At least one name is used up here, so the one with nothing left comes first: "Set" before
    // "Set 1". Two used up together give false, as a sort's comparison must for equals.
    return a.size() - i < b.size() - j;
}

}  // namespace arcrun::colours
