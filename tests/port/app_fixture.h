#pragma once
// A port started on the test set, with the shared game state reset first so every
// test starts from one registration, and a scratch folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "game/game.h"
#include "port/native_port.h"
#include "tests/board/test_program.h"

namespace port::testing {

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using arcrun::testing::Symbol;  // addresses of the test program's variables

class AppPort : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("app_port_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        arcrun::ResetSharedState();
        port_ = std::make_unique<Port>();
        port_->options.rom = std::string(BRMARK_ROMSET_DIR) + "/brmark";
        port_->options.cpu = "interp";
    }
    void TearDown() override {
        port_.reset();
        arcrun::ResetSharedState();
        std::filesystem::remove_all(dir_);
    }
    void Start() {
        std::string error;
        ASSERT_TRUE(port_->Init(error)) << error;
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }
    // The big-endian word of a program variable in work RAM.
    uint16_t RamWord(const std::string& name) const {
        const uint32_t a = Symbol(name) & 0xFFFF;
        return uint16_t(port_->machine->workRam[a] << 8 | port_->machine->workRam[a + 1]);
    }

    std::filesystem::path dir_;
    std::unique_ptr<Port> port_;
};

}  // namespace port::testing
