#pragma once
// The conversion between the UTF-8 texts the program carries and the file
// system's paths.
#include <filesystem>
#include <string>

namespace port {

// Paths on this system are bytes, taken as UTF-8: both are the identity.
std::filesystem::path TextPath(const std::string& text);
std::string PathText(const std::filesystem::path& path);

}  // namespace port
