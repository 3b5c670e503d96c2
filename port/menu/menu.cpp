/*
 * Fills the menu widget from the game's registry and turns its answers into actions for the port.
 * Open builds a new configuration and hands it over before opening the widget. Buttons translates
 * a pressed-bits word into menu flags for Press, which steps the widget and decodes its answer.
 * Features and commands are known by their registry position alone, so the lists built here must
 * keep the registry's order.
 */
#include "port/menu/menu.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "game/game.h"
#include "shared/menu_words.h"

namespace port {

namespace {

const char* const kSpeedNames[] = {"Full", "1/2", "1/4", "1/8"};
// Runs parallel to kSpeedNames: the widget's speed index picks from both, so an entry added to one
// needs its partner in the other.
const int32_t kSlowBy[] = {1, 2, 4, 8};

recomp::MenuRow Fixed(uint32_t kind, uint32_t bits = 0, const char* label = "", const char* help = "") {
    return {kind, bits, label, help};
}

recomp::MenuConfig Build(bool states, Menu& owner) {
    using recomp::MenuRow;
    const arcrun::Game& game = arcrun::TheGame();
    recomp::MenuConfig c;
    for (const arcrun::FeatureGroup& g : game.groups) c.pages.push_back({g.name, g.parent, g.description, false});

    std::vector<MenuRow> links;
    for (const arcrun::FeatureGroup& g : game.groups)
        if (g.rootLink && (!g.parent || *g.parent == 0)) links.push_back(Fixed(MenuRow::Page, 0, g.name));
    // With no top-level page to link to, the group is left out instead of being added empty.
    if (!links.empty()) c.groups.push_back(std::move(links));
    if (states) c.groups.push_back({Fixed(MenuRow::SaveState), Fixed(MenuRow::LoadState), Fixed(MenuRow::Slot)});
    // The numbers on the Board rows come back as the answer's parameter, and Press matches them: 1
    // coin, 2 player two, 4 test menu. Changing one here means changing it there.
    c.groups.push_back({Fixed(MenuRow::Commands), Fixed(MenuRow::Speed), Fixed(MenuRow::Sound),
                        Fixed(MenuRow::Board, 1, "Insert coin", "Puts a coin in the first slot."),
                        Fixed(MenuRow::Board, 2, "Player 2 joins", "Presses player 2's Start to join a local match."),
                        Fixed(MenuRow::Board, 4, "Test menu",
                              "Open the arcade board's settings for difficulty and rounds.")});
    c.groups.push_back({Fixed(MenuRow::Board, 3, "Reset", "Starts the board again, as if switched off and on."),
                        Fixed(MenuRow::Quit), Fixed(MenuRow::Resume)});

    // One entry for each feature, none skipped, because the value callbacks below index the
    // registry with the widget's position.
    for (const arcrun::Feature& f : game.features) {
        recomp::MenuFeature mf{f.section, f.label, f.description, {}};
        for (const char* choice : f.choices) mf.choices.emplace_back(choice);
        c.features.push_back(std::move(mf));
    }
    for (const arcrun::Command& cmd : game.commands) c.commands.push_back({cmd.section, cmd.label, cmd.description});

    // Positions equal the registry's, which never changes after start-up.
    c.value = [](uint64_t i) {
        const auto& features = arcrun::TheGame().features;
        // A position past the registry reads as 0, and setValue ignores it.
        return i < features.size() ? arcrun::FeatureSetting(features[i].key) : 0;
    };
    c.setValue = [](uint64_t i, int32_t v) {
        const auto& features = arcrun::TheGame().features;
        if (i < features.size()) arcrun::SetFeatureValue(features[i].key, v);
    };
    // The language is read at every call, so a change shows at once.
    c.translate = [](const std::string& text) {
        return Localize(text, arcrun::FeatureValue("interface_language"));
    };
    c.speeds.assign(std::begin(kSpeedNames), std::end(kSpeedNames));
    c.speedHelp = "Left/Right: slow motion. P pauses; O advances one frame. - and = change speed.";
    c.muted = [&owner] { return owner.muted; };
    c.setMuted = [&owner](bool on) { owner.muted = on; };
    c.confirmLabel = "Enter or A";
    c.closeLabel = "Esc";
    return c;
}

}  // namespace

Menu::Menu() { menu.speeds.assign(std::begin(kSpeedNames), std::end(kSpeedNames)); }

void Menu::Open(bool states) {
    menu.Configure(Build(states, *this));
    menu.Open();
}

Menu::Action Menu::Buttons(unsigned short input) {
    unsigned flags = 0;
    if (input & 0x1) flags |= recomp::Menu::kRight;
    if (input & 0x2) flags |= recomp::Menu::kLeft;
    if (input & 0x4) flags |= recomp::Menu::kDown;
    if (input & 0x8) flags |= recomp::Menu::kUp;
    // Bits 4 to 10 all confirm, and directions may come with them: 0x11 gives right and confirm
    // together.
    if (input & 0x7F0) flags |= recomp::Menu::kConfirm;  // an attack button or start
    // Only the coin bit or higher: the message goes, nothing else happens.
    if (input != 0 && (input & 0x7FF) == 0 && menu.open) menu.message.clear();
    // The widget is stepped even when no flag is set, so a word of 0 still counts as a step.
    return Press(flags);
}

// The answer holds its kind in the low 32 bits and a parameter in the high 32, such as a Board
// row's number or a command's position.
Menu::Action Menu::Press(unsigned int flags) {
    const uint64_t answer = menu.Buttons(flags);
    const uint32_t parameter = uint32_t(answer >> 32);
    switch (uint32_t(answer)) {
    case recomp::Menu::SaveState:
        return SaveState;
    case recomp::Menu::LoadState:
        return LoadState;
    case recomp::Menu::Quit:
        return Quit;
    case recomp::Menu::Board:
        // Reset is the fallback: row 3 gets here, and so would any number not tested before it.
        return parameter == 1 ? InsertCoin : parameter == 2 ? PlayerTwoStart : parameter == 4 ? TestMenu : Reset;
    case recomp::Menu::Command:
        // The action alone cannot say which command was chosen, so its position is kept for the
        // caller to read after GameCommand.
        command = parameter;
        return GameCommand;
    default:
        return None;
    }
}

// An index outside the table counts as full speed. If the game asks for 3 and the menu stands at
// 1/2, the result is 3.
int Menu::SlowBy() const {
    const int32_t d = menu.speed >= 0 && menu.speed < 4 ? kSlowBy[menu.speed] : 1;
    return std::max(arcrun::SlowMotion(), d);
}

// A divisor between two speeds takes the slower one, so 3 selects 1/4; everything above 4 selects
// 1/8.
void Menu::SetSlowBy(int divisor) {
    menu.SetSpeed(divisor <= 1 ? 0 : divisor == 2 ? 1 : divisor <= 4 ? 2 : 3);
}

}  // namespace port
