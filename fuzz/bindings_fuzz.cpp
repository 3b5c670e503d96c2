// The settings file's binding sections as the game and the launcher read
// them, with the game's table. Whatever the file holds, every binding is a
// key SDL names (or none), a gamepad button, a trigger or none; slots past
// the table stay empty; and the result written back the way the launcher
// writes it (its own key_name and pad_name) reads back to the same bindings.
#include <SDL3/SDL_gamepad.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_target.h"
#include "launcher/app.h"
#include "port/bindings.h"
#include "shared/bindings.h"

using fuzz::Check;

void fuzz::SetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TempFolder& folder = fuzz::Folder();
    const recomp::BindTable& table = port::BindingTable();
    const recomp::Bindings loaded = recomp::LoadBindings(folder.Write("settings.ini", data, size), table);

    const recomp::PadInput none{};
    for (int p = 0; p < recomp::kBindPlayers; ++p) {
        for (int r = 0; r < recomp::kBindRows; ++r) {
            const int32_t key = loaded.keys[p][r];
            const recomp::PadInput pad = loaded.pads[p][r];
            if (p >= table.players || r >= table.rowCount) {
                Check(key == 0 && pad == none);
                continue;
            }
            Check(key >= 0 && key < SDL_SCANCODE_COUNT);
            Check(key == 0 || key_name(key) != "none");
            const bool button = pad.axis == -1 && pad.button >= 0 && pad.button < SDL_GAMEPAD_BUTTON_COUNT;
            const bool trigger = pad.button == -1 && (pad.axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER ||
                                                      pad.axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER);
            Check(pad == none || button || trigger);
        }
    }

    std::string text;
    for (int p = 0; p < table.players; ++p) {
        text += "[keyboard" + std::to_string(p + 1) + "]\n";
        for (int r = 0; r < table.rowCount; ++r) text += std::string(table.rows[r].key) + "=" + key_name(loaded.keys[p][r]) + "\n";
        text += "[gamepad" + std::to_string(p + 1) + "]\n";
        for (int r = 0; r < table.rowCount; ++r) text += std::string(table.rows[r].key) + "=" + pad_name(loaded.pads[p][r]) + "\n";
    }
    const std::string again = folder.Write("again.ini", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Check(recomp::LoadBindings(again, table) == loaded);
    return 0;
}
