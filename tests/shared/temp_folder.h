#pragma once
// A fresh folder per test (ctest runs tests side by side), removed afterwards,
// with small helpers for the files the settings tests put in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shared/file_writer.h"

namespace brmark_test {

class TempFolder {
public:
    TempFolder() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("brmark_settings_") + std::to_string(getpid()) + "_" +
                           (info ? info->test_suite_name() : "x") + "_" + (info ? info->name() : "x");
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void PutBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(recomp::WriteFile(path.string(), std::string_view(bytes), error)) << error;
}

// While one lives, the writer's temporary files get a name longer than any
// file system takes: every write through the file layer fails ("File name
// too long") after the old file was found and before anything replaced it,
// on any machine, as root too.
class NoRoomForTemporaries {
public:
    NoRoomForTemporaries() { recomp::FixTemporaryName(std::string(NAME_MAX + 1, 't')); }
    ~NoRoomForTemporaries() { recomp::FixTemporaryName(""); }
    NoRoomForTemporaries(const NoRoomForTemporaries&) = delete;
    NoRoomForTemporaries& operator=(const NoRoomForTemporaries&) = delete;
};

// Temporary files the writer left beside `file` (it hides them as
// ".NAME.*.tmp", NAME cut short where the whole would not fit).
inline size_t TemporariesBeside(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    // The writer keeps 22 bytes for the dots, 16 digits and ".tmp".
    const long limit = pathconf(file.parent_path().c_str(), _PC_NAME_MAX);
    size_t keep = std::min(name.size(), size_t(limit > 0 && limit < NAME_MAX ? limit : NAME_MAX) - 22);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    const std::string start = "." + name.substr(0, keep) + ".";
    size_t found = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, start.size(), start) == 0 && name.size() > 4 && name.ends_with(".tmp")) ++found;
    }
    return found;
}

// Files in the folder, the folder's own name left out.
inline size_t CountEntries(const std::filesystem::path& folder) {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

}  // namespace brmark_test
