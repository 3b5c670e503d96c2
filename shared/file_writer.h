#pragma once
// Every user file (settings, EEPROM, states, movies, pictures, colour files,
// song lists, sound dumps) is written through this one helper: the bytes go
// to a temporary file beside the target, every write and the close are
// checked, and only a complete file is renamed over the target. A failed
// write leaves the old file whole and no temporary behind. Missing folders
// on the way to the target are made; a target that is there but is no
// regular file (a folder, a pipe, a device) is never replaced.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace recomp {

class FileWriter {
public:
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    ~FileWriter();  // a writer not committed is discarded

    // Starts the temporary file "<path>.<process id>.tmp" (one per process, so
    // two programs writing the same file never share a temporary).
    bool Open(const std::string& path, std::string& error);

    // Appends bytes; the first failure is kept and reported by Commit.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }

    // Writes at an offset already written (a header whose sizes are known
    // only at the end), then goes back to the end.
    bool WriteAt(long offset, const void* data, size_t size);

    // Flushes, syncs and closes the temporary file, then renames it over the
    // target. On any failure the temporary is removed and the target kept.
    bool Commit(std::string& error);

    // Drops the temporary file; the target is untouched.
    void Discard();

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string temp_;
    int failure_ = 0;  // errno of the first failed write, 0 while all went well
};

// The whole file in one call.
bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error);
inline bool WriteFile(const std::string& path, std::string_view text, std::string& error) {
    return WriteFile(path, text.data(), text.size(), error);
}

// "<path>.<process id>.tmp": where FileWriter puts its temporary file.
std::string TemporaryPathFor(const std::string& path);

}  // namespace recomp
