#pragma once
// A data-driven pause menu: pages of rows built from a configuration the
// owner hands over, a cursor moved by six menu inputs, answers returned as
// requests, and drawing over any 32-bit picture. It knows nothing of the game.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace recomp {

// The save slots the menu offers, 1 to this.
constexpr int32_t kStateSlots = 9;

// A fixed row of a first-page group.
struct MenuRow {
    enum Kind : uint32_t {
        SaveState = 0,
        LoadState = 1,
        Slot = 2,
        Speed = 3,
        Commands = 4,  // page-less commands, then links to unreached pages
        Page = 5,      // a link to the page named `label`
        Board = 6,
        Quit = 7,
        Resume = 8,
        Sound = 9,
    };
    uint32_t kind = SaveState;
    uint32_t bits = 0;  // Board: the parameter its confirmation returns
    std::string label;  // Board: the label; Page: the page linked to
    std::string help;   // Board: the help text
};

struct MenuFeature {
    std::string page;
    std::string label;
    std::string help;
    std::vector<std::string> choices;  // empty: on/off, values 0 and 1
};

struct MenuCommand {
    std::string page;  // empty: the first page
    std::string label;
    std::string help;
};

struct MenuPage {
    std::string name;         // also the title and the label of links to it
    std::string parent;       // empty for a top-level page
    std::string description;  // help of links to it; the name when empty
    bool showCount = false;   // links count its features that are not zero
};

// Everything a menu shows. Empty callables are allowed (see Menu).
struct MenuConfig {
    std::vector<std::vector<MenuRow>> groups;
    std::vector<MenuFeature> features;
    std::vector<MenuCommand> commands;
    std::vector<MenuPage> pages;
    std::function<int32_t(uint64_t)> value;
    std::function<void(uint64_t, int32_t)> setValue;
    std::function<std::string(const std::string&)> translate;
    std::vector<std::string> speeds;
    std::string speedHelp;
    std::function<bool()> muted;
    std::function<void(bool)> setMuted;
    std::string confirmLabel = "a button";
    std::string closeLabel = "Esc";
};

// The configuration, as Configure moved it in, and the menu's state.
class Menu : public MenuConfig {
public:
    // Menu input flags; several may come in one step.
    enum Input : unsigned {
        kUp = 0x01,
        kDown = 0x02,
        kLeft = 0x04,
        kRight = 0x08,
        kConfirm = 0x10,
        kBack = 0x20,
    };

    // What Buttons asks the owner to do: the code in the low 32 bits of its
    // answer, the parameter in the high 32 bits.
    enum Request : uint32_t {
        None = 0,
        SaveState = 1,
        LoadState = 2,
        Quit = 3,
        Board = 4,    // parameter: the Board row's bits
        Command = 5,  // parameter: the command's position
    };

    // One visible row of the current page.
    struct Row {
        enum Type : uint32_t {
            SaveState = 0,
            LoadState = 1,
            Slot = 2,
            Speed = 3,
            Board = 4,
            Quit = 5,
            Resume = 6,
            Command = 7,
            Link = 8,
            Feature = 9,
            Back = 10,
            Sound = 11,
        };
        uint32_t type = SaveState;
        uint64_t value = 0;      // position in rowCopies, features or commands
        std::string text;        // Link: the page linked to
        uint8_t groupStart = 0;  // first row of a group that follows other rows
    };

    // The state. The owner reads and writes open, slot and message directly.
    std::vector<MenuRow> rowCopies;
    bool open = false;
    std::vector<Row> rows;
    std::string page;  // empty: the first page
    int32_t cursor = 0;
    std::vector<int32_t> cursorStack;  // innermost last
    int32_t speed = 0;
    int32_t slot = 1;  // 1 to kStateSlots
    std::string message;  // shown in place of the help; cleared by input

    // Takes a new configuration; page, cursor, slot and message stay.
    void Configure(MenuConfig config);
    // Clears the message, rebuilds the rows and opens where it was closed.
    void Open();
    // Rebuilds rowCopies and rows for `page` and clamps the cursor.
    void Fill();
    bool Exists(const std::string& name) const;
    std::string Parent(const std::string& name) const;
    const MenuPage* PageOf(const std::string& name) const;

    void Enter(const std::string& name);
    void Leave();
    // One input step; 0 when nothing is requested.
    uint64_t Buttons(unsigned flags);
    void SetSpeed(int index);

    // Draws the current rows over a w x h picture; nothing when rows is empty.
    void Draw(unsigned int* pixels, int w, int h) const;

private:
    uint64_t Confirm(const Row& row);
    void AdjustSpeed(int step, bool confirm);
    void AdjustFeature(uint64_t index, int step, bool confirm);
};

}  // namespace recomp
