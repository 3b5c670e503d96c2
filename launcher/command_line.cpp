/*
 * Turns the words into a CommandLine in one pass; an option that takes a value moves the index
 * past it, so that value is not read again as an option.
 */
#include "launcher/command_line.h"

#include <cstdio>

namespace launcher {

CommandLine parse_command_line(const std::vector<std::string>& words) {
    CommandLine c;
    const size_t n = words.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string& w = words[i];
        const bool has_value = i + 1 < n;
        if (w == "--") {
            // Everything after "--" is taken untouched, even words that look like options.
            c.extra.assign(words.begin() + long(i) + 1, words.end());
            break;
        } else if (w == "--play") {
            c.play = true;
            c.id.clear();
            // The id is optional: a next word beginning with "-" stays an option, so "--play
            // --page x" leaves the id empty.
            if (has_value && words[i + 1].rfind("-", 0) != 0) c.id = words[++i];
        } else if (!has_value) {
            continue;  // every other option needs a value
        } else if (w == "--screenshot") {
            c.screenshot = words[++i];
        } else if (w == "--size") {
            int width = 0, height = 0;
            const bool read = std::sscanf(words[++i].c_str(), "%dx%d", &width, &height) == 2;
            // An unreadable or too small size, such as 300x400, puts both defaults back, even
            // after an earlier valid --size.
            if (read && width >= 320 && height >= 240) {
                c.width = width;
                c.height = height;
            } else {
                c.width = 980;
                c.height = 660;
            }
        } else if (w == "--press") {
            c.press = words[++i];
            c.has_press = true;
        } else if (w == "--page") {
            c.page = words[++i];
            c.has_page = true;
        }
    }
    return c;
}

}  // namespace launcher
