// The rows of the launcher's feature lists: one game's features, the shared
// features of library mode with their notes, and what only one game has.
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/library.h"

// Pairs each feature of one game with its current value; the last member is the feature's position
// in the slot's list. The rows point into the slot, so they must not outlive a change of its
// feature list. A bad index throws through at().
std::vector<App::FeatureRow> App::feature_rows(size_t index) const {
    const Slot& slot = *slots.at(index);
    const std::vector<int> values = recomp::FeatureValues(slot.settings, slot.features);
    std::vector<FeatureRow> rows;
    for (size_t i = 0; i < slot.features.size(); ++i) rows.push_back({&slot.features[i], values[i], "", i});
    return rows;
}

// Values are read for every slot, also those without a program, so that values can be indexed by
// slot number.
std::vector<App::FeatureRow> App::shared_rows() const {
    std::vector<std::vector<int>> values;
    size_t with_program = 0;
    for (const auto& slot : slots) {
        values.push_back(recomp::FeatureValues(slot->settings, slot->features));
        with_program += slot->has_program() ? 1 : 0;
    }
    std::vector<FeatureRow> rows;
    for (size_t s = 0; s < shared.size(); ++s) {
        const Shared& entry = shared[s];
        // The first member's value stands for the whole entry, which therefore needs at least one
        // member.
        const auto& [first_slot, first_feature] = entry.members.front();
        FeatureRow row{&entry, values[first_slot][first_feature], "", s};
        // With three games that have a program and an entry of two members, the row names those
        // two titles; an entry found in all three gets no such note.
        if (entry.members.size() < with_program) {
            std::vector<std::string> titles;
            for (const auto& m : entry.members) titles.push_back(slots[m.first]->title);
            row.note = "Only in " + launcher::join_titles(titles) + ".";
        }
        bool same = true;
        for (const auto& [slot, feature] : entry.members) same = same && values[slot][feature] == row.value;
        if (!same) {
            if (!row.note.empty()) row.note += " ";
            row.note += "Not the same in every game yet: what you choose here is.";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The features of one game that no shared entry has as a member, matched by slot and position
// rather than by key. Together with the shared rows they cover all the game's features.
std::vector<App::FeatureRow> App::own_rows(size_t index) const {
    const Slot& slot = *slots.at(index);
    const std::vector<int> values = recomp::FeatureValues(slot.settings, slot.features);
    std::vector<FeatureRow> rows;
    for (size_t j = 0; j < slot.features.size(); ++j) {
        bool in_shared = false;
        for (const Shared& entry : shared)
            for (const auto& m : entry.members) in_shared = in_shared || (m.first == index && m.second == j);
        if (!in_shared) rows.push_back({&slot.features[j], values[j], "", j});
    }
    return rows;
}
