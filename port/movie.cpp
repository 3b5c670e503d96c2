// Input movies: the text file of the two players' words frame by frame,
// read for --movie and written for --record.
#include <cstdio>
#include <string>

#include "port/native_port.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"

namespace port {

namespace {

// Entry lines are some twenty characters; far longer ones are kept only in part.
constexpr size_t kKeptLine = 4096;

constexpr char kMovieHeader[] = "# arcrun input movie: frame player1 player2 (pressed bits, hex)\n";

}  // namespace

bool Movie::AddLine(const std::string& line) {
    if (!line.empty() && line[0] == '#') return true;
    unsigned long long frame = 0;
    unsigned p1 = 0, p2 = 0;
    if (std::sscanf(line.c_str(), "%llu %x %x", &frame, &p1, &p2) == 3) {
        entries[uint64_t(frame)] = uint32_t(p1 & 0xFFFF) | uint32_t(p2 & 0xFFFF) << 16;
        return true;
    }
    return line.find_first_not_of(" \t\r\v\f") == std::string::npos;
}

bool Movie::Load(const std::string& path, std::string& error, uint64_t& unread) {
    unread = 0;
    // Whole lines, so that the tail of a long comment never reads as an
    // entry; of a line only its start is kept, and one longer than that is
    // no entry this program wrote. Lines end as any editor ends them: "\n",
    // "\r\n" or a lone "\r".
    const auto take = [&](const recomp::TextLine& line) -> const char* {
        const bool comment = !line.text.empty() && line.text[0] == '#';
        if ((line.cut && !comment) || !AddLine(line.text)) ++unread;
        return nullptr;
    };
    return recomp::ReadLines(path, error, recomp::FileKind::Movie, take, {.keep = kKeptLine, .loneCrEnds = true}) ==
           recomp::ReadStatus::Read;
}

bool Movie::Load(const std::string& path) {
    std::string error;
    uint64_t unread = 0;
    return Load(path, error, unread);
}

bool Movie::Save(const std::string& path) const {
    std::string error;
    return Save(path, error);
}

bool Movie::Save(const std::string& path, std::string& error) const {
    std::string text = kMovieHeader;
    char line[64];
    for (const auto& [frame, both] : entries) {
        std::snprintf(line, sizeof line, "%llu %04x %04x\n", (unsigned long long)frame, unsigned(both & 0xFFFF),
                      unsigned(both >> 16));
        text += line;
    }
    return recomp::WriteFile(path, text, error, recomp::FileKind::Movie);
}

}  // namespace port
