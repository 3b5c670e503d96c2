#pragma once
// A spare board state beside the real one: run for a frame on its own input,
// then swapped in or thrown away, while the real board is left as it was.
// The frame driver only consults whether a spare frame ran.
#include <cstdint>
#include <functional>
#include <vector>

#include "board/machine.h"

namespace arcrun {

// Hooks around a spare frame, each possibly empty.
struct SpareKeeping {
    std::function<void(Machine&)> before;   // before the real board is put aside
    std::function<void(Machine&)> prepare;  // once the spare state is in the board
    std::function<void(Machine&)> after;    // once the real board is back
};

struct Spare {
    std::vector<uint8_t> state;  // empty until the spare is first run
    uint32_t frames = 0;         // counters the hooks may use; 0 on a fresh start or promotion
    uint32_t marks = 0;

    // The real board put aside while a spare frame runs; kept with the
    // spare so later frames reuse the storage.
    std::vector<uint8_t> real;
    std::vector<uint32_t> realPicture;
    VideoSettings realVideo;  // the real board's video settings, put back after the spare frame
};

// What a spare frame made.
struct Made {
    std::vector<uint32_t> picture;
    std::vector<int16_t> sound;
};

// Whether a spare frame ran since the flag was last cleared (each frame).
bool SpareRan();
void ClearSpareRan();

void SetSpareKeeping(const SpareKeeping& keeping);
// One frame of the spare: `input` sets its inputs, `after` runs after its
// frame, `made` (when given) takes its picture and sound. The real board's
// state, picture, inputs and video settings are as before on return.
void RunSpare(Machine& board, Spare& spare, const std::function<void(Machine&)>& input, Made* made,
              const std::function<void(Machine&)>& after);
// The picture and the samples from index `samples` on into `made`; the
// board's sample buffer is cut (or zero-filled) to `samples`.
void Take(Machine& board, uint64_t samples, Made& made);
// A spare frame's picture into the board, its sound appended.
void Give(Machine& board, const Made& made);
// The spare's state becomes the board's.
void Promote(Machine& board, Spare& spare);

}  // namespace arcrun
