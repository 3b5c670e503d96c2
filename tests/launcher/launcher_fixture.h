#pragma once
// Scratch folders in the build tree, copies of the helper programs, running
// a program and reading files, and a small ROM set of every role.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/description.h"
#include "launcher/platform/process.h"
#include "tests/board/romset/romset_fixture.h"

namespace launcher_test {

namespace fs = std::filesystem;
using arcrun::testing::Bytes;

inline fs::path Helper(const char* name) { return fs::path(BRMARK_LAUNCHER_HELPERS) / name; }

// A fresh folder in the build tree (so programs can be hard-linked into it),
// removed at the end.
class Scratch {
public:
    Scratch() {
        static std::atomic<int> counter{0};
        path_ = fs::path(BRMARK_LAUNCHER_SCRATCH) /
                (std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// A real copy of a program (a hard link where the file system allows): its
// own folder is where it finds its neighbours.
// A log for a helper process of the tests (a display server, a launcher
// under test), created or emptied; close-on-exec, as every descriptor the
// launcher makes. -1 when it cannot be made.
inline int OpenLog(const fs::path& path) {
    int fd;
    do fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

inline void Place(const fs::path& program, const fs::path& to) {
    fs::create_directories(to.parent_path());
    std::error_code ec;
    fs::create_hard_link(program, to, ec);
    if (ec) fs::copy_file(program, to, fs::copy_options::overwrite_existing);
}

inline void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

inline std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets environment variables for the scope and restores them after.
class Env {
public:
    Env& Set(const char* name, const std::string& value) {
        Save(name);
        setenv(name, value.c_str(), 1);
        return *this;
    }
    Env& Unset(const char* name) {
        Save(name);
        unsetenv(name);
        return *this;
    }
    ~Env() {
        for (auto& [name, old] : old_) {
            if (old) setenv(name.c_str(), old->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    void Save(const char* name) {
        if (old_.count(name)) return;
        const char* v = std::getenv(name);
        old_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> old_;
};

struct RunResult {
    int code = -1;
    std::string out;
};

// Runs a program to its end with its standard output (and, when asked, its
// standard error) captured, in `folder` (empty: ours).
inline RunResult RunProgram(const fs::path& program, const std::vector<std::string>& args, bool with_errors = false,
                            const fs::path& folder = {}) {
    RunResult r;
    int fds[2];
    if (!launcher::platform::make_pipe(fds)) return r;
    pid_t pid = 0;
    const int rc = launcher::platform::spawn({program, args, folder, fds[1], with_errors ? fds[1] : -1}, pid);
    launcher::platform::close_fd(fds[1]);
    if (rc == 0) {
        launcher::platform::read_all(fds[0], r.out, std::chrono::steady_clock::now() + std::chrono::minutes(2));
        r.code = launcher::platform::wait_for(pid);
    }
    launcher::platform::close_fd(fds[0]);
    return r;
}

// Whether a process has ended (gone, or a zombie nobody reaped yet),
// polled until `limit`.
inline bool Ended(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z'))
            return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The value of "name=" in a probe's output.
inline std::string Field(const std::string& out, const std::string& name) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return "<missing " + name + ">";
}

// A small ROM set of every role, the samples in the parent zip.
struct SmallSet {
    std::map<std::string, Bytes> files{
        {"p1", arcrun::testing::Pattern(101, 1)}, {"p2", arcrun::testing::Pattern(64, 2)},
        {"g1", arcrun::testing::Pattern(40, 3)},  {"g2", arcrun::testing::Pattern(40, 4)},
        {"g3", arcrun::testing::Pattern(40, 5)},  {"g4", arcrun::testing::Pattern(40, 6)},
        {"a1", arcrun::testing::Pattern(33, 7)},  {"s1", arcrun::testing::Pattern(51, 8)},
    };
    std::string program, graphics, audio, samples;

    SmallSet() {
        program = Item("p1") + " " + Item("p2");
        graphics = Item("g1") + " " + Item("g2") + " " + Item("g3") + " " + Item("g4");
        audio = Item("a1");
        samples = Item("s1");
    }
    std::string Item(const std::string& n) { return n + ":" + arcrun::testing::Hex(arcrun::testing::Crc(files[n])); }

    launcher::GameInfo Info() const {
        return {"brmark", "Brawlmark", "brmark", "brmkp", "Brawlmark",
                program.c_str(), graphics.c_str(), audio.c_str(), samples.c_str(), ""};
    }

    std::vector<arcrun::testing::Member> Members(std::initializer_list<const char*> names) {
        std::vector<arcrun::testing::Member> m;
        for (const char* n : names) m.push_back({n, files[n], true, 6});
        return m;
    }
    // brmark.zip with the own files (minus skip) and brmkp.zip beside it.
    fs::path WriteZips(const fs::path& folder, const std::string& skip = "", bool parent = true) {
        std::vector<arcrun::testing::Member> own;
        for (const char* n : {"p1", "p2", "g1", "g2", "g3", "g4", "a1"})
            if (skip != n) own.push_back({n, files[n], true, 6});
        WriteBytes(folder / "brmark.zip", arcrun::testing::MakeZip(own));
        if (parent) WriteBytes(folder / "brmkp.zip", arcrun::testing::MakeZip(Members({"s1"})));
        return folder / "brmark.zip";
    }
    // Every file unpacked into one folder.
    fs::path WriteFolder(const fs::path& folder) {
        for (auto& [name, data] : files) WriteBytes(folder / name, data);
        return folder;
    }
    static void WriteBytes(const fs::path& file, const Bytes& data) {
        Put(file, std::string(data.begin(), data.end()));
    }
};

}  // namespace launcher_test
