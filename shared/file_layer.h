#pragma once
// What the reader and the writer of the file layer share; not for callers.
#include <sys/stat.h>

#include <string>

namespace recomp::file_layer {

// What a path that is no regular file holds, in the player's words.
const char* NotAFile(mode_t mode);

// The file a write to `path` lands in: `path` itself, or where its links
// lead, followed one by one (a dangling link leads to a file still to be
// made). False with ELOOP in `code` for a loop or a chain too long to be
// anything else.
bool WriteTarget(const std::string& path, std::string& target, int& code);

}  // namespace recomp::file_layer
