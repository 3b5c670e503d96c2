#include "shared/file_layer.h"

#include <cerrno>
#include <climits>

#include <unistd.h>

namespace recomp::file_layer {

namespace {

// As many links as the system itself follows before it calls it a loop.
constexpr int kMostLinks = 40;

}  // namespace

const char* NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "not a regular file";
}

bool WriteTarget(const std::string& path, std::string& target, int& code) {
    target = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char next[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), next, sizeof next - 1);
        if (length < 0) {
            code = errno;
            return false;
        }
        next[length] = '\0';
        if (next[0] == '/') {
            target = next;
        } else {
            const size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + next;
        }
    }
    code = ELOOP;
    return false;
}

}  // namespace recomp::file_layer
