// The ROM list texts (program, graphics, audio, samples, name, parent) split
// from the input at NUL bytes. A refused list gives one line of error; an
// accepted one holds names without white space or ":", and written back as
// text ("name:crc", "@start" first in the graphics) it parses to the same
// list.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/romset/romset.h"
#include "fuzz/fuzz_target.h"

namespace {

using fuzz::Check;

bool Same(const std::vector<arcrun::RomFile>& a, const std::vector<arcrun::RomFile>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].crc != b[i].crc) return false;
    return true;
}

std::string Text(const std::vector<arcrun::RomFile>& files) {
    std::string text;
    char crc[16];
    for (const arcrun::RomFile& f : files) {
        std::snprintf(crc, sizeof crc, ":%x", unsigned(f.crc));
        text += f.name + crc + " ";
    }
    return text;
}

void CheckNames(const std::vector<arcrun::RomFile>& files) {
    for (const arcrun::RomFile& f : files)
        for (char c : f.name) Check(c != ':' && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f');
}

}  // namespace

void fuzz::SetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string parts[6];
    int part = 0;
    for (size_t i = 0; i < size && part < 6; ++i) {
        if (data[i] == 0) ++part;
        else parts[part] += char(data[i]);
    }
    arcrun::RomList list;
    std::string error;
    const bool ok = arcrun::ParseRomList(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str(),
                                         parts[4].c_str(), parts[5].c_str(), list, error);
    if (!ok) {
        Check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    Check(error.empty());
    Check(list.name == parts[4] && list.parent == parts[5]);
    for (const auto* files : {&list.program, &list.graphics, &list.audio, &list.samples}) CheckNames(*files);
    Check(list.graphicsStart <= 0xFFFFFFFFu);

    char start[16];
    std::snprintf(start, sizeof start, "@%llx ", (unsigned long long)list.graphicsStart);
    arcrun::RomList again;
    Check(arcrun::ParseRomList(Text(list.program).c_str(), (start + Text(list.graphics)).c_str(),
                               Text(list.audio).c_str(), Text(list.samples).c_str(), list.name.c_str(),
                               list.parent.c_str(), again, error));
    Check(Same(again.program, list.program) && Same(again.graphics, list.graphics) && Same(again.audio, list.audio) &&
          Same(again.samples, list.samples) && again.graphicsStart == list.graphicsStart);
    return 0;
}
