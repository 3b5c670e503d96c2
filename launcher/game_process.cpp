#include "launcher/game_process.h"

#include <cerrno>
#include <cstdio>

#include "launcher/platform/process.h"
#include "launcher/ui.h"

namespace plat = launcher::platform;

GameProcess::~GameProcess() {
    if (waiter_.joinable()) waiter_.detach();
}

bool GameProcess::start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& folder, std::string& error,
                        const std::filesystem::path& log) {
    if (state_->running.load()) {
        error = "The game is already running.";
        return false;
    }
    if (waiter_.joinable()) waiter_.join();

    plat::Spawn request{program, arguments, folder, -1, -1};
    int log_fd = log.empty() ? -1 : plat::open_log(log);
    request.out = request.err = log_fd;  // a log that cannot be made leaves our own outputs
    pid_t pid = 0;
    const int rc = plat::spawn(request, pid);
    plat::close_fd(log_fd);
    if (rc != 0) {
        error = "The game could not be started: " + plat::error_words(rc) + ".";
        return false;
    }
    state_->running.exchange(true);
    waiter_ = std::thread([state = state_, pid] {
        const plat::Ending end = plat::wait_for_ending(pid);
        // The code first, so whoever sees running clear finds it.
        state->signal.exchange(end.signal);
        state->exit_code.exchange(end.code);
        state->running.exchange(false);
        ui::wake_and_leave();
    });
    return true;
}

std::string GameProcess::output_of(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds limit) {
    std::string out, error;
    run_for_output(program, arguments, out, error, limit);
    return out;
}

bool GameProcess::run_for_output(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 std::string& out, std::string& error, std::chrono::milliseconds limit) {
    out.clear();
    int fds[2] = {-1, -1};
    if (!plat::make_pipe(fds)) {
        error = plat::error_words(errno);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pid_t pid = 0;
    if (const int rc = plat::spawn({program, arguments, {}, fds[1], -1}, pid); rc != 0) {
        plat::close_fd(fds[0]);
        plat::close_fd(fds[1]);
        error = plat::error_words(rc);
        return false;
    }
    plat::close_fd(fds[1]);
    bool in_time = plat::read_all(fds[0], out, deadline);
    plat::close_fd(fds[0]);
    // A program that closed its output may still linger; it gets what is
    // left of the same time.
    int code = 0;
    while (in_time && !plat::try_wait(pid, code)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            in_time = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!in_time) {
        plat::kill_now(pid);
        plat::wait_for(pid);
        std::fprintf(stderr, "%s did not finish within %lld ms and was stopped\n", program.string().c_str(),
                     static_cast<long long>(limit.count()));
    }
    return true;
}
