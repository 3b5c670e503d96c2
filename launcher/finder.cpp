// The game finder: looks in one folder (or at one file) for the ROM set of
// every served game on a thread of its own, and hands the results to the
// interface thread, which applies them as if the player had chosen them.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "launcher/app.h"
#include "launcher/library.h"
#include "launcher/ui.h"

namespace {

struct Job {
    uint64_t slot;
    const launcher::Description* description;
};

// The search thread: reads only its own copies and the constant
// descriptions; touches App only to hand over.
void search(App* app, std::string place, std::vector<Job> jobs) {
    namespace fs = std::filesystem;
    const fs::path where = fs::path(reinterpret_cast<const char8_t*>(place.c_str()));
    std::vector<std::pair<uint64_t, std::string>> results;
    for (const Job& job : jobs) {
        const launcher::Description& d = *job.description;
        if (!d.check) continue;  // nothing to tell a usable set by
        std::vector<fs::path> candidates = {where};
        std::error_code ec;
        if (d.candidates && fs::is_directory(fs::status(where, ec))) {
            std::vector<fs::path> more = d.candidates(where);
            candidates.insert(candidates.end(), more.begin(), more.end());
        }
        for (const fs::path& candidate : candidates) {
            std::error_code exists_ec;
            if (!fs::exists(fs::status(candidate, exists_ec))) continue;
            const std::u8string text = candidate.u8string();
            std::string utf8(text.begin(), text.end());
            if (d.check(utf8).state != 2) {
                results.emplace_back(job.slot, std::move(utf8));
                break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(app->mutex);
        app->found = std::move(results);
        app->found_ready = true;
    }
    app->finding.exchange(false);
    ui::wake_and_leave();
}

}  // namespace

void App::find_in(const std::string& place) {
    if (finding.load()) return;
    if (finder.joinable()) finder.join();
    finding.exchange(true);
    find_status.clear();
    std::vector<Job> jobs;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i]->has_program()) jobs.push_back({i, slots[i]->description});
    finder = std::thread(search, this, place, std::move(jobs));
}

void App::take_found() {
    std::vector<std::pair<uint64_t, std::string>> results;
    bool ready = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        results = std::move(found);
        found.clear();
        ready = found_ready;
        found_ready = false;
    }
    if (!ready) return;
    std::vector<std::string> titles;
    for (const auto& [slot, path] : results) {
        use_game_file(slot, path);
        titles.push_back(slots[slot]->title);
    }
    size_t total = 0;
    for (const auto& slot : slots) total += slot->has_program() ? 1 : 0;
    if (results.empty()) {
        find_status = "None of the games was found there.";
        return;
    }
    find_status = "Found " + launcher::join_titles(titles) + " (" + std::to_string(results.size()) + " of " +
                  std::to_string(total) + ").";
}
