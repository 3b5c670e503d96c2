#pragma once
// The fuzz input as a file on disk, "input" in the scratch folder (in
// memory where there is a tmpfs), reached by its own path like any file.
// Not a memfd: its name under /proc/self/fd is a link to no path, which the
// file layer's walk of links refuses as it should.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_target.h"
#include "shared/file_reader.h"

namespace fuzz {

class InputFile {
public:
    const std::string path = (Folder().path / "input").string();

    InputFile() {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        Check(fd_ >= 0);
        // A target whose input the readers refuse would run clean and test
        // nothing: the file must read back through the file layer.
        Set(reinterpret_cast<const uint8_t*>("seen"), 4);
        std::string bytes, error;
        Check(recomp::ReadWholeFile(path, bytes, error, 4) == recomp::ReadStatus::Read && bytes == "seen");
    }
    ~InputFile() { ::close(fd_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The file's bytes become the input's.
    void Set(const uint8_t* data, size_t size) {
        Check(ftruncate(fd_, 0) == 0);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, off_t(done));
            Check(n > 0);
            done += size_t(n);
        }
    }

private:
    int fd_ = -1;
};

// The one input file of the process, made by the target's SetUp.
inline InputFile& TheInputFile() {
    static InputFile file;
    return file;
}

}  // namespace fuzz
