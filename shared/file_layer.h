#pragma once
// What the reader and the writer of the file layer share; callers use
// file_reader.h and file_writer.h.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace recomp::file_layer {

// What a path that is no regular file holds, in the player's words.
const char* NotAFile(mode_t mode);

// A folder a walk made on the way: the folder it was made in, held open, its
// name there and which folder it is, so that it can be taken away again.
struct MadeFolder {
    int parent = -1;
    std::string name;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// The name a path leads to, reached by the layer's own walk: the folder it
// lies in, held open so that what is done there is done in that very folder
// whatever is renamed on the way meanwhile, and the last name in it.
class Place {
public:
    Place() = default;
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;

    int folder = -1;     // O_PATH descriptor of the folder; -1 when none
    std::string name;    // the last name, never a link unless one was put there since
    std::string walked;  // the folder as walked ("" or ending in "/"), links replaced by where they lead
    std::vector<MadeFolder> made;  // the folders the walk made, in the order made

    std::string Path() const { return walked + name; }
    // Lets go of the folder; the folders made stay.
    void Close();
    // Removes the folders the walk made, the last made first, each only while
    // it is still the folder made and empty (what another put in it stays),
    // then lets go as Close does: for a write that did not come about.
    void Unmake();
};

// Why a walk stopped: `code` is the errno it comes to, `why` the words.
struct Stop {
    int code = 0;
    const char* why = "";
};

// What a walk does with a folder on the way that is not there: stops
// (ENOENT), makes it, or names it: the place is then the last folder that
// is there, and its name the names below it ("new/sub/file"), as a write
// would make them.
enum class Missing { Stop, Make, Name };

// Walks `path` one name at a time and follows each link, the last name's
// too, only as the kernel's guard for shared folders (fs.protected_symlinks)
// would, whatever the machine's setting: a link in a sticky folder everyone
// may write is followed only when it belongs to this process's effective
// user or to the folder's owner. A folder there of any other user is not
// entered either: what it holds is that user's to plant. A link of the
// system's to a file or folder that was deleted ("/proc/PID/fd/N" reading
// "PATH (deleted)") leads to no path, and stops the walk. A missing last
// name is reached (a file still to be made); a missing folder on the way as
// `missing` says. A loop, or a chain of links too long to be anything else,
// stops it with ELOOP; folders it makes are no links and do not count. A
// walk that stops takes away the folders it made.
bool Reach(const std::string& path, Missing missing, Place& place, Stop& stop);

// The wordings of a link the walk would not follow, of a folder it would
// not enter, and of a link to what was deleted.
extern const char kPlantedLink[];
extern const char kForeignFolder[];
extern const char kDeletedFile[];
extern const char kDeletedFolder[];

// The longest name the folder held by `folder` takes, in bytes.
size_t NameLimit(int folder);

}  // namespace recomp::file_layer
