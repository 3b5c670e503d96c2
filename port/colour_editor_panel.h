#pragma once
// The colour editor's panel, drawn over the board's picture after a frame.
// It lives with the port's text drawing; the editor itself is in game/.
namespace arcrun {
class Machine;
}

namespace arcrun::colours {

// After every board frame: draws the panel while the editor runs on a
// character.
void EditorFrame(Machine& machine);

// The panel at the right edge of the board's picture.
void Draw(Machine& machine);

}  // namespace arcrun::colours
