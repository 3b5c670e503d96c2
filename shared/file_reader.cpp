#include "shared/file_reader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recomp {

namespace {

constexpr size_t kShownPath = 400;

std::string Because(const std::string& path, const char* why) { return ShownPath(path) + ": " + why; }

// What a path that is no regular file holds, in the player's words.
const char* NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "not a regular file";
}

ReadStatus Failed(const std::string& path, int code, std::string& error) {
    error = Because(path, std::strerror(code ? code : EIO));
    return code == ENOENT || code == ENOTDIR ? ReadStatus::Missing : ReadStatus::Refused;
}

template <typename Bytes>
ReadStatus ReadInto(const std::string& path, Bytes& bytes, std::string& error, uint64_t limit) {
    bytes.clear();
    std::FILE* file = nullptr;
    const ReadStatus opened = OpenForReading(path, file, error);
    if (opened != ReadStatus::Read) return opened;
    struct stat info {};
    const bool sized = fstat(fileno(file), &info) == 0;
    if (sized && uint64_t(info.st_size) > limit) {
        std::fclose(file);
        error = Because(path, ("larger than " + std::to_string(limit) + " bytes").c_str());
        return ReadStatus::TooLarge;
    }
    // The size is only a hint: the file may change while it is read.
    if (sized && info.st_size > 0) bytes.reserve(size_t(info.st_size));
    char buffer[65536];
    size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (uint64_t(bytes.size()) + got > limit) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const bool failed = std::ferror(file) != 0;
    const int code = errno;
    std::fclose(file);
    if (tooLarge) {
        bytes.clear();
        error = Because(path, ("larger than " + std::to_string(limit) + " bytes").c_str());
        return ReadStatus::TooLarge;
    }
    if (failed) {
        bytes.clear();
        return Failed(path, code == ENOENT ? EIO : code, error);
    }
    return ReadStatus::Read;
}

}  // namespace

std::string ShownPath(const std::string& path) {
    std::string shown = path.size() > kShownPath ? path.substr(0, kShownPath) + "..." : path;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

ReadStatus OpenForReading(const std::string& path, std::FILE*& file, std::string& error) {
    file = nullptr;
    // Looked at before opening, so that no device is ever opened (opening
    // some has effects of its own)...
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return Failed(path, errno, error);
    if (!S_ISREG(info.st_mode)) {
        error = Because(path, NotAFile(info.st_mode));
        return ReadStatus::Refused;
    }
    // ...and again once open, since the name may have been replaced in
    // between; without waiting, in case it is now a pipe.
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return Failed(path, errno, error);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int code = errno;
        close(fd);
        if (!S_ISREG(info.st_mode)) {
            error = Because(path, NotAFile(info.st_mode));
            return ReadStatus::Refused;
        }
        return Failed(path, code, error);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file = fdopen(fd, "rb");
    if (!file) {
        const int code = errno;
        close(fd);
        return Failed(path, code, error);
    }
    return ReadStatus::Read;
}

ReadStatus ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, uint64_t limit) {
    return ReadInto(path, bytes, error, limit);
}

ReadStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, uint64_t limit) {
    return ReadInto(path, bytes, error, limit);
}

bool ReadLine(std::FILE* file, std::string& line, size_t keep, bool& cut) {
    line.clear();
    cut = false;
    int c = getc_unlocked(file);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = getc_unlocked(file)) {
        if (line.size() < keep) {
            line += char(c);
        } else {
            cut = true;
        }
    }
    return true;
}

bool ReadLine(std::FILE* file, std::string& line) {
    bool cut = false;
    return ReadLine(file, line, std::string::npos, cut);
}

}  // namespace recomp
