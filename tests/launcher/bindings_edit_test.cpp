#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "launcher/app.h"
#include "shared/bindings.h"
#include "tests/launcher/library_fixture.h"

namespace launcher_test {
namespace {

// A default PadInput stands for no input at all. A bound one is a button and axis pair with -1 in
// the half not used, as the expected pads below show.
constexpr recomp::PadInput kNone{};
// Row numbers follow the order of the names in the settings sections: four directions from 0, so
// lp is 4, hp 6, hk 9 and start 10. The bare 7 in CaptureCases is lk by the same count. A row
// inserted in the layout shifts these.
constexpr int kUp = 0, kLp = 4, kHp = 6, kHk = 9, kStart = 10;

// Only the type, scancode and repeat flag are filled in. The keycode and the down flag stay zero,
// so a capture that went by those would not see the key meant here.
SDL_Event Key(SDL_Scancode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = key;
    e.key.repeat = repeat;
    return e;
}
SDL_Event Button(SDL_GamepadButton button) {
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.button = Uint8(button);
    return e;
}
// Sticks and triggers arrive as the same event type, so only the axis number tells them apart. The
// value is SDL's signed 16-bit reading, with 32767 as the full travel.
SDL_Event Axis(SDL_GamepadAxis axis, int16_t value) {
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.axis = Uint8(axis);
    e.gaxis.value = value;
    return e;
}

// One game over the served game's bindings, its settings file written by
// every change.
struct Binder {
    LibraryApp lib;
    App* app;
    Binder() { app = &lib.Make(1, {}, false); }
    // Reads from disk each time, so it shows what was really saved and not what the App holds in
    // memory.
    std::string File() const { return Read(lib.Settings(0)); }
};

// The capture and binding cases: each starts from the usual layout, waits on
// one chip and feeds events.
TEST(Bindings, CaptureCases) {
    struct Case {
        const char* name;
        int player, row;
        bool pad;
        std::vector<SDL_Event> events;
        // One expected answer for each event; the loop indexes both lists together, so they must
        // have the same length.
        std::vector<bool> taken;
        bool still_waiting;
        // True in exactly the cases where a gamepad input ended the wait, even if nothing was
        // bound; a key that ends it leaves this false.
        bool pad_hold;
        // What changed from the usual layout: (player, row, key) and (player, row, pad).
        std::vector<std::tuple<int, int, int32_t>> keys;
        std::vector<std::tuple<int, int, recomp::PadInput>> pads;
    };
    // A swap stays within one player: hp has D and lp has A, so A pressed for hp leaves hp=A and
    // lp=D. Across players nothing is swapped: K goes to player 1's hp, player 2's up becomes 0,
    // and the old D is handed to nobody. Triggers bind only above 16000, which is why 16000 and
    // 16001 stand side by side.
    const Case cases[] = {
        {"a key in use swaps", 0, kHp, false, {Key(SDL_SCANCODE_A)}, {true}, false, false,
         {{0, kHp, SDL_SCANCODE_A}, {0, kLp, SDL_SCANCODE_D}}, {}},
        {"a key player 2 uses leaves player 2", 0, kHp, false, {Key(SDL_SCANCODE_K)}, {true}, false, false,
         {{0, kHp, SDL_SCANCODE_K}, {1, kUp, 0}}, {}},
        {"Backspace clears a gamepad chip", 0, kStart, true, {Key(SDL_SCANCODE_BACKSPACE)}, {true}, false, false, {},
         {{0, kStart, kNone}}},
        {"Delete clears a key chip", 1, kUp, false, {Key(SDL_SCANCODE_DELETE)}, {true}, false, false, {{1, kUp, 0}}, {}},
        {"Escape leaves it as it was", 0, kLp, false, {Key(SDL_SCANCODE_ESCAPE)}, {true}, false, false, {}, {}},
        {"a key while a pad chip waits is ignored", 0, kLp, true, {Key(SDL_SCANCODE_Q)}, {true}, true, false, {}, {}},
        {"a repeated key is ignored", 0, kLp, false, {Key(SDL_SCANCODE_Q, true)}, {true}, true, false, {}, {}},
        {"a button while a key chip waits ends it", 0, kLp, false, {Button(SDL_GAMEPAD_BUTTON_SOUTH)}, {true}, false,
         true, {}, {}},
        {"a button in use swaps", 0, kLp, true, {Button(SDL_GAMEPAD_BUTTON_SOUTH)}, {true}, false, true, {},
         {{0, kLp, {SDL_GAMEPAD_BUTTON_SOUTH, -1}}, {0, 7, {SDL_GAMEPAD_BUTTON_WEST, -1}}}},
        {"trigger at 16000 does not bind", 0, kLp, true, {Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 16000)}, {false}, true,
         false, {}, {}},
        {"trigger at 16001 binds", 0, kLp, true, {Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 16001)}, {true}, false, true, {},
         {{0, kLp, {-1, SDL_GAMEPAD_AXIS_LEFT_TRIGGER}}}},
        {"a stick moved fully does not bind", 0, kLp, true, {Axis(SDL_GAMEPAD_AXIS_LEFTX, 32767)}, {false}, true, false,
         {}, {}},
        {"a trigger while a key chip waits is not taken", 0, kLp, false, {Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767)},
         {false}, true, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Binder b;
        App& app = *b.app;
        // Done before the copy below is taken, so K on player 2 is part of the starting layout in
        // every case and is not counted as a change.
        ASSERT_TRUE(app.bind(1, false, kUp, SDL_SCANCODE_K, kNone));  // player 2 holds K
        const recomp::Bindings before = app.bindings;
        // These three fields name the waiting chip. A capture_row of 0 or more means one is
        // waiting, and -1 means none.
        app.bind_player = c.player;
        app.capture_row = c.row;
        app.capture_pad = c.pad;
        for (size_t i = 0; i < c.events.size(); ++i) EXPECT_EQ(app.capture(c.events[i]), c.taken[i]);
        EXPECT_EQ(app.capture_row >= 0, c.still_waiting);
        EXPECT_EQ(app.pad_hold, c.pad_hold);
        // Built from the whole starting layout plus the listed changes, so a row that changed
        // without being listed fails the comparison too.
        recomp::Bindings want = before;
        for (const auto& [p, r, k] : c.keys) want.keys[p][r] = k;
        for (const auto& [p, r, in] : c.pads) want.pads[p][r] = in;
        EXPECT_TRUE(app.bindings == want);
        // Every change is in the file at once, and reads back the same.
        if (!c.keys.empty() || !c.pads.empty()) {
            // Skipped for cases without a change, since they give the App no reason to save.
            EXPECT_TRUE(recomp::LoadBindings(b.lib.Settings(0).string(), app.description->bindings) == app.bindings);
        }
    }
}

// Resetting one player must take back keys the other has borrowed, yet leave the rest of the
// other's layout alone. Both players are reset in turn from the same changed layout.
TEST(Bindings, ResetForEachPlayer) {
    for (int player : {0, 1}) {
        SCOPED_TRACE(player);
        Binder b;
        App& app = *b.app;
        const recomp::Bindings usual = recomp::DefaultBindings(app.description->bindings);
        ASSERT_TRUE(app.bind(0, false, kUp, SDL_SCANCODE_W, kNone));
        ASSERT_TRUE(app.bind(1, false, kUp, SDL_SCANCODE_UP, kNone));  // player 2 took player 1's Up
        ASSERT_TRUE(app.bind(1, false, kLp, SDL_SCANCODE_J, kNone));
        // Clears a gamepad row as well, so that the reset has something to restore in pads and not
        // just in keys.
        ASSERT_TRUE(app.bind(player, true, kHk, SDL_SCANCODE_UNKNOWN, kNone));
        // Pretends a chip is still waiting; the reset has to end that wait, or the next key would
        // land in a row just restored.
        app.capture_row = 3;
        app.bind_player = player;
        app.reset_bindings(player);
        EXPECT_EQ(app.capture_row, -1);
        for (int r = 0; r < app.description->bindings.rowCount; ++r) {
            EXPECT_EQ(app.bindings.keys[player][r], usual.keys[player][r]) << r;
            EXPECT_TRUE(app.bindings.pads[player][r] == usual.pads[player][r]) << r;
        }
        if (player == 0) {
            EXPECT_EQ(app.bindings.keys[1][kUp], 0);  // Up is player 1's again
            EXPECT_EQ(app.bindings.keys[1][kLp], SDL_SCANCODE_J);
        } else {
            EXPECT_EQ(app.bindings.keys[1][kUp], 0);  // player 2 has no usual keys
            EXPECT_EQ(app.bindings.keys[0][kUp], SDL_SCANCODE_W);
        }
    }
}

// The first save into a file without binding sections writes exactly the
// four sections (later changes write only their rows); the reader takes
// them back; a trigger name it does not take
// reads as none.
TEST(Bindings, SectionsWrittenAndReadBack) {
    Binder b;
    Put(b.lib.Settings(0), "[features]\npreset=pure\n");
    App& app = *b.app;
    ASSERT_TRUE(app.reset_bindings(0));
    // Both players have the same usual gamepad rows, so this text serves twice, while player 2's
    // keyboard rows are all none.
    const std::string pads =
        "up=dpup\ndown=dpdown\nleft=dpleft\nright=dpright\nlp=x\nmp=y\nhp=rightshoulder\nlk=a\nmk=b\n"
        "hk=righttrigger\nstart=start\ncoin=back\nppp=none\nkkk=none\n";
    const std::string want = "[features]\npreset=pure\n\n[keyboard1]\nup=Up\ndown=Down\nleft=Left\nright=Right\n"
                             "lp=A\nmp=S\nhp=D\nlk=Z\nmk=X\nhk=C\nstart=1\ncoin=5\nppp=none\nkkk=none\n\n[gamepad1]\n" +
                             pads +
                             "\n[keyboard2]\nup=none\ndown=none\nleft=none\nright=none\nlp=none\nmp=none\nhp=none\n"
                             "lk=none\nmk=none\nhk=none\nstart=none\ncoin=none\nppp=none\nkkk=none\n\n[gamepad2]\n" +
                             pads;
    EXPECT_EQ(b.File(), want);
    EXPECT_TRUE(recomp::LoadBindings(b.lib.Settings(0).string(), app.description->bindings) == app.bindings);

    // A stick axis is a real SDL name but not a trigger. The row must read as none and not fall
    // back to its usual righttrigger.
    Put(b.lib.Settings(0), "[gamepad1]\nhk=leftx\n");
    EXPECT_TRUE(recomp::LoadBindings(b.lib.Settings(0).string(), app.description->bindings).pads[0][kHk] == kNone);
}

// While the game runs, its menu writes the same settings file: a binding
// changed meanwhile keeps what the game wrote.
TEST(Bindings, ChangeWhileTheGameRunsKeepsTheGamesWrite) {
    LibraryApp lib;
    Put(lib.Settings(0), "[features]\npreset=custom\n");
    App& app = lib.Make(1, {true}, false);
    app.use_game_file(0, BRMARK_ROMSET_DIR "/brmark.zip");
    lib.env.Set("STANDIN_MENU", "wide_picture=0").Set("STANDIN_SLEEP_MS", "2000");
    app.play(0);
    ASSERT_EQ(app.slots[0]->error, "");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Read(lib.Settings(0)).find("wide_picture=0") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the game had already ended, the save below would no longer test two writers at once.
    ASSERT_TRUE(app.slots[0]->process.running());
    app.bind(0, false, kHp, SDL_SCANCODE_Q, kNone);
    // A fresh Ini loaded from disk must hold both writes. Saving a copy read before the game's
    // write would lose wide_picture.
    recomp::Ini ini(lib.Settings(0));
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.get("features", "wide_picture"), "0");  // the game's
    EXPECT_EQ(ini.get("keyboard1", "hp"), "Q");            // the launcher's
}

// ---- gamepads: SDL's virtual joysticks with the dummy video driver ----

struct Pads {
    Env env;
    std::vector<SDL_JoystickID> ids;
    // The video driver is chosen before SDL_Init, which reads it from the environment. The ids are
    // kept in the order of attaching, which the test compares with the App's list.
    explicit Pads(int count) {
        env.Set("SDL_VIDEODRIVER", "dummy");
        SDL_Init(SDL_INIT_GAMEPAD);
        for (int i = 0; i < count; ++i) {
            SDL_VirtualJoystickDesc desc;
            // Sets the structure's version and zeroes the rest; SDL rejects a description without
            // it.
            SDL_INIT_INTERFACE(&desc);
            desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
            desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
            desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
            desc.name = "Test gamepad";
            ids.push_back(SDL_AttachVirtualJoystick(&desc));
        }
        SDL_PumpEvents();
    }
    // Detaches the joysticks while SDL still runs. A test declares Pads before its Binder, so the
    // App is destroyed before SDL_Quit.
    ~Pads() {
        for (SDL_JoystickID id : ids) SDL_DetachVirtualJoystick(id);
        SDL_Quit();
    }
};

TEST(BindingsPads, FivePadsListFourAndEachOpensOnce) {
    Pads pads(5);
    Binder b;
    App& app = *b.app;
    const std::vector<SDL_JoystickID> listed = app.listed_pads();
    ASSERT_EQ(listed.size(), 4u);
    // The fifth pad is the one dropped, and the others keep the order in which they were attached.
    EXPECT_EQ(listed, std::vector<SDL_JoystickID>(pads.ids.begin(), pads.ids.begin() + 4));
    EXPECT_STREQ(SDL_GetGamepadNameForID(listed[0]), "Test gamepad");
    SDL_Gamepad* first = app.open_pad(listed[0]);
    ASSERT_NE(first, nullptr);
    // SDL counts every open of a gamepad, so asking again each frame must return the one already
    // open without adding a reference.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(app.open_pad(listed[0]), first);
    EXPECT_EQ(app.open_pads, std::vector<SDL_JoystickID>{listed[0]});
    // One reference: a single close ends it.
    SDL_CloseGamepad(first);
    EXPECT_EQ(SDL_GetGamepadFromID(listed[0]), nullptr);
    // The test closed the gamepad itself, so the App's list must not go on naming it as open.
    app.open_pads.clear();
}

}  // namespace
}  // namespace launcher_test
