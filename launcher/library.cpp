// Library mode: the features several games share, the games ready to play,
// the carrying of shared values from a game that ended to the others, and
// the taking over of each game's own launcher.ini choices.
#include "launcher/library.h"

#include "launcher/app.h"
#include "launcher/ini_values.h"

namespace launcher {

// Each separator is chosen by the title after it: of three, the second gets ", " and the third "
// and ".
std::string join_titles(const std::vector<std::string>& titles) {
    std::string out;
    for (size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) out += i + 1 == titles.size() ? " and " : ", ";
        out += titles[i];
    }
    return out;
}

}  // namespace launcher

// Rebuilds the groups of features that several games have in common. Members are pairs of slot
// index and feature index, so the groups hold only as long as the slots and their feature lists
// keep their order.
void App::find_shared() {
    shared.clear();
    if (!library) return;
    for (size_t s = 0; s < slots.size(); ++s) {
        const std::vector<recomp::FeatureInfo>& features = slots[s]->features;
        for (size_t i = 0; i < features.size(); ++i) {
            const recomp::FeatureInfo& f = features[i];
            if (f.flags & recomp::kFeatureOwn) continue;
            Shared* entry = nullptr;
            // The same key with different choices makes a separate group, since a value would not
            // mean the same in both.
            for (Shared& e : shared)
                if (e.key == f.key && e.choices == f.choices) {
                    entry = &e;
                    break;
                }
            if (!entry) {
                shared.push_back(Shared{f, {}});
                // This pointer is good until the next push_back, which may move the entries; it is
                // looked up afresh for each feature.
                entry = &shared.back();
            }
            entry->members.emplace_back(s, i);
        }
    }
    // A feature found once has nobody to share with.
    std::erase_if(shared, [](const Shared& e) { return e.members.size() < 2; });
}

void App::set_shared(uint64_t index, int32_t value) {
    if (index >= shared.size()) return;
    for (const auto& [slot, feature] : shared[index].members) set_feature(*slots[slot], feature, value);
}

// Compares the ended game's settings with the values it was started with, and passes on what
// changed during play. Differing list sizes mean there is no matching starting point, so nothing
// is carried.
void App::after_game(size_t index) {
    Slot& slot = *slots.at(index);
    if (!library || slot.played_values.size() != slot.features.size()) return;
    const std::vector<int> now = recomp::FeatureValues(slot.settings, slot.features);
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] == slot.played_values[i]) continue;
        for (const Shared& entry : shared) {
            bool member = false;
            for (const auto& m : entry.members) member = member || (m.first == index && m.second == i);
            if (!member) continue;
            for (const auto& [j, k] : entry.members) {
                if (j == index) continue;
                Slot& other = *slots[j];
                if (other.process.running()) {
                    const std::string& key = other.features[k].key;
                    // A running game gets the value later, from its own after_game. An older
                    // waiting value for the same key is replaced, so the latest one counts.
                    std::erase_if(other.pending, [&](const auto& p) { return p.first == key; });
                    other.pending.emplace_back(key, now[i]);
                } else if (recomp::FeatureValues(other.settings, other.features)[k] != now[i]) {
                    set_feature(other, k, now[i]);
                }
            }
        }
    }
    for (const auto& [key, value] : slot.pending) {
        for (size_t i = 0; i < slot.features.size(); ++i) {
            if (slot.features[i].key != key) continue;
            const int current = recomp::FeatureValues(slot.settings, slot.features)[i];
            // A waiting value yields to a change made in this game. Started with 1 and still at 1,
            // a waiting 2 is stored; had the game changed it to 3, the 3 stays.
            if (current == slot.played_values[i] && current != value) set_feature(slot, i, value);
        }
    }
    slot.pending.clear();
    slot.played_values.clear();
}

void App::copy_own_choices(Slot& slot) {
    const launcher::Description& d = *slot.description;
    // A choice already in the shared file wins, so copying again changes nothing.
    if (!launcher_ini.get(slot.game_section, d.file_key).empty()) return;
    recomp::Ini own(slot.folder / "launcher.ini");
    own.load();
    const std::string file = own.get("game", d.file_key);
    if (file.empty() || !recomp::ReadsBackAsValue(file)) return;
    change_launcher_ini([&](recomp::Ini& ini) {
        // The game file goes first; when it cannot be set, no toggle is copied either.
        if (!ini.set(slot.game_section, d.file_key, file)) return false;
        for (const launcher::Toggle& t : d.toggles) {
            const std::string v = own.get("video", t.key);
            // An empty or unstorable toggle is skipped without holding back the rest.
            if (!v.empty() && recomp::ReadsBackAsValue(v)) ini.set(slot.video_section, t.key, v);
        }
        return true;
    });
}
