#pragma once
// The fuzz input as a file in the scratch folder (in memory where there is a
// tmpfs), reached by its own path like any file. Not a memfd: its name under
// /proc/self/fd is a link to no path, which the file layer's walk of links
// refuses as it should.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/temp_folder.h"
#include "shared/file_reader.h"

struct MemoryFile {
    TempFolder folder;
    std::string path = (folder.path / "input").string();
    int fd = -1;
    MemoryFile() {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) __builtin_trap();
        // A target whose input the readers refuse would run clean and test
        // nothing: the file must read back through the file layer.
        Set(reinterpret_cast<const uint8_t*>("seen"), 4);
        std::string bytes, error;
        if (recomp::ReadWholeFile(path, bytes, error, 4) != recomp::ReadStatus::Read || bytes != "seen")
            __builtin_trap();
    }
    ~MemoryFile() { ::close(fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Set(const uint8_t* data, size_t size) {
        if (ftruncate(fd, 0) != 0) __builtin_trap();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
            if (n <= 0) __builtin_trap();
            done += size_t(n);
        }
    }
};
