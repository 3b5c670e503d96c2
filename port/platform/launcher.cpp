/*
 * Leaves the standard streams alone and adds no suffix to launcher names.
 */
#include "port/platform/launcher.h"

namespace port::platform {

void AttachConsole() {}

std::string LauncherFile(const std::string& name) { return name; }

}  // namespace port::platform
