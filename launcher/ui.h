#pragma once
// The launcher's interface toolkit: so far the interface language and the
// wake-up that other threads send the interface thread.

namespace ui {

// Stores the interface language, clamped to 0..4 (English, Portuguese,
// Spanish, Japanese, French).
void set_language(int language);
int language();

// Wakes an interface thread waiting for events (an SDL user event); safe
// from any thread, and a no-op when there is no event queue.
void wake();

}  // namespace ui
