#pragma once
// The two-player link: one IPv4 TCP connection between two copies of the game
// program, host (player 1) and joiner (player 2), exchanging each frame's
// inputs and state hashes in lockstep. Runs on the frame-loop thread with
// sockets that are polled, never waited on.
#include <cstdint>
#include <memory>
#include <string>

namespace port {

class NetSession {
public:
    NetSession();
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    // Called once, right after construction. On failure the session stays
    // failed and error holds the text.
    bool Open(const std::string& endpoint, bool host, const std::string& identity,
              uint32_t timeoutMs, const std::string& logPath, std::string& error);

    // One step of the exchange for frame `frame`: 0 nothing to run yet, 1 the
    // frame is agreed (out[0] the host's input, out[1] the joiner's), 2 failed.
    int Poll(uint64_t frame, uint16_t input, uint32_t hash, uint16_t* out, bool complete);

    const std::string& Error() const;
    const std::string& Status() const;
    int Player() const;  // 0 for the host, 1 otherwise (also before Open)

    // The log: whether a write to it failed ("cannot write PATH: why"), and
    // its close at the end, false when any write failed.
    bool LogFailed() const;
    std::string LogFailure() const;
    bool CloseLog(std::string& error);

    struct Impl;
    // Read-only view of the state (port/netplay/native_netplay_impl.h), for checks
    // of the link's limits.
    const Impl& Inner() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace port
