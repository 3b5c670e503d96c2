#include "port/run_files.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>

#include "shared/file_reader.h"

namespace port {

namespace {

namespace fs = std::filesystem;

// Where a name leads, by the file layer's walk; a path the walk stops on
// (a loop, a link it will not follow) stands for itself, made whole: the
// write to it is refused when it is opened.
recomp::PathPlace PlaceOf(const std::string& path) {
    recomp::PathPlace place;
    if (recomp::PlaceOf(path, place)) return place;
    std::error_code ec;
    const fs::path whole = fs::absolute(path, ec);
    place.unmade = (ec ? fs::path(path) : whole).lexically_normal().string();
    return place;
}

}  // namespace

bool CheckRunFiles(const std::vector<RunFile>& files, std::string& error) {
    // The entries by place, in the order their place first came.
    std::map<std::tuple<uint64_t, uint64_t, std::string>, size_t> byPlace;
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < files.size(); ++i) {
        const recomp::PathPlace place = PlaceOf(files[i].path);
        const size_t group =
            byPlace.emplace(std::tuple(place.device, place.inode, place.unmade), groups.size()).first->second;
        if (group == groups.size()) groups.emplace_back();
        groups[group].push_back(i);
    }
    for (const std::vector<size_t>& group : groups) {
        if (group.size() < 2) continue;
        size_t writer = files.size();
        for (size_t i : group)
            if (files[i].written) {
                writer = i;
                break;
            }
        if (writer == files.size()) continue;  // read twice: no harm
        const RunFile& other = files[group[0] == writer ? group[1] : group[0]];
        const RunFile& own = files[writer];
        error = own.option + ": " + recomp::ShownPath(own.path) + " is also " + other.role + " (" + other.option +
                "); not written";
        return false;
    }
    return true;
}

}  // namespace port
