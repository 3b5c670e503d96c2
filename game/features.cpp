// The live feature values: loaded once from the settings file and the
// --features text, read many times a frame, and every player change written
// straight through to the settings file.
#include <cassert>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "game/game.h"
#include "shared/settings.h"

namespace arcrun {

namespace {

struct Live {
    int value = 0;
    bool aid = false;  // registered with the training-aid flag at the last load
};

// By key; may hold names no feature has (from --features or a set). The
// aid mark rides along so a lookup answers both questions at once.
std::map<std::string, Live, std::less<>> g_on;
std::string g_settingsPath;
// Feature-file problems told so far; capped per process, so that a file
// that fails at every change does not flood standard error.
int g_reports = 0;
// The last problem told, without its consequence: a file that still cannot
// be read at a change is the fault already said at the load.
std::string g_lastProblem;

#ifndef NDEBUG
bool g_askingAids = false;
#endif

// File problems print one line each, up to a limit, and never stop the
// change the player made.
void Report(const std::string& problem, const char* consequence) {
    constexpr int kMaxReports = 8;
    if (problem == g_lastProblem || g_reports >= kMaxReports) return;
    g_lastProblem = problem;
    ++g_reports;
    std::fprintf(stderr, "features: %s; %s%s\n", problem.c_str(), consequence,
                 g_reports == kMaxReports ? " (further problems not shown)" : "");
}

void Store(std::string_view name, int value) {
    auto it = g_on.find(name);
    if (it == g_on.end()) it = g_on.emplace(std::string(name), Live{}).first;
    it->second.value = value;
}

// Loads the file, lets `change` edit it and saves it; a file that exists but
// cannot be read is not saved over.
template <typename Change>
void Rewrite(const std::filesystem::path& path, Change change) {
    recomp::Ini ini(path);
    std::string error;
    if (!ini.load(error)) {
        Report(error, "the change is kept for this session only");
        return;
    }
    change(ini);
    if (!ini.save(error)) Report(error, "the change is kept for this session only");
}

}  // namespace

void LoadFeatures(const std::string& settingsPath, const std::string& featureList) {
    // Copies first: either argument may be our own stored text.
    std::string path = settingsPath;
    const std::string list = featureList;
    g_settingsPath = std::move(path);
    g_on.clear();

    const std::vector<recomp::FeatureInfo> features = FeatureList();
    recomp::Ini ini(g_settingsPath);
    std::string error;
    if (!g_settingsPath.empty() && !ini.load(error))
        Report(error, "using the defaults; changes are kept for this session only");
    const std::vector<int> values = recomp::FeatureValues(ini, features);
    for (size_t i = 0; i < features.size(); ++i) {
        Live& live = g_on[features[i].key];
        live.value = values[i];
        if (features[i].flags & kFeatureTrainingAid) live.aid = true;
    }

    for (const FeatureItem& item : FeatureItems(list))
        Store(item.name, item.set ? recomp::ReadInt(item.value) : item.off ? 0 : 1);
}

std::vector<FeatureItem> FeatureItems(std::string_view list) {
    std::vector<FeatureItem> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        FeatureItem item;
        item.text = recomp::Trimmed(list.substr(start, comma - start));
        start = comma + 1;
        if (item.text.empty()) continue;
        const size_t eq = item.text.find('=');
        item.set = eq != std::string_view::npos;
        item.off = !item.set && item.text.front() == '-';
        item.name = item.set ? item.text.substr(0, eq) : item.text.substr(item.off ? 1 : 0);
        if (item.set) item.value = item.text.substr(eq + 1);
        items.push_back(item);
    }
    return items;
}

void ResetFeatureValues() {
    g_on.clear();
    g_settingsPath.clear();
    g_reports = 0;
    g_lastProblem.clear();
}

int FeatureSetting(const char* name) {
    const auto it = g_on.find(std::string_view(name));
    return it == g_on.end() ? 0 : it->second.value;
}

int FeatureValue(const char* name) {
    const auto it = g_on.find(std::string_view(name));
    if (it == g_on.end() || it->second.value == 0) return 0;
    bool (*active)() = TheGame().aidsActive;
    if (!active || !it->second.aid) return it->second.value;
#ifndef NDEBUG
    // The gate's own feature must not be an aid, or this would never end.
    assert(!g_askingAids && "aidsActive reads a training aid");
    g_askingAids = true;
    const bool on = active();
    g_askingAids = false;
#else
    const bool on = active();
#endif
    return on ? it->second.value : 0;
}

bool FeatureOn(const char* name) { return FeatureValue(name) != 0; }

void SetFeatureValue(const char* name, int value) {
    const std::string_view key(name);
    Store(key, value);
    const std::vector<Feature>& registered = TheGame().features;
    if (value != 0) {
        for (const Feature& f : registered) {
            if (!(f.flags & kFeatureExclusive) || key != f.key) continue;
            for (const Feature& g : registered) {
                if ((g.flags & kFeatureExclusive) && std::strcmp(g.section, f.section) == 0 && key != g.key)
                    Store(g.key, 0);
            }
        }
    }
    if (g_settingsPath.empty()) return;

    const std::vector<recomp::FeatureInfo> list = FeatureList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].key != key) continue;
        Rewrite(g_settingsPath, [&](recomp::Ini& ini) { recomp::SetFeature(ini, list, i, value); });
    }

    // Launcher-side options are mirrored into the launcher's own file, which
    // only the launcher creates.
    for (const Feature& f : registered) {
        if (!(f.flags & kFeatureLauncher) || key != f.key) continue;
        const std::filesystem::path launcher = LauncherIniBeside(g_settingsPath);
        std::error_code ec;
        if (!std::filesystem::exists(launcher, ec)) continue;
        Rewrite(launcher, [&](recomp::Ini& ini) { ini.set("video", key, value != 0 ? "1" : "0"); });
    }
}

void SetFeature(const char* name, bool on) { SetFeatureValue(name, on ? 1 : 0); }

void EndSessionFeatures() {
    for (const Feature& f : TheGame().features) {
        if (f.flags & kFeatureSession) Store(f.key, 0);
    }
}

const std::string& SettingsPath() { return g_settingsPath; }

std::string LauncherIniBeside(const std::string& settings) {
    const std::filesystem::path folder = std::filesystem::path(settings).parent_path();
    return (folder.empty() ? std::filesystem::path("launcher.ini") : folder / "launcher.ini").string();
}

}  // namespace arcrun
