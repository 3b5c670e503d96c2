#pragma once
// Library mode: the texts of a launcher that serves several games, and the
// joining of game titles that its pages and the game finder print.
#include <string>
#include <vector>

namespace launcher {

// What a launcher serving several games says about itself; all present.
struct Library {
    const char* tagline;     // under the title in the sidebar
    const char* subtitle;    // of the "Games" page heading
    const char* find_title;  // first line of the find card
    const char* find_text;   // its second line while the finder is idle
};

// "A", "A and B", "A, B and C": ", " between titles, " and " before the last.
std::string join_titles(const std::vector<std::string>& titles);

}  // namespace launcher
