#pragma once
// The writing half of the file layer, held to the rules at the top of
// shared/file_reader.h. Two ways to write:
//  - FileWriter (and WriteFile) for the player's files (settings, EEPROM,
//    states, movies, pictures, colour files, song lists, sound dumps): the
//    bytes go to a new temporary file beside the target, every write and the
//    close are checked, and only a complete file is renamed over the target.
//    A failed write leaves the old file whole, and no temporary file nor
//    folder it made behind.
//  - OutputFile for the logs written as the run goes (hash log, netplay log,
//    traces): the file itself, every write checked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "shared/file_layer.h"
#include "shared/file_reader.h"

namespace recomp {

class FileWriter {
public:
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    ~FileWriter();  // a writer not committed is discarded

    // Starts a new temporary file beside the file `path` leads to. On
    // failure `error` is "cannot write PATH: why". A file of a kind that
    // the programs read back is written within that kind's bound: one that
    // would be larger is never put in place (its own reader would refuse
    // it), and Commit says so. Only what no reader of ours reads (pictures,
    // sound and RAM dumps, logs) is written without a bound.
    bool Open(const std::string& path, std::string& error, FileKind kind) {
        return Open(path, error, BoundOf(kind));
    }
    bool Open(const std::string& path, std::string& error, uint64_t bound = kNoBound);

    // Appends bytes; the first failure is kept and reported by Commit.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }

    // Writes at an offset already written (a header whose sizes are known
    // only at the end), then goes back to the end.
    bool WriteAt(long offset, const void* data, size_t size);

    // Flushes, syncs and closes the temporary file, then renames it over the
    // target. On any failure the temporary and the folders Open made are
    // removed and the target kept.
    bool Commit(std::string& error);

    // Drops the temporary file and the folders Open made; the target is
    // untouched.
    void Discard();

    bool IsOpen() const { return file_ != nullptr; }
    // The path as the caller named it.
    const std::string& Path() const { return path_; }
    // The temporary file's descriptor, -1 when not open: for a child process
    // to write into (a game's log), whose file Commit then puts in place.
    int Descriptor() const;

    static constexpr uint64_t kNoBound = UINT64_MAX;

private:
    std::FILE* file_ = nullptr;
    std::string path_;           // as named
    uint64_t bound_ = kNoBound;
    uint64_t size_ = 0;          // the file's size as written so far
    file_layer::Place place_;    // where its links lead
    std::string temp_;           // the temporary's name beside it
    int failure_ = 0;  // errno of the first failed write, 0 while all went well
    bool tooLarge_ = false;  // a write went past the bound
    int slot_ = -1;          // where the temporary file is kept for RemoveTemporaries

    bool Within(uint64_t offset, size_t size);
};

// Removes the temporary files of the writes in progress, whose targets stay
// as they were: for a run a signal ends at once. Safe in a signal handler;
// the process is to end right after.
void RemoveTemporaries();

// The whole file in one call; the kind's bound as FileWriter holds it.
bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error,
               uint64_t bound = FileWriter::kNoBound);
inline bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error, FileKind kind) {
    return WriteFile(path, data, size, error, BoundOf(kind));
}
inline bool WriteFile(const std::string& path, std::string_view text, std::string& error,
                      uint64_t bound = FileWriter::kNoBound) {
    return WriteFile(path, text.data(), text.size(), error, bound);
}
inline bool WriteFile(const std::string& path, std::string_view text, std::string& error, FileKind kind) {
    return WriteFile(path, text.data(), text.size(), error, BoundOf(kind));
}

// Asked right before a finished file is put in place, or a file removed,
// with the path as named and the file now at the place it leads to: a
// reason refuses it ("cannot write PATH: reason"), the file there left as
// it is; null lets it go on. Set by a program that knows which files it
// reads.
using CommitGuard = const char* (*)(const std::string& path, uint64_t device, uint64_t inode);
void SetCommitGuard(CommitGuard guard);

// For tests: the name the writer's next temporary files get beside their
// target instead of an unpredictable one, so that a test can put something
// there first; empty for unpredictable names again.
void FixTemporaryName(const std::string& name);

// "cannot write PATH: why", the one wording of a failed write.
std::string CannotWrite(const std::string& path, const char* why);

// Makes the folder `path` leads to, and every missing folder above it, by
// the layer's walk (a link another user put in a shared folder is not
// followed). True when the folder is there; else `error` is "cannot make
// the folder PATH: why", and the folders it made on the way are gone.
bool MakeFolder(const std::string& path, std::string& error);

// Removes the file `path` leads to by the rules of a replacement: a link
// stays and the file it leads to goes; a link loop, another user's link in
// a shared folder, what is no regular file, a file that cannot be read and
// a read-only file are left as they are, with "cannot remove PATH: why".
// Nothing there is no failure; `removed` tells whether a file went.
bool RemoveFile(const std::string& path, std::string& error, bool* removed = nullptr);

// Moves the very file that was read (`identity`) out of the way, to the
// first free name of PATH.SUFFIX, PATH.SUFFIX.2, ... beside the file `path`
// leads to; never over an existing file. `aside` is the name it now has.
// False, with the file left where it was, when `path` no longer names that
// file or it could not be moved.
bool SetAside(const std::string& path, const FileIdentity& identity, const std::string& suffix, std::string& aside,
              std::string& error);

// A log the program writes as it runs. The file is truncated at Open, so
// whatever is written is there even if the run ends abruptly.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // closes; a failure not yet reported is dropped

    // On failure `error` is "cannot write PATH: why", and the folders it made
    // on the way are gone.
    bool Open(const std::string& path, std::string& error);

    // The first failure is kept; later writes do nothing. False once failed.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Flush();

    // Closes; false with "cannot write PATH: why" when any write failed.
    bool Close(std::string& error);

    // Closes, and takes away what Open made for a run that did not come
    // about: the file when it was not there before (while it is still the
    // file opened), and the folders made for it (those left empty).
    void Abandon();

    bool IsOpen() const { return file_ != nullptr; }
    bool Failed() const { return failure_ != 0; }
    // "cannot write PATH: why" for the first failure, empty while all went well.
    std::string Failure() const;
    const std::string& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    int failure_ = 0;
    file_layer::Place place_;      // where the file is, and the folders made for it
    bool made_ = false;            // Open made the file
    uint64_t device_ = 0, inode_ = 0;  // the file opened
};

}  // namespace recomp
