#include "shared/file_writer.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/file_layer.h"

namespace recomp {

namespace {

using file_layer::NotAFile;

constexpr int kTriesForANewName = 16;

const char* Reason(int code) { return std::strerror(code ? code : EIO); }

// Why an existing file may not be replaced or truncated, or null when it
// may. Root may read and write anything, so for root a file without any
// write bit is the player's "read-only".
const char* NotReplaceable(const std::string& target, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return NotAFile(info.st_mode);
    if (geteuid() == 0) return (info.st_mode & 0222) ? nullptr : "the file is read-only";
    if (faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) != 0)
        return "the file there cannot be read, so it is not written over";
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return "the file is read-only";
    return nullptr;
}

// Where a write to `path` lands, checked against the rules: `old` tells
// whether a file is there now, and `info` what it is.
bool CheckTarget(const std::string& path, std::string& target, struct stat& info, bool& old, std::string& error) {
    int code = 0;
    if (!file_layer::WriteTarget(path, target, code)) {
        error = CannotWrite(path, Reason(code));
        return false;
    }
    old = stat(target.c_str(), &info) == 0;
    if (!old && errno != ENOENT) {
        error = CannotWrite(path, Reason(errno));
        return false;
    }
    if (old) {
        if (const char* why = NotReplaceable(target, info)) {
            error = CannotWrite(path, why);
            return false;
        }
    }
    // A first save into a folder the player named but never made, say
    // saves/ beside the settings, makes it; one that cannot be made shows
    // when the file is opened.
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    return true;
}

// Hex digits no other user can guess ahead.
std::string Unpredictable() {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        bits = uint64_t(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ uint64_t(getpid()) << 32 ^ uint64_t(now.tv_sec);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// A new file beside `target`, hidden by its leading dot.
int NewTemporary(const std::string& target, std::string& temp) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < kTriesForANewName; ++attempt) {
        temp = folder + "." + name + "." + Unpredictable() + ".tmp";
        int fd;
        do fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int Errno() { return errno ? errno : EIO; }

// The temporary files of the writes in progress, by name, where a signal
// handler may read them: fixed slots, each claimed and given up atomically.
// A write past the slots goes on without one; its temporary file then stays
// if a signal ends the run at once.
constexpr int kTemporarySlots = 16;
struct TemporarySlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 names a temporary file
    char path[PATH_MAX];
};
TemporarySlot g_temporaries[kTemporarySlots];
static_assert(std::atomic<int>::is_always_lock_free);

int KeepTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int free = 0;
        if (!g_temporaries[i].state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(g_temporaries[i].path, path.c_str(), path.size() + 1);
        g_temporaries[i].state.store(2);
        return i;
    }
    return -1;
}

void ForgetTemporary(int& slot) {
    if (slot >= 0) g_temporaries[slot].state.store(0);
    slot = -1;
}

// Appends unless an earlier write failed; the first failure is kept.
bool Append(std::FILE* file, int& failure, const void* data, size_t size) {
    if (!file || failure) return false;
    if (size && std::fwrite(data, 1, size, file) != size) failure = Errno();
    return failure == 0;
}

}  // namespace

std::string CannotWrite(const std::string& path, const char* why) { return "cannot write " + PathAndReason(path, why); }

void RemoveTemporaries() {
    for (TemporarySlot& slot : g_temporaries)
        if (slot.state.load() == 2) unlink(slot.path);
}

FileWriter::~FileWriter() { Discard(); }

bool FileWriter::Open(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    failure_ = 0;
    struct stat old {};
    bool exists = false;
    if (!CheckTarget(path, target_, old, exists, error)) return false;
    const int fd = NewTemporary(target_, temp_);
    if (fd < 0) {
        error = CannotWrite(path, Reason(errno));
        return false;
    }
    slot_ = KeepTemporary(temp_);
    // The replacement keeps the old file's permissions, and its owner where
    // that can be given.
    if (exists) {
        fchmod(fd, old.st_mode & 07777);
        if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
            // The file stays root's; the permissions above still hold.
        }
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int code = errno;
        close(fd);
        unlink(temp_.c_str());
        ForgetTemporary(slot_);
        error = CannotWrite(path, Reason(code));
        return false;
    }
    return true;
}

bool FileWriter::Write(const void* data, size_t size) { return Append(file_, failure_, data, size); }

bool FileWriter::WriteAt(long offset, const void* data, size_t size) {
    if (!file_ || failure_) return false;
    if (std::fseek(file_, offset, SEEK_SET) != 0) {
        failure_ = Errno();
        return false;
    }
    if (size && std::fwrite(data, 1, size, file_) != size) failure_ = Errno();
    if (std::fseek(file_, 0, SEEK_END) != 0 && !failure_) failure_ = Errno();
    return failure_ == 0;
}

bool FileWriter::Commit(std::string& error) {
    if (!file_) {
        error = CannotWrite(path_, Reason(failure_ ? failure_ : EBADF));
        return false;
    }
    errno = 0;
    if (!failure_ && std::fflush(file_) != 0) failure_ = Errno();
    // The data reaches the disk before the name points at it, so a crash
    // right after the rename cannot leave an empty file under the name.
    if (!failure_ && fsync(fileno(file_)) != 0 && errno != EINVAL) failure_ = errno;
    errno = 0;
    if (std::fclose(file_) != 0 && !failure_) failure_ = Errno();
    file_ = nullptr;
    const char* why = nullptr;
    if (!failure_) {
        // What took the target's place while the file was written (a pipe,
        // a link) is not replaced either.
        struct stat now {};
        if (lstat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
            why = S_ISLNK(now.st_mode) ? "a link was put in its place" : NotAFile(now.st_mode);
        else if (rename(temp_.c_str(), target_.c_str()) != 0)
            failure_ = Errno();
    }
    if (failure_ || why) {
        unlink(temp_.c_str());
        ForgetTemporary(slot_);
        error = CannotWrite(path_, why ? why : Reason(failure_));
        return false;
    }
    ForgetTemporary(slot_);
    return true;
}

int FileWriter::Descriptor() const { return file_ ? fileno(file_) : -1; }

void FileWriter::Discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    unlink(temp_.c_str());
    ForgetTemporary(slot_);
}

bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error) {
    FileWriter out;
    if (!out.Open(path, error)) return false;
    out.Write(data, size);
    return out.Commit(error);
}

bool SetAside(const std::string& path, const FileIdentity& identity, const std::string& suffix, std::string& aside,
              std::string& error) {
    std::string target;
    int code = 0;
    if (!file_layer::WriteTarget(path, target, code)) {
        error = PathAndReason(path, Reason(code));
        return false;
    }
    if (!SameFile(target, identity)) {
        error = PathAndReason(path, "it is no longer the file that was read");
        return false;
    }
    for (int n = 1; n < 1000; ++n) {
        aside = target + "." + suffix + (n == 1 ? std::string() : "." + std::to_string(n));
        // link() never replaces an existing name; the old name goes only
        // once the new one holds the file.
        if (link(target.c_str(), aside.c_str()) == 0) {
            // The name may have been given another file between the check
            // above and the link: only the very file that was read moves.
            if (!SameFile(aside, identity)) {
                unlink(aside.c_str());
                error = PathAndReason(path, "it is no longer the file that was read");
                return false;
            }
            if (unlink(target.c_str()) == 0) return true;
            code = errno;
            unlink(aside.c_str());
            error = PathAndReason(path, Reason(code));
            return false;
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: a rename that refuses to
        // replace does the same.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV) {
            if (renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
                if (SameFile(aside, identity)) return true;
                // Another file was moved: back under its name, unless that
                // is taken again.
                renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
                error = PathAndReason(path, "it is no longer the file that was read");
                return false;
            }
            if (errno == EEXIST) continue;
        }
        error = PathAndReason(path, Reason(errno));
        return false;
    }
    error = PathAndReason(path, "no free name to keep it under");
    return false;
}

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
}

bool OutputFile::Open(const std::string& path, std::string& error) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_ = path;
    failure_ = 0;
    std::string target;
    struct stat info {};
    bool exists = false;
    if (!CheckTarget(path, target, info, exists, error)) return false;
    // Without waiting: a pipe put there since has no reader and fails
    // (ENXIO), or has one and is refused below. Emptied only once the
    // opened file is known to be the one checked above (or a new one): a
    // file put in its place meanwhile was never checked.
    const struct stat checked = info;
    int fd;
    do fd = open(target.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = CannotWrite(path, Reason(errno));
        return false;
    }
    const char* why = nullptr;
    if (fstat(fd, &info) != 0)
        why = Reason(errno);
    else if (!S_ISREG(info.st_mode))
        why = NotAFile(info.st_mode);
    else if (exists ? info.st_dev != checked.st_dev || info.st_ino != checked.st_ino : info.st_size != 0)
        why = "another file was put in its place";
    else if (ftruncate(fd, 0) != 0)
        why = Reason(errno);
    if (why) {
        close(fd);
        error = CannotWrite(path, why);
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int code = errno;
        close(fd);
        error = CannotWrite(path, Reason(code));
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, size_t size) { return Append(file_, failure_, data, size); }

bool OutputFile::Print(const char* format, ...) {
    if (!file_ || failure_) return false;
    va_list args;
    va_start(args, format);
    errno = 0;
    if (std::vfprintf(file_, format, args) < 0) failure_ = Errno();
    va_end(args);
    return failure_ == 0;
}

bool OutputFile::Flush() {
    if (!file_ || failure_) return false;
    errno = 0;
    if (std::fflush(file_) != 0) failure_ = Errno();
    return failure_ == 0;
}

bool OutputFile::Close(std::string& error) {
    if (file_) {
        errno = 0;
        if (std::fflush(file_) != 0 && !failure_) failure_ = Errno();
        if (std::fclose(file_) != 0 && !failure_) failure_ = Errno();
        file_ = nullptr;
    }
    if (!failure_) return true;
    error = Failure();
    return false;
}

std::string OutputFile::Failure() const { return failure_ ? CannotWrite(path_, Reason(failure_)) : std::string(); }

}  // namespace recomp
