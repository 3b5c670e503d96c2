/*
 * Sorts out features whose key or texts would not fit an ini line, and resolves stored paths
 * against a folder. drop_unusable removes what usable_feature refuses, which in turn starts from
 * usable_key.
 */
#include "launcher/ini_values.h"

#include <algorithm>

namespace launcher {

bool usable_key(std::string_view key) {
    if (key.empty() || recomp::HasControl(key) || key.find('=') != std::string_view::npos) return false;
    // front() and back() need the emptiness check above.
    if (key.front() == ' ' || key.back() == ' ') return false;
    return key.front() != ';' && key.front() != '#' && key.front() != '[';
}

bool usable_feature(const recomp::FeatureInfo& f) {
    if (!usable_key(f.key)) return false;
    for (const std::string* text : {&f.section, &f.label, &f.description})
        if (recomp::HasControl(*text)) return false;
    return std::none_of(f.choices.begin(), f.choices.end(), [](const std::string& c) { return recomp::HasControl(c); });
}

size_t drop_unusable(std::vector<recomp::FeatureInfo>& features) {
    return std::erase_if(features, [](const recomp::FeatureInfo& f) { return !usable_feature(f); });
}

std::string stored_path(const std::filesystem::path& folder, const std::string& stored) {
    if (stored.empty()) return stored;
    // The char8_t cast makes the path read the bytes as UTF-8, whatever the narrow encoding is.
    const std::filesystem::path path(reinterpret_cast<const char8_t*>(stored.c_str()));
    if (path.is_absolute()) return stored;
    // "sets/a" in "/home/p" gives "/home/p/sets/a"; ".." parts are kept as written.
    const std::u8string text = (folder / path).u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace launcher
