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
#include "launcher/library.h"
#include "shared/bindings.h"
#include "shared/settings.h"

#include <SDL3/SDL.h>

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
    // A dialog that could not be shown, for the in-app browser to stand in.
    enum class Failed { none, file, folder } failed = Failed::none;
    // Set as the App goes: a thread it let go (a check under way) finds it
    // here, under the lock, and touches nothing of the App.
    bool closed = false;
};

// What the launcher knows of one of the player's files beyond its lines.
struct FileNote {
    // It could not be read: it is never saved over, and changes hold for
    // this session only (each change tries reading it again).
    bool unreadable = false;
    // Changes were made to the copy held for the session; they give way to
    // the file's own lines once it can be read again.
    bool session_changes = false;
    // The line the page shows: why a change was not saved; "" when all is
    // well.
    std::string problem;
    // The line telling that changes held for the session gave way to the
    // file; "" until that happens, and again once a change is stored.
    std::string dropped;

    bool said() const { return !problem.empty() || !dropped.empty(); }
};

// Reads an ini file again. One that cannot be read keeps the copy in memory
// and is marked so that nothing saves over it; false then.
bool read_again(recomp::Ini& held, FileNote& note);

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
// (1 when it is not set up or cannot be started). What goes wrong, and a
// game that ends by a signal or with a code other than 0, is said on
// standard error in the player's language.
int play_directly(const std::string& id, const std::vector<std::string>& extra);

// How a game ended, as the page says it (in English; drawing translates
// it): the signal that stopped it with where its output went (its own log,
// when it wrote any, or why no log could be made), or its exit code; "" for
// an end with 0.
std::string ending_words(int32_t code, int32_t signal, const std::filesystem::path& log,
                         const std::string& log_problem);

// BRMARK_HOME when set and not empty (made absolute), else SDL's
// preference folder for the game, else the launcher's folder / "user".
// Creates nothing itself.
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

// A key's name as the settings file holds it: SDL's, "none" for no key or
// one SDL cannot name.
std::string key_name(int32_t key);
// A gamepad input's SDL name (button, else axis), "none" for none.
std::string pad_name(recomp::PadInput input);
// What the controllers page shows for a gamepad input's name.
std::string pad_label(const std::string& name);
// Steam shortcuts: not offered on this platform; both forms only answer.
bool can_add_to_steam();
bool add_to_steam(std::string& status);
bool add_to_steam(std::string& status, const std::string& name, const std::string& id, const std::string& options);

class App {
public:
    // A served game (its Target) with what the launcher holds of it.
    struct Slot : Target {
        recomp::Ini settings{std::filesystem::path()};
        std::vector<recomp::FeatureInfo> features;
        std::string features_error;
        // Features of the list that settings.ini could not hold, left out,
        // in words; "" when none was.
        std::string features_left_out;
        // The game program asked for its feature list on a thread of its
        // own; what it found waits under the App's mutex until a frame
        // takes it.
        std::atomic<bool> listing{false};
        std::thread lister;
        struct Listed {
            bool ready = false;
            std::vector<recomp::FeatureInfo> features;
            std::string error;
            std::string left_out;
        } listed;
        std::string game_file;
        int32_t check_state = 2;
        std::string check_message;
        std::atomic<bool> checking{false};
        std::thread checker;
        std::vector<int32_t> played_values;
        GameProcess process;
        bool was_running = false;
        std::string error;
        // A ROM set or folder that was not chosen, and why; "" once a
        // choice is taken.
        std::string refused;
        std::vector<std::pair<std::string, int32_t>> pending;
        FileNote settings_note;

        std::filesystem::path program() const { return program_path(short_name); }
        bool has_program() const;
    };

    explicit App(SDL_Window* window);
    // The entry passes targets() and no library; tests pass several games.
    App(SDL_Window* window, std::vector<Target> served, const launcher::Library* library_texts);
    ~App();
    // Ends the background work before SDL goes, since each of it wakes the
    // window: the feature listings are stopped and waited for; a check or
    // a search under way is not waited for but let go (it holds copies of
    // what it reads and touches nothing of the App once it is closed).
    void stop_threads();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Asks the slot's game program for its feature list, on a thread: the
    // window does not wait for it (a program may take its time, or never
    // answer).
    void load_features(Slot& slot);
    // Some slot's feature list is still being asked for.
    bool listing() const;
    // The frame's hand-over: the feature lists that came in.
    void take_listed();
    bool toggle_on(const Slot& slot, const launcher::Toggle& toggle) const;
    bool set_toggle(Slot& slot, const launcher::Toggle& toggle, bool on);
    void set_preset(const std::string& name);
    bool set_feature(Slot& slot, uint64_t index, int32_t value);
    bool set_folder_choice(size_t slot, size_t option, const std::string& value);
    // The Sound card's Muted row; the result of saving launcher.ini.
    bool set_muted(bool on);
    // The language card: the launcher's texts and the shown slot's
    // settings; a language that could not be saved is not kept.
    bool set_language_choice(int language);

    // Every change to launcher.ini or a settings file: the file is read
    // again, the change applied to what it holds now and the whole saved,
    // so that what another launcher or the game wrote meanwhile stays. A
    // file that could not be read is not saved over (the change holds in
    // memory for the session); when the save fails, memory keeps what is
    // stored. The note says why; true when the change is stored. The
    // change returns whether the file took every value it set (Ini::set);
    // one it refused leaves the file, and memory, as they were.
    bool change_launcher_ini(const std::function<bool(recomp::Ini&)>& change);
    bool change_settings(Slot& slot, const std::function<bool(recomp::Ini&)>& change);
    // Reads the file again (read_again), and what the pages show follows.
    bool reread_launcher_ini();
    bool reread_settings(Slot& slot);
    // After every read or change of a file, what the pages show is what
    // the held copy says: the ROM set each card names (checked when it
    // changed), and for settings.ini the language and the bindings.
    void launcher_ini_taken();
    void settings_taken(Slot& slot);
    // The ROM set a slot's card shows, checked; "" shows none chosen.
    void show_game_file(size_t slot, const std::string& path);
    void use_game_file(size_t slot, const std::string& path);
    void play(size_t slot);

    // A slot's check as the pages show it: its state and message, copied
    // under the lock (a check in the background writes them).
    struct CheckShown {
        int32_t state = 2;
        std::string message;
    };
    CheckShown check_shown(const Slot& slot) const;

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
    // The line under Play: why it cannot be pressed, or how the last start
    // or game ended; "" when there is nothing to say.
    std::string play_status(size_t slot) const;

    // Choosing files and handing results over.
    void choose_game_file(size_t slot);
    void choose_folder_for(size_t slot, size_t option);
    void take_handover();
    bool consume(const SDL_Event& event);

    // Pages and helpers of their own files.
    void features_page(float w);
    void controllers_page(float w);
    void browser();
    // (the browser and capture are declared with their parts below)

    const launcher::Library* library = nullptr;  // null: the launcher serves one game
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
    FileNote launcher_note;

    // The note's line, when there is one, in the error colour.
    void file_note(const FileNote& note, float w);
    // One line in the error colour after a gap; nothing for "".
    static void error_line(const std::string& line, float w);
    // One line in the error colour with a gap after it, above a list it
    // tells of; nothing for "".
    static void error_above(const std::string& line, float w);

    // --- features page --------------------------------------------------
    // One row of a feature list, built afresh every frame.
    struct FeatureRow {
        const recomp::FeatureInfo* feature = nullptr;
        int value = 0;
        std::string note;
        uint64_t index = 0;
    };
    // A feature several games list with the same key and choices.
    struct Shared : recomp::FeatureInfo {
        std::vector<std::pair<uint64_t, uint64_t>> members;  // (slot, feature index)
    };
    std::vector<Shared> shared;
    char search_text[128] = {};
    bool focus_search = false;

    // Every feature of a slot, in list order.
    std::vector<FeatureRow> feature_rows(size_t slot) const;
    // Library mode: one row per shared feature, with its notes.
    std::vector<FeatureRow> shared_rows() const;
    // Library mode: a game's features that no shared entry stands for.
    std::vector<FeatureRow> own_rows(size_t slot) const;
    void set_shared(uint64_t index, int32_t value);

    // --- library mode -------------------------------------------------------
    void find_shared();
    void library_page(float width);
    void title_page(size_t slot, float width);
    // The feature list of the features page and the title pages; defined in
    // launcher/feature_list.h.
    template <typename Change>
    void feature_list(float width, const std::vector<FeatureRow>& rows, const char* empty_text, Change change);
    // Library mode's "Choose folder…" without a gamepad: the system folder
    // dialog, whose answer goes to the game finder.
    void choose_library_folder();

    // --- game finder ----------------------------------------------------------
    std::vector<std::pair<uint64_t, std::string>> found;
    bool found_ready = false;
    std::string find_status;
    void find_in(const std::string& place);
    // The frame's hand-over: applies the finder's results once they are in.
    void take_found();

    // --- file browser ---------------------------------------------------------
    struct BrowseEntry {
        std::string name;
        bool folder = false;
    };
    bool browse_open = false;
    bool browse_fresh = false;
    bool browse_folders = false;
    uint64_t browse_slot = 0;
    std::filesystem::path browse_path;
    std::vector<BrowseEntry> browse_entries;
    void open_browser(uint64_t slot, bool folders);
    void list_folder(const std::filesystem::path& folder);
    // A ".." row is offered: the shown folder is not a root.
    bool browse_has_up() const;
    // What the player activated in the browser: the ".." row, an entry of
    // browse_entries, or "Use this folder". True when the popup closes.
    enum class BrowsePick { up, entry, use_folder };
    bool browse_carry(BrowsePick pick, size_t entry = 0);

    // --- controllers page and bindings -------------------------------------
    recomp::Bindings bindings;  // the live table, written into every slot
    int32_t bind_player = 0;
    bool capture_pad = false;
    int32_t test_pad = 0;
    std::vector<SDL_JoystickID> open_pads;
    // Stores one binding (the key, or the gamepad input when pad is set),
    // swapping it away from the row that held it, then saves; the result
    // of saving.
    bool bind(int player, bool pad, int row, SDL_Scancode key, recomp::PadInput input);
    // "Back to the usual layout" for one player.
    bool reset_bindings(int player);
    // The slot whose settings file the live table comes from: the first
    // with its game program, else the first.
    size_t binding_source() const;
    // One change to the live table: made to the table as the file holds it
    // now, then the rows it changed are written into every slot's settings
    // file; the last save's result.
    bool edit_bindings(const std::function<void(recomp::Bindings&)>& edit);
    // The event filter while a binding waits; true when the event is taken.
    bool capture(const SDL_Event& event);
    // The connected gamepads the page lists: SDL's first four.
    std::vector<SDL_JoystickID> listed_pads() const;
    // The gamepad's handle, opened once for the rest of the run; null when it
    // cannot be opened.
    SDL_Gamepad* open_pad(SDL_JoystickID id);

    // Set as the App goes: threads still at work give up.
    std::atomic<bool> closing{false};

private:
    // Library mode: a game's own launcher.ini choices, taken over when this
    // launcher.ini has no set for it yet.
    void copy_own_choices(Slot& slot);
    // Writes the rows of the live table that differ from `before`.
    bool save_bindings(const recomp::Bindings& before);
};
