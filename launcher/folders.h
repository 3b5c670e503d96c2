#pragma once
// The player's folders, made as they are needed.
#include <filesystem>
#include <string>

namespace launcher {

// Makes the folder with any missing folder above it. "" when it is there;
// else why not, in the file layer's words: "cannot make the folder PATH:
// why" (a file written into it would only say "No such file or
// directory").
std::string make_folder(const std::filesystem::path& folder);

}  // namespace launcher
