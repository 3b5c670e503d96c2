/*
 * Writes a feature list as one tab-separated line per feature and reads such text back. Both
 * directions keep one field order: key, section, flags in decimal, label, description, then the
 * choices. Session features are left out when writing, so an index into the parsed list need not
 * match one into the list it came from.
 */
#include "shared/settings.h"

namespace recomp {

std::string FeatureListText(const std::vector<FeatureInfo>& features) {
    std::string text;
    for (const FeatureInfo& f : features) {
        if (f.flags & kFeatureSession) continue;
        text.append(f.key).append("\t").append(f.section).append("\t");
        text.append(std::to_string(f.flags)).append("\t");
        text.append(f.label).append("\t").append(f.description);
        // The sixth field exists only when there is a first choice: Off, Low and High end the line
        // as "Off|Low|High", while a feature without choices gives five fields.
        for (size_t i = 0; i < f.choices.size(); ++i) text.append(i ? "|" : "\t").append(f.choices[i]);
        text.append("\n");
    }
    return text;
}

std::vector<FeatureInfo> ParseFeatureList(std::string_view text) {
    std::vector<FeatureInfo> features;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Only the first six fields matter; later ones are ignored.
        std::string_view fields[6];
        size_t count = 0, from = 0;
        for (;;) {
            const size_t tab = line.find('\t', from);
            if (count < 6) fields[count] = line.substr(from, tab == std::string_view::npos ? tab : tab - from);
            ++count;
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        // Empty fields count too, so a line that ends in the tab after its label still has its
        // five.
        if (count < 5) continue;

        FeatureInfo f;
        f.key = fields[0];
        f.section = fields[1];
        f.flags = ReadUnsigned(fields[2]);
        f.label = fields[3];
        f.description = fields[4];
        if (count > 5 && !fields[5].empty()) {
            std::string_view choices = fields[5];
            size_t at = 0;
            for (;;) {
                const size_t bar = choices.find('|', at);
                if (bar == std::string_view::npos) {
                    // A closing bar adds no empty choice: "A|B|" gives two choices, while "A||B"
                    // gives three.
                    if (at < choices.size()) f.choices.emplace_back(choices.substr(at));
                    break;
                }
                f.choices.emplace_back(choices.substr(at, bar - at));
                at = bar + 1;
            }
        }
        features.push_back(std::move(f));
    }
    return features;
}

}  // namespace recomp
