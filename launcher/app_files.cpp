// Choosing files: SDL's dialogs and their callbacks, the take-over of their
// results on the interface thread, and the launcher's event filter.
#include <filesystem>
#include <memory>

#include <SDL3/SDL.h>

#include "launcher/app.h"
#include "launcher/ini_values.h"
#include "launcher/ui.h"

namespace {

// The callbacks' user data: a share of the hand-over, so a callback that
// SDL runs after the App is gone still writes into live state.
using Share = std::shared_ptr<Handover>;

// zenity answers a cancel with one empty path, where a portal gives none:
// both are a cancel.
bool chosen(const char* const* list) { return list && list[0] && *list[0]; }

}  // namespace

namespace launcher {

void file_chosen(void* data, const char* const* list, int) {
    std::unique_ptr<Share> share(static_cast<Share*>(data));
    std::lock_guard<std::mutex> lock((*share)->mutex);
    if (chosen(list)) {
        (*share)->picked = list[0];
        (*share)->picked_folder = false;
    } else if (!list) {
        (*share)->failed = Handover::Failed::file;  // no dialog here: the in-app browser instead
    }
    ui::wake();
}

void folder_chosen(void* data, const char* const* list, int) {
    std::unique_ptr<Share> share(static_cast<Share*>(data));
    std::lock_guard<std::mutex> lock((*share)->mutex);
    if (chosen(list)) {
        (*share)->picked = list[0];
        (*share)->picked_folder = true;
    } else if (!list) {
        (*share)->failed = Handover::Failed::folder;  // no dialog here: the in-app browser instead
    } else {
        (*share)->picked_option = -1;  // a cancel forgets the option
    }
    ui::wake();
}

}  // namespace launcher

using launcher::file_chosen;
using launcher::folder_chosen;

void App::choose_game_file(size_t index) {
    const Slot& slot = *slots.at(index);
    std::string start;
    if (!slot.game_file.empty())
        start = std::filesystem::path(launcher::stored_path(slot.folder, slot.game_file)).parent_path().string();
    picked_slot = index;
    const SDL_DialogFileFilter filter{description->file_type_name, description->file_pattern};
    SDL_ShowOpenFileDialog(file_chosen, new Share(handover), window, &filter, 1, start.empty() ? nullptr : start.c_str(),
                           false);
}

void App::choose_folder_for(size_t index, size_t option) {
    const Slot& slot = *slots.at(index);
    const std::string stored = launcher_ini.get(slot.game_section, slot.description->folders.at(option).key);
    const std::string start = launcher::stored_path(slot.folder, stored);
    picked_slot = index;
    {
        std::lock_guard<std::mutex> lock(mutex);
        picked_option = int32_t(option);
    }
    SDL_ShowOpenFolderDialog(folder_chosen, new Share(handover), window, start.empty() ? nullptr : start.c_str(), false);
}

void App::choose_library_folder() {
    picked_slot = size_t(-1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        picked_option = -1;
    }
    SDL_ShowOpenFolderDialog(folder_chosen, new Share(handover), window, nullptr, false);
}

void App::take_handover() {
    std::string path;
    bool folder;
    int32_t option = -1;
    Handover::Failed failed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        path.swap(picked);
        folder = picked_folder;
        failed = handover->failed;
        handover->failed = Handover::Failed::none;
        if (!path.empty() || failed != Handover::Failed::none) {
            option = picked_option;
            picked_option = -1;
        }
    }
    if (failed != Handover::Failed::none) {
        // The system has no dialog to offer (no desktop portal, no zenity):
        // the same choice in the launcher's own browser.
        open_browser(picked_slot, failed == Handover::Failed::folder);
        if (option >= 0 && picked_slot < slots.size()) {
            browse_option = option;
            const Slot& slot = *slots[picked_slot];
            const std::string stored = launcher::stored_path(
                slot.folder, launcher_ini.get(slot.game_section, slot.description->folders.at(size_t(option)).key));
            if (!stored.empty()) list_folder(std::filesystem::path(reinterpret_cast<const char8_t*>(stored.c_str())));
        }
        return;
    }
    if (path.empty()) return;
    if (option >= 0) set_folder_choice(picked_slot, size_t(option), path);
    else if (picked_slot >= slots.size()) find_in(path);
    else if (!folder) use_game_file(picked_slot, path);
}

bool App::consume(const SDL_Event& event) {
    if (capture_row >= 0 && capture(event)) return true;
    if (event.type == SDL_EVENT_GAMEPAD_ADDED) {
        if (interactive && SDL_GetTicks() < 2000) gamepad_pending = true;
        return false;
    }
    if (event.type != SDL_EVENT_DROP_FILE || !event.drop.data) return false;
    const size_t own = description->pages.size();
    const launcher::Page* target = nullptr;
    size_t target_index = 0;
    if (size_t(selected) < own && description->pages[size_t(selected)].drop) {
        target = &description->pages[size_t(selected)];
        target_index = size_t(selected);
    } else {
        for (size_t i = 0; i < own && !target; ++i)
            if (description->pages[i].drop) {
                target = &description->pages[i];
                target_index = i;
            }
    }
    if (library) {
        find_in(event.drop.data);
        selected = 0;  // the "Games" page shows the outcome
    } else if (target) {
        launcher::PageContext c = context(0);
        target->drop(c, event.drop.data);
        selected = int32_t(target_index);
    } else if (description->needs_file) {
        use_game_file(0, event.drop.data);
        selected = int32_t(own);
    }
    return true;
}
