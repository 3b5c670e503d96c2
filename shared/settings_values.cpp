/*
 * Works out feature values from the preset and the stored texts, and edits both. Nothing is
 * cached: each call reads the Ini again, and changes stay in its lines until a caller saves it.
 * FeatureValues settles clashes between exclusive features when reading, and SetFeature uses it to
 * turn a preset into explicit values.
 */
#include <string>

#include "shared/settings.h"

namespace recomp {

namespace {

constexpr std::string_view kSection = "features";

bool Exclusive(const FeatureInfo& f) { return (f.flags & kFeatureExclusive) != 0; }
bool Session(const FeatureInfo& f) { return (f.flags & kFeatureSession) != 0; }

}  // namespace

bool SettingOff(std::string_view text) {
    return text == "0" || text == "no" || text == "off" || text == "false";
}

std::string Preset(const Ini& ini) {
    std::string preset = ini.get(kSection, "preset");
    return preset.empty() ? std::string("pure") : preset;
}

std::vector<int> FeatureValues(const Ini& ini, const std::vector<FeatureInfo>& features) {
    // Only "enhanced" changes the fallback; under any other preset name a feature without stored
    // text reads 0.
    const bool enhanced = Preset(ini) == "enhanced";
    std::vector<int> values(features.size(), 0);
    for (size_t i = 0; i < features.size(); ++i) {
        const FeatureInfo& f = features[i];
        if (Session(f)) continue;
        const std::string text = ini.get(kSection, f.key);
        const int fallback = enhanced && (f.flags & kFeatureEnhanced) ? 1 : 0;
        int on = fallback, number = fallback;
        if (text.empty()) {
        } else if (SettingOff(text)) {
            on = number = 0;
        } else {
            // Text that is not an exact off word counts as on: "yes" and "Off" have no digits,
            // read as 0 and become 1.
            number = ReadInt(text);
            if (number <= 0) number = 1;
            on = 1;
        }
        // An on/off feature with "7" gives 1. With three choices "2" stays 2, but "3" is past the
        // end and gives 0.
        int value = f.choices.empty() ? on
                    : static_cast<size_t>(number) < f.choices.size() ? number
                                                                     : 0;
        // The first exclusive feature of a section that is on wins.
        if (value != 0 && Exclusive(f)) {
            // Only earlier entries have their values yet, so list order decides: two mates both
            // stored as "1" come out as 1 and 0.
            for (size_t j = 0; j < i; ++j) {
                if (values[j] != 0 && Exclusive(features[j]) && features[j].section == f.section) {
                    value = 0;
                    break;
                }
            }
        }
        values[i] = value;
    }
    return values;
}

void SetFeature(Ini& ini, const std::vector<FeatureInfo>& features, uint64_t index, int32_t value) {
    if (index >= features.size() || Session(features[index])) return;
    const FeatureInfo& changed = features[index];
    // The values are worked out before the preset line changes, because FeatureValues reads that
    // line. Texts already stored are kept.
    if (Preset(ini) != "custom") {
        // Freeze what the preset gave, so that "custom" alone changes no value.
        const std::vector<int> values = FeatureValues(ini, features);
        for (size_t i = 0; i < features.size(); ++i) {
            if (Session(features[i]) || !ini.get(kSection, features[i].key).empty()) continue;
            ini.set(kSection, features[i].key, std::to_string(values[i]));
        }
        ini.set(kSection, "preset", "custom");
    }
    ini.set(kSection, changed.key, std::to_string(value));
    if (value == 0 || !Exclusive(changed)) return;
    // Without this, a mate earlier in the list that is still on would win in FeatureValues and the
    // feature just chosen would read 0.
    for (size_t i = 0; i < features.size(); ++i) {
        const FeatureInfo& other = features[i];
        if (i == index || !Exclusive(other) || other.section != changed.section) continue;
        if (!SettingOff(ini.get(kSection, other.key))) ini.set(kSection, other.key, "0");
    }
}

void SetPreset(Ini& ini, const std::vector<FeatureInfo>& features, std::string_view name) {
    ini.set(kSection, "preset", name);
    if (name == "custom") return;
    for (const FeatureInfo& f : features) {
        // An emptied value reads as not stored, so the preset's fallback applies again; keys
        // without a value get no new line.
        if (!ini.get(kSection, f.key).empty()) ini.set(kSection, f.key, "");
    }
}

}  // namespace recomp
