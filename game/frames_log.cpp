#include <cstdio>
#include <string_view>

#include "game/frames.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"

namespace arcrun::fight {

namespace {

constexpr const char kHeader[] = "character,input,air,move,startup,active,recovery,advantage,on\n";

// The log's bytes as they stand, or false (with the line to say) when the
// file is there but cannot be read, or is no log of this program's (its
// first line is not the header, or it is no text): then it is never
// written over.
bool ReadAll(const std::string& path, std::string& bytes, std::string& error) {
    const recomp::ReadStatus read = recomp::ReadWholeFile(path, bytes, error, recomp::FileKind::FrameData);
    if (read == recomp::ReadStatus::Missing) {
        bytes.clear();
        return true;
    }
    if (read != recomp::ReadStatus::Read) return false;
    if (bytes.empty()) return true;
    std::string_view first = std::string_view(bytes).substr(0, bytes.find('\n'));
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    if (first != std::string_view(kHeader, sizeof kHeader - 2)) {
        error = recomp::LineNotTaken(path, 1, first, "the header of a frame data log");
        return false;
    }
    error = recomp::FirstLineNotText(path, bytes);
    if (!error.empty()) return false;
    // A last line the player left without its end gets one before the next.
    if (bytes.back() != '\n') bytes += '\n';
    return true;
}

}  // namespace

std::string MoveLog::PathFor(const std::string& settingsPath) {
    const size_t slash = settingsPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : settingsPath.substr(0, slash);
    return folder + "/frame_data.csv";
}

void MoveLog::Step(int player, const Frames& frames, Start (*start)(int player)) {
    if (RunningAhead()) return;
    player &= 1;
    Row& r = rows[player];
    const Frames::PlayerState& p = frames.players[player];
    if (p.kind >= 1 && p.kind <= 3 && !r.open) {
        if (r.done) Write(player, nullptr);
        r.open = 1;
        if (start) r.start = start(player);
    }
    if (p.doneFrame != 0 && r.open && p.doneFrame == frames.frame) {
        r.open = 0;
        r.done = 1;
        r.startup = p.startup;
        r.active = p.active;
        r.recovery = p.recovery;
        r.doneFrame = p.doneFrame;
        r.waited = 0;
    }
    if (frames.advantage.frame != lastAdvantage) {
        lastAdvantage = frames.advantage.frame;
        const int who = frames.advantage.player;
        if (who >= 0 && who <= 1 && rows[who].done) Write(who, &frames.advantage);
    }
    if (r.done && ++r.waited > 60) Write(player, nullptr);
}

void MoveLog::Write(int player, const Frames::Advantage* advantage) {
    player &= 1;
    Row& r = rows[player];
    std::string error;
    if (file.empty() && !opened) {
        opened = 1;
        const std::string path = PathFor(SettingsPath());
        // The log is kept whole: each addition rewrites it through the
        // user-file writer, so a failed write never leaves it cut short.
        std::string content;
        if (!ReadAll(path, content, error)) {
            std::fprintf(stderr, "frame data log: cannot read %s; not written\n", error.c_str());
        } else {
            if (content.empty()) content = kHeader;
            if (recomp::WriteFile(path, content, error, recomp::FileKind::FrameData)) {
                file = path;
                std::fprintf(stderr, "frame data log: %s\n", recomp::ShownPath(path).c_str());
            } else {
                std::fprintf(stderr, "frame data log: %s\n", error.c_str());
            }
        }
    }
    if (!file.empty() && r.startup != 0) {
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, "%06X,%u,%u,%u,", unsigned(r.start.move & 0xFFFFFF),
                      unsigned(r.startup), unsigned(r.active), unsigned(r.recovery));
        std::string line = r.start.character + "," + (r.start.input.empty() ? "-" : r.start.input) + "," +
                           (r.start.air ? "yes" : "no") + "," + numbers;
        if (advantage) {
            char tail[32];
            std::snprintf(tail, sizeof tail, "%+d,%s\n", int(advantage->frames), advantage->guard ? "guard" : "hit");
            line += tail;
        } else {
            line += ",\n";
        }
        std::string content;
        // Logging stops, said once, when the file can no longer be read or
        // written: what is there stays as it is.
        if (!ReadAll(file, content, error)) {
            std::fprintf(stderr, "frame data log: cannot read %s; no longer written\n", error.c_str());
            file.clear();
        } else {
            if (content.empty()) content = kHeader;
            content += line;
            if (!recomp::WriteFile(file, content, error, recomp::FileKind::FrameData)) {
                std::fprintf(stderr, "frame data log: %s; no longer written\n", error.c_str());
                file.clear();
            }
        }
    }
    r = Row{};
}

}  // namespace arcrun::fight
