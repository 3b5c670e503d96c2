#pragma once
// Running a program as another account (nobody) in a test. The checkout and
// its build folder may sit where only their owner may enter (a home folder
// of mode 700, even root's), so everything the other account runs or is
// given lives in a scratch folder of its own under the system's temporary
// folder, made for the test and removed after it:
//
//   brmark_test::OtherUser nobody;               // the folder, for `nobody`
//   ASSERT_TRUE(nobody.ready()) << nobody.error();
//   const auto app = nobody.Program(BRMARK_APP);  // the program and its libraries
//   const auto set = nobody.Copy(kSet, "set");    // a file or a folder, readable by all
//   const auto home = nobody.OwnFolder("home");   // where the account may write
//   const auto r = nobody.Run(app, {"--rom", set.string()});
//   // r.code, r.out, r.err
//
// Run drops to the account only when the test runs as root; otherwise the
// program runs as the test's own user, for whom the same folder serves.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace brmark_test {

class OtherUser {
public:
    // The account by name; the folder is made at once.
    explicit OtherUser(const std::string& account = "nobody");
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // False when the account is unknown or the folder could not be made;
    // error() says which.
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The scratch folder: entered and read by anyone, written by its owner.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // True when Run drops to the account (the test runs as root).
    bool dropping() const;
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // A copy of the program at `name` in the folder (its own name when
    // empty), and of every shared library it loads from outside the system's
    // library folders into lib/, which Run puts first in the library path
    // (a build's run path may name a folder the account cannot reach).
    // Returns the copy's path; empty, with error() set, on failure.
    std::filesystem::path Program(const std::filesystem::path& program, const std::string& name = "");

    // A copy of a file or a whole folder at `name` (made readable by all,
    // owned by the test's user). Empty, with error() set, on failure.
    std::filesystem::path Copy(const std::filesystem::path& from, const std::string& name);

    // A folder at `name` that the account owns, so the program may write
    // there.
    std::filesystem::path OwnFolder(const std::string& name);

    struct Result {
        int code = -1;  // exit status, 128 + signal, -1 when it could not run or was stopped
        std::string out, err;
    };
    // Runs the program with `args` as the account, in `folder` (the scratch
    // folder when empty), with this process's environment less
    // LD_LIBRARY_PATH, plus the copied libraries' folder, HOME in a folder
    // the account owns, and `env` ("NAME=value", last wins). Standard input
    // is /dev/null. A run still going after `limit` is killed.
    Result Run(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}, const std::filesystem::path& folder = {},
               std::chrono::seconds limit = std::chrono::seconds(300)) const;

private:
    std::string account_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::filesystem::path path_;
    std::string error_;
};

}  // namespace brmark_test
