#pragma once
// Player colours: the characters' palettes are tables of colour words in the
// 68000 program image. A game describes them once; the module then replaces
// them from colour files and a patched program ROM in the palettes folder,
// keeps a library of saved sets and runs the on-screen colour editor.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace arcrun {
class Machine;
}

namespace arcrun::colours {

struct Character {
    int id = 0;                     // the game's own character number
    const char* name = nullptr;     // display name and colour-file stem
    const char* altName = nullptr;  // a second accepted colour-file stem
};

// Texts and functions belong to the game's registration and live for the run;
// the module copies the pointers, never the texts. An absent function means
// "none": the module never calls a null one.
struct Description {
    std::vector<Character> characters;
    std::vector<const char*> setNames;  // upper case
    int lines = 4;                      // lines of 16 colours per set (1..8)
    std::vector<const char*> lineNames;
    uint32_t (*setAddress)(int character, int set) = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> (*colourRanges)() = nullptr;
    const char* romFile = nullptr;
    uint32_t romBase = 0;
    uint32_t romSize = 0;
    uint32_t checkFrom = 0, checkTo = 0;
    bool swapped = true;
    const char* romLabel = "";
    const char* featureText = "";
    const char* originalNote = "";
    // The colour editor's view of the game's character viewer.
    uint32_t (*liveAddress)(Machine&, int character, int set, int& shownLines) = nullptr;
    void (*startViewer)(Machine&) = nullptr;
    bool (*viewerActive)() = nullptr;
    int (*viewedCharacter)() = nullptr;
    int (*viewerCharacter)(int index) = nullptr;
    int (*nextAnimation)(Machine&, int animation, int step) = nullptr;
    std::vector<const char*> (*animationNames)() = nullptr;
    int (*animationForLine)(Machine&, int line) = nullptr;
    std::vector<const char*> backgroundNames;
};

Description& TheDescription();

const char* Name(int id);  // "" for an unknown id
uint32_t SetAddress(int character, int set);
uint16_t Colour(int character, int set, int line, int colour);
uint16_t GameColour(int character, int set, int line, int colour);
void SetColour(int character, int set, int line, int colour, uint16_t rgb);

// Writes the character's colour file with the sets and lines that differ
// from the game's; removes it when none differs.
bool SaveColours(int character);
void WriteGameColours(Machine&);

// Library of saved sets.
bool SaveSet(int character, int set, std::string& savedName);
bool ReadSavedSet(int character, const std::string& savedName, uint16_t values[][16]);
std::vector<std::string> SavedSets(int character);
bool RemoveSavedSet(int character, const std::string& savedName);

// Registration (once, from the game's registration) and the per-frame step.
void Register(const Description& description);
void BeforeFrame(Machine& machine);

}  // namespace arcrun::colours
