#pragma once
// The launcher's application state: the player folder with launcher.ini, one
// slot per served game with its settings.ini, feature list, chosen ROM set
// and game process, the setters that save the player's choices, and the
// starting of a game with or without a window.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/description.h"
#include "launcher/game_process.h"
#include "shared/settings.h"

struct SDL_Window;
union SDL_Event;

namespace launcher {

// What a description's own page gets to draw with (for the slot shown).
struct PageContext {
    float width = 0;
    SDL_Window* window = nullptr;
    recomp::Ini* launcher_ini = nullptr;
    recomp::Ini* settings = nullptr;
    const std::filesystem::path* folder = nullptr;
    const std::filesystem::path* base = nullptr;
    bool running = false;
    int32_t exit_code = 0;
    const std::string* error = nullptr;
    std::function<void()> play;
};

}  // namespace launcher

// What dialog callbacks hand to the interface thread. The callbacks co-own
// it: SDL may call one after the App that opened the dialog is gone.
struct Handover {
    std::mutex mutex;
    std::string picked;
    bool picked_folder = false;
    int32_t picked_option = -1;
};

// One game the launcher serves, as needed to start it.
struct Target {
    const launcher::Description* description = nullptr;
    std::string id;
    std::string title;
    std::string short_name;
    std::string game_section;
    std::string video_section;
    std::filesystem::path folder;
};

// The served games in order; this launcher serves one.
std::vector<Target> targets();

// The launcher's own folder: SDL's base path, else the running program's
// folder, else the current folder.
std::filesystem::path base_path();

// The game program beside the launcher: short_name + "_app", else that name
// with ".exe".
std::filesystem::path program_path(const std::string& short_name);

// The game program's full argument list from launcher.ini and the target.
std::vector<std::string> arguments_for(const recomp::Ini& launcher_ini, const Target& target);

// --play: checks the chosen set, runs the game and returns its exit code
// (1 when it is not set up or cannot be started).
int play_directly(const std::string& id, const std::vector<std::string>& extra);

// BRMARK_HOME when set and not empty, else SDL's preference folder for the
// game, else the launcher's folder / "user". Creates nothing itself.
std::filesystem::path player_folder();

// Every byte through tolower: only A to Z change.
std::string lower(std::string text);

namespace launcher {

// SDL's dialog callbacks (file, and folder for a folder option). Their user
// data is a heap-held std::shared_ptr<Handover>, which they take over; they
// may run on any thread, before or after the App is gone.
void file_chosen(void* share, const char* const* list, int filter);
void folder_chosen(void* share, const char* const* list, int filter);

}  // namespace launcher

// Steam shortcuts: not offered on this platform; both forms only answer.
bool can_add_to_steam();
bool add_to_steam(std::string& status);
bool add_to_steam(std::string& status, const std::string& name, const std::string& id, const std::string& options);

class App {
public:
    struct Slot {
        const launcher::Description* description = nullptr;
        std::string id;
        std::string title;
        std::string short_name;
        std::string game_section;
        std::string video_section;
        std::filesystem::path folder;
        recomp::Ini settings{std::filesystem::path()};
        std::vector<recomp::FeatureInfo> features;
        std::string features_error;
        std::string game_file;
        int32_t check_state = 2;
        std::string check_message;
        std::atomic<bool> checking{false};
        std::thread checker;
        std::vector<int32_t> played_values;
        GameProcess process;
        bool was_running = false;
        std::string error;
        std::vector<std::pair<std::string, int32_t>> pending;

        std::filesystem::path program() const { return program_path(short_name); }
        bool has_program() const;
    };

    explicit App(SDL_Window* window);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void load_features(Slot& slot);
    bool toggle_on(const Slot& slot, const launcher::Toggle& toggle) const;
    bool set_toggle(Slot& slot, const launcher::Toggle& toggle, bool on);
    void set_preset(const std::string& name);
    void set_feature(Slot& slot, uint64_t index, int32_t value);
    bool set_folder_choice(size_t slot, size_t option, const std::string& value);
    void use_game_file(size_t slot, const std::string& path);
    void play(size_t slot);

    bool any_running() const;
    bool busy() const;
    bool ready_for_keys() const;
    // busy() apart from running games: work whose progress the window must
    // keep drawing (a check, the finder, a page's own work).
    bool working() const;

    // The frame (frame, navigation and sidebar).
    void frame();
    void page(float width, float height);
    void sidebar(float height);
    void navigation();
    int32_t page_count() const;
    int own_page(int32_t index, size_t* slot = nullptr) const;
    std::vector<size_t> titled() const;
    void set_page(const std::string& name);
    bool navigation_paused() const;
    launcher::PageContext context(float width);
    void after_game(size_t slot);
    void set_interactive();

    // The game page.
    void game_page(float w);
    void file_card(size_t slot, float w);
    void display_cards(size_t slot, float w);
    void play_button(size_t slot, float w);

    // Choosing files and handing results over.
    void choose_game_file(size_t slot);
    void choose_folder_for(size_t slot, size_t option);
    void take_handover();
    bool consume(const SDL_Event& event);

    // Pages and helpers of their own files.
    void features_page(float w);
    void controllers_page(float w);
    void browser();
    void open_browser(size_t slot, bool folders);
    void list_folder(const std::string& path);
    bool capture(const SDL_Event& event);

    const void* library = nullptr;  // library mode is not built: always null
    SDL_Window* window = nullptr;
    int32_t selected = 0;
    std::filesystem::path home;
    recomp::Ini launcher_ini{std::filesystem::path()};
    std::filesystem::path base;
    std::vector<std::unique_ptr<Slot>> slots;
    size_t current = 0;
    const launcher::Description* description = nullptr;
    std::shared_ptr<Handover> handover = std::make_shared<Handover>();
    std::mutex& mutex = handover->mutex;
    std::string& picked = handover->picked;
    size_t picked_slot = 0;
    bool& picked_folder = handover->picked_folder;
    int32_t& picked_option = handover->picked_option;
    std::atomic<bool> finding{false};
    std::thread finder;
    std::string steam_status;
    int32_t capture_row = -1;
    bool interactive = false;
    bool gamepad_pending = false;
    bool first_focus = true;
    uint32_t first_focus_id = 0;
    bool pad_hold = false;
    bool focus_sidebar = false;
    bool sidebar_focused = false;
    uint32_t sidebar_nav_id = 0;
    bool focus_page = false;
    bool focus_page_next = false;
    uint32_t left_nav_id = 0;
    bool popup_open = false;
    int32_t browse_option = -1;

private:
    // Makes the slot's settings.ini current before a change while its game
    // runs: the game's menu may have written it since we loaded it.
    void refresh_if_running(Slot& slot);
    // The same for launcher.ini, where a running game mirrors its
    // launcher-side features.
    void refresh_launcher_ini();
};
