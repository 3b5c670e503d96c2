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
// Of a line a reader could not take, as much as tells which it is.
constexpr size_t kShownLine = 60;

// Walks made again when a name is given a link between the walk and the open.
constexpr int kWalksAgain = 4;

ReadStatus Failed(const std::string& path, int code, std::string& error) {
    error = PathAndReason(path, std::strerror(code ? code : EIO));
    return code == ENOENT || code == ENOTDIR ? ReadStatus::Missing : ReadStatus::Refused;
}

ReadStatus Failed(const std::string& path, const file_layer::Stop& stop, std::string& error) {
    error = PathAndReason(path, stop.why);
    return stop.code == ENOENT || stop.code == ENOTDIR ? ReadStatus::Missing : ReadStatus::Refused;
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
    error = ReadFailure(path, bound, code);
    return code == EFBIG ? ReadStatus::TooLarge : ReadStatus::Refused;
}

// The UTF-8 character that starts at `at`: its length and code point, or
// 0 when the byte there starts none (a stray byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a character cut short).
size_t Utf8Character(const std::string& text, size_t at, uint32_t& code) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    code = lead;
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// What a terminal may act on rather than show: C0 and C1 controls, the line
// and paragraph separators, and the marks that turn the direction of the
// text after them (a path that shows as another name): the Arabic letter
// mark, the left-to-right and right-to-left marks, embeddings, overrides
// and isolates.
bool Unshowable(uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
           code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

std::string Escape(uint32_t code, bool stray) {
    static const char kHex[] = "0123456789abcdef";
    if (stray || code < 0x80) {
        if (!stray && code == '\n') return "\\n";
        if (!stray && code == '\r') return "\\r";
        if (!stray && code == '\t') return "\\t";
        return {'\\', 'x', kHex[code >> 4 & 15], kHex[code & 15]};
    }
    return {'\\', 'u', kHex[code >> 12 & 15], kHex[code >> 8 & 15], kHex[code >> 4 & 15], kHex[code & 15]};
}

// Text as shown in a one-line message: what a terminal would act on, and
// bytes that are no UTF-8, as visible escapes; cut at a character boundary
// past `cap` bytes.
std::string Shown(const std::string& text, size_t cap) {
    std::string shown;
    shown.reserve(text.size() < cap ? text.size() : cap + 3);
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        const size_t length = Utf8Character(text, at, code);
        if (length == 0 || Unshowable(code)) {
            const std::string escape =
                length == 0 ? Escape(static_cast<unsigned char>(text[at]), true) : Escape(code, false);
            if (shown.size() + escape.size() > cap) return shown + "...";
            shown += escape;
            at += length == 0 ? 1 : length;
            continue;
        }
        // Whole characters only, so that a cut never leaves half of one.
        if (shown.size() + length > cap) return shown + "...";
        shown.append(text, at, length);
        at += length;
    }
    return shown;
}

}  // namespace

std::string ShownPath(const std::string& path) { return path.empty() ? "''" : Shown(path, kShownPath); }

std::string PathAndReason(const std::string& path, const char* why) { return ShownPath(path) + ": " + why; }

ReadStatus OpenForReading(const std::string& path, std::FILE*& file, std::string& error, uint64_t bound,
                          FileIdentity* identity) {
    file = nullptr;
    int fd = -1;
    struct stat info {};
    // A link put at the name between the walk and the open is not followed
    // by the open: the walk goes again, and looks at that link too.
    for (int attempt = 0;; ++attempt) {
        const bool again = attempt < kWalksAgain;
        file_layer::Place place;
        file_layer::Stop stop;
        if (!file_layer::Reach(path, file_layer::Missing::Stop, place, stop)) return Failed(path, stop, error);
        // Looked at before opening, so that a device is not opened at all
        // (opening some has effects of its own)...
        if (fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return Failed(path, errno, error);
        if (S_ISLNK(info.st_mode) && again) continue;
        if (!S_ISREG(info.st_mode)) {
            error = PathAndReason(path, file_layer::NotAFile(info.st_mode));
            return ReadStatus::Refused;
        }
        // A file too large to read is still told apart from another by the
        // caller, which may set it aside.
        if (identity) *identity = IdentityOf(info);
        if (uint64_t(info.st_size) > bound) return TooLarge(path, bound, error);
        // ...and again once open, since the name may have been given another
        // thing in between. O_NONBLOCK stays for that moment: a named pipe
        // put there would hold a plain open until some writer came, and here
        // it is opened at once and refused below, never read. O_NOCTTY: a
        // terminal put there never becomes the program's.
        do fd = openat(place.folder, place.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == ELOOP && again) continue;
        if (fd < 0) return Failed(path, errno, error);
        break;
    }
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
    file_layer::Place place;
    file_layer::Stop stop;
    struct stat info {};
    return file_layer::Reach(path, file_layer::Missing::Stop, place, stop) &&
           fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           IdentityOf(info) == identity;
}

bool PlaceOf(const std::string& path, PathPlace& place) {
    place = PathPlace();
    file_layer::Place at;
    file_layer::Stop stop;
    if (!file_layer::Reach(path, file_layer::Missing::Name, at, stop)) return false;
    struct stat info {};
    if (fstatat(at.folder, at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || fstat(at.folder, &info) != 0) return false;
        place.unmade = at.name;
    }
    place.device = uint64_t(info.st_dev);
    place.inode = uint64_t(info.st_ino);
    return true;
}

bool ReadLine(std::FILE* file, std::string& line, const LineRules& rules, bool& cut) {
    line.clear();
    cut = false;
    int c = getc_unlocked(file);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = getc_unlocked(file)) {
        if (c == '\r' && rules.loneCrEnds) {
            const int next = getc_unlocked(file);
            if (next != '\n' && next != EOF) ungetc(next, file);
            c = next == EOF ? EOF : '\n';
            break;
        }
        if (line.size() < rules.keep) {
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
    return ReadLine(file, line, LineRules{}, cut);
}

ReadStatus ReadLines(const std::string& path, std::string& error, uint64_t bound, const LineTaker& take,
                     const LineRules& rules) {
    std::FILE* file = nullptr;
    const ReadStatus status = OpenForReading(path, file, error, bound);
    if (status != ReadStatus::Read) return status;
    std::string line;
    bool cut = false;
    uint64_t number = 0;
    while (ReadLine(file, line, rules, cut)) {
        ++number;
        if (const char* what = take(TextLine{line, number, cut})) {
            std::fclose(file);
            error = LineNotTaken(path, number, line, what);
            return ReadStatus::Refused;
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int code = errno;
    std::fclose(file);
    if (!failed) return ReadStatus::Read;
    error = ReadFailure(path, bound, code);
    return code == EFBIG ? ReadStatus::TooLarge : ReadStatus::Refused;
}

std::string ReadFailure(const std::string& path, uint64_t bound, int code) {
    if (code == EFBIG) return PathAndReason(path, ("larger than " + std::to_string(bound) + " bytes").c_str());
    // A read that failed is no missing file, whatever errno was left.
    return PathAndReason(path, std::strerror(code == 0 || code == ENOENT ? EIO : code));
}

bool IsText(std::string_view bytes) { return bytes.find('\0') == std::string_view::npos; }

std::string LineNotTaken(const std::string& path, uint64_t number, std::string_view line, const char* what) {
    return PathAndReason(path, ("line " + std::to_string(number) + " is not " + what + ": " +
                                Shown(std::string(line.substr(0, kShownLine * 4)), kShownLine))
                                   .c_str());
}

std::string FirstLineNotText(const std::string& path, std::string_view bytes) {
    uint64_t number = 1;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        if (!IsText(line)) return LineNotTaken(path, number, line, "text");
        ++number;
        start = end + 1;
    }
    return {};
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
