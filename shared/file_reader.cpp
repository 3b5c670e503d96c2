#include "shared/file_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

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

// The stream every reader gets: the file as seen through a window that ends
// at its bound, so that a file that grows after it was opened (appended to,
// or written over in place) is never read past it, whatever reads it.
struct BoundedFile {
    int fd = -1;
    uint64_t bound = 0;  // at most INT64_MAX, so that every offset fits off_t
    uint64_t at = 0;     // where the next read starts
    // The last block read. stdio drops its buffer on every seek of such a
    // stream, even one within it, and reads it again; the decoders' and the
    // zip reader's walks over headers seek often, so the block is kept here
    // and a read within it costs no call to the system.
    uint64_t blockAt = 0;
    size_t blockBytes = 0;
    char block[BUFSIZ];
};

// Reads at most `size` bytes at `at`, never at or past the bound.
ssize_t ReadBefore(BoundedFile& file, char* to, size_t size) {
    if (file.at >= file.bound) {
        // Past the bound there must be nothing. A byte there means the file
        // grew larger than its kind may be: an error, never a quiet end, so
        // that no reader takes the part before the bound for the whole.
        char probe = 0;
        ssize_t got = 0;
        do got = pread(file.fd, &probe, 1, off_t(file.bound));
        while (got < 0 && errno == EINTR);
        if (got < 0) return -1;
        if (got > 0) {
            errno = EFBIG;
            return -1;
        }
        return 0;
    }
    const uint64_t room = file.bound - file.at;
    const size_t want = uint64_t(size) < room ? size : size_t(room);
    ssize_t got = 0;
    do got = pread(file.fd, to, want, off_t(file.at));
    while (got < 0 && errno == EINTR);
    return got;
}

ssize_t ReadBounded(void* cookie, char* to, size_t size) {
    auto& file = *static_cast<BoundedFile*>(cookie);
    if (size == 0) return 0;
    if (file.at < file.blockAt || file.at >= file.blockAt + file.blockBytes) {
        if (size > sizeof file.block) {
            // A large read goes straight where it is wanted.
            const ssize_t got = ReadBefore(file, to, size);
            if (got > 0) file.at += uint64_t(got);
            return got;
        }
        const ssize_t got = ReadBefore(file, file.block, sizeof file.block);
        if (got <= 0) return got;
        file.blockAt = file.at;
        file.blockBytes = size_t(got);
    }
    const size_t offset = size_t(file.at - file.blockAt);
    const size_t left = file.blockBytes - offset;
    const size_t given = size < left ? size : left;
    std::memcpy(to, file.block + offset, given);
    file.at += given;
    return ssize_t(given);
}

int SeekBounded(void* cookie, off64_t* offset, int whence) {
    auto* file = static_cast<BoundedFile*>(cookie);
    int64_t from = 0;
    if (whence == SEEK_CUR) {
        from = int64_t(file->at);
    } else if (whence == SEEK_END) {
        struct stat info {};
        if (fstat(file->fd, &info) != 0) return -1;
        // The end of a file that grew past its bound is no end the reader
        // may use: told as the same error a read there gives.
        if (uint64_t(info.st_size) > file->bound) {
            errno = EFBIG;
            return -1;
        }
        from = int64_t(info.st_size);
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if (*offset < 0 && from + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    if (*offset > 0 && *offset > INT64_MAX - from) {
        errno = EOVERFLOW;
        return -1;
    }
    file->at = uint64_t(from + *offset);
    *offset = off64_t(file->at);
    return 0;
}

int CloseBounded(void* cookie) {
    auto* file = static_cast<BoundedFile*>(cookie);
    const int status = close(file->fd);
    delete file;
    return status;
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
    // The size is only a hint: the file may change while it is read. The
    // stream holds the bound as it is read (EFBIG past it).
    if (opened.size > 0) bytes.reserve(size_t(opened.size));
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(file) != 0;
    const int code = errno;
    std::fclose(file);
    if (!failed) return ReadStatus::Read;
    bytes.clear();
    if (code == EFBIG) return TooLarge(path, bound, error);
    return Failed(path, code == ENOENT ? EIO : code, error);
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
    // The bound holds for the file's life, not only at its opening.
    auto* bounded = new (std::nothrow) BoundedFile;
    if (!bounded) {
        close(fd);
        return Failed(path, ENOMEM, error);
    }
    bounded->fd = fd;
    bounded->bound = bound < uint64_t(INT64_MAX) ? bound : uint64_t(INT64_MAX);
    file = fopencookie(bounded, "r", cookie_io_functions_t{ReadBounded, nullptr, SeekBounded, CloseBounded});
    if (!file) {
        const int code = errno;
        CloseBounded(bounded);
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
    // A line a read error ended is not the line the file holds.
    if (c == EOF && std::ferror(file)) {
        line.clear();
        cut = false;
        return false;
    }
    return true;
}

bool ReadLine(std::FILE* file, std::string& line) {
    bool cut = false;
    return ReadLine(file, line, std::string::npos, cut);
}

bool StreamSize(std::FILE* file, uint64_t& size) {
    const off_t at = ftello(file);
    if (at < 0 || fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(file);
    if (fseeko(file, at, SEEK_SET) != 0 || end < 0) return false;
    size = uint64_t(end);
    return true;
}

}  // namespace recomp
