#include "port/option_values.h"

#include "game/game.h"
#include "shared/file_reader.h"

namespace port {

namespace {

int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ReadDigits(std::string_view text, int base, uint64_t low, uint64_t high, uint64_t& value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        const int d = DigitValue(c, base);
        if (d < 0) return false;
        // Past the range already: more digits cannot bring it back.
        if (uint64_t(d) > high || v > (high - uint64_t(d)) / uint64_t(base)) return false;
        v = v * uint64_t(base) + uint64_t(d);
    }
    if (v < low) return false;
    value = v;
    return true;
}

}  // namespace

bool ReadWhole(std::string_view text, uint64_t low, uint64_t high, uint64_t& value) {
    return ReadDigits(text, 10, low, high, value);
}

bool ReadHexWhole(std::string_view text, uint64_t high, uint64_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    return ReadDigits(text, 16, 0, high, value);
}

std::string Quoted(std::string_view value) {
    // Shown as paths are: escapes for control bytes, whole characters only;
    // the quotes already show an empty value.
    return value.empty() ? "\"\"" : "\"" + recomp::ShownPath(std::string(value)) + "\"";
}

bool CheckFeatureList(const std::string& text, const std::vector<recomp::FeatureInfo>& features,
                      std::string& error) {
    // The items as the feature loading reads them, so a name refused here
    // is exactly one that loading would store under no feature.
    for (const arcrun::FeatureItem& item : arcrun::FeatureItems(text)) {
        const recomp::FeatureInfo* found = nullptr;
        for (const recomp::FeatureInfo& f : features)
            if (f.key == item.name) found = &f;
        if (!found) {
            error = "--features: " + Quoted(item.text) + " is not a feature (--list-features lists them)";
            return false;
        }
        const uint64_t last = found->choices.empty() ? 1 : found->choices.size() - 1;
        uint64_t value = 0;
        if (item.set && !ReadWhole(item.value, 0, last, value)) {
            error = "--features: " + Quoted(item.text) + " is not a value " + found->key + " has (0 to " +
                    std::to_string(last) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace port
