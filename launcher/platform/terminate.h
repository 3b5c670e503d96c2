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
// launcher ends when the game does, with its status. So are the other keys
// a terminal sends its foreground group (the game has a group of its own):
// Ctrl+\ (SIGQUIT) is passed on; Ctrl+Z (SIGTSTP) stops the game, then the
// launcher, and the shell's fg or bg (SIGCONT) goes on to the game.
#include <sys/types.h>

namespace launcher::platform {

// Call after SDL_Init, which installs SDL's handlers. A request that a
// process was started with ignoring stays ignored.
void end_promptly_on_request(unsigned seconds);

// A request has come since end_promptly_on_request.
bool end_requested();
// The first request's signal; 0 when none came.
int end_signal();

// For as long as it lives, the requests and the terminal's keys go to the
// game. Made before the game is started: until pass_to names it, they are
// held back in this thread and in the threads started meanwhile, and one
// that came is then passed on.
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

// For as long as it lives (a message box of --play, shown from a forked
// copy of the launcher), a request or Ctrl+\ ends the helper children
// (end_helpers) and then the launcher, by its signal.
class EndHelpersOnRequest {
public:
    EndHelpersOnRequest();
    ~EndHelpersOnRequest();
    EndHelpersOnRequest(const EndHelpersOnRequest&) = delete;
    EndHelpersOnRequest& operator=(const EndHelpersOnRequest&) = delete;
};

}  // namespace launcher::platform
