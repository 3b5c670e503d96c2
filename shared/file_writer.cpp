#include "shared/file_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace recomp {

namespace {

std::string Failure(const std::string& path, int code) {
    return "cannot write " + path + ": " + std::strerror(code ? code : EIO);
}

}  // namespace

std::string TemporaryPathFor(const std::string& path) {
    return path + "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
}

FileWriter::~FileWriter() { Discard(); }

bool FileWriter::Open(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    failure_ = 0;
    std::error_code ec;
    // A linked file is replaced where it really lies, so the link survives.
    if (std::filesystem::is_symlink(path, ec)) {
        const auto real = std::filesystem::weakly_canonical(path, ec);
        if (!ec) path_ = real.string();
    }
    temp_ = TemporaryPathFor(path_);
    // Only a file is replaced: renaming over a pipe or a device node would
    // swap it for a file.
    struct stat target {};
    if (stat(path_.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        error = S_ISDIR(target.st_mode) ? Failure(path, EISDIR) : "cannot write " + path + ": not a regular file";
        return false;
    }
    // A first save into a folder the player named but never made, say
    // saves/ beside the settings, makes it.
    const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    file_ = std::fopen(temp_.c_str(), "wb");
    if (!file_) {
        error = Failure(path, errno);
        return false;
    }
    // The replacement keeps the old file's permissions.
    struct stat old {};
    if (stat(path_.c_str(), &old) == 0) fchmod(fileno(file_), old.st_mode & 07777);
    return true;
}

bool FileWriter::Write(const void* data, size_t size) {
    if (!file_ || failure_) return false;
    if (size && std::fwrite(data, 1, size, file_) != size) failure_ = errno ? errno : EIO;
    return failure_ == 0;
}

bool FileWriter::WriteAt(long offset, const void* data, size_t size) {
    if (!file_ || failure_) return false;
    if (std::fseek(file_, offset, SEEK_SET) != 0) {
        failure_ = errno ? errno : EIO;
        return false;
    }
    if (size && std::fwrite(data, 1, size, file_) != size) failure_ = errno ? errno : EIO;
    if (std::fseek(file_, 0, SEEK_END) != 0 && !failure_) failure_ = errno ? errno : EIO;
    return failure_ == 0;
}

bool FileWriter::Commit(std::string& error) {
    if (!file_) {
        error = Failure(path_, failure_ ? failure_ : EBADF);
        return false;
    }
    errno = 0;
    if (!failure_ && std::fflush(file_) != 0) failure_ = errno ? errno : EIO;
    // The data reaches the disk before the name points at it, so a crash
    // right after the rename cannot leave an empty file under the name.
    if (!failure_ && fsync(fileno(file_)) != 0 && errno != EINVAL) failure_ = errno;
    errno = 0;
    if (std::fclose(file_) != 0 && !failure_) failure_ = errno ? errno : EIO;
    file_ = nullptr;
    if (!failure_) {
        std::error_code ec;
        std::filesystem::rename(temp_, path_, ec);
        if (ec) failure_ = ec.value() ? ec.value() : EIO;
    }
    if (failure_) {
        std::remove(temp_.c_str());
        error = Failure(path_, failure_);
        return false;
    }
    return true;
}

void FileWriter::Discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(temp_.c_str());
}

bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error) {
    FileWriter out;
    if (!out.Open(path, error)) return false;
    out.Write(data, size);
    return out.Commit(error);
}

}  // namespace recomp
