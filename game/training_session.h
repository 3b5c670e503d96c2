#pragma once
// The training session: the boot script that brings a reset board to
// character select with two players, the automatic fighter and stage, the
// fight upkeep (clock, health, dizziness, meter, dummy), the HUD it
// publishes after each frame, the round snapshot behind "Start over" and
// the session's part of save states.
#include <cstdint>
#include <vector>

#include "game/frames.h"
#include "game/training.h"

namespace arcrun {

class Machine;
struct Archive;

// The training features and commands, first in the registry.
void RegisterTraining();

// Before each board frame: may rewrite both input words and game RAM.
void TrainingBeforeFrame(Machine& machine);
// After each board frame: publishes this frame's HUD boxes and lines.
void TrainingFrame(Machine& machine);
// The commands "Start" and "Start over".
void Start(Machine& machine);
void StartOver(Machine& machine);
// Whether the session is on.
bool TrainingActive();
// The session's part of a save state, both directions.
void TrainingState(Archive& archive);

namespace session {

// The two player records' base addresses.
inline constexpr uint32_t kPlayer[2] = {0xFF8400, 0xFF8800};

// The session's state, one session per process. Reached by name from the
// session's units and from tests that put it into a given frame.
extern bool g_boot;
extern int32_t g_bootFrames;
extern int32_t g_dummyFrames;
extern bool g_wasFighting;
extern uint16_t g_lastHealth[2];
extern int32_t g_healDelay[2];
extern int32_t g_afterBootFrames;
extern int32_t g_selectCycle;
extern uint16_t g_selectPulse;
extern bool g_selectDone;
extern fight::InputHistory g_inputs;
extern fight::Combos g_combos;
extern fight::Dummy g_dummy;
extern fight::Frames g_frames;
extern std::vector<uint8_t> g_roundStart;

// The last frame of the boot script and the longest refill wait, the
// bounds a loaded state must keep.
inline constexpr int32_t kBootLength = 1900;
inline constexpr int32_t kHealWait = 10;
inline constexpr int32_t kSelectSteps = 20;

// Readouts, history, frame data and dummy back to a round's start.
void RoundReset();

// The press the automatic choice makes from the cursor towards the target
// character: 0x10 on it, up/down between rows, left/right along the row
// (wrapping, equal distances going right); 0 when the cursor is off the grid.
uint16_t SelectPress(int cursor, int target);

}  // namespace session

}  // namespace arcrun
