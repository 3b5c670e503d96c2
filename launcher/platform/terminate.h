#pragma once
// Ending on request: SIGTERM (a wrapper or the system), SIGINT (Ctrl+C) and
// SIGHUP (the terminal closed) all ask the launcher to end.
//
// The window: SDL turns SIGTERM and SIGINT into a quit event, which the
// loop sees between frames, and SIGHUP is noted for the loop to see. A frame
// or a start-up step that takes long would hold that up: a deadline set by
// the first request ends the launcher within the given seconds whatever it
// is doing, by the signal that asked, and its helper children with it.
//
// --play: the requests are the game's. They are passed on to it, and the
// launcher ends when the game does, with its status.
#include <sys/types.h>

namespace launcher::platform {

// Call after SDL_Init, which installs SDL's handlers. A request that a
// process was started with ignoring stays ignored.
void end_promptly_on_request(unsigned seconds);

// A request has come since end_promptly_on_request.
bool end_requested();

// For as long as it lives, the requests go to the game. Made before the
// game is started: until pass_to names it, the requests are held back in
// this thread and in the threads started meanwhile, and one that came is
// then passed on.
class PassOnRequests {
public:
    PassOnRequests();
    // Back as before; a request held back and never passed on then has its
    // usual effect.
    ~PassOnRequests();
    PassOnRequests(const PassOnRequests&) = delete;
    PassOnRequests& operator=(const PassOnRequests&) = delete;

    void pass_to(pid_t game);
};

}  // namespace launcher::platform
