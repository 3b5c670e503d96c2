#pragma once
// The game program run as a real process from a scratch folder of the
// test's own, without a display: its exit code, its output and the files it
// leaves. Shared by the process tests of the port.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace port::testing {

namespace fs = std::filesystem;

// The test set as a folder of loose files.
inline const std::string kSet = std::string(BRMARK_ROMSET_DIR) + "/brmark";

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number of lines in a text.
inline size_t Lines(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The lines of a text, without their ends.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Single-quoted for the shell.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Outcome {
    int code = -1;
    std::string out, err;
};

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string(test->test_suite_name()) + "_" + std::to_string(::getpid()) + "_" + test->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs a program in the scratch folder without a display, with extra
    // environment settings ("NAME=value ...").
    Outcome Start(const std::string& program, const std::vector<std::string>& args, const std::string& env = "") {
        std::string command =
            "cd " + Quote(dir_.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + env + " " + Quote(program);
        for (const std::string& a : args) command += " " + Quote(a);
        command += " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        Outcome r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadAll(dir_ / "out.txt");
        r.err = ReadAll(dir_ / "err.txt");
        return r;
    }
    Outcome App(const std::vector<std::string>& args, const std::string& env = "") {
        return Start(BRMARK_APP, args, env);
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

}  // namespace port::testing
