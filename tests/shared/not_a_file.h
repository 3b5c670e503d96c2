#pragma once
// Things that are not files, planted where a reader or a writer expects one:
// a folder, a named pipe with no writer (opening it for reading would wait
// for good) and a device that reads as endless zero bytes. The device is a
// node of the test's own where the tests may make one (as root), so that a
// writer wrongly replacing it can only hurt the scratch folder; elsewhere it
// is a link to /dev/zero, which a writer reaches only by writing through the
// link into the device itself, which it never opens.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace brmark_test {

enum class NotAFile { Folder, Pipe, Zeros };

struct NotAFileCase {
    NotAFile kind;
    const char* name;
    const char* why;  // the reader's reason, as it ends its line
};

inline constexpr NotAFileCase kNotFiles[] = {
    {NotAFile::Folder, "folder", "a folder, not a file"},
    {NotAFile::Pipe, "pipe", "a named pipe, not a file"},
    {NotAFile::Zeros, "zeros", "a device, not a file"},
};

// Makes `at` (whose folder exists) into the thing; false when it could not.
inline bool Plant(const std::filesystem::path& at, NotAFile kind) {
    std::error_code ec;
    std::filesystem::remove_all(at, ec);
    switch (kind) {
    case NotAFile::Folder:
        return std::filesystem::create_directory(at, ec);
    case NotAFile::Pipe:
        return mkfifo(at.c_str(), 0644) == 0;
    case NotAFile::Zeros:
        if (mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) return true;
        std::filesystem::create_symlink("/dev/zero", at, ec);
        return !ec;
    }
    return false;
}

// Still the thing planted: a writer must never have replaced it.
inline bool StillThere(const std::filesystem::path& at, NotAFile kind) {
    std::error_code ec;
    const auto status = std::filesystem::status(at, ec);
    switch (kind) {
    case NotAFile::Folder:
        return std::filesystem::is_directory(status);
    case NotAFile::Pipe:
        return std::filesystem::is_fifo(status);
    case NotAFile::Zeros:
        return std::filesystem::is_character_file(status);
    }
    return false;
}

}  // namespace brmark_test
