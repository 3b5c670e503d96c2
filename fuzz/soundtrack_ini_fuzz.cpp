// Feeds arbitrary bytes to the soundtrack.ini reader, and its values to the
// time and order helpers the folder scan uses on them.
#include <cmath>
#include <cstdint>

#include "fuzz/input_file.h"
#include "port/soundtrack/soundtrack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    file.Set(data, size);
    const port::IniSections ini = port::ReadIni(file.path);
    const std::string* previous = nullptr;
    for (const auto& [section, keys] : ini) {
        if (section != port::Lower(port::Trim(section))) __builtin_trap();
        for (const auto& [key, value] : keys) {
            if (value != port::Trim(value)) __builtin_trap();
            port::Seconds(value);
            if (previous && port::NaturalLess(*previous, value) && port::NaturalLess(value, *previous)) {
                __builtin_trap();  // both ways at once: no order
            }
            previous = &value;
        }
    }
    return 0;
}
