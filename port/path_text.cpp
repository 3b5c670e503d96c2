/*
 * Converts by handing the bytes over unchanged, without checking for valid UTF-8.
 */
#include "port/path_text.h"

namespace port {

std::filesystem::path TextPath(const std::string& text) { return std::filesystem::path(text); }

std::string PathText(const std::filesystem::path& path) { return path.string(); }

}  // namespace port
