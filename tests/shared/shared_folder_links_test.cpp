// Links in a folder everyone may write (sticky, as the system's folder for
// temporary files): the file layer follows one only as the kernel's guard
// (fs.protected_symlinks) would, whatever the machine's setting, so that no
// other user can point the player's reads and writes at the player's own
// files. Another user's link needs root to plant (lchown); the player's own
// and the folder owner's are followed everywhere.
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
constexpr char kNotes[] = "the player's private notes\n";

enum class Owner { Player, Nobody };
// Where the link stands on the way to the file.
enum class At { LastName, Folder, ChainFromAPrivateLink };

struct Case {
    const char* name;
    Owner link;
    Owner folder;  // of the shared folder
    bool sticky;
    At at;
    bool followed;
};

const Case kCases[] = {
    {"another user's link", Owner::Nobody, Owner::Player, true, At::LastName, false},
    {"another user's link to a folder", Owner::Nobody, Owner::Player, true, At::Folder, false},
    {"a private link on to another user's", Owner::Nobody, Owner::Player, true, At::ChainFromAPrivateLink, false},
    {"the player's own link", Owner::Player, Owner::Player, true, At::LastName, true},
    {"the player's own link to a folder", Owner::Player, Owner::Player, true, At::Folder, true},
    {"the folder owner's link", Owner::Nobody, Owner::Nobody, true, At::LastName, true},
    {"another user's link where the folder is not sticky", Owner::Nobody, Owner::Player, false, At::LastName, true},
};

bool Own(const fs::path& at, Owner owner, bool link) {
    if (owner == Owner::Player) return true;
    return (link ? lchown(at.c_str(), kNobody, kNobody) : chown(at.c_str(), kNobody, kNobody)) == 0;
}

TEST(SharedFolderLinks, FollowedOnlyAsTheKernelsGuardWould) {
    const bool root = geteuid() == 0;
    for (const Case& c : kCases) {
        // Another user's link or folder is planted by root only.
        if (!root && (c.link == Owner::Nobody || c.folder == Owner::Nobody)) continue;
        SCOPED_TRACE(c.name);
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
        const fs::path planted = shared / (c.at == At::Folder ? "folder" : "h.txt");
        fs::create_symlink(c.at == At::Folder ? victim.parent_path() : victim, planted);
        ASSERT_TRUE(Own(planted, c.link, true));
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
        EXPECT_EQ(recomp::SameFile(named, notes), c.followed);
        std::string written;
        const bool wrote = recomp::WriteFile(named, std::string_view("replaced\n"), written);
        recomp::OutputFile log;
        std::string opened;
        const bool logged = log.Open(named, opened);
        if (logged) log.Close(opened);

        std::string gone;
        const bool removed = recomp::RemoveFile(named, gone);

        if (c.followed) {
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
        EXPECT_EQ(error, named + ": " + kPlanted);
        EXPECT_FALSE(wrote);
        EXPECT_EQ(written, "cannot write " + named + ": " + kPlanted);
        EXPECT_FALSE(logged);
        EXPECT_EQ(opened, "cannot write " + named + ": " + kPlanted);
        std::string aside, why;
        EXPECT_FALSE(recomp::SetAside(named, notes, "bad", aside, why));
        EXPECT_EQ(why, named + ": " + kPlanted);
        EXPECT_FALSE(removed);
        EXPECT_EQ(gone, "cannot remove " + named + ": " + kPlanted);
        // Nothing of the player's was read, written, made, moved or removed.
        EXPECT_EQ(ReadBytes(victim), kNotes);
        EXPECT_EQ(brmark_test::CountEntries(victim.parent_path()), c.at == At::ChainFromAPrivateLink ? 2u : 1u);
        EXPECT_EQ(brmark_test::CountEntries(shared), 1u);
    }
}

// A dangling link of another user's is no way to make files either: no
// folder or file appears where it points.
TEST(SharedFolderLinks, AnotherUsersDanglingLinkMakesNothing) {
    if (geteuid() != 0) return;  // only root plants another user's link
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

}  // namespace
