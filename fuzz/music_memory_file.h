/*
 * Keeps one anonymous memory file, its contents replaced whole by each Set, for code that opens
 * its input by path.
 */
#pragma once
// The fuzz input as a file reachable by path, kept in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

struct MusicMemoryFile {
    int fd = -1;
    std::string path;
    MusicMemoryFile() {
        fd = memfd_create("music_fuzz", 0);
        if (fd < 0) __builtin_trap();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void Set(const uint8_t* data, size_t size) {
        // Without this cut to zero, a shorter input would keep the tail of a longer earlier one.
        if (ftruncate(fd, 0) != 0) __builtin_trap();
        size_t done = 0;
        while (done < size) {
            // A write may be partial, so the next one resumes at done.
            const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
            if (n <= 0) __builtin_trap();
            done += size_t(n);
        }
    }
};
