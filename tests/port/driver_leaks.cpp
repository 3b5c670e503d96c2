// Linked into the test programs that start graphics drivers.
#include <dlfcn.h>

#include <initializer_list>

// The Vulkan loader and Mesa's Vulkan and OpenGL drivers keep some
// allocations for the life of the process. Unloaded before the leak check
// runs, they would leave those allocations unreachable and their stacks
// nameless; kept loaded, their own globals still reach them, so nothing of
// theirs needs suppressing. Whatever a driver allocates per frame or per
// device and never frees is then a leak that fails the test. Only D-Bus's
// connection, which SDL's video start-up opens and keeps, is suppressed.
namespace {
struct KeepDriversLoaded {
    KeepDriversLoaded() {
        for (const char* name : {"libvulkan.so.1", "libvulkan_lvp.so", "libvulkan_intel.so",
                                 "libvulkan_intel_hasvk.so", "libvulkan_radeon.so", "libGLX_mesa.so.0",
                                 "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(name, RTLD_LAZY | RTLD_NODELETE);
    }
} g_keepDriversLoaded;
}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
