#include "shared/file_layer.h"

#include "shared/file_reader.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace recomp {

const char* NotWhatIsWanted(mode_t mode, bool folder) {
    if (S_ISDIR(mode)) return folder ? nullptr : "a folder, not a file";
    if (S_ISREG(mode)) return folder ? "a file, not a folder" : nullptr;
    if (S_ISFIFO(mode)) return folder ? "a named pipe, not a folder" : "a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return folder ? "a device, not a folder" : "a device, not a file";
    if (S_ISSOCK(mode)) return folder ? "a socket, not a folder" : "a socket, not a file";
    return folder ? "not a folder" : "not a regular file";
}

}  // namespace recomp

namespace recomp::file_layer {

namespace {

// As many links as the system itself follows before it calls it a loop.
constexpr int kMostLinks = 40;

int OpenFolder(int at, const char* name) {
    int fd;
    // O_PATH: a folder is held, never read; O_NOFOLLOW with O_DIRECTORY: a
    // link put at the name since it was looked at fails (ENOTDIR) rather
    // than being followed unchecked.
    do fd = openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The kernel's rule for a link in a folder anyone may write and only owners
// may delete from (the system's folder for temporary files): followed only
// when the link is this user's or the folder owner's, so that nobody can
// point another user's writes at that user's own files.
bool MayFollow(int folder, const struct stat& link) {
    struct stat shared {};
    if (fstat(folder, &shared) != 0) return false;
    if (!(shared.st_mode & S_ISVTX) || !(shared.st_mode & S_IWOTH)) return true;
    return link.st_uid == geteuid() || link.st_uid == shared.st_uid;
}

// The names of a path, the first last (the walk takes them from the back,
// and a link's names go on top). A path that ends in "/" ends in ".", so
// that its last name must be a folder; other "." and empty names go.
void PushNames(const std::string& path, std::vector<std::string>& names) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string name = path.substr(at, slash - at);
        const bool last = slash == path.size();
        if (!name.empty() && name != ".") {
            found.push_back(std::move(name));
        } else if (last && !path.empty() && (name == "." || path.back() == '/')) {
            found.emplace_back(".");
        }
        at = slash + 1;
    }
    names.insert(names.end(), found.rbegin(), found.rend());
}

bool Stopped(Stop& stop, int code, const char* why = nullptr) {
    stop.code = code;
    stop.why = why ? why : std::strerror(code);
    return false;
}

}  // namespace

const char kPlantedLink[] = "a link another user put in a shared folder";

const char* NotAFile(mode_t mode) { return NotWhatIsWanted(mode, false); }

Place::~Place() { Close(); }

Place::Place(Place&& other) noexcept
    : folder(other.folder), name(std::move(other.name)), walked(std::move(other.walked)) {
    other.folder = -1;
}

Place& Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        Close();
        folder = other.folder;
        name = std::move(other.name);
        walked = std::move(other.walked);
        other.folder = -1;
    }
    return *this;
}

void Place::Close() {
    if (folder >= 0) close(folder);
    folder = -1;
}

bool Reach(const std::string& path, Missing missing, Place& place, Stop& stop) {
    place = Place();
    if (path.empty()) return Stopped(stop, ENOENT);
    std::vector<std::string> names;
    PushNames(path, names);
    if (names.empty()) names.emplace_back(".");
    const bool absolute = path[0] == '/';
    Place at;
    at.folder = OpenFolder(AT_FDCWD, absolute ? "/" : ".");
    if (at.folder < 0) return Stopped(stop, errno);
    at.walked = absolute ? "/" : "";
    // Links followed, and names looked at again because they changed
    // between the look and the step: both bounded, so that nothing put in
    // the way can keep the walk going.
    int links = 0;
    // With Missing::Name, the folders on the way that are not there, named
    // below the last one that is: none of them holds a link to follow.
    std::vector<std::string> unmade;
    while (!names.empty()) {
        std::string name = std::move(names.back());
        names.pop_back();
        const bool last = names.empty();
        if (!unmade.empty()) {
            if (name == "..") {
                unmade.pop_back();  // back in the folder it would be made in
            } else {
                unmade.push_back(std::move(name));
            }
            if (last) {
                for (const std::string& part : unmade) at.name += (at.name.empty() ? "" : "/") + part;
                if (at.name.empty()) at.name = ".";
                place = std::move(at);
                return true;
            }
            continue;
        }
        struct stat info {};
        if (fstatat(at.folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int code = errno;
            if (code == ENOENT && last) {
                at.name = std::move(name);
                place = std::move(at);
                return true;
            }
            if (code != ENOENT || missing == Missing::Stop) return Stopped(stop, code);
            if (missing == Missing::Name) {
                unmade.push_back(std::move(name));
                continue;
            }
            if (mkdirat(at.folder, name.c_str(), 0777) != 0 && errno != EEXIST) return Stopped(stop, errno);
            if (++links > kMostLinks) return Stopped(stop, ELOOP);
            names.push_back(std::move(name));  // now step into it
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            if (!MayFollow(at.folder, info)) return Stopped(stop, EACCES, kPlantedLink);
            if (++links > kMostLinks) return Stopped(stop, ELOOP);
            char text[PATH_MAX];
            const ssize_t length = readlinkat(at.folder, name.c_str(), text, sizeof text - 1);
            if (length < 0) {
                // Gone or replaced since it was looked at: look again.
                if (errno == ENOENT || errno == EINVAL) {
                    names.push_back(std::move(name));
                    continue;
                }
                return Stopped(stop, errno);
            }
            if (length == 0) return Stopped(stop, ENOENT);
            const std::string target(text, size_t(length));
            // A link of the system's that names no path ("pipe:[4711]" in
            // /proc/PID/fd, for a pipe or socket a process holds) leads to
            // no file: what it is, as the system follows it, is said.
            if (target[0] != '/' && target.back() == ']' && target.find(":[") != std::string::npos) {
                struct stat held {};
                if (fstatat(at.folder, name.c_str(), &held, 0) == 0 && !S_ISREG(held.st_mode))
                    return Stopped(stop, EINVAL, NotAFile(held.st_mode));
            }
            if (target[0] == '/') {
                const int root = OpenFolder(AT_FDCWD, "/");
                if (root < 0) return Stopped(stop, errno);
                at.Close();
                at.folder = root;
                at.walked = "/";
            }
            PushNames(target, names);
            continue;
        }
        if (last) {
            at.name = std::move(name);
            place = std::move(at);
            return true;
        }
        if (!S_ISDIR(info.st_mode)) return Stopped(stop, ENOTDIR);
        const int next = OpenFolder(at.folder, name.c_str());
        if (next < 0) {
            if (errno != ENOTDIR && errno != ENOENT) return Stopped(stop, errno);
            if (++links > kMostLinks) return Stopped(stop, ELOOP);
            names.push_back(std::move(name));  // replaced since: look again
            continue;
        }
        at.Close();
        at.folder = next;
        at.walked += name + "/";
    }
    return Stopped(stop, ENOENT);  // not reached: the last name returns above
}

}  // namespace recomp::file_layer
