#pragma once
// What the reader and the writer of the file layer share; callers use
// file_reader.h and file_writer.h.
#include <sys/stat.h>

#include <string>

namespace recomp::file_layer {

// What a path that is no regular file holds, in the player's words.
const char* NotAFile(mode_t mode);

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

    std::string Path() const { return walked + name; }
    void Close();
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
// user or to the folder's owner. A missing last name is reached (a file
// still to be made); a missing folder on the way as `missing` says. A loop,
// or a chain too long to be anything else, stops it with ELOOP.
bool Reach(const std::string& path, Missing missing, Place& place, Stop& stop);

// The wording of a link the walk would not follow.
extern const char kPlantedLink[];

}  // namespace recomp::file_layer
