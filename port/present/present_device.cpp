// Which kind of device Vulkan would give the GPU path, asked of the Vulkan
// loader through SDL (nothing is linked against Vulkan).
#include <vulkan/vulkan.h>

#include <SDL3/SDL_vulkan.h>

#include <vector>

#include "port/present/present.h"

namespace port {

// Makes a short-lived Vulkan instance just to list the devices, and takes it down again before
// returning.
bool VulkanOnProcessorOnly(std::string& name) {
    name.clear();
    if (!SDL_Vulkan_LoadLibrary(nullptr)) return false;
    const auto proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
    // vkCreateInstance is looked up with a null instance because none exists yet; the functions
    // below need the real one.
    const auto create = proc ? reinterpret_cast<PFN_vkCreateInstance>(proc(nullptr, "vkCreateInstance")) : nullptr;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    bool processor = false;
    if (create && create(&info, nullptr, &instance) == VK_SUCCESS) {
        const auto enumerate =
            reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(proc(instance, "vkEnumeratePhysicalDevices"));
        const auto properties =
            reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(proc(instance, "vkGetPhysicalDeviceProperties"));
        const auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(proc(instance, "vkDestroyInstance"));
        uint32_t count = 0;
        // The first call only asks for the count, the second fills the list.
        if (enumerate && properties && enumerate(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
            std::vector<VkPhysicalDevice> devices(count);
            // Error codes are negative, so this also accepts VK_INCOMPLETE, a list cut short
            // because devices were added between the calls. `count` then holds the number written.
            if (enumerate(instance, &count, devices.data()) >= VK_SUCCESS && count > 0) {
                // SDL takes any other kind of device before a processor one.
                processor = true;
                for (uint32_t i = 0; i < count; ++i) {
                    VkPhysicalDeviceProperties p{};
                    properties(devices[i], &p);
                    if (i == 0) name = p.deviceName;
                    // A single device of another type turns the answer to false for good: a
                    // processor device beside an integrated GPU gives false.
                    processor = processor && p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
                }
            }
        }
        // Must come before the unload, since the function lives in the loaded library.
        if (destroy) destroy(instance, nullptr);
    }
    SDL_Vulkan_UnloadLibrary();
    return processor;
}

}  // namespace port
