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

// Files in the folder, the folder's own name left out.
inline size_t CountEntries(const std::filesystem::path& folder) {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

}  // namespace brmark_test
