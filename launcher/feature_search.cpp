/*
 * Plain functions from values to values, with nothing kept between calls. The words that
 * search_words makes are what feature_matches expects, and the flags gathered from it are what
 * feature_groups takes.
 */
#include "launcher/feature_search.h"

#include <cctype>

#include "launcher/app.h"

namespace launcher {

std::vector<std::string> search_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            // The cast matters: tolower is undefined for a negative char, which bytes of UTF-8
            // text can be.
            word += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

bool feature_matches(const recomp::FeatureInfo& f, const std::vector<std::string>& words) {
    // An empty search shows everything.
    if (words.empty()) return true;
    // The line breaks keep the fields apart: no search word holds one, so no match can run from
    // the end of one field into the next.
    std::string text = f.label + "\n" + f.description + "\n" + f.section + "\n" + f.key;
    for (const std::string& choice : f.choices) text += "\n" + choice;
    text = lower(std::move(text));
    for (const std::string& w : words)
        if (text.find(w) == std::string::npos) return false;
    return true;
}

std::string match_line(size_t shown, size_t total) {
    if (shown == 0) return "No features match.";
    return std::to_string(shown) + " of " + std::to_string(total) + " features";
}

std::string upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Both lists must be of the same length, as shown is read at each feature's position.
std::vector<FeatureGroup> feature_groups(const std::vector<const recomp::FeatureInfo*>& features,
                                         const std::vector<bool>& shown) {
    std::vector<FeatureGroup> groups;
    for (size_t i = 0; i < features.size(); ++i) {
        if (!shown[i]) continue;
        FeatureGroup* group = nullptr;
        for (FeatureGroup& g : groups)
            if (g.section == features[i]->section) group = &g;
        // The pointer serves this one feature only, since a later push_back may move the groups.
        // Sections A, B, A give A with rows 0 and 2, then B with row 1.
        if (!group) {
            groups.push_back({features[i]->section, {}});
            group = &groups.back();
        }
        group->rows.push_back(i);
    }
    return groups;
}

}  // namespace launcher
