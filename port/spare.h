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

// The video settings a spare frame may change and the real board keeps:
// layers, object filter and tagging, and the wide-picture block.
struct SpareVideo {
    uint32_t layerMask = 0;
    std::function<bool(uint32_t, uint16_t)> objectFilter;
    uint8_t tagObjects = 0;
    int32_t wide = 0;
    int32_t layerOffsets[3] = {};
    const int16_t* rowOffsets = nullptr;
    std::function<int32_t(uint32_t, uint16_t, int32_t)> objectShift;
    std::function<bool(int, int, int, int, uint16_t*, uint16_t*)> tileHook;
    uint8_t mirrorHoles = 0, mirrorMarginHoles = 0, mirrorEdges = 0, blankMargins = 0, fadeMargins = 0,
            clipMargins = 0;
    int32_t clipEdge = 0, clipLayer = 0, clipOrigin = 0, clipStep = 0;
    uint8_t squareMargins = 0, flashCheck = 0;

    void Note(const Video& v);
    void PutBack(Video& v) const;
};

struct Spare {
    std::vector<uint8_t> state;  // empty until the spare is first run
    uint32_t frames = 0;         // counters the hooks may use; 0 on a fresh start or promotion
    uint32_t marks = 0;

    // The real board put aside while a spare frame runs; kept with the
    // spare so later frames reuse the storage.
    std::vector<uint8_t> real;
    std::vector<uint32_t> realPicture;
    SpareVideo realVideo;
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
