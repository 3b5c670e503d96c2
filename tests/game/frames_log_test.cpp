// The move log beside the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/frames.h"
#include "game/game.h"

namespace arcrun::fight {
namespace {

namespace fs = std::filesystem;

constexpr StepView kFree{0, 1, 0, 0, 0, 0};
constexpr StepView kMove{0, 0, 0, 1, 0, 0};
constexpr StepView kHitBox{0, 0, 0, 1, 0, 1};
constexpr StepView kStun{1, 0, 0, 0, 0, 0};

int g_starts = 0;
MoveLog::Start Started(int player) {
    ++g_starts;
    return {player == 0 ? "Kaito" : "Mirela", g_starts == 1 ? "236P" : "", g_starts == 2, 0x12345678u + unsigned(g_starts)};
}

class MoveLogFile : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("brmark_movelog_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Frames frames{};
    MoveLog log;

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        LoadFeatures((dir / "settings.ini").string(), "");
        frames.Reset();
        g_starts = 0;
    }
    void TearDown() override {
        LoadFeatures("", "");
        SetRunningAhead(false);
        fs::remove_all(dir);
    }
    void Both(const StepView& p1, const StepView& p2, int n = 1) {
        for (int i = 0; i < n; ++i) {
            frames.Step(0, p1);
            log.Step(0, frames, Started);
            frames.Step(1, p2);
            log.Step(1, frames, Started);
        }
    }
    // Player 1's move: 2 startup frames, one active, then `recovery` more.
    void Punch(int recovery, const StepView& victim = kFree) {
        Both(kMove, kFree, 2);
        Both(kHitBox, victim);
        Both(kMove, victim, recovery);
    }
    // One punch, then long enough on the ground for its row to be written.
    void PunchAndSettle() {
        Punch(1);
        Both(kFree, kFree, 62);
    }
    std::string Content() {
        std::ifstream in(dir / "frame_data.csv", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

constexpr const char* kHeader = "character,input,air,move,startup,active,recovery,advantage,on\n";

TEST_F(MoveLogFile, MeasuredMoveWithItsAdvantage) {
    Punch(11, kStun);
    frames.Contact(1, false);
    Both(kFree, kStun, 4);  // player 1 free 4 frames before player 2
    Both(kFree, kFree, 2);
    EXPECT_EQ(Content(), std::string(kHeader) + "Kaito,236P,no,345679,3,1,11,+4,hit\n");
}

TEST_F(MoveLogFile, WithoutAdvantageAfter60FramesAndBeforeTheNextMove) {
    Punch(5);
    Both(kFree, kFree, 60);
    EXPECT_EQ(Content(), "");  // still waiting
    Both(kFree, kFree);
    EXPECT_EQ(Content(), std::string(kHeader) + "Kaito,236P,no,345679,3,1,5,,\n");

    Punch(2);
    Both(kFree, kFree, 10);
    Both(kMove, kFree);  // a new move: the previous one is written first
    EXPECT_EQ(Content(), std::string(kHeader) + "Kaito,236P,no,345679,3,1,5,,\n" + "Kaito,-,yes,34567A,3,1,2,,\n");
}

TEST_F(MoveLogFile, UnmeasuredMoveKeepsItsRowOpenForTheNext) {
    Both(kMove, kFree, 3);
    Both(kFree, kFree);  // no active frame: not measured
    PunchAndSettle();
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(Content(), std::string(kHeader) + "Kaito,236P,no,345679,3,1,1,,\n");
}

TEST_F(MoveLogFile, ExistingLogAppendedWithoutASecondHeader) {
    {
        std::ofstream out(dir / "frame_data.csv", std::ios::binary);
        out << kHeader << "old,line\n";
    }
    PunchAndSettle();
    EXPECT_EQ(Content(), std::string(kHeader) + "old,line\n" + "Kaito,236P,no,345679,3,1,1,,\n");
    EXPECT_TRUE(fs::is_empty(dir) == false);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().extension(), ".csv") << entry.path();  // no temporary left
}

// Made unwritable by a file where its folder should be: a missing folder
// would be made, and permissions do not stop the tests' root.
TEST_F(MoveLogFile, UnwritableFolderReportedOnce) {
    std::ofstream(dir / "plain") << "a file";
    LoadFeatures((dir / "plain" / "settings.ini").string(), "");
    ::testing::internal::CaptureStderr();
    PunchAndSettle();
    PunchAndSettle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string message =
        "frame data log: cannot write " + (dir / "plain" / "frame_data.csv").string() + ": Not a directory\n";
    EXPECT_EQ(err, message);
    EXPECT_EQ(log.rows[0].done, 0);  // rows are emptied all the same
    EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
}

// A log that is there but cannot be read, or is no log of this program's,
// is never written over: a link loop stays a loop, a log past its bound
// keeps every byte, the player's own table and a file that is no text stay
// as they were.
TEST_F(MoveLogFile, LogThatCannotBeReadIsLeftAlone) {
    struct Case {
        const char* name;
        void (*plant)(const fs::path& at);
        const char* why;
    };
    const Case cases[] = {
        {"loop", [](const fs::path& at) { fs::create_symlink(at.filename(), at); },
         "Too many levels of symbolic links"},
        {"too large",
         [](const fs::path& at) {
             std::ofstream(at) << "kept";
             fs::resize_file(at, (uint64_t(16) << 20) + 1);
         },
         "larger than 16777216 bytes"},
        {"another table", [](const fs::path& at) { std::ofstream(at) << "name,score\nAnn,3\n"; },
         "line 1 is not the header of a frame data log: name,score"},
        {"no text after the header",
         [](const fs::path& at) {
             std::ofstream(at, std::ios::binary)
                 << kHeader << "Kaito,-\n" << std::string("\x89PNG\r\n\x1a\n\0\0\n", 11);
         },
         "line 5 is not text: \\x00\\x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = dir / "frame_data.csv";
        fs::remove(at);
        c.plant(at);
        const uint64_t size = fs::is_symlink(at) ? 0 : fs::file_size(at);
        const std::string before = size < (1 << 20) ? Content() : "";
        log = MoveLog{};
        ::testing::internal::CaptureStderr();
        PunchAndSettle();
        PunchAndSettle();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "frame data log: cannot read " + at.string() + ": " + c.why + "; not written\n");
        if (fs::is_symlink(at)) {
            EXPECT_EQ(fs::read_symlink(at), at.filename());
        } else {
            EXPECT_EQ(fs::file_size(at), size);
            if (size < (1 << 20)) {
                EXPECT_EQ(Content(), before);
            }
        }
    }
}

// A log whose last line the player left without its end, or with CR LF
// ends, is appended to on a line of its own.
TEST_F(MoveLogFile, LogEditedByThePlayerIsAppendedToOnALineOfItsOwn) {
    const std::string crlf = "character,input,air,move,startup,active,recovery,advantage,on\r\nold,line";
    std::ofstream(dir / "frame_data.csv", std::ios::binary) << crlf;
    PunchAndSettle();
    EXPECT_EQ(Content(), crlf + "\nKaito,236P,no,345679,3,1,1,,\n");
}

TEST_F(MoveLogFile, NothingWhileRunningAhead) {
    SetRunningAhead(true);
    PunchAndSettle();
    EXPECT_EQ(g_starts, 0);
    EXPECT_FALSE(fs::exists(dir / "frame_data.csv"));
}

TEST(MoveLogPath, BesideTheSettingsFile) {
    EXPECT_EQ(MoveLog::PathFor(""), "./frame_data.csv");
    EXPECT_EQ(MoveLog::PathFor("settings.ini"), "./frame_data.csv");
    EXPECT_EQ(MoveLog::PathFor("a/b/settings.ini"), "a/b/frame_data.csv");
    EXPECT_EQ(MoveLog::PathFor("/settings.ini"), "/frame_data.csv");
}

}  // namespace
}  // namespace arcrun::fight
