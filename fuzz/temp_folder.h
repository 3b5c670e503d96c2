#pragma once
// A scratch folder of the fuzz process, for readers that take a real file
// (or a folder) by path. In memory where there is a tmpfs: a disk file
// rewritten every run is flushed on each close, which slows a run a
// hundredfold. Inside BRMARK_FUZZ_SCRATCH when that names a folder
// (scripts/fuzz makes one per run and removes it, whatever ended the
// target).
//
// The folder goes when the process ends normally, even when its owner is
// never destroyed (targets keep their set-up for the process's life):
// libFuzzer ends a complete run with exit(), which runs the exit handlers.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzz_scratch {

// Never destroyed: the exit handler below may run after static destructors.
inline std::vector<std::filesystem::path>& Folders() {
    static auto* folders = new std::vector<std::filesystem::path>;
    return *folders;
}

inline void RemoveAll() {
    std::error_code ignored;
    for (const std::filesystem::path& folder : Folders()) std::filesystem::remove_all(folder, ignored);
    Folders().clear();
}

}  // namespace fuzz_scratch

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string base;
        if (const char* given = std::getenv("BRMARK_FUZZ_SCRATCH"); given && *given && access(given, W_OK) == 0)
            base = given;
        else
            base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string name = base + "/brmark_fuzz_XXXXXX";
        if (!mkdtemp(name.data())) __builtin_trap();
        path = name;
        static const bool registered = (std::atexit(fuzz_scratch::RemoveAll), true);
        (void)registered;
        fuzz_scratch::Folders().push_back(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        auto& folders = fuzz_scratch::Folders();
        folders.erase(std::remove(folders.begin(), folders.end(), path), folders.end());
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
