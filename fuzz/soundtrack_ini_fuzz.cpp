// Feeds arbitrary bytes to the soundtrack.ini reader, and its values to the
// time and order helpers the folder scan uses on them.
#include <cmath>
#include <cstdint>

#include "fuzz/input_file.h"
#include "port/soundtrack/soundtrack.h"

using fuzz::Check;

void fuzz::SetUp() { TheInputFile(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFile& file = fuzz::TheInputFile();
    file.Set(data, size);
    const port::IniSections ini = port::ReadIni(file.path);
    const std::string* previous = nullptr;
    for (const auto& [section, keys] : ini) {
        Check(section == port::Lower(port::Trim(section)));
        for (const auto& [key, value] : keys) {
            Check(value == port::Trim(value));
            port::Seconds(value);
            // Never less both ways at once: that is no order.
            Check(!previous || !port::NaturalLess(*previous, value) || !port::NaturalLess(value, *previous));
            previous = &value;
        }
    }
    return 0;
}
