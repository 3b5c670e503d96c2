/*
 * Makes sure a folder exists, parents included, and returns an empty string on success or else a
 * sentence for the player.
 */
#include "launcher/folders.h"

#include <system_error>

#include "shared/file_reader.h"

namespace launcher {

// An empty path counts as success and makes nothing.
std::string make_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
    std::filesystem::create_directories(folder, ec);
    if (!ec && std::filesystem::is_directory(folder, ec)) return {};
    const std::string why = ec ? ec.message() : "there is something else at that name";
    return "cannot make the folder " + recomp::PathAndReason(folder.string(), why.c_str());
}

}  // namespace launcher
