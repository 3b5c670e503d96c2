#pragma once
// A fresh folder per test (ctest runs tests side by side), removed afterwards,
// with small helpers for the files the settings tests put in it.
#include <gtest/gtest.h>
#include <unistd.h>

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

// A file name the system takes, but too long for the writer's temporary
// file beside it, whose name adds a good twenty bytes: a write to it fails
// on any machine, as root too, after the old file was found and before
// anything replaced it.
inline std::string NameWithNoRoomForATemporary(const std::string& ending) {
    return std::string(250 - ending.size(), 'n') + ending;
}

// Temporary files the writer left beside `file` (it hides them as
// ".NAME.*.tmp").
inline size_t TemporariesBeside(const std::filesystem::path& file) {
    const std::string start = "." + file.filename().string() + ".";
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
