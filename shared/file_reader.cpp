#include "shared/file_reader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/file_layer.h"

namespace recomp {

namespace {

constexpr size_t kShownPath = 400;

ReadStatus Failed(const std::string& path, int code, std::string& error) {
    error = PathAndReason(path, std::strerror(code ? code : EIO));
    return code == ENOENT || code == ENOTDIR ? ReadStatus::Missing : ReadStatus::Refused;
}

ReadStatus TooLarge(const std::string& path, uint64_t bound, std::string& error) {
    error = PathAndReason(path, ("larger than " + std::to_string(bound) + " bytes").c_str());
    return ReadStatus::TooLarge;
}

FileIdentity IdentityOf(const struct stat& info) {
    return {uint64_t(info.st_dev), uint64_t(info.st_ino), uint64_t(info.st_size)};
}

template <typename Bytes>
ReadStatus ReadInto(const std::string& path, Bytes& bytes, std::string& error, uint64_t bound,
                    FileIdentity* identity) {
    bytes.clear();
    std::FILE* file = nullptr;
    FileIdentity opened{};
    const ReadStatus status = OpenForReading(path, file, error, bound, &opened);
    if (identity) *identity = opened;
    if (status != ReadStatus::Read) return status;
    // The size is only a hint: the file may change while it is read, so the
    // bound is held as it is read too.
    if (opened.size > 0) bytes.reserve(size_t(opened.size));
    char buffer[65536];
    size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (uint64_t(bytes.size()) + got > bound) {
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
        return TooLarge(path, bound, error);
    }
    if (failed) {
        bytes.clear();
        return Failed(path, code == ENOENT ? EIO : code, error);
    }
    return ReadStatus::Read;
}

// Bytes of the UTF-8 character that starts at `at` (1 for a stray byte).
size_t CharacterLength(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (at + length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

}  // namespace

std::string ShownPath(const std::string& path) {
    std::string shown;
    shown.reserve(path.size() < kShownPath ? path.size() : kShownPath + 3);
    for (size_t at = 0; at < path.size();) {
        const unsigned char c = static_cast<unsigned char>(path[at]);
        if (c < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            const std::string escape = c == '\n'   ? "\\n"
                                       : c == '\r' ? "\\r"
                                       : c == '\t' ? "\\t"
                                                   : std::string{'\\', 'x', kHex[c >> 4], kHex[c & 15]};
            if (shown.size() + escape.size() > kShownPath) return shown + "...";
            shown += escape;
            ++at;
            continue;
        }
        // Whole characters only, so that a cut never leaves half of one.
        const size_t length = CharacterLength(path, at);
        if (shown.size() + length > kShownPath) return shown + "...";
        shown.append(path, at, length);
        at += length;
    }
    return shown;
}

std::string PathAndReason(const std::string& path, const char* why) { return ShownPath(path) + ": " + why; }

ReadStatus OpenForReading(const std::string& path, std::FILE*& file, std::string& error, uint64_t bound,
                          FileIdentity* identity) {
    file = nullptr;
    // Looked at before opening, so that no device is ever opened (opening
    // some has effects of its own)...
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return Failed(path, errno, error);
    if (!S_ISREG(info.st_mode)) {
        error = PathAndReason(path, file_layer::NotAFile(info.st_mode));
        return ReadStatus::Refused;
    }
    // A file too large to read is still told apart from another by the
    // caller, which may set it aside.
    if (identity) *identity = IdentityOf(info);
    if (uint64_t(info.st_size) > bound) return TooLarge(path, bound, error);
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
            error = PathAndReason(path, file_layer::NotAFile(info.st_mode));
            return ReadStatus::Refused;
        }
        return Failed(path, code, error);
    }
    if (identity) *identity = IdentityOf(info);
    if (uint64_t(info.st_size) > bound) {
        close(fd);
        return TooLarge(path, bound, error);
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

ReadStatus ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, uint64_t bound,
                         FileIdentity* identity) {
    return ReadInto(path, bytes, error, bound, identity);
}

ReadStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, uint64_t bound,
                         FileIdentity* identity) {
    return ReadInto(path, bytes, error, bound, identity);
}

bool SameFile(const std::string& path, const FileIdentity& identity) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && IdentityOf(info) == identity;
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
