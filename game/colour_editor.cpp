// The colour editor's state, player 1's controls and its menu commands.
#include "game/colour_editor.h"

#include <algorithm>
#include <random>

#include "board/machine.h"
#include "game/colours_internal.h"
#include "game/game.h"

namespace arcrun::colours {
namespace {

// Turns player 1's input into edits of one character's colours, with all progress held in this one
// state object. On each call, EditorBeforeFrame takes the input away from the game, sends
// directions to Act and handles the buttons itself or through LoadRowButtons. Edits go through
// SetColour into the program image and start a frame counter that ends in Save; the shown set is
// then copied to the live colour memory. A set tried from the Load row is only on loan, so PutBack
// must run while character and set are still the ones it was tried on.
EditorState g;

// The order carries meaning: kRed to kBlue must stay adjacent, since Act derives the bit shift
// from the distance to kBlue and the faster key repeat tests that range. EditorState starts at row
// 6, which is kColour here.
enum Row { kCharacter, kBackground, kSize, kAnimation, kSet, kLine, kColour, kRed, kGreen, kBlue, kRandom,
           kSaveSet, kLoad, kRows };

// The four directions must stay in the low four bits, because EditorBeforeFrame separates them
// from the buttons with 0x0F.
constexpr uint16_t kRight = 1, kLeft = 2, kDown = 4, kUp = 8, kLP = 16, kMP = 32, kHP = 64, kLK = 128, kMK = 256,
                   kHK = 512;

// The upper bound of 8 matches the rows of ownColours, undoColours and the table in LoadRowStep; a
// larger count would run past them.
int Lines() { return std::clamp(TheDescription().lines, 1, 8); }
int SetCount() { return int(TheDescription().setNames.size()); }

uint16_t Edited() { return Colour(g.character, g.set, g.line, g.colour); }

// Gives at least 1, also for an unknown key or a feature without choices, so that Step can divide
// by it.
int ChoiceCount(const char* key) {
    for (const Feature& f : TheGame().features)
        if (std::string(f.key) == key) return f.choices.empty() ? 1 : int(f.choices.size());
    return 1;
}

// Does nothing unless a set is being tried, so callers can use it freely before they change or
// save colours.
void PutBack() {
    if (!g.previewing) return;
    for (int l = 0; l < Lines(); ++l)
        for (int k = 0; k < 16; ++k) SetColour(g.character, g.set, l, k, g.ownColours[l][k]);
    g.previewing = false;
}

// A single edit gives up the undo of random colours, which would otherwise overwrite the newer
// edit. Setting the counter to 0 restarts the wait before saving.
void Changed() {
    g.canUndo = false;
    g.sinceChange = 0;
}

void Save() {
    if (g.sinceChange < 0 || g.character < 0) return;
    // Cleared before the write, so a failed save is reported once and not tried again each frame;
    // the next change starts a new attempt.
    g.sinceChange = -1;
    if (SaveColours(g.character))
        Say(std::string("Saved ") + Name(g.character));
    else
        Say("Not saved: no folder");
}

// The order matters: the tried set is put back before saving so that it is not written as the
// character's own, and the reset comes last because it forgets which character was edited.
void End() {
    PutBack();
    g.loadIndex = 0;
    Save();
    ResetEditor();
}

void Randomise(Machine&) {
    if (!g.active || g.character < 0) return;
    // Putting back a tried set first makes the undo copy hold the colours from before the trial.
    PutBack();
    g.loadIndex = 0;
    static std::mt19937 random{std::random_device{}()};
    for (int l = 0; l < Lines(); ++l) {
        for (int k = 0; k < 16; ++k) g.undoColours[l][k] = Colour(g.character, g.set, l, k);
        // The generator gives 32 bits, so the shift leaves 12: four each for red, green and blue.
        // Colour 15 is left alone, as the Colour row cannot reach it either.
        for (int k = 0; k < 15; ++k) SetColour(g.character, g.set, l, k, uint16_t(random() >> 20));
    }
    g.sinceChange = 0;
    g.canUndo = true;
    g.undoSet = g.set;
    Say("Random: HK undoes it");
}

// The first call only arms a wait of 90 frames, and a second call within it does the work.
// EditorBeforeFrame counts the wait down and clears it as soon as the cursor is on another row.
void AskRandom(Machine& machine) {
    if (g.randomWait > 0) {
        g.randomWait = 0;
        Randomise(machine);
    } else {
        g.randomWait = 90;
        Say("Again: random colours");
    }
}

void Undo() {
    PutBack();
    g.loadIndex = 0;
    // Writes to undoSet and not to the current set, since the cursor may have moved to another set
    // after the random colours were made.
    for (int l = 0; l < Lines(); ++l)
        for (int k = 0; k < 16; ++k) SetColour(g.character, g.undoSet, l, k, g.undoColours[l][k]);
    g.canUndo = false;
    g.sinceChange = 0;
    Say("Random colours undone");
}

// Both ends are included. With a last set of -1, as ResetCharacter passes when there are no sets,
// no colour is written.
void ResetSets(int first, int last) {
    if (!g.active || g.character < 0) return;
    PutBack();
    g.loadIndex = 0;
    for (int s = first; s <= last; ++s)
        for (int l = 0; l < Lines(); ++l)
            for (int k = 0; k < 16; ++k) SetColour(g.character, s, l, k, GameColour(g.character, s, l, k));
    g.sinceChange = 0;
}

void ResetSet(Machine&) { ResetSets(g.set, g.set); }
void ResetCharacter(Machine&) { ResetSets(0, SetCount() - 1); }

void Start(Machine& machine) {
    // Starting again while active first saves what is waiting and returns the cursor and all waits
    // to their defaults.
    if (g.active) End();
    if (!FeatureOn("custom_colours")) SetFeature("custom_colours", true);
    g.active = true;
    if (TheDescription().startViewer) TheDescription().startViewer(machine);
}

// Needs a loadIndex of at least 1: the index is one less, and 0 would wrap to a huge position.
const std::string& Chosen() { return g.savedSets[size_t(g.loadIndex - 1)]; }

void LoadRowStep(int s) {
    if (g.savedSets.empty()) {
        Say("None saved yet");
        return;
    }
    PutBack();
    const int n = int(g.savedSets.size());
    // There are n + 1 positions, with 0 for none. With three saved sets, left from 0 gives (0 - 1
    // + 3 + 1) % 4 = 3, the last set, and right from 3 gives 8 % 4 = 0.
    g.loadIndex = (g.loadIndex + s + n + 1) % (n + 1);
    if (g.loadIndex == 0) return;
    uint16_t table[8][16] = {};
    // The current colours are kept for PutBack and also fill the table, so an entry that the
    // reader leaves untouched keeps its present colour.
    for (int l = 0; l < Lines(); ++l)
        for (int k = 0; k < 16; ++k) table[l][k] = g.ownColours[l][k] = Colour(g.character, g.set, l, k);
    // On failure nothing has been changed and previewing stays false, but loadIndex still points
    // at the name, so MK can still delete it.
    if (!ReadSavedSet(g.character, Chosen(), table)) {
        Say("Cannot read it");
        return;
    }
    g.previewing = true;
    for (int l = 0; l < Lines(); ++l)
        for (int k = 0; k < 15; ++k) SetColour(g.character, g.set, l, k, table[l][k]);
}

void LoadRowButtons(uint16_t pressed) {
    if ((pressed & kLP) && g.previewing) {
        // Clearing the flag is what accepts the set: PutBack no longer restores the old colours,
        // and the counter started next gets the new ones saved.
        g.previewing = false;
        g.sinceChange = 0;
        Say("Loaded " + ShortName(Chosen(), 14));
    }
    if ((pressed & kMK) && g.loadIndex != 0) {
        if (g.deleteWait == 0) {
            g.deleteWait = 90;
            Say("MK again: delete");
        } else {
            PutBack();
            // Copied, not referenced: Chosen depends on loadIndex and points into savedSets, and
            // both are changed below while the name is still needed.
            const std::string name = Chosen();
            g.loadIndex = 0;
            g.deleteWait = 0;
            if (RemoveSavedSet(g.character, name))
                Say("Deleted " + ShortName(name, 13));
            else
                Say("Not deleted");
            g.savedSets = SavedSets(g.character);
        }
    }
}

void Step(const char* key, int s) {
    const int n = ChoiceCount(key);
    // The stored value is brought into range first, so one step from it also lands in range. With
    // four choices, left from 0 gives (0 - 1 + 4) % 4 = 3.
    const int v = std::clamp(FeatureValue(key), 0, n - 1);
    SetFeatureValue(key, (v + s + n) % n);
}

void Act(Machine& machine, uint16_t d) {
    // Up and down win over left and right when held together, and a row move does nothing else.
    // Leaving the Load row also ends the trial there.
    if (d & (kUp | kDown)) {
        if (g.row == kLoad) {
            if (g.previewing) {
                Say("Put back");
                PutBack();
            }
            g.loadIndex = 0;
        }
        // Adding kRows keeps the sum from going negative: up from row 0 gives 12, the Load row.
        g.row = (g.row + ((d & kUp) ? -1 : 1) + kRows) % kRows;
        if (g.row == kLoad) {
            // The list is read on each arrival, so sets saved since the last visit appear.
            g.savedSets = SavedSets(g.character);
            g.loadIndex = 0;
        }
        return;
    }
    const int s = (d & kRight) ? 1 : -1;
    const Description& desc = TheDescription();
    switch (g.row) {
    case kCharacter: {
        // Only the viewer's setting changes here. EditorBeforeFrame takes over the new character
        // once the viewer reports it, so waiting edits are saved under the old one now.
        Save();
        int n = 0;
        while (desc.viewerCharacter && desc.viewerCharacter(n) >= 0) ++n;
        if (n == 0) break;  // no viewer characters: nothing to cycle through
        const int v = std::clamp(FeatureValue("model_character"), 0, n - 1);
        SetFeatureValue("model_character", (v + s + n) % n);
        break;
    }
    case kBackground: Step("model_background", s); break;
    case kSize: Step("model_size", s); break;
    case kAnimation:
        if (desc.nextAnimation)
            SetFeatureValue("colours_animation", desc.nextAnimation(machine, FeatureValue("colours_animation"), s));
        break;
    case kSet:
        if (SetCount() > 0) g.set = (g.set + s + SetCount()) % SetCount();
        break;
    case kLine:
        g.line = (g.line + s + Lines()) % Lines();
        g.flash = 48;
        // Asks for an animation that goes with this line; EditorBeforeFrame answers the request,
        // over several frames if need be.
        g.lineRequest = g.line;
        break;
    case kColour:
        g.colour = (g.colour + s + 15) % 15;
        g.flash = 48;
        break;
    case kRed:
    case kGreen:
    case kBlue: {
        // Red shifts by 8, green by 4 and blue by 0. One step right on green turns 0x3A7 into
        // 0x3B7. At level 0 or 15 a step outwards changes nothing, so it neither starts a save nor
        // drops the undo.
        const int shift = (kBlue - g.row) * 4;
        const uint16_t old = Edited();
        const int level = std::clamp(((old >> shift) & 15) + s, 0, 15);
        const uint16_t now = uint16_t((old & ~(15 << shift)) | (level << shift));
        if (now != old) {
            SetColour(g.character, g.set, g.line, g.colour, now);
            Changed();
        }
        break;
    }
    case kRandom: AskRandom(machine); break;
    case kSaveSet: {
        std::string name;
        if (SaveSet(g.character, g.set, name))
            Say("Saved as " + ShortName(name, 12));
        else
            Say("Not saved: no folder");
        break;
    }
    case kLoad: LoadRowStep(s); break;
    }
}

}  // namespace

const EditorState& Editor() { return g; }
void ResetEditor() { g = EditorState{}; }

void RegisterEditor() {
    Game& game = TheGame();
    game.groups.push_back({"Colour editor", "Alternative modes",
                           "The characters' colours changed while you watch: any set, the character's own colours "
                           "or its effects', 16 levels of red, green and blue.",
                           false});
    const char* const section = "Colour editor";
    game.commands.push_back({"colours_edit", section, "Start",
                             "The model viewer's character with a panel worked with player 1's controls. Changes are "
                             "saved to the palettes folder and used in play (Custom colours). Reset ends it.",
                             Start, 0});
    // The choices are taken from the description at this moment, so Register has to store the
    // description before it calls RegisterEditor.
    game.features.push_back({"colours_animation", section, "Animation",
                             "What the character does in the editor: stands in the game's idle, or goes through one "
                             "of its animations (as in the model viewer). The panel has this row too.",
                             0, AnimationNames()});
    game.commands.push_back({"colours_reset_set", section, "Game's colours for this set",
                             "While editing: every colour of the set being edited back to the game's.", ResetSet, 0});
    game.commands.push_back({"colours_random", section, "Random colours for this set",
                             "While editing: every colour of the set being edited at random (the panel's Random row "
                             "does it too, pressed twice: LK, left or right). HK puts back the colours from before, "
                             "until the next change; \"Game's colours for this set\" puts back the game's.",
                             Randomise, 0});
    game.commands.push_back({"colours_reset_character", section, "Game's colours for this character",
                             "While editing: every set of the character being edited back to the game's colours.",
                             ResetCharacter, 0});
}

void EditorBeforeFrame(Machine& machine) {
    if (!g.active) return;
    const Description& desc = TheDescription();
    const int c = desc.viewedCharacter ? desc.viewedCharacter() : -1;
    if (c != g.character) {
        // The tried set belongs to the character being left: put it back
        // before that character is saved and the edited character changes.
        PutBack();
        g.loadIndex = 0;
        Save();
        g.character = c;
        g.canUndo = false;
        g.lineRequest = g.line != 0 ? g.line : -1;
    }
    const uint16_t input = machine.inputs[0];
    // While the editor is active the game sees no input from player 1; the value read above is the
    // only copy.
    machine.inputs[0] = 0;
    const uint16_t prev = g.lastInput;
    g.lastInput = input;

    const uint16_t d = input & 0x0F;
    bool act = false;
    if (d == 0) {
        g.repeat = 0;
        g.lastDirections = 0;
    } else if (d != g.lastDirections) {
        g.repeat = 0;
        g.lastDirections = d;
        act = true;
    } else {
        ++g.repeat;
        const int period = (g.row >= kRed && g.row <= kBlue) ? 4 : 8;
        // A new direction acts at once. When held, it acts again after 20 further frames and then
        // every period: at 20, 24, 28 for the colour levels and at 20, 28, 36 on other rows.
        act = g.repeat >= 20 && (g.repeat - 20) % period == 0;
    }
    // Row actions need an edited character (the viewer reports one while it runs).
    if (act && g.character >= 0) Act(machine, d);

    // Only buttons that went down in this frame count, so holding one does not repeat it.
    const uint16_t pressed = input & ~prev;
    g.deleteWait = std::max(0, g.deleteWait - 1);
    g.randomWait = g.row == kRandom ? std::max(0, g.randomWait - 1) : 0;

    if (g.lineRequest >= 0) {
        if (!desc.animationForLine) {
            g.lineRequest = -1;
        } else {
            const int a = desc.animationForLine(machine, g.lineRequest);
            if (a >= 0) {
                SetFeatureValue("colours_animation", a);
                // An answer of -2 keeps the request for the next frame; any other negative answer
                // drops it.
                g.lineRequest = -1;
            } else if (a != -2) {
                g.lineRequest = -1;
            }
        }
    }

    if (g.character >= 0) {
        if (g.row == kLoad) {
            LoadRowButtons(pressed);
        } else {
            // One button acts per frame, in the order LP, MP, HP, LK. It also blocks HK in that
            // frame, even when the paste or reset found the colour already equal.
            bool acted = true;
            if (pressed & kLP) {
                g.copied = Edited();
                Say("Copied");
            } else if ((pressed & kMP) && g.copied >= 0) {
                if (Edited() != g.copied) {
                    SetColour(g.character, g.set, g.line, g.colour, uint16_t(g.copied));
                    Changed();
                }
            } else if (pressed & kHP) {
                const uint16_t game = GameColour(g.character, g.set, g.line, g.colour);
                if (Edited() != game) {
                    SetColour(g.character, g.set, g.line, g.colour, game);
                    Changed();
                }
            } else if ((pressed & kLK) && g.row == kRandom) {
                AskRandom(machine);
            } else {
                acted = false;
            }
            if (!acted && (pressed & kHK) && g.canUndo) Undo();
        }
    }

    // Each change sets the counter back to 0, so a run of quick edits is written once, on the 45th
    // frame counted from the last of them.
    if (g.sinceChange >= 0 && ++g.sinceChange > 44) Save();
    g.flash = std::max(0, g.flash - 1);
    g.messageFrames = std::max(0, g.messageFrames - 1);

    if (!desc.liveAddress || g.character < 0) return;
    int shown = 0;
    const uint32_t addr = desc.liveAddress(machine, g.character, g.set, shown);
    if (addr == 0) return;
    for (int i = 0; i < std::min(Lines(), shown); ++i) {
        for (int k = 0; k < 16; ++k) {
            uint16_t v = Colour(g.character, g.set, i, k);
            // The flash starts at 48 and is 47 by the time it is first used here; 47 / 6 is 7,
            // which is odd, so the colour is inverted at once and then alternates every six
            // frames.
            if (i == g.line && k == g.colour && g.flash > 0 && (g.flash / 6) % 2 == 1) v ^= 0xFFF;
            const uint32_t a = addr + 32u * uint32_t(i) + 2u * uint32_t(k);
            // The top four bits of the live word are not part of the colour and are kept.
            machine.Write16(a, uint16_t((machine.Read16(a) & 0xF000) | v));
        }
    }
}

void EditorCheck() {
    if (!g.active) return;
    const Description& desc = TheDescription();
    if (!desc.viewerActive || !desc.viewerActive()) {
        End();
        return;
    }
    // Switching the setting off would make BeforeFrame apply the game's own colours over the
    // edits, so it is held on while editing.
    if (!FeatureOn("custom_colours")) SetFeature("custom_colours", true);
}

const char* EditorAnimation() { return g.active ? "colours_animation" : nullptr; }
int EditorShift() { return g.active ? 72 : 0; }
void EndEditor() {
    if (g.active) End();
}

// --- texts ------------------------------------------------------------------

void Say(const std::string& text) {
    // Texts of up to 21 characters are shown whole; longer ones become 19 characters and two dots,
    // again 21.
    g.message = text.size() > 21 ? text.substr(0, 19) + ".." : text;
    g.messageFrames = 120;
}

// Drops the edited character's name from the front, then shortens. For a character called Abc and
// a width of 8, "Abc soft blue" becomes "soft blue" and then "soft b..".
std::string ShortName(const std::string& name, size_t width) {
    const std::string prefix = std::string(Name(g.character)) + " ";
    std::string shown = name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0
                            ? name.substr(prefix.size())
                            : name;
    if (shown.size() > width) shown = shown.substr(0, width >= 2 ? width - 2 : 0) + "..";
    return shown;
}

namespace {
std::vector<const char*> g_animationNames;  // built on first use, kept for the run
}  // namespace

void ForgetAnimationNames() { g_animationNames.clear(); }

const std::vector<const char*>& AnimationNames() {
    std::vector<const char*>& names = g_animationNames;
    // An empty list is asked for again on the next call, while a filled one stays until
    // ForgetAnimationNames, even if the description changes.
    if (names.empty() && TheDescription().animationNames) {
        names = TheDescription().animationNames();
        if (!names.empty()) names[0] = "Standing";
    }
    return names;
}

// Prefers the caller's names, then the feature's own choices, and gives an empty text when neither
// has an entry.
std::string ChoiceName(const char* key, const std::vector<const char*>& names) {
    const Feature* feature = nullptr;
    for (const Feature& f : TheGame().features)
        if (std::string(f.key) == key) {
            feature = &f;
            break;
        }
    const int n = feature ? int(feature->choices.size()) : 0;
    // The inner max matters for a feature that is unknown or has no choices: std::clamp must not
    // get an upper bound of -1 below its lower bound of 0.
    const int index = std::clamp(FeatureValue(key), 0, std::max(n - 1, 0));
    if (size_t(index) < names.size() && names[index]) return names[index];
    if (feature && index < n && feature->choices[index]) return feature->choices[index];
    return "";
}

}  // namespace arcrun::colours
