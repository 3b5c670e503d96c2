#include "port/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>

#include "shared/file_layer.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"

namespace port {

namespace {

namespace fs = std::filesystem;

using Key = std::tuple<uint64_t, uint64_t, std::string>;

// Where a name leads, by the file layer's walk: the file there (its device
// and inode) when there is one, and the deepest folder on the way that is
// there with the names below it. A path the walk stops on (a loop, a link
// it will not follow) stands for itself, made whole: the write to it is
// refused when it is opened.
struct Where {
    bool reached = false;
    bool exists = false;
    uint64_t device = 0, inode = 0;              // the file's, when it exists
    uint64_t folderDevice = 0, folderInode = 0;  // the folder it is (or would be made) in
    std::string name;                            // below that folder
    std::string whole;                           // when not reached

    // Equal for two paths that lead to one file, made or not.
    Key Identity() const {
        if (exists) return {device, inode, ""};
        if (reached) return {folderDevice, folderInode, name};
        return {0, 0, whole};
    }
};

Where WhereOf(const std::string& path) {
    Where where;
    recomp::file_layer::Place at;
    recomp::file_layer::Stop stop;
    struct stat folder {};
    if (recomp::file_layer::Reach(path, recomp::file_layer::Missing::Name, at, stop) && fstat(at.folder, &folder) == 0) {
        where.reached = true;
        where.folderDevice = uint64_t(folder.st_dev);
        where.folderInode = uint64_t(folder.st_ino);
        where.name = at.name;
        struct stat file {};
        if (fstatat(at.folder, at.name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0) {
            where.exists = true;
            where.device = uint64_t(file.st_dev);
            where.inode = uint64_t(file.st_ino);
        }
        return where;
    }
    std::error_code ec;
    const fs::path whole = fs::absolute(path, ec);
    where.whole = (ec ? fs::path(path) : whole).lexically_normal().string();
    return where;
}

// The pictures' folder and the start of their names in it, as a Where of
// a file: `name` is the start, with any folders still to be made before it.
// False when the folder is no folder (no picture can be written there).
bool PicturesWhere(const std::string& start, Where& where) {
    const size_t slash = start.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : start.substr(0, slash);
    const std::string first = slash == std::string::npos ? start : start.substr(slash + 1);
    recomp::file_layer::Place at;
    recomp::file_layer::Stop stop;
    if (!recomp::file_layer::Reach(folder, recomp::file_layer::Missing::Name, at, stop)) return false;
    struct stat info {};
    where.reached = true;
    if (fstatat(at.folder, at.name.c_str(), &info, 0) == 0) {
        if (!S_ISDIR(info.st_mode)) return false;
        where.name = first;
    } else {
        if (fstat(at.folder, &info) != 0) return false;
        where.name = at.name + "/" + first;
    }
    where.folderDevice = uint64_t(info.st_dev);
    where.folderInode = uint64_t(info.st_ino);
    return true;
}

// The frame number in `name`, when it is a picture's name after `start`:
// the number as PictureName writes it, then ".png". Empty when it is not.
std::string FrameIn(const std::string& name, const std::string& start) {
    constexpr char kEnding[] = ".png";
    constexpr size_t kEndingSize = sizeof kEnding - 1;
    if (name.size() < start.size() + kEndingSize || name.compare(0, start.size(), start) != 0 ||
        name.compare(name.size() - kEndingSize, kEndingSize, kEnding) != 0)
        return "";
    const std::string digits = name.substr(start.size(), name.size() - start.size() - kEndingSize);
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
        return "";
    return PictureName("", std::stoull(digits)) == digits + kEnding ? digits : "";
}

// The frame number of the picture the file at `file` is: in their folder,
// its name one of theirs. Empty when it is none of them.
std::string PictureFrame(const Where& pictures, const Where& file) {
    if (!file.reached || file.folderDevice != pictures.folderDevice || file.folderInode != pictures.folderInode)
        return "";
    return FrameIn(file.name, pictures.name);
}

// The pictures' names there are already: each may be a link or a second
// name of another file, and is compared as any file the run writes.
void PicturesThere(const RunFile& pictures, std::vector<RunFile>& files) {
    const std::string& start = pictures.path;
    const size_t slash = start.rfind('/');
    const fs::path folder = slash == std::string::npos ? "." : slash == 0 ? "/" : start.substr(0, slash);
    const std::string first = slash == std::string::npos ? start : start.substr(slash + 1);
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (FrameIn(name, first).empty()) continue;
        RunFile picture = pictures;
        picture.path = (slash == std::string::npos ? name : (folder / name).string());
        picture.pictures = false;
        files.push_back(std::move(picture));
    }
}

std::string Refusal(const RunFile& own, const RunFile& other) {
    return own.option + ": " + recomp::ShownPath(own.path) + " is also " + other.role + " (" + other.option +
           "); not written";
}

// The run's inputs for the check at each write.
struct Guarded {
    uint64_t device = 0, inode = 0;
    std::string path;   // as named
    bool readToo = false;  // its role writes it back, by that name
    std::string why;    // the refusal's reason
};
std::vector<Guarded> g_guarded;

const char* GuardWrite(const std::string& path, uint64_t device, uint64_t inode) {
    const Guarded* input = nullptr;
    for (const Guarded& g : g_guarded) {
        if (g.device != device || g.inode != inode) continue;
        if (g.readToo && g.path == path) return nullptr;
        if (!input) input = &g;
    }
    return input ? input->why.c_str() : nullptr;
}

}  // namespace

std::string PictureName(const std::string& start, unsigned long long frame) {
    char number[24];
    std::snprintf(number, sizeof number, "%06llu", frame);
    return start + number + ".png";
}

bool CheckRunFiles(const std::vector<RunFile>& named, std::string& error) {
    std::vector<RunFile> files = named;
    for (const RunFile& file : named)
        if (file.pictures) PicturesThere(file, files);
    std::vector<Where> places(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i].pictures) places[i] = WhereOf(files[i].path);

    // The pictures against every other file: any of its names that has
    // their form is one of them.
    for (size_t i = 0; i < files.size(); ++i) {
        Where pictures;
        if (!files[i].pictures || !PicturesWhere(files[i].path, pictures)) continue;
        for (size_t j = 0; j < named.size(); ++j) {
            if (j == i || files[j].pictures) continue;
            const std::string frame = PictureFrame(pictures, places[j]);
            if (frame.empty()) continue;
            RunFile picture = files[i];
            picture.path += frame + ".png";
            error = files[j].written ? Refusal(files[j], picture) : Refusal(picture, files[j]);
            return false;
        }
    }

    // The entries by place, in the order their place first came.
    std::map<Key, size_t> byPlace;
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].pictures) continue;
        const size_t group = byPlace.emplace(places[i].Identity(), groups.size()).first->second;
        if (group == groups.size()) groups.emplace_back();
        groups[group].push_back(i);
    }
    for (const std::vector<size_t>& group : groups) {
        if (group.size() < 2) continue;
        // The one to refuse: an output before a role that writes back the
        // player's own file it read.
        size_t writer = files.size();
        for (size_t i : group)
            if (files[i].written && (writer == files.size() || (files[writer].readToo && !files[i].readToo)))
                writer = i;
        if (writer == files.size()) continue;  // read twice: no harm
        error = Refusal(files[writer], files[group[0] == writer ? group[1] : group[0]]);
        return false;
    }
    return true;
}

void GuardRunFiles(const std::vector<RunFile>& files) {
    std::vector<Guarded> guarded;
    for (const RunFile& file : files) {
        if (file.pictures || !IsRead(file)) continue;
        const Where where = WhereOf(file.path);
        if (!where.exists) continue;
        guarded.push_back({where.device, where.inode, file.path, file.readToo,
                           "it now leads to " + file.role + " (" + file.option + "), which this run reads"});
    }
    g_guarded = std::move(guarded);
    recomp::SetCommitGuard(GuardWrite);
}

void EndRunFileGuard() {
    recomp::SetCommitGuard(nullptr);
    g_guarded.clear();
}

}  // namespace port
