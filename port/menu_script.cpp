// The --menu script: the in-game menu opened at the frame it names, its
// keys pressed in turn, and the menu's picture written when one is asked
// for.
#include <cstdint>
#include <string>
#include <vector>

#include "port/native_port.h"
#include "port/screenshot.h"
#include "shared/file_reader.h"

namespace port {

void Port::MenuScript() {
    const MenuScriptParts& script = options.menu;
    if (script.frame != frame) return;
    menu.Open(true);
    for (const char c : script.keys) {
        unsigned short word = 0;
        switch (c) {
        case 'u': word = 0x08; break;
        case 'd': word = 0x04; break;
        case 'l': word = 0x02; break;
        case 'r': word = 0x01; break;
        case 'a': word = 0x10; break;
        default: break;
        }
        MenuAct(menu.Buttons(word));
    }
    if (!script.picture.empty() && menu.menu.open) {
        std::vector<uint32_t> picture;
        unsigned width = 0, height = 0;
        MenuPicture(picture, width, height);
        menu.menu.Draw(picture.data(), int(width), int(height));
        std::string error;
        if (!WritePng(script.picture, picture.data(), width, height, error))
            OutputFailed(Output::MenuPicture, error);
    } else if (!script.picture.empty()) {
        OutputFailed(Output::MenuPicture,
                     "the script's keys closed the menu; " + recomp::ShownPath(script.picture) + " not written");
    }
    menu.menu.open = false;
}

}  // namespace port
