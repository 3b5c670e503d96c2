// The game finder: looks in one folder (or at one file) for the ROM set of
// every served game on a thread of its own, and hands the results to the
// interface thread, which applies them as if the player had chosen them.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launcher/app.h"
#include "launcher/library.h"
#include "launcher/ui.h"

namespace {

// What a search needs of a game: copies of its description's functions, so
// that a search let go as the launcher closes reads nothing of the App.
struct Job {
    uint64_t slot;
    std::function<launcher::FileCheck(const std::string&)> check;
    std::function<std::vector<std::filesystem::path>(const std::filesystem::path&)> candidates;
};

// The search thread: reads only its own copies; hands its results to the
// App under the hand-over's lock, unless the App is closing, which it also
// looks at between checks.
void search(App* app, std::shared_ptr<Handover> share, std::string place, std::vector<Job> jobs) {
    namespace fs = std::filesystem;
    const auto closed = [&] {
        std::lock_guard<std::mutex> lock(share->mutex);
        return share->closed;
    };
    const fs::path where = fs::path(reinterpret_cast<const char8_t*>(place.c_str()));
    std::vector<std::pair<uint64_t, std::string>> results;
    for (const Job& job : jobs) {
        if (!job.check) continue;  // nothing to tell a usable set by
        std::vector<fs::path> candidates = {where};
        std::error_code ec;
        if (job.candidates && fs::is_directory(fs::status(where, ec))) {
            std::vector<fs::path> more = job.candidates(where);
            candidates.insert(candidates.end(), more.begin(), more.end());
        }
        for (const fs::path& candidate : candidates) {
            if (closed()) return;
            std::error_code exists_ec;
            if (!fs::exists(fs::status(candidate, exists_ec))) continue;
            const std::u8string text = candidate.u8string();
            std::string utf8(text.begin(), text.end());
            if (job.check(utf8).state != 2) {
                results.emplace_back(job.slot, std::move(utf8));
                break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(share->mutex);
        if (share->closed) return;
        app->found = std::move(results);
        app->found_ready = true;
        app->finding.exchange(false);
    }
    ui::wake_and_leave();
}

}  // namespace

void App::find_in(const std::string& place) {
    if (finding.load()) return;
    if (finder.joinable()) finder.join();
    finding.exchange(true);
    find_status.clear();
    std::vector<Job> jobs;
    for (size_t i = 0; i < slots.size(); ++i) {
        const launcher::Description& d = *slots[i]->description;
        if (slots[i]->has_program()) jobs.push_back({i, d.check, d.candidates});
    }
    finder = std::thread(search, this, handover, place, std::move(jobs));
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
