// Linked into the test programs that start graphics drivers.
#include <dlfcn.h>

#include <initializer_list>

// The Vulkan loader and Mesa's Vulkan and OpenGL drivers keep some
// allocations for the life of the process and are unloaded before the leak
// check runs, which leaves those stacks nameless. Kept loaded, they are named,
// and only stacks through them (and D-Bus's, which SDL's video start-up uses)
// are suppressed: a leak of the presenter's or SDL's own objects still fails.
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

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvulkan.so.1\n"
           "leak:libvulkan_lvp.so\n"
           "leak:libvulkan_intel\n"
           "leak:libvulkan_radeon.so\n"
           "leak:libLLVM\n"
           "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libdbus-1.so\n";
}

