#pragma once
// The other side of a netplay session under fuzzing, shared by the joiner's
// and the host's targets: the wire bytes they send, the checks every poll
// makes, and the input's operations fed into the socket.
//
// Input: byte 0 chooses the start (bit 0: the peer's hello first, bit 1: the
// final exchange, bits 2-3: frames agreed before the fuzz bytes). Then
// operations: a byte n below 0x80 sends the next n bytes; n from 0x80 sends
// the next byte (n & 0x7f) * 256 times. The session is polled once or twice
// after each operation (the low bit of n).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "port/netplay/native_netplay.h"
#include "port/netplay/native_netplay_impl.h"

namespace netfuzz {

inline const std::string kIdentity = "brmark-native-lockstep-v1\nfuzz";
constexpr uint32_t kHash = 0x600DF00D;
constexpr uint16_t kInput = 0x0123;

[[noreturn]] inline void Stop(const char* what) {
    std::fprintf(stderr, "netplay fuzz: %s\n", what);
    std::abort();
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// libFuzzer's time-out alarm interrupts a blocking call every second: the
// harness's own waits go on for their whole time.
inline int PollFor(pollfd* fds, nfds_t count, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const int left = int(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count()));
        const int n = poll(fds, count, left);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// A blocking connect on the loopback. One cut short by a signal goes on in
// the kernel; its outcome is waited for, not tried again.
inline bool Connect(int fd, const sockaddr_in& to) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    if (errno != EINTR) return false;
    pollfd entry{fd, POLLOUT, 0};
    if (PollFor(&entry, 1, 2000) != 1) return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

inline void SendAll(int fd, const uint8_t* data, size_t size) {
    // What the socket does not take at once is dropped, like a peer cut off.
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

inline void Drain(int fd) {
    uint8_t sink[4096];
    for (int i = 0; i < 16 && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
}

// The session under test, with what every poll must keep true: queues
// bounded, frames only by agreement, its own word in its own place and the
// other a 12-bit word, a waiting call leaving the output alone, and a
// failure final with its first text.
struct Side {
    port::NetSession session;
    size_t own = 0;  // 0 for the host (player 1), 1 for the joiner
    bool complete = false;
    uint64_t frame = 0;
    bool failed = false;
    std::string firstError;

    void Check() const {
        const port::NetSession::Impl& s = session.Inner();
        if (s.sendQueue.size() > port::netwire::kQueueLimit) Stop("send queue above its limit");
        if (s.receiveBuffer.size() > port::netwire::kQueueLimit) Stop("receive buffer above its limit");
        if (s.frame != frame) Stop("frame moved without agreement");
        if (own == 0 && s.listener != port::netsock::kInvalid && s.connected)
            Stop("still listening with a joiner in");
    }

    int Poll() {
        uint16_t out[2] = {0xAAAA, 0xAAAA};
        const int result = session.Poll(frame, kInput, kHash, out, complete);
        if (failed) {
            if (result != 2 || session.Error() != firstError || session.Status() != firstError)
                Stop("a failure did not stay final");
        } else if (result == 2) {
            failed = true;
            firstError = session.Error();
            if (firstError.empty() || session.Status() != firstError) Stop("failure without its text");
        } else if (result == 1) {
            if (out[own] != kInput || out[1 - own] > 0x0FFF) Stop("agreed words out of place");
            ++frame;
        } else if (result != 0 || out[0] != 0xAAAA || (own == 0 && out[1] != 0xAAAA)) {
            Stop("waiting call changed its output");
        }
        Check();
        return result;
    }
};

// Byte 0's start: the peer's hello and the frames agreed before the fuzz
// bytes, when bit 0 asks for them.
inline void Start(int peer, Side& side, uint8_t first) {
    if (!(first & 1)) return;
    std::vector<uint8_t> bytes;
    Put32(bytes, static_cast<uint32_t>(6 + kIdentity.size()));
    bytes.push_back(1);
    Put32(bytes, 1);
    bytes.push_back(static_cast<uint8_t>(1 - side.own));  // the peer's role
    bytes.insert(bytes.end(), kIdentity.begin(), kIdentity.end());
    const int frames = (first >> 2) & 3;
    for (int f = 0; f < frames; ++f) {
        Put32(bytes, 17);
        bytes.push_back(side.complete ? 3 : 2);
        Put32(bytes, 0);
        Put32(bytes, static_cast<uint32_t>(f));
        Put32(bytes, 0x0456);
        Put32(bytes, kHash);
    }
    SendAll(peer, bytes.data(), bytes.size());
    for (int i = 0; i < 64 && !side.failed &&
                    (side.frame < static_cast<uint64_t>(frames) || side.session.Status() != "Running");
         ++i) {
        side.Poll();
        Drain(peer);
    }
    if (side.failed || side.session.Status() != "Running") Stop("handshake did not complete");
}

// The operations after byte 0, then a hard close.
inline void Feed(int peer, Side& side, const uint8_t* data, size_t size) {
    std::vector<uint8_t> repeat;
    size_t at = 1;
    while (at < size) {
        const uint8_t op = data[at++];
        if (op < 0x80) {
            const size_t n = std::min<size_t>(op, size - at);
            SendAll(peer, data + at, n);
            at += n;
        } else if (at < size) {
            repeat.assign(size_t{op & 0x7fu} * 256, data[at++]);
            SendAll(peer, repeat.data(), repeat.size());
        }
        side.Poll();
        if (op & 1) side.Poll();
        Drain(peer);
    }
    // Leave with a reset so that neither side lingers in TIME_WAIT.
    linger hard{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(peer);
    side.Poll();
}

}  // namespace netfuzz
