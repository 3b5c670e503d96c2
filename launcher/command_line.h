#pragma once
// The launcher's command line, read left to right: unknown words are
// skipped, an option missing its value is ignored, the last one wins.
#include <string>
#include <vector>

namespace launcher {

struct CommandLine {
    std::string screenshot;  // empty: no screenshot mode
    int width = 980, height = 660;
    std::string press;
    bool has_press = false;
    bool play = false;
    std::string id;
    std::string page;
    bool has_page = false;
    std::vector<std::string> extra;  // the words after "--"
};

CommandLine parse_command_line(const std::vector<std::string>& words);

}  // namespace launcher
