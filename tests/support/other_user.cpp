/*
 * Fills a scratch folder with copies of programs, their shared libraries and data, and runs those
 * programs with both output streams captured. The constructor looks up the account and makes the
 * folder, and the destructor removes it. Program, Copy and OwnFolder fill it, answering a failure
 * with an empty path and a text in error_, which no later success clears. Run forks, drops to the
 * account when the effective user is root, and gathers output until both streams end or the time
 * is up. Program has to come before Run where libraries were copied, since Run points
 * LD_LIBRARY_PATH at the folder Program fills.
 */
#include "tests/support/other_user.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace brmark_test {

namespace fs = std::filesystem;

namespace {

// Every folder on the way can be entered by others.
bool OthersMayEnter(const fs::path& folder) {
    std::error_code ec;
    // Symbolic links are resolved first, so the parents walked below are the folders really passed
    // through. For /a/b the loop tests /a/b, /a and then the root itself.
    const fs::path real = fs::canonical(folder, ec);
    if (ec) return false;
    for (fs::path at = real;; at = at.parent_path()) {
        struct stat st {};
        if (stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (at == at.root_path()) return true;
    }
}

// The system's temporary folder as TMPDIR names it, unless others cannot
// reach it there (a private TMPDIR); /tmp then.
fs::path SharedTemp() {
    std::error_code ec;
    const fs::path named = fs::temp_directory_path(ec);
    return !ec && OthersMayEnter(named) ? named : fs::path("/tmp");
}

// The closing slash in each prefix keeps a folder like /library out. /usr/local/lib matches none
// of them, so libraries from there are copied.
bool SystemLibrary(const fs::path& file) {
    const std::string s = file.string();
    for (const char* prefix : {"/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/", "/lib32/", "/usr/lib32/"})
        if (s.rfind(prefix, 0) == 0) return true;
    return false;
}

// The shared libraries the program loads, as the dynamic loader resolves
// them for it (ldd): name and file.
std::vector<std::pair<std::string, fs::path>> Libraries(const fs::path& program, std::string& error) {
    std::vector<std::pair<std::string, fs::path>> found;
    // The quotes keep a path with spaces one word, and ldd's error output joins the stream read
    // here.
    const std::string command = "ldd '" + program.string() + "' 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) {
        error = "cannot run ldd on " + program.string();
        return found;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        // "\tlibSDL3.so.0 => /path/libSDL3.so.0 (0x...)"
        const std::string text = line;
        const size_t arrow = text.find(" => ");
        // Lines without an arrow, such as the one for the loader itself, name no file to copy.
        if (arrow == std::string::npos) continue;
        size_t start = text.find_first_not_of(" \t");
        const std::string name = text.substr(start, arrow - start);
        const size_t from = arrow + 4, end = text.find(" (", from);
        // The load address is cut off at " (". A "not found" line has none, so its text runs on to
        // the newline, which is why the test below compares only the start.
        const std::string file = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (file.rfind("not found", 0) == 0) {
            error = program.string() + ": " + name + " not found";
            // The other libraries are still gathered; with several missing, the last one is the
            // one reported.
            continue;
        }
        if (!file.empty() && file[0] == '/') found.push_back({name, file});
    }
    pclose(p);
    return found;
}

// Everything below `at` readable (and, for folders and programs, enterable
// and runnable) by others.
void OpenToAll(const fs::path& at) {
    std::error_code ec;
    const auto add = fs::perms::others_read | fs::perms::group_read;
    const auto enter = fs::perms::others_exec | fs::perms::group_exec;
    const auto one = [&](const fs::path& p) {
        const fs::file_status s = fs::symlink_status(p, ec);
        // Setting permissions follows a link, which could change a file outside the tree.
        if (fs::is_symlink(s)) return;
        // The owner's execute bit decides: a file of mode 0600 becomes 0644, one of mode 0700
        // becomes 0755.
        const bool runs = fs::is_directory(s) || (s.permissions() & fs::perms::owner_exec) != fs::perms::none;
        fs::permissions(p, runs ? add | enter : add, fs::perm_options::add, ec);
    };
    one(at);
    if (fs::is_directory(at, ec))
        for (const auto& entry : fs::recursive_directory_iterator(at, ec)) one(entry.path());
}

// The folders from `base` down to `to`, made where missing and entered by
// all whatever the umask.
void MakeFolders(const fs::path& base, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    // Climbs from the deepest folder and stops before `base`, whose mode stays as it is. The
    // second condition ends the climb at the root should `base` not lie on the way.
    for (fs::path at = to; at != base && at.has_relative_path(); at = at.parent_path())
        fs::permissions(at, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec, ec);
}

// Takes at most 4096 bytes a call. At the end of the stream or on an error nothing is appended,
// and Run tells the end by the unchanged size.
void ReadInto(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, size_t(n));
}

}  // namespace

OtherUser::OtherUser(const std::string& account) : account_(account) {
    const passwd* pw = getpwnam(account.c_str());
    if (!pw) {
        error_ = "no account " + account;
        return;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    std::string pattern = (SharedTemp() / ("brmark_" + account + "_XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X's, so `pattern` holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        error_ = "cannot make a folder like " + pattern + ": " + std::strerror(errno);
        return;
    }
    // Set only once the folder exists: the destructor takes an empty path to mean there is nothing
    // to remove.
    path_ = pattern;
    // mkdtemp makes it for its owner only.
    if (chmod(path_.c_str(), 0755) != 0) error_ = "cannot open " + path_.string() + " to others";
}

OtherUser::~OtherUser() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

bool OtherUser::dropping() const { return geteuid() == 0; }

fs::path OtherUser::Program(const fs::path& program, const std::string& name) {
    const fs::path to = path_ / (name.empty() ? program.filename().string() : name);
    std::error_code ec;
    MakeFolders(path_, to.parent_path());
    fs::copy_file(program, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error_ = "cannot copy " + program.string() + ": " + ec.message();
        return {};
    }
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec, ec);
    std::string why;
    // The original is asked, not the copy, because a run path relative to the program's place
    // would lead elsewhere from the scratch folder.
    for (const auto& [soname, file] : Libraries(program, why)) {
        if (SystemLibrary(file)) continue;
        MakeFolders(path_, path_ / "lib");
        // Stored under the name the loader asks for, which may differ from the name of the file it
        // resolved to.
        fs::copy_file(file, path_ / "lib" / soname, fs::copy_options::overwrite_existing, ec);
        if (ec) why = "cannot copy " + file.string() + ": " + ec.message();
    }
    OpenToAll(path_ / "lib");
    if (!why.empty()) {
        error_ = why;
        return {};
    }
    return to;
}

fs::path OtherUser::Copy(const fs::path& from, const std::string& name) {
    const fs::path to = path_ / name;
    std::error_code ec;
    MakeFolders(path_, to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error_ = "cannot copy " + from.string() + ": " + ec.message();
        return {};
    }
    OpenToAll(to);
    return to;
}

fs::path OtherUser::OwnFolder(const std::string& name) {
    const fs::path to = path_ / name;
    std::error_code ec;
    MakeFolders(path_, to.parent_path());
    fs::create_directory(to, ec);
    // Only root can give a folder away; otherwise the test's own user made it and also runs the
    // program.
    if (ec || (dropping() && chown(to.c_str(), uid_, gid_) != 0)) {
        error_ = "cannot make " + to.string() + " the account's own";
        return {};
    }
    return to;
}

OtherUser::Result OtherUser::Run(const fs::path& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, const fs::path& folder,
                                 std::chrono::seconds limit) const {
    Result r;
    // The account's HOME, made on the first run.
    const fs::path home = path_ / ".home";
    std::error_code ec;
    if (!fs::exists(home, ec)) {
        fs::create_directories(home, ec);
        if (dropping() && chown(home.c_str(), uid_, gid_) != 0) r.err = "cannot give " + home.string() + " away\n";
    }

    // Everything the child needs is made before the fork: after it, only
    // system calls.
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        // Both are set anew below, and a name must not appear twice in the environment.
        if (var.rfind("LD_LIBRARY_PATH=", 0) != 0 && var.rfind("HOME=", 0) != 0) vars.push_back(var);
    }
    vars.push_back("LD_LIBRARY_PATH=" + (path_ / "lib").string());
    vars.push_back("HOME=" + home.string());
    for (const std::string& var : env) {
        // The name keeps its "=", so "HOME=" replaces HOME but leaves HOMEDIR alone. Entries in
        // `env` also override the two set just above.
        const std::string name = var.substr(0, var.find('=') + 1);
        for (auto it = vars.begin(); it != vars.end();)
            it = it->rfind(name, 0) == 0 ? vars.erase(it) : it + 1;
        vars.push_back(var);
    }
    // These point into `words` and `vars`, which must not change from here until the exec. execve
    // needs the null at the end of each list.
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string where = (folder.empty() ? path_ : folder).string();
    const bool drop = dropping();
    const uid_t uid = uid_;
    const gid_t gid = gid_;

    int out[2], err[2];
    // The pipe ends close themselves at the exec, while the copies dup2 makes on 1 and 2 stay
    // open.
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(126);
        // Groups go first and the user last, since without root's user id the groups could no
        // longer be changed. Setting the real, effective and saved ids leaves no way back.
        if (drop && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0))
            _exit(126);
        if (chdir(where.c_str()) != 0) _exit(126);
        // Reached after the chdir, so a relative program path is looked up from `where`.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held a writing end, its reads would never see the end of the stream.
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return r;
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    bool open[2] = {true, true};
    bool stopped = false;
    while (open[0] || open[1]) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            stopped = true;
            break;
        }
        // poll skips a negative descriptor, so a stream that has ended no longer wakes the loop.
        pollfd fds[2] = {{open[0] ? out[0] : -1, POLLIN, 0}, {open[1] ? err[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, int(std::min<long long>(left.count(), 1000))) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            std::string& into = i == 0 ? r.out : r.err;
            const size_t before = into.size();
            ReadInto(fds[i].fd, into);
            // A hangup alone does not end a stream, as output may still wait in the pipe; only a
            // read that adds nothing does.
            if (into.size() == before) open[i] = false;  // the end
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Collects the child, a killed one too, and tries again when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped) {
        r.err += "\n(stopped after " + std::to_string(limit.count()) + " s)\n";
        r.code = -1;
    } else if (WIFEXITED(status)) {
        r.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A program ended by SIGSEGV, signal 11, gives 139.
        r.code = 128 + WTERMSIG(status);
    }
    return r;
}

}  // namespace brmark_test
