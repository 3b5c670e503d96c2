#pragma once
// A started game program and its waiter thread, and the hidden run of a
// program whose standard output the launcher reads.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class GameProcess {
public:
    // How long output_of lets a program run before cutting it off.
    static constexpr std::chrono::milliseconds kOutputLimit{10000};
    // How much of a program's output is kept; a feature list is a few
    // kilobytes.
    static constexpr size_t kOutputKeep = size_t(1) << 20;

    GameProcess() = default;
    // Detaches a waiter that is still waiting: the game outlives the
    // launcher, and the waiter writes only into the state it co-owns.
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Starts program with arguments in folder; its standard output and error
    // go to log (made anew once the game has started; the old log stays
    // when it cannot start) unless log is empty. False with error set when
    // it is already running or cannot be started. A log that could not be
    // made is told by log_problem(), for the caller to say. In a process
    // group of its own, the game gets no signal the terminal sends the
    // launcher's group (Ctrl+C, a hang-up): only what the launcher passes on;
    // and it is the launcher's alone: SIGTERM asks it to end when the
    // launcher ends, whatever ends the launcher. Such a game has no waiter
    // thread: the caller waits for it (wait), in a process of one thread.
    // The kernel sends that signal each time the game's parent thread ends
    // and another thread of the launcher takes its place: with one, once.
    enum class Group { Launchers, Own };
    bool start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& folder, std::string& error, const std::filesystem::path& log,
               Group group = Group::Launchers);

    bool running() const { return state_->running.load(); }
    // Waits in this thread for a game started in a group of its own.
    void wait();
    // The last started game's process.
    pid_t pid() const { return pid_; }
    // The log the last started game writes to, or empty when it has none;
    // then why it could not be made, if one was asked for.
    const std::filesystem::path& log() const { return log_; }
    const std::string& log_problem() const { return log_problem_; }
    // The last ended game's exit code; 128 + n when signal n ended it.
    int32_t exit_code() const { return state_->exit_code.load(); }
    // The signal that ended the last ended game; 0 when it exited itself.
    int32_t end_signal() const { return state_->signal.load(); }

    // How a program run for its output ended, and what it wrote.
    struct Output {
        std::string text;       // the first kOutputKeep bytes
        bool cut = false;       // it wrote more, which was dropped
        bool late = false;      // still running at the limit: stopped
        bool stopped = false;   // stopped because the caller asked
        int32_t code = 0;       // exit code, 128 + n when signal n ended it
        int32_t signal = 0;
    };

    // The program's standard output, "" when it cannot be started. A
    // program still running after limit is killed, and what it wrote until
    // then is returned.
    static std::string output_of(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds limit = kOutputLimit);
    // The same with how it ended; false with error set (the system's words)
    // when the program cannot be started. The run also ends, within a
    // twentieth of a second, once *stop is set.
    static bool run_for_output(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                               Output& out, std::string& error, std::chrono::milliseconds limit = kOutputLimit,
                               const std::atomic<bool>* stop = nullptr);

    // Why a program could not be started, from the error number of the
    // start: the system's words, or that a folder stands in its place.
    static std::string start_failure(const std::filesystem::path& program, int code);

private:
    pid_t pid_ = 0;
    std::filesystem::path log_;
    std::string log_problem_;
    struct State {
        std::atomic<bool> running{false};
        std::atomic<int32_t> exit_code{0};
        std::atomic<int32_t> signal{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread waiter_;
};
