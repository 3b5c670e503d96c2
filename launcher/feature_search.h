#pragma once
// The feature list's search and grouping, apart from its drawing: the words
// of a search text, whether a feature matches them, the match line, and the
// sections of the shown rows in the order of their first row.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shared/settings.h"

namespace launcher {

// The search text lower-cased byte by byte and split at blanks, tabs and
// line breaks; empty pieces do not count.
std::vector<std::string> search_words(std::string_view text);

// Every word occurs in the feature's label, description, section, key or
// choices, compared lower-cased.
bool feature_matches(const recomp::FeatureInfo& feature, const std::vector<std::string>& words);

// "3 of 40 features", or "No features match." when none is shown.
std::string match_line(size_t shown, size_t total);

// Every byte through toupper: only a to z change.
std::string upper(std::string text);

struct FeatureGroup {
    std::string section;
    std::vector<size_t> rows;  // positions in the row list, in row order
};
// The sections of the shown features, each once, in the order of their first
// shown row (compared exactly).
std::vector<FeatureGroup> feature_groups(const std::vector<const recomp::FeatureInfo*>& features,
                                         const std::vector<bool>& shown);

}  // namespace launcher
