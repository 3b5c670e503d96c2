#include "port/run_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "shared/file_reader.h"

namespace port {

namespace {

namespace fs = std::filesystem;

// As many links as the system follows before it calls it a loop.
constexpr int kMostLinks = 40;

// The name a write to `path` makes: a link at the name is followed to the
// end of its chain (a dangling link names the file to make), then the
// folders on the way are resolved as far as they exist.
std::string WrittenAt(const std::string& path) {
    std::error_code ec;
    fs::path at = path;
    for (int hop = 0; hop < kMostLinks && fs::is_symlink(fs::symlink_status(at, ec)); ++hop) {
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) break;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    const fs::path whole = fs::absolute(at, ec);
    if (ec) return at.lexically_normal().string();
    const fs::path resolved = fs::weakly_canonical(whole, ec);
    return (ec ? whole.lexically_normal() : resolved).string();
}

}  // namespace

FilePlace PlaceOf(const std::string& path) {
    FilePlace place;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        place.exists = true;
        place.device = uint64_t(info.st_dev);
        place.inode = uint64_t(info.st_ino);
    } else {
        place.path = WrittenAt(path);
    }
    return place;
}

bool CheckRunFiles(const std::vector<RunFile>& files, std::string& error) {
    // The entries by place, in the order their place first came.
    std::map<std::pair<uint64_t, uint64_t>, size_t> byFile;
    std::map<std::string, size_t> byPath;
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < files.size(); ++i) {
        const FilePlace place = PlaceOf(files[i].path);
        const size_t group = place.exists
                                 ? byFile.emplace(std::pair(place.device, place.inode), groups.size()).first->second
                                 : byPath.emplace(place.path, groups.size()).first->second;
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
