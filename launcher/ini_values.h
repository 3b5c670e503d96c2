#pragma once
// What the launcher may write into launcher.ini and settings.ini (one line
// per key: nothing that would end a line or hide in one, a line break or
// any other control character, and keys that read back as themselves), and
// what a path stored there names.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shared/settings.h"

namespace launcher {

// A key that an ini line holds as itself: not empty, no control byte, no
// "=", no blank at either end, not read as a comment or a section.
bool usable_key(std::string_view key);

// A feature the launcher can list and store: a usable key, and no control
// byte in any of its texts.
bool usable_feature(const recomp::FeatureInfo& feature);

// Drops the features usable_feature refuses; the number dropped.
size_t drop_unusable(std::vector<recomp::FeatureInfo>& features);

// A path as launcher.ini stores it, as the path it names: a relative one is
// taken from the player folder, where launcher.ini is and the game runs (so
// the set checked is the set the game opens). UTF-8 both ways; "" stays "".
std::string stored_path(const std::filesystem::path& folder, const std::string& stored);

}  // namespace launcher
