// The spare board state: one frame run on a copy of the board, the real
// board put back exactly as it was (state, picture, inputs, video settings).
#include "port/spare.h"

#include <algorithm>

#include "board/archive.h"

namespace arcrun {

namespace {

// RunSpare borrows the board for one frame: it saves the real state, loads the spare one, runs the
// frame, saves the spare again and puts the real one back. Take copies the frame's picture and new
// sound into a Made, Give puts them on a board later, and Promote makes the spare state the
// board's own. The hooks in g_keeping run around the borrowing.
bool g_spareRan = false;
SpareKeeping g_keeping;

void Save(Machine& board, std::vector<uint8_t>& bytes) {
    bytes.clear();
    Archive archive = Archive::ForSaving(bytes);
    board.Serialize(archive);
}

void Load(Machine& board, std::vector<uint8_t>& bytes) {
    Archive archive = Archive::ForLoading(bytes, 0, 0);
    board.Serialize(archive);
}

void CutSound(Machine& board, uint64_t samples) { board.sound.resize(samples, 0); }

}  // namespace

// Stays true from a RunSpare until ClearSpareRan.
bool SpareRan() { return g_spareRan; }
void ClearSpareRan() { g_spareRan = false; }

void SetSpareKeeping(const SpareKeeping& keeping) { g_keeping = keeping; }

void RunSpare(Machine& board, Spare& spare, const std::function<void(Machine&)>& input, Made* made,
              const std::function<void(Machine&)>& after) {
    g_spareRan = true;
    // Marks where the spare frame's sound begins: with 1600 samples before and 2400 after, Made
    // gets the last 800 and the board keeps 1600.
    const uint64_t samples = board.sound.size();
    const uint16_t inputs[2] = {board.inputs[0], board.inputs[1]};
    spare.realVideo = board.video;
    // 512 columns x 224 rows: the widest picture the board draws.
    std::vector<uint32_t>& picture = spare.realPicture;
    picture.resize(size_t(Machine::kPictureStride) * Machine::kPictureLines);
    const size_t pixels = std::min(picture.size(), board.picture.size());
    std::copy_n(board.picture.begin(), pixels, picture.begin());

    // Runs before the save, so what it changes in the board's state is saved with it.
    if (g_keeping.before) g_keeping.before(board);
    Save(board, spare.real);
    // An empty state means a fresh start; the reset must follow the save above, or the real state
    // would be lost.
    if (spare.state.empty()) {
        board.Reset();
        spare.frames = 0;
        spare.marks = 0;
    } else {
        Load(board, spare.state);
    }
    board.inputs[0] = board.inputs[1] = 0;
    board.video.layerMask = 15;
    board.video.objectFilter = nullptr;
    board.video.tagObjects = 0;
    // Comes after the defaults above, so the hook can override them.
    if (g_keeping.prepare) g_keeping.prepare(board);
    input(board);
    board.RunFrame();
    if (after) after(board);
    if (made) Take(board, samples, *made);
    // Needed when made is null; otherwise Take has already cut the sound.
    CutSound(board, samples);
    Save(board, spare.state);

    Load(board, spare.real);
    // Follows the load, so these copies have the last word.
    std::copy_n(picture.begin(), pixels, board.picture.begin());
    board.inputs[0] = inputs[0];
    board.inputs[1] = inputs[1];
    static_cast<VideoSettings&>(board.video) = spare.realVideo;
    if (g_keeping.after) g_keeping.after(board);
}

void Take(Machine& board, uint64_t samples, Made& made) {
    // A negative pitch counts as 0 and gives an empty picture.
    const size_t pixels =
        std::min(board.picture.size(), size_t(std::max(board.pitch, 0)) * size_t(Machine::kPictureLines));
    made.picture.assign(board.picture.begin(), board.picture.begin() + pixels);
    if (samples < board.sound.size())
        made.sound.assign(board.sound.begin() + samples, board.sound.end());
    else
        made.sound.clear();
    CutSound(board, samples);
}

void Give(Machine& board, const Made& made) {
    std::copy_n(made.picture.begin(), std::min(made.picture.size(), board.picture.size()), board.picture.begin());
    board.sound.insert(board.sound.end(), made.sound.begin(), made.sound.end());
}

void Promote(Machine& board, Spare& spare) {
    if (!spare.state.empty()) {
        Load(board, spare.state);
        // Cleared, so the next RunSpare starts from a reset.
        spare.state.clear();
    }
    spare.frames = 0;
    spare.marks = 0;
}

}  // namespace arcrun
