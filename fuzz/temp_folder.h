#pragma once
// A scratch folder of the fuzz process, for readers that take a real file
// (or a folder) by path; removed when the process ends normally. In memory
// where there is a tmpfs: a disk file rewritten every run is flushed on
// each close, which slows a run a hundredfold.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        char shm[] = "/dev/shm/brmark_fuzz_XXXXXX";
        char tmp[] = "/tmp/brmark_fuzz_XXXXXX";
        const char* name = mkdtemp(shm);
        if (!name) name = mkdtemp(tmp);
        if (!name) __builtin_trap();
        path = name;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes the bytes as the whole file and returns its path.
    std::string Write(const std::string& name, const uint8_t* data, size_t size) const {
        const std::filesystem::path file = path / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) __builtin_trap();
        return file.string();
    }
};

// The whole file at path; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
