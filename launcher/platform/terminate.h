#pragma once
// Ending on request. SDL turns SIGTERM into a quit event, which the window's
// loop sees between frames; a frame or a start-up step that takes long
// would hold that up. This keeps SDL's handling and adds a deadline: once
// asked, the launcher ends within the given seconds whatever it is doing.
namespace launcher::platform {

// Call after SDL_Init, which installs SDL's handler.
void end_promptly_on_terminate(unsigned seconds);

}  // namespace launcher::platform
