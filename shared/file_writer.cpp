#include "shared/file_writer.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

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
const char* NotReplaceable(const file_layer::Place& place, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return NotAFile(info.st_mode);
    if (geteuid() == 0) return (info.st_mode & 0222) ? nullptr : "the file is read-only";
    if (faccessat(place.folder, place.name.c_str(), R_OK, AT_EACCESS) != 0)
        return "the file there cannot be read, so it is not written over";
    if (faccessat(place.folder, place.name.c_str(), W_OK, AT_EACCESS) != 0) return "the file is read-only";
    return nullptr;
}

// Where a write to `path` lands, checked against the rules: `old` tells
// whether a file is there now, and `info` what it is. A first save into a
// folder the player named but never made, say saves/ beside the settings,
// makes it.
bool CheckTarget(const std::string& path, file_layer::Place& place, struct stat& info, bool& old,
                 std::string& error) {
    file_layer::Stop stop;
    if (!file_layer::Reach(path, file_layer::Missing::Make, place, stop)) {
        error = CannotWrite(path, stop.why);
        return false;
    }
    const auto refused = [&](const char* why) {
        place.Unmake();
        error = CannotWrite(path, why);
        return false;
    };
    old = fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!old && errno != ENOENT) return refused(Reason(errno));
    // A link put at the name since the walk is no file to replace.
    if (old && S_ISLNK(info.st_mode)) return refused("a link was put in its place");
    if (old) {
        if (const char* why = NotReplaceable(place, info)) return refused(why);
    }
    return true;
}

// The umask as the process started; read once, before any thread, since
// reading it means changing it for a moment.
const mode_t g_startMask = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

// The mode open() gives a new file: 0666 less the umask. The umask is read
// where the system tells it without changing it.
mode_t NewFileMode() {
    std::string status, why;
    if (ReadWholeFile("/proc/self/status", status, why, uint64_t(1) << 16) == ReadStatus::Read) {
        const size_t at = status.find("\nUmask:");
        if (at != std::string::npos) {
            char* end = nullptr;
            const unsigned long mask = std::strtoul(status.c_str() + at + 7, &end, 8);
            if (end != status.c_str() + at + 7) return mode_t(0666 & ~mask);
        }
    }
    return 0666 & ~g_startMask;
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

CommitGuard g_commitGuard = nullptr;

// The temporaries' name a test fixed, empty while names are unpredictable.
std::string g_fixedTemporary;

// The first bytes of `name` that fit in `room` bytes, cut where no
// character of UTF-8 is split.
std::string Fitting(const std::string& name, size_t room) {
    if (name.size() <= room) return name;
    size_t keep = room;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep);
}

// A new file beside the target, hidden by its leading dot, named after it:
// as much of the target's name as leaves room, within the longest name the
// folder takes, for what makes the name unpredictable.
int NewTemporary(const file_layer::Place& place, std::string& temp) {
    static constexpr size_t kAround = sizeof "." - 1 + sizeof "." - 1 + 16 + sizeof ".tmp" - 1;
    size_t limit = file_layer::NameLimit(place.folder);
    if (limit > NAME_MAX) limit = NAME_MAX;
    const std::string named = Fitting(place.name, limit > kAround ? limit - kAround : 0);
    for (int attempt = 0; attempt < kTriesForANewName; ++attempt) {
        temp = g_fixedTemporary.empty() ? "." + named + "." + Unpredictable() + ".tmp" : g_fixedTemporary;
        int fd;
        do fd = openat(place.folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                       0600);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST || !g_fixedTemporary.empty()) return fd;
    }
    errno = EEXIST;
    return -1;
}

int Errno() { return errno ? errno : EIO; }

// The temporary files of the writes in progress, by their folder (held open
// by the writer) and name, where a signal handler may read them: fixed
// slots, each claimed and given up atomically. A write past the slots goes
// on without one; its temporary file then stays if a signal ends the run at
// once.
constexpr int kTemporarySlots = 16;
struct TemporarySlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 names a temporary file
    int folder = -1;
    char name[NAME_MAX + 1];
};
TemporarySlot g_temporaries[kTemporarySlots];
static_assert(std::atomic<int>::is_always_lock_free);

int KeepTemporary(int folder, const std::string& name) {
    if (name.size() > NAME_MAX) return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int free = 0;
        if (!g_temporaries[i].state.compare_exchange_strong(free, 1)) continue;
        g_temporaries[i].folder = folder;
        std::memcpy(g_temporaries[i].name, name.c_str(), name.size() + 1);
        g_temporaries[i].state.store(2);
        return i;
    }
    return -1;
}

// Given up before the writer lets go of the folder, so that a handler never
// names a folder descriptor that may since stand for another.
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

void FixTemporaryName(const std::string& name) { g_fixedTemporary = name; }

void SetCommitGuard(CommitGuard guard) { g_commitGuard = guard; }

std::string CannotWrite(const std::string& path, const char* why) { return "cannot write " + PathAndReason(path, why); }

void RemoveTemporaries() {
    for (TemporarySlot& slot : g_temporaries)
        if (slot.state.load() == 2) unlinkat(slot.folder, slot.name, 0);
}

FileWriter::~FileWriter() { Discard(); }

bool FileWriter::Open(const std::string& path, std::string& error, uint64_t bound) {
    Discard();
    path_ = path;
    failure_ = 0;
    tooLarge_ = false;
    bound_ = bound;
    size_ = 0;
    struct stat old {};
    bool exists = false;
    if (!CheckTarget(path, place_, old, exists, error)) return false;
    const int fd = NewTemporary(place_, temp_);
    if (fd < 0) {
        error = CannotWrite(path, Reason(errno));
        place_.Unmake();
        return false;
    }
    // Made for its owner alone, it takes its final mode before a byte is
    // in it: the old file's, with its owner where that can be given, or a
    // new file's. A reader the final mode would refuse never gets a moment
    // to open it.
    slot_ = KeepTemporary(place_.folder, temp_);
    if (exists && geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
        // The file stays root's; the permissions below still hold.
    }
    fchmod(fd, exists ? old.st_mode & 07777 : NewFileMode());
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int code = errno;
        close(fd);
        unlinkat(place_.folder, temp_.c_str(), 0);
        ForgetTemporary(slot_);
        place_.Unmake();
        error = CannotWrite(path, Reason(code));
        return false;
    }
    return true;
}

// Whether the file, `size` bytes from `offset`, stays within its bound;
// past it nothing more is written: the file will not be put in place.
bool FileWriter::Within(uint64_t offset, size_t size) {
    if (offset > bound_ || size > bound_ - offset) {
        failure_ = EFBIG;
        tooLarge_ = true;
        return false;
    }
    if (offset + size > size_) size_ = offset + size;
    return true;
}

bool FileWriter::Write(const void* data, size_t size) {
    if (!file_ || failure_ || !Within(size_, size)) return false;
    return Append(file_, failure_, data, size);
}

bool FileWriter::WriteAt(long offset, const void* data, size_t size) {
    if (!file_ || failure_) return false;
    if (offset < 0) {
        failure_ = EINVAL;
        return false;
    }
    if (!Within(uint64_t(offset), size)) return false;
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
        const bool there = fstatat(place_.folder, place_.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        if (there && !S_ISREG(now.st_mode))
            why = S_ISLNK(now.st_mode) ? "a link was put in its place" : NotAFile(now.st_mode);
        else if (there && g_commitGuard)
            why = g_commitGuard(path_, uint64_t(now.st_dev), uint64_t(now.st_ino));
        if (!why && renameat(place_.folder, temp_.c_str(), place_.folder, place_.name.c_str()) != 0)
            failure_ = Errno();
    }
    if (failure_ || why) unlinkat(place_.folder, temp_.c_str(), 0);
    ForgetTemporary(slot_);
    // The folders made for a file that was not put in place go with it.
    if (failure_ || why)
        place_.Unmake();
    else
        place_.Close();
    if (failure_ || why) {
        const std::string tooLarge = "it would be larger than " + std::to_string(bound_) + " bytes";
        error = CannotWrite(path_, why ? why : tooLarge_ ? tooLarge.c_str() : Reason(failure_));
        return false;
    }
    return true;
}

int FileWriter::Descriptor() const { return file_ ? fileno(file_) : -1; }

void FileWriter::Discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    unlinkat(place_.folder, temp_.c_str(), 0);
    ForgetTemporary(slot_);
    place_.Unmake();
}

bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error, uint64_t bound) {
    FileWriter out;
    if (!out.Open(path, error, bound)) return false;
    out.Write(data, size);
    return out.Commit(error);
}

bool MakeFolder(const std::string& path, std::string& error) {
    file_layer::Place place;
    file_layer::Stop stop;
    // Ending in "/", the path's last name must be a folder: each one on the
    // way is made as the walk comes to it.
    if (file_layer::Reach(path.empty() ? "./" : path + "/", file_layer::Missing::Make, place, stop)) return true;
    error = "cannot make the folder " + PathAndReason(path, stop.why);
    return false;
}

bool RemoveFile(const std::string& path, std::string& error, bool* removed) {
    if (removed) *removed = false;
    file_layer::Place place;
    file_layer::Stop stop;
    const auto cannot = [&](const char* why) {
        error = "cannot remove " + PathAndReason(path, why);
        return false;
    };
    if (!file_layer::Reach(path, file_layer::Missing::Stop, place, stop)) return stop.code == ENOENT ? true : cannot(stop.why);
    struct stat info {};
    if (fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? true : cannot(Reason(errno));
    if (S_ISLNK(info.st_mode)) return cannot("a link was put in its place");
    if (const char* why = NotReplaceable(place, info)) return cannot(why);
    if (const char* why = g_commitGuard ? g_commitGuard(path, uint64_t(info.st_dev), uint64_t(info.st_ino)) : nullptr)
        return cannot(why);
    if (unlinkat(place.folder, place.name.c_str(), 0) != 0) return errno == ENOENT ? true : cannot(Reason(errno));
    if (removed) *removed = true;
    return true;
}

bool SetAside(const std::string& path, const FileIdentity& identity, const std::string& suffix, std::string& aside,
              std::string& error) {
    file_layer::Place place;
    file_layer::Stop stop;
    if (!file_layer::Reach(path, file_layer::Missing::Stop, place, stop)) {
        error = PathAndReason(path, stop.why);
        return false;
    }
    const int folder = place.folder;
    const char* name = place.name.c_str();
    // Only the very file that was read moves, whatever has the name now.
    const auto isTheFile = [&](const char* at) {
        struct stat info {};
        return fstatat(folder, at, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
               FileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino), uint64_t(info.st_size)} == identity;
    };
    if (!isTheFile(name)) {
        error = PathAndReason(path, "it is no longer the file that was read");
        return false;
    }
    const size_t limit = file_layer::NameLimit(folder);
    for (int n = 1; n < 1000; ++n) {
        // As much of the name as leaves room for the ending within the
        // longest name the folder takes.
        const std::string ending = "." + suffix + (n == 1 ? std::string() : "." + std::to_string(n));
        const std::string asideName =
            Fitting(place.name, limit > ending.size() ? limit - ending.size() : 0) + ending;
        aside = place.walked + asideName;
        // link() never replaces an existing name; the old name goes only
        // once the new one holds the file.
        if (linkat(folder, name, folder, asideName.c_str(), 0) == 0) {
            // The name may have been given another file between the check
            // above and the link.
            if (!isTheFile(asideName.c_str())) {
                unlinkat(folder, asideName.c_str(), 0);
                error = PathAndReason(path, "it is no longer the file that was read");
                return false;
            }
            if (unlinkat(folder, name, 0) == 0) return true;
            const int code = errno;
            unlinkat(folder, asideName.c_str(), 0);
            error = PathAndReason(path, Reason(code));
            return false;
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: a rename that refuses to
        // replace does the same.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV) {
            if (renameat2(folder, name, folder, asideName.c_str(), RENAME_NOREPLACE) == 0) {
                if (isTheFile(asideName.c_str())) return true;
                // Another file was moved: back under its name, unless that
                // is taken again.
                renameat2(folder, asideName.c_str(), folder, name, RENAME_NOREPLACE);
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

void OutputFile::Abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    struct stat info {};
    if (made_ && place_.folder >= 0 && fstatat(place_.folder, place_.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        uint64_t(info.st_dev) == device_ && uint64_t(info.st_ino) == inode_)
        unlinkat(place_.folder, place_.name.c_str(), 0);
    made_ = false;
    place_.Unmake();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_ = path;
    failure_ = 0;
    made_ = false;
    place_.Close();
    file_layer::Place place;
    struct stat info {};
    bool exists = false;
    if (!CheckTarget(path, place, info, exists, error)) return false;
    // Without waiting: a pipe put there since has no reader and fails
    // (ENXIO), or has one and is refused below. Emptied only once the
    // opened file is known to be the one checked above (or a new one): a
    // file put in its place meanwhile was never checked.
    const struct stat checked = info;
    int fd;
    do fd = openat(place.folder, place.name.c_str(),
                   O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = CannotWrite(path, Reason(errno));
        place.Unmake();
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
        place.Unmake();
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
    made_ = !exists;
    device_ = uint64_t(info.st_dev);
    inode_ = uint64_t(info.st_ino);
    place_ = std::move(place);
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
    place_.Close();
    made_ = false;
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
