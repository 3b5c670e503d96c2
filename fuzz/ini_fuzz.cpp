// Load, set, save and load again: a key and value the format can hold read
// back, and every other line survives.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "shared/file_writer.h"
#include "shared/settings.h"

namespace {

// A control byte would end a line or hide in one: set refuses it.
bool HasControl(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

bool Holds(std::string_view section, std::string_view key) {
    if (section != recomp::Trimmed(section)) return false;
    if (key.find('=') != std::string_view::npos || key != recomp::Trimmed(key)) return false;
    if (!key.empty() && (key[0] == ';' || key[0] == '#' || key[0] == '[')) return false;
    // A key opening with a byte-order mark, written as the file's first
    // line, loses the mark on the next load.
    if (key.rfind("\xEF\xBB\xBF", 0) == 0) return false;
    return true;
}

std::string WithoutOneCr(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

void fuzz::SetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In the scratch folder, on a tmpfs when there is one: the writer syncs
    // every file it commits.
    static const std::string path = (fuzz::Folder().path / "fuzz.ini").string();
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(24);
    const std::string key = in.ConsumeRandomLengthString(24);
    const std::string value = in.ConsumeRandomLengthString(24);
    const std::string file = in.ConsumeRemainingBytesAsString();

    std::string error;
    if (!recomp::WriteFile(path, std::string_view(file), error)) std::abort();
    recomp::Ini ini(path);
    // A NUL byte is in no text a player writes, and in every picture or
    // archive: such a file is not an ini file, never loaded to be saved.
    const bool text = file.find('\0') == std::string::npos;
    if (ini.load(error) != text) std::abort();
    if (!text) return 0;
    const std::vector<std::string> before = ini.lines;
    const bool taken = ini.set(section, key, value);
    const std::vector<std::string> changed = ini.lines;
    // A value with a blank at an end would be read back without it.
    const bool refused =
        HasControl(section) || HasControl(key) || HasControl(value) || value != recomp::Trimmed(value);
    if (taken == refused || (refused && changed != before)) std::abort();
    if (!ini.save(error)) std::abort();
    recomp::Ini again(path);
    if (!again.load(error)) std::abort();

    // Either one line was replaced, or up to three were added in one place.
    if (changed.size() == before.size()) {
        size_t differ = 0;
        for (size_t i = 0; i < before.size(); ++i) differ += changed[i] != before[i];
        if (differ > 1) std::abort();
    } else {
        const size_t added = changed.size() - before.size();
        if (changed.size() < before.size() || added > 3) std::abort();
        size_t i = 0;
        while (i < before.size() && before[i] == changed[i]) ++i;
        for (size_t j = i; j < before.size(); ++j) {
            if (before[j] != changed[j + added]) std::abort();
        }
    }

    if (refused || !Holds(section, key)) return 0;
    // Saved with LF only: a line that ended in a second CR loses it on the
    // next load, and nothing else changes.
    if (again.lines.size() != changed.size()) std::abort();
    for (size_t i = 0; i < changed.size(); ++i) {
        if (again.lines[i] != WithoutOneCr(changed[i])) std::abort();
    }
    if (again.get(section, key) != value) std::abort();
    return 0;
}
