#include "launcher/game_process.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>

#include "launcher/platform/children.h"
#include "launcher/platform/process.h"
#include "launcher/ui.h"
#include "shared/file_reader.h"
#include "shared/file_writer.h"

namespace plat = launcher::platform;

GameProcess::~GameProcess() {
    if (waiter_.joinable()) waiter_.detach();
}

std::string GameProcess::start_failure(const std::filesystem::path& program, int code) {
    // The system says "Permission denied" for a folder, which sends the
    // player looking at permissions.
    std::error_code ec;
    if (code == EACCES && std::filesystem::is_directory(program, ec))
        return recomp::ShownPath(program.string()) + " is a folder, not a program";
    return plat::error_words(code);
}

bool GameProcess::start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& folder, std::string& error,
                        const std::filesystem::path& log, Group group) {
    if (state_->running.load()) {
        error = "The game is already running.";
        return false;
    }
    if (waiter_.joinable()) waiter_.join();

    plat::Spawn request{program, arguments, folder, -1, -1};
    request.own_group = group == Group::Own;
    // The launcher's own game is asked to end as after its last frame when
    // the launcher ends, whatever ends it.
    if (request.own_group) request.parent_death_signal = SIGTERM;
    // The new log is a new file beside the last game's, which stays until
    // this game has started.
    recomp::FileWriter new_log;
    std::string log_problem;
    // Without a log the game's output goes where the launcher's goes. A
    // folder that could not be made is the reason, not the missing file.
    if (!log.empty() && !new_log.Open(log.string(), log_problem)) {
        if (std::string folder; !recomp::MakeFolder(log.parent_path().string(), folder))
            log_problem = std::move(folder);
    }
    request.out = request.err = new_log.Descriptor();
    pid_t pid = 0;
    const int rc = plat::spawn_game(request, pid);
    if (rc != 0) {
        new_log.Discard();  // the last game's log stays
        error = "The game could not be started: " + start_failure(program, rc) + ".";
        return false;
    }
    if (new_log.IsOpen()) new_log.Commit(log_problem);
    pid_ = pid;
    log_ = log_problem.empty() ? log : std::filesystem::path();
    log_problem_ = std::move(log_problem);
    state_->running.exchange(true);
    if (request.own_group) return true;  // the caller waits
    waiter_ = std::thread([state = state_, pid] {
        const plat::Ending end = plat::wait_for_ending(pid);
        plat::forget_game(pid);
        // The code first, so whoever sees running clear finds it.
        state->signal.exchange(end.signal);
        state->exit_code.exchange(end.code);
        state->running.exchange(false);
        ui::wake_and_leave();
    });
    return true;
}

void GameProcess::wait() {
    if (!state_->running.load() || waiter_.joinable()) return;
    const plat::Ending end = plat::wait_for_ending(pid_);
    plat::forget_game(pid_);
    state_->signal.exchange(end.signal);
    state_->exit_code.exchange(end.code);
    state_->running.exchange(false);
}

std::string GameProcess::output_of(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds limit) {
    Output out;
    std::string error;
    run_for_output(program, arguments, out, error, limit);
    return out.text;
}

bool GameProcess::run_for_output(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 Output& out, std::string& error, std::chrono::milliseconds limit,
                                 const std::atomic<bool>* stop) {
    out = {};
    int fds[2] = {-1, -1};
    if (!plat::make_pipe(fds)) {
        error = plat::error_words(errno);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pid_t pid = 0;
    // In a group of its own: what it starts goes with it when it is cut off.
    if (const int rc = plat::spawn({program, arguments, {}, fds[1], -1, true}, pid); rc != 0) {
        plat::close_fd(fds[0]);
        plat::close_fd(fds[1]);
        error = start_failure(program, rc);
        return false;
    }
    plat::note_waited(pid);
    plat::close_fd(fds[1]);
    plat::ReadEnd end = plat::read_bounded(fds[0], out.text, deadline, stop, kOutputKeep, out.cut);
    plat::close_fd(fds[0]);
    // A program that closed its output may still linger; it gets what is
    // left of the same time.
    plat::Ending ending;
    while (end == plat::ReadEnd::closed && !plat::try_wait(pid, ending)) {
        if (stop && stop->load()) end = plat::ReadEnd::stopped;
        else if (std::chrono::steady_clock::now() >= deadline) end = plat::ReadEnd::late;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (end != plat::ReadEnd::closed) {
        plat::kill_group_now(pid);
        ending = plat::wait_for_ending(pid);
        out.late = end == plat::ReadEnd::late;
        out.stopped = end == plat::ReadEnd::stopped;
        if (out.late)
            std::fprintf(stderr, "Brawlmark: %s did not finish within %lld ms and was stopped\n",
                         recomp::ShownPath(program.string()).c_str(), static_cast<long long>(limit.count()));
    }
    plat::forget_waited(pid);
    out.code = ending.code;
    out.signal = ending.signal;
    return true;
}
