// Writing a parsed feature list and parsing it again gives it back, within
// what the text can carry.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shared/settings.h"

namespace {

// What a parsed list becomes on its way through the text: session-only
// features are not written; the line's last field loses one trailing CR
// (read as the CR of a CR LF line end); a last empty choice label is lost.
std::vector<recomp::FeatureInfo> AsCarried(std::vector<recomp::FeatureInfo> list) {
    std::vector<recomp::FeatureInfo> out;
    for (recomp::FeatureInfo& f : list) {
        if (f.flags & recomp::kFeatureSession) continue;
        std::string& last = f.choices.empty() ? f.description : f.choices.back();
        if (!last.empty() && last.back() == '\r') last.pop_back();
        if (!f.choices.empty() && f.choices.back().empty()) f.choices.pop_back();
        out.push_back(std::move(f));
    }
    return out;
}

bool Same(const recomp::FeatureInfo& a, const recomp::FeatureInfo& b) {
    return a.key == b.key && a.section == b.section && a.label == b.label && a.description == b.description &&
           a.flags == b.flags && a.choices == b.choices;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<recomp::FeatureInfo> parsed = recomp::ParseFeatureList(text);
    const std::vector<recomp::FeatureInfo> back = recomp::ParseFeatureList(recomp::FeatureListText(parsed));
    const std::vector<recomp::FeatureInfo> expected = AsCarried(parsed);
    if (back.size() != expected.size()) std::abort();
    for (size_t i = 0; i < back.size(); ++i) {
        if (!Same(back[i], expected[i])) std::abort();
    }
    return 0;
}
