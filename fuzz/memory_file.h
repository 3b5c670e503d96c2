#pragma once
// The fuzz input as a file kept in memory, reached by path like any file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

struct MemoryFile {
    int fd = -1;
    std::string path;
    MemoryFile() {
        fd = memfd_create("fuzz_input", 0);
        if (fd < 0) __builtin_trap();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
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
