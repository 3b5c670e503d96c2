// Links in a folder everyone may write (sticky, as the system's folder for
// temporary files): the file layer follows one only as the kernel's guard
// (fs.protected_symlinks) would, whatever the machine's setting, so that no
// other user can point the player's reads and writes at the player's own
// files. A folder another user made there is held to the same rule, since
// that user may put any link in it. Another user's link or folder needs root
// to plant (lchown); the player's own and the folder owner's are followed
// everywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "shared/file_reader.h"
#include "shared/file_writer.h"
#include "tests/shared/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using brmark_test::PutBytes;
using brmark_test::ReadBytes;

constexpr uid_t kNobody = 65534;
constexpr char kPlanted[] = "a link another user put in a shared folder";
constexpr char kForeign[] = "a folder another user made in a shared folder";
constexpr char kNotes[] = "the player's private notes\n";

enum class Owner { Player, Nobody };
// Where the link stands on the way to the file: in the shared folder, or in
// a folder made there (owned as the link is).
enum class At { LastName, Folder, ChainFromAPrivateLink, InAFolder };

struct Case {
    const char* name;
    Owner link;
    Owner folder;  // of the shared folder
    bool sticky;
    At at;
    const char* refused;  // why nothing goes through; null when followed
};

const Case kCases[] = {
    {"another user's link", Owner::Nobody, Owner::Player, true, At::LastName, kPlanted},
    {"another user's link to a folder", Owner::Nobody, Owner::Player, true, At::Folder, kPlanted},
    {"a private link on to another user's", Owner::Nobody, Owner::Player, true, At::ChainFromAPrivateLink, kPlanted},
    {"a link in another user's folder", Owner::Nobody, Owner::Player, true, At::InAFolder, kForeign},
    {"the player's own link", Owner::Player, Owner::Player, true, At::LastName, nullptr},
    {"the player's own link to a folder", Owner::Player, Owner::Player, true, At::Folder, nullptr},
    {"a link in the player's own folder", Owner::Player, Owner::Player, true, At::InAFolder, nullptr},
    {"the folder owner's link", Owner::Nobody, Owner::Nobody, true, At::LastName, nullptr},
    {"a link in the folder owner's folder", Owner::Nobody, Owner::Nobody, true, At::InAFolder, nullptr},
    {"another user's link where the folder is not sticky", Owner::Nobody, Owner::Player, false, At::LastName,
     nullptr},
    {"a link in another user's folder where the folder is not sticky", Owner::Nobody, Owner::Player, false,
     At::InAFolder, nullptr},
};

bool Own(const fs::path& at, Owner owner, bool link) {
    if (owner == Owner::Player) return true;
    return (link ? lchown(at.c_str(), kNobody, kNobody) : chown(at.c_str(), kNobody, kNobody)) == 0;
}

TEST(SharedFolderLinks, FollowedOnlyAsTheKernelsGuardWould) {
    const bool root = geteuid() == 0;
    int notRun = 0;
    for (const Case& c : kCases) {
        // Another user's link or folder is planted by root only.
        if (!root && (c.link == Owner::Nobody || c.folder == Owner::Nobody)) {
            ++notRun;
            continue;
        }
        SCOPED_TRACE(c.name);
        const bool followed = c.refused == nullptr;
        brmark_test::TempFolder dir;
        const fs::path victim = dir / "private" / "notes.txt";
        fs::create_directories(victim.parent_path());
        PutBytes(victim, kNotes);
        recomp::FileIdentity notes;
        {
            std::string bytes, error;
            ASSERT_EQ(recomp::ReadWholeFile(victim.string(), bytes, error, 1000, &notes), recomp::ReadStatus::Read);
        }
        const fs::path shared = dir / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(chmod(shared.c_str(), c.sticky ? 01777 : 0777), 0);
        const fs::path made = shared / "ndir";
        if (c.at == At::InAFolder) fs::create_directory(made);
        const fs::path planted =
            c.at == At::InAFolder ? made / "h.txt" : shared / (c.at == At::Folder ? "folder" : "h.txt");
        fs::create_symlink(c.at == At::Folder ? victim.parent_path() : victim, planted);
        ASSERT_TRUE(Own(planted, c.link, true));
        ASSERT_TRUE(c.at != At::InAFolder || Own(made, c.link, false));
        ASSERT_TRUE(Own(shared, c.folder, false));
        fs::path path = planted;
        if (c.at == At::Folder) path = planted / "notes.txt";
        if (c.at == At::ChainFromAPrivateLink) {
            path = dir / "private" / "mine.txt";
            fs::create_symlink(planted, path);
        }
        const std::string named = path.string();

        std::string bytes, error;
        const recomp::ReadStatus read = recomp::ReadWholeFile(named, bytes, error, 1000);
        EXPECT_EQ(recomp::SameFile(named, notes), followed);
        std::string written;
        const bool wrote = recomp::WriteFile(named, std::string_view("replaced\n"), written);
        recomp::OutputFile log;
        std::string opened;
        const bool logged = log.Open(named, opened);
        if (logged) log.Close(opened);

        std::string gone;
        const bool removed = recomp::RemoveFile(named, gone);

        if (followed) {
            EXPECT_EQ(read, recomp::ReadStatus::Read) << error;
            EXPECT_EQ(bytes, kNotes);
            EXPECT_TRUE(wrote) << written;
            EXPECT_TRUE(logged) << opened;
            EXPECT_TRUE(removed) << gone;
            EXPECT_FALSE(fs::exists(victim));
            EXPECT_TRUE(fs::is_symlink(planted));
            continue;
        }
        EXPECT_EQ(read, recomp::ReadStatus::Refused);
        EXPECT_EQ(error, named + ": " + c.refused);
        EXPECT_FALSE(wrote);
        EXPECT_EQ(written, "cannot write " + named + ": " + c.refused);
        EXPECT_FALSE(logged);
        EXPECT_EQ(opened, "cannot write " + named + ": " + c.refused);
        std::string aside, why;
        EXPECT_FALSE(recomp::SetAside(named, notes, "bad", aside, why));
        EXPECT_EQ(why, named + ": " + c.refused);
        EXPECT_FALSE(removed);
        EXPECT_EQ(gone, "cannot remove " + named + ": " + c.refused);
        // Nothing of the player's was read, written, made, moved or removed.
        EXPECT_EQ(ReadBytes(victim), kNotes);
        EXPECT_EQ(brmark_test::CountEntries(victim.parent_path()), c.at == At::ChainFromAPrivateLink ? 2u : 1u);
        EXPECT_EQ(brmark_test::CountEntries(shared), 1u);
        if (c.at == At::InAFolder) {
            EXPECT_EQ(brmark_test::CountEntries(made), 1u);
        }
    }
    if (notRun > 0) GTEST_SKIP() << notRun << " cases need another user's link or folder, which only root can plant";
}

// A dangling link of another user's is no way to make files either: no
// folder or file appears where it points.
TEST(SharedFolderLinks, AnotherUsersDanglingLinkMakesNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can plant another user's link";
    brmark_test::TempFolder dir;
    const fs::path shared = dir / "shared";
    fs::create_directories(dir / "private");
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const fs::path planted = shared / "h.txt";
    fs::create_symlink(dir / "private" / "new" / "deep" / "h.txt", planted);
    ASSERT_EQ(lchown(planted.c_str(), kNobody, kNobody), 0);
    std::string error;
    EXPECT_FALSE(recomp::WriteFile(planted.string(), std::string_view("x"), error));
    EXPECT_EQ(error, "cannot write " + planted.string() + ": " + kPlanted);
    EXPECT_FALSE(fs::exists(dir / "private" / "new"));
    // Nor a way to make folders.
    const fs::path folder = shared / "saves";
    fs::create_symlink(dir / "private" / "made", folder);
    ASSERT_EQ(lchown(folder.c_str(), kNobody, kNobody), 0);
    EXPECT_FALSE(recomp::MakeFolder((folder / "deep").string(), error));
    EXPECT_EQ(error, "cannot make the folder " + (folder / "deep").string() + ": " + kPlanted);
    EXPECT_FALSE(fs::exists(dir / "private" / "made"));
    EXPECT_TRUE(recomp::MakeFolder((dir / "private" / "own" / "deep").string(), error)) << error;
    EXPECT_TRUE(fs::is_directory(dir / "private" / "own" / "deep"));
}

// Another user's folder in the shared folder is not entered, whatever it
// holds: nothing is read from it, written or made in it, nor reached through
// it; the folder itself, as a last name, is only what it is.
TEST(SharedFolderLinks, AnotherUsersFolderIsNotEntered) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user's";
    brmark_test::TempFolder dir;
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const fs::path theirs = shared / "ndir";
    fs::create_directory(theirs);
    PutBytes(theirs / "their.txt", "theirs\n");
    ASSERT_EQ(chown((theirs / "their.txt").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
    const std::string refused = std::string(": ") + kForeign;

    std::string bytes, error;
    const std::string file = (theirs / "their.txt").string();
    EXPECT_EQ(recomp::ReadWholeFile(file, bytes, error, 1000), recomp::ReadStatus::Refused);
    EXPECT_EQ(error, file + refused);
    const std::string made = (theirs / "new" / "h.txt").string();
    EXPECT_FALSE(recomp::WriteFile(made, std::string_view("x"), error));
    EXPECT_EQ(error, "cannot write " + made + refused);
    recomp::OutputFile log;
    EXPECT_FALSE(log.Open(file, error));
    EXPECT_EQ(error, "cannot write " + file + refused);
    const std::string folder = (theirs / "saves").string();
    EXPECT_FALSE(recomp::MakeFolder(folder, error));
    EXPECT_EQ(error, "cannot make the folder " + folder + refused);
    // Through it and back out is through it all the same.
    const std::string back = (theirs / ".." / "mine.txt").string();
    EXPECT_FALSE(recomp::WriteFile(back, std::string_view("x"), error));
    EXPECT_EQ(error, "cannot write " + back + refused);
    EXPECT_FALSE(recomp::MakeFolder(theirs.string(), error));
    EXPECT_EQ(error, "cannot make the folder " + theirs.string() + refused);
    EXPECT_FALSE(recomp::WriteFile(theirs.string(), std::string_view("x"), error));
    EXPECT_EQ(error, "cannot write " + theirs.string() + ": a folder, not a file");

    EXPECT_EQ(ReadBytes(theirs / "their.txt"), "theirs\n");
    EXPECT_EQ(brmark_test::CountEntries(theirs), 1u);
    EXPECT_EQ(brmark_test::CountEntries(shared), 1u);
}

}  // namespace
