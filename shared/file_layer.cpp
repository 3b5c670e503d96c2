#include "shared/file_layer.h"

#include "shared/file_reader.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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
// Names looked at again because they changed between the look and the step:
// bounded, so that nothing put in the way can keep the walk going.
constexpr int kMostChanges = 40;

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
// point another user's writes at that user's own files. A folder there is
// held to the same rule: another user's folder holds whatever links that
// user put in it, and the sticky bit guards nothing inside it.
bool MayFollow(int folder, uid_t owner) {
    struct stat shared {};
    if (fstat(folder, &shared) != 0) return false;
    if (!(shared.st_mode & S_ISVTX) || !(shared.st_mode & S_IWOTH)) return true;
    return owner == geteuid() || owner == shared.st_uid;
}

// Whether a link of the system's (/proc/PID/fd/N, /proc/PID/cwd) stands for
// a file or folder that was deleted: its text then names the path it had,
// with " (deleted)" after it, and no path leads to it any more.
bool LeadsToTheDeleted(int folder, const std::string& name, const std::string& target, struct stat& held) {
    static constexpr std::string_view kMark = " (deleted)";
    if (target.size() <= kMark.size() || target.compare(target.size() - kMark.size(), kMark.size(), kMark) != 0)
        return false;
    struct statfs system {};
    if (fstatfs(folder, &system) != 0 || system.f_type != PROC_SUPER_MAGIC) return false;
    if (fstatat(folder, name.c_str(), &held, 0) != 0) return false;
    // A file that is named so ("notes (deleted)") and is still there is
    // where the text leads.
    struct stat named {};
    return stat(target.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino;
}

// Folder descriptors moved into `at`: the folder it held is let go, the
// folders made stay with it.
void Enter(Place& at, int folder) {
    if (at.folder >= 0) close(at.folder);
    at.folder = folder;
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
const char kForeignFolder[] = "a folder another user made in a shared folder";
const char kDeletedFile[] = "a deleted file, which no path leads to";
const char kDeletedFolder[] = "a deleted folder, which no path leads to";

size_t NameLimit(int folder) {
    const long limit = fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : size_t(NAME_MAX);
}

const char* NotAFile(mode_t mode) { return NotWhatIsWanted(mode, false); }

Place::~Place() { Close(); }

Place::Place(Place&& other) noexcept
    : folder(other.folder), name(std::move(other.name)), walked(std::move(other.walked)),
      made(std::move(other.made)) {
    other.folder = -1;
    other.made.clear();
}

Place& Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        Close();
        folder = other.folder;
        name = std::move(other.name);
        walked = std::move(other.walked);
        made = std::move(other.made);
        other.folder = -1;
        other.made.clear();
    }
    return *this;
}

void Place::Close() {
    if (folder >= 0) close(folder);
    folder = -1;
    for (const MadeFolder& m : made) close(m.parent);
    made.clear();
}

void Place::Unmake() {
    if (folder >= 0) close(folder);
    folder = -1;
    for (auto m = made.rbegin(); m != made.rend(); ++m) {
        struct stat info {};
        if (fstatat(m->parent, m->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
            uint64_t(info.st_dev) == m->device && uint64_t(info.st_ino) == m->inode)
            unlinkat(m->parent, m->name.c_str(), AT_REMOVEDIR);  // fails, and keeps it, when not empty
    }
    Close();
}

namespace {

bool Walk(const std::string& path, Missing missing, Place& at, Stop& stop) {
    if (path.empty()) return Stopped(stop, ENOENT);
    std::vector<std::string> names;
    PushNames(path, names);
    if (names.empty()) names.emplace_back(".");
    const bool absolute = path[0] == '/';
    at.folder = OpenFolder(AT_FDCWD, absolute ? "/" : ".");
    if (at.folder < 0) return Stopped(stop, errno);
    at.walked = absolute ? "/" : "";
    int links = 0;
    int changes = 0;
    const auto changed = [&](std::string&& name) {
        if (++changes > kMostChanges) return Stopped(stop, EAGAIN, "it kept changing while it was walked");
        names.push_back(std::move(name));  // look again
        return true;
    };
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
                return true;
            }
            continue;
        }
        struct stat info {};
        if (fstatat(at.folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int code = errno;
            if (code == ENOENT && last) {
                at.name = std::move(name);
                return true;
            }
            if (code != ENOENT || missing == Missing::Stop) return Stopped(stop, code);
            if (missing == Missing::Name) {
                unmade.push_back(std::move(name));
                continue;
            }
            bool made = mkdirat(at.folder, name.c_str(), 0777) == 0;
            if (!made && errno != EEXIST) return Stopped(stop, errno);
            if (fstatat(at.folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return Stopped(stop, errno);
                if (!changed(std::move(name))) return false;
                continue;
            }
            if (made && S_ISDIR(info.st_mode)) {
                // Kept by the folder it is in, to be taken away again should
                // the write not come about.
                const int parent = fcntl(at.folder, F_DUPFD_CLOEXEC, 0);
                if (parent < 0) {
                    const int code = errno;
                    unlinkat(at.folder, name.c_str(), AT_REMOVEDIR);
                    return Stopped(stop, code);
                }
                at.made.push_back({parent, name, uint64_t(info.st_dev), uint64_t(info.st_ino)});
            }
            // On with what is there now, as with any name found.
        }
        if (S_ISLNK(info.st_mode)) {
            if (!MayFollow(at.folder, info.st_uid)) return Stopped(stop, EACCES, kPlantedLink);
            if (++links > kMostLinks) return Stopped(stop, ELOOP);
            char text[PATH_MAX];
            const ssize_t length = readlinkat(at.folder, name.c_str(), text, sizeof text - 1);
            if (length < 0) {
                // Gone or replaced since it was looked at: look again.
                if (errno == ENOENT || errno == EINVAL) {
                    if (!changed(std::move(name))) return false;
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
            // Nor does one to what was deleted: its text names a path
            // where something else is, or will be made.
            if (struct stat held {}; LeadsToTheDeleted(at.folder, name, target, held))
                return Stopped(stop, EINVAL, S_ISDIR(held.st_mode) ? kDeletedFolder : kDeletedFile);
            if (target[0] == '/') {
                const int root = OpenFolder(AT_FDCWD, "/");
                if (root < 0) return Stopped(stop, errno);
                Enter(at, root);
                at.walked = "/";
            }
            PushNames(target, names);
            continue;
        }
        if (last) {
            at.name = std::move(name);
            return true;
        }
        if (!S_ISDIR(info.st_mode)) return Stopped(stop, ENOTDIR);
        const int next = OpenFolder(at.folder, name.c_str());
        if (next < 0) {
            if (errno != ENOTDIR && errno != ENOENT) return Stopped(stop, errno);
            if (!changed(std::move(name))) return false;  // replaced since: look again
            continue;
        }
        // Judged by the folder opened, whatever stood at the name before.
        struct stat entered {};
        if (fstat(next, &entered) != 0) {
            const int code = errno;
            close(next);
            return Stopped(stop, code);
        }
        if (!MayFollow(at.folder, entered.st_uid)) {
            close(next);
            return Stopped(stop, EACCES, kForeignFolder);
        }
        Enter(at, next);
        at.walked += name + "/";
    }
    return Stopped(stop, ENOENT);  // not reached: the last name returns above
}

}  // namespace

bool Reach(const std::string& path, Missing missing, Place& place, Stop& stop) {
    place = Place();
    Place at;
    if (!Walk(path, missing, at, stop)) {
        at.Unmake();
        return false;
    }
    place = std::move(at);
    return true;
}

}  // namespace recomp::file_layer
