#pragma once
// The on-screen colour editor: player 1's controls move a cursor over a panel
// at the right of the picture and change the viewed character's colours.
#include <cstdint>
#include <string>
#include <vector>

namespace arcrun {
class Machine;
}

namespace arcrun::colours {

struct EditorState {
    bool active = false;
    int row = 6;
    int set = 0;
    int line = 0;
    int colour = 1;
    int character = -1;
    uint16_t lastInput = 0;
    uint16_t lastDirections = 0;
    int repeat = 0;
    int flash = 0;
    int sinceChange = -1;  // -1: nothing waits to be saved
    int copied = -1;       // -1: nothing copied
    std::vector<std::string> savedSets;
    int loadIndex = 0;  // 0: none chosen, n: savedSets[n - 1]
    bool previewing = false;
    uint16_t ownColours[8][16] = {};
    int deleteWait = 0;
    int randomWait = 0;
    bool canUndo = false;
    int undoSet = 0;
    uint16_t undoColours[8][16] = {};
    int lineRequest = -1;
    std::string message;
    int messageFrames = 0;
};

void RegisterEditor();
void EditorBeforeFrame(Machine& machine);
void EditorCheck();
const char* EditorAnimation();
int EditorShift();
void EndEditor();

// The editor's state as it stands (read-only, for the panel and tests).
const EditorState& Editor();
void ResetEditor();

// Panel texts.
void Say(const std::string& text);
std::string ShortName(const std::string& name, size_t width);
const std::vector<const char*>& AnimationNames();
std::string ChoiceName(const char* key, const std::vector<const char*>& names);

}  // namespace arcrun::colours
