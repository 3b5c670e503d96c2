// The window's input reading with SDL virtual gamepads in this process: the
// pads' buttons and axes are set from the joystick's update callback, the
// events are handled and the input read as one pass of the loop does.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "port/bindings.h"
#include "port/window.h"
#include "tests/port/app_fixture.h"

namespace {

bool Trigger(int axis) { return axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER; }

// A virtual pad's raw axes span the whole range; a trigger's 0 to 32767 as
// the gamepad reports it is the raw range's upper half and lower half
// together, so at rest a trigger is held at the raw minimum.
int16_t Raw(int axis, int value) {
    // At rest, 0 becomes -32768; 16500 becomes 232 and 15500 becomes -1768, either side of the raw
    // middle. The clamp keeps a value outside a trigger's range from wrapping when narrowed to 16
    // bits.
    return Trigger(axis) ? int16_t(std::clamp(value * 2 - 32768, -32768, 32767)) : int16_t(value);
}

struct Pad {
    Pad() {
        // The zeros of axes{} would leave both triggers about half pulled, so each axis gets its
        // resting value here.
        for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a) axes[a] = Raw(a, 0);
    }
    // Takes the value as the gamepad reports it; the stored one is raw.
    void Set(int axis, int value) { axes[axis] = Raw(axis, value); }

    // 0 while not attached; TeardDown detaches only pads with another id.
    SDL_JoystickID id = 0;
    std::array<bool, SDL_GAMEPAD_BUTTON_COUNT> buttons{};
    std::array<int16_t, SDL_GAMEPAD_AXIS_COUNT> axes{};
};

// SDL calls this as it updates its joysticks. The whole pad is copied each time, so a test only
// changes the Pad and the next pass picks it up.
void Update(void* user) {
    Pad* pad = static_cast<Pad*>(user);
    SDL_Joystick* joystick = SDL_GetJoystickFromID(pad->id);
    // The lookup finds opened joysticks only; before the front end opens the pad there is nothing
    // to set.
    if (!joystick) return;
    for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b) SDL_SetJoystickVirtualButton(joystick, b, pad->buttons[b]);
    for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a) SDL_SetJoystickVirtualAxis(joystick, a, pad->axes[a]);
}

class WindowPads : public port::testing::AppPort {
protected:
    void SetUp() override {
        AppPort::SetUp();
        Start();
        saved_ = port::g_bindings;
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
        front_ = std::make_unique<port::FrontEnd>(*port_);
    }
    void TearDown() override {
        // The gamepads are closed while their joysticks still exist and SDL is still running.
        front_->CloseGamepads();
        for (auto& p : pads_)
            if (p->id) SDL_DetachVirtualJoystick(p->id);
        SDL_Quit();
        // The bindings are global to the process, so a test's change would otherwise reach the
        // tests after it.
        port::g_bindings = saved_;
        AppPort::TearDown();
    }

    Pad& Attach() {
        // Each Pad is allocated on its own: SDL keeps its address as userdata and tests keep
        // references, and both must survive the vector growing.
        pads_.push_back(std::make_unique<Pad>());
        Pad& pad = *pads_.back();
        SDL_VirtualJoystickDesc desc;
        // Fills in the structure's version and clears the rest, so it has to come before the
        // fields are set.
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.name = "test pad";
        desc.userdata = &pad;
        desc.Update = Update;
        pad.id = SDL_AttachVirtualJoystick(&desc);
        EXPECT_NE(pad.id, 0u) << SDL_GetError();
        return pad;
    }
    // The Pad itself stays in pads_, so references to it remain valid; the front end learns of the
    // removal from the events of the next Pass.
    void Detach(Pad& pad) {
        SDL_DetachVirtualJoystick(pad.id);
        pad.id = 0;
    }
    // One pass: events, then the input.
    void Pass() {
        // Polling also makes SDL update the joysticks, which runs Update, so what a test set just
        // before is seen in this same pass.
        SDL_Event event;
        while (SDL_PollEvent(&event)) front_->HandleEvent(event);
        front_->ReadInput();
    }
    uint16_t P1() const { return port_->inputs[0]; }
    uint16_t P2() const { return port_->inputs[1]; }

    std::unique_ptr<port::FrontEnd> front_;
    std::vector<std::unique_ptr<Pad>> pads_;
    recomp::Bindings saved_;
};

TEST_F(WindowPads, ButtonsAxesAndSticksGiveEachPlayerTheirBits) {
    Pad& one = Attach();
    Pad& two = Attach();
    // The front end takes up the new pads from their events, in the order attached: the first is
    // player 1's.
    Pass();
    ASSERT_EQ(front_->gamepads.size(), 2u);

    struct Case {
        const char* what;
        int button;  // -1: none
        int axis;    // -1: none
        int16_t value;
        bool second;
        uint16_t p1, p2;
    };
    // The two right trigger rows put the press point between 15500 and 16500.
    const Case cases[] = {
        {"south", SDL_GAMEPAD_BUTTON_SOUTH, -1, 0, false, 0x080, 0},
        {"second pad's south", SDL_GAMEPAD_BUTTON_SOUTH, -1, 0, true, 0, 0x080},
        {"dpad up", SDL_GAMEPAD_BUTTON_DPAD_UP, -1, 0, false, 0x008, 0},
        {"right shoulder", SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, -1, 0, false, 0x040, 0},
        {"right trigger pressed", -1, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 16500, false, 0x200, 0},
        {"right trigger not far enough", -1, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 15500, false, 0, 0},
        {"stick left", -1, SDL_GAMEPAD_AXIS_LEFTX, -20000, false, 0x002, 0},
        {"stick right", -1, SDL_GAMEPAD_AXIS_LEFTX, 20000, true, 0, 0x001},
        {"stick up", -1, SDL_GAMEPAD_AXIS_LEFTY, -20000, false, 0x008, 0},
        {"stick down", -1, SDL_GAMEPAD_AXIS_LEFTY, 20000, false, 0x004, 0},
        {"stick inside the dead zone", -1, SDL_GAMEPAD_AXIS_LEFTX, -15000, false, 0, 0},
        {"left trigger, unbound", -1, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 30000, false, 0, 0},
    };
    for (const Case& c : cases) {
        Pad& pad = c.second ? two : one;
        if (c.button >= 0) pad.buttons[c.button] = true;
        if (c.axis >= 0) pad.Set(c.axis, c.value);
        Pass();
        EXPECT_EQ(P1(), c.p1) << c.what;
        EXPECT_EQ(P2(), c.p2) << c.what;
        // Each case is let go before the next, so no bit carries over.
        if (c.button >= 0) pad.buttons[c.button] = false;
        if (c.axis >= 0) pad.Set(c.axis, 0);
        Pass();
        EXPECT_EQ(P1() | P2(), 0) << c.what << ", let go";
    }
}

TEST_F(WindowPads, StartWithBackOpensTheMenuOnceAndKeepsThemFromTheGame) {
    Pad& pad = Attach();
    Pass();
    pad.buttons[SDL_GAMEPAD_BUTTON_START] = true;
    pad.buttons[SDL_GAMEPAD_BUTTON_BACK] = true;
    Pass();
    EXPECT_TRUE(port_->menu.menu.open);
    for (int i = 0; i < 5; ++i) {
        Pass();
        EXPECT_TRUE(port_->menu.menu.open) << "held, pass " << i;
    }
    // Closed by the menu key; the held buttons still do not reach the game.
    SDL_Event escape{};
    escape.type = SDL_EVENT_KEY_DOWN;
    escape.key.scancode = SDL_SCANCODE_ESCAPE;
    // Handed over directly, with no input read between the key and the check.
    front_->HandleEvent(escape);
    EXPECT_FALSE(port_->menu.menu.open);
    Pass();
    EXPECT_EQ(P1(), 0);
    pad.buttons[SDL_GAMEPAD_BUTTON_BACK] = false;
    Pass();
    EXPECT_EQ(P1(), 0) << "start is still the one held when the menu opened";
    // A pass must see start up before a new press counts, this time as the game's start bit,
    // 0x400.
    pad.buttons[SDL_GAMEPAD_BUTTON_START] = false;
    Pass();
    pad.buttons[SDL_GAMEPAD_BUTTON_START] = true;
    Pass();
    EXPECT_EQ(P1(), 0x400);
    EXPECT_FALSE(port_->menu.menu.open);
}

TEST_F(WindowPads, LeftTriggerStepsAPausedGameUnlessBound) {
    Pad& pad = Attach();
    Pass();
    pad.Set(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 30000);
    port_->paused = true;
    std::vector<int> stepped;
    for (int pass = 1; pass <= 40; ++pass) {
        const int before = port_->steps;
        Pass();
        if (port_->steps != before) stepped.push_back(pass);
    }
    // The first step comes at once, the next 27 passes later, then one every 4 while the trigger
    // is held.
    EXPECT_EQ(stepped, (std::vector<int>{1, 28, 32, 36, 40}));

    // Bound to hard kick, the trigger plays and never steps.
    port::g_bindings.pads[0][9] = {-1, SDL_GAMEPAD_AXIS_LEFT_TRIGGER};
    const int before = port_->steps;
    // The trigger is still held and the game still paused; 30 passes outlast the 27 pass wait
    // before a repeat.
    for (int pass = 0; pass < 30; ++pass) Pass();
    EXPECT_EQ(port_->steps, before);
    EXPECT_EQ(P1(), 0x200);
}

TEST_F(WindowPads, ARemovedPadLeavesItsPlaceAndComesBackLast) {
    Pad& one = Attach();
    Pad& two = Attach();
    Pass();
    ASSERT_EQ(front_->gamepads.size(), 2u);
    Detach(one);
    Pass();
    ASSERT_EQ(front_->gamepads.size(), 1u);
    two.buttons[SDL_GAMEPAD_BUTTON_SOUTH] = true;
    Pass();
    EXPECT_EQ(P1(), 0x080) << "the second pad is player 1's now";
    EXPECT_EQ(P2(), 0);
    Pad& again = Attach();
    Pass();
    ASSERT_EQ(front_->gamepads.size(), 2u);
    again.buttons[SDL_GAMEPAD_BUTTON_EAST] = true;
    Pass();
    // The pad that stayed still holds south, so player 1's word is unchanged while the newcomer's
    // east goes to player 2.
    EXPECT_EQ(P1(), 0x080);
    EXPECT_EQ(P2(), 0x100);
}

}  // namespace
