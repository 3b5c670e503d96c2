#pragma once
// A scripted netplay peer for the tests: a plain blocking loopback socket
// whose reads give up after a short time, so no test can hang, plus the
// message builders and a bounded polling loop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "port/netplay/native_netplay.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline uint32_t Get32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline Bytes Framed(const Bytes& payload) {
    Bytes out;
    Put32(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes HelloPayload(uint8_t player, const std::string& identity, uint32_t version = 1) {
    Bytes p{1};
    Put32(p, version);
    p.push_back(player);
    p.insert(p.end(), identity.begin(), identity.end());
    return p;
}

inline Bytes FramePayload(uint8_t type, uint64_t frame, uint32_t input, uint32_t hash) {
    Bytes p{type};
    Put32(p, static_cast<uint32_t>(frame >> 32));
    Put32(p, static_cast<uint32_t>(frame));
    Put32(p, input);
    Put32(p, hash);
    return p;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

// A port nobody listens on right now: bound to 0, read back, released.
inline uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t size = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size);
    close(fd);
    return ntohs(sa.sin_port);
}

inline std::string Endpoint(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

class Peer {
public:
    Peer() = default;
    explicit Peer(int fd) : fd_(fd) { Configure(); }
    Peer(Peer&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Peer& operator=(Peer&& other) noexcept {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
        return *this;
    }
    ~Peer() { Close(); }

    bool Connect(uint16_t port) {
        Close();
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = Loopback(port);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
        Configure();
        return true;
    }

    void Send(const Bytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    // Exactly n bytes, or fewer when the wait runs out or the link ends.
    Bytes Read(size_t n) {
        Bytes out(n);
        size_t done = 0;
        while (done < n) {
            const ssize_t got = recv(fd_, out.data() + done, n - done, 0);
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        out.resize(done);
        return out;
    }

    // The next packet's payload; empty when none arrives in time.
    Bytes ReadPacket() {
        const Bytes header = Read(4);
        if (header.size() != 4) return {};
        return Read(Get32(header.data()));
    }

    // True when no byte arrives within the given time.
    bool Silent(int ms) {
        pollfd entry{fd_, POLLIN, 0};
        return poll(&entry, 1, ms) == 0;
    }

    // Gone at once with a reset, as a crashed peer is.
    void Reset() {
        linger hard{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }

    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    int fd() const { return fd_; }

private:
    void Configure() {
        timeval wait{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    int fd_ = -1;
};

// A loopback listener on a port of the system's choosing.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = Loopback(0);
        bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(fd_, 4);
        socklen_t size = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &size);
        port_ = ntohs(sa.sin_port);
    }
    ~Listener() { close(fd_); }
    uint16_t port() const { return port_; }
    Peer Accept() {
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, 2000) != 1) return Peer();
        return Peer(accept(fd_, nullptr, nullptr));
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Polls until the result is not 0, at most about two seconds (or `limitMs`).
inline int PollUntil(port::NetSession& s, uint64_t frame, uint16_t input, uint32_t hash, uint16_t* out,
                     bool complete = false, int limitMs = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int result = 0;
    while ((result = s.Poll(frame, input, hash, out, complete)) == 0 &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return result;
}

// Calls Poll a few times while the peer's bytes travel; the result of the last.
inline int PollFew(port::NetSession& s, uint64_t frame, uint16_t input, uint32_t hash, uint16_t* out,
                   bool complete = false) {
    int result = 0;
    for (int i = 0; i < 20 && result == 0; ++i) {
        result = s.Poll(frame, input, hash, out, complete);
        if (result == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string TempPath(const std::string& name) {
    return testing::TempDir() + "netplay_" + std::to_string(getpid()) + "_" + name;
}

inline const std::string kIdentity = "brmark-native-lockstep-v1\ntest identity";

// A host session on a free port with a scripted joiner that has connected
// and read the host's hello.
struct HostFixture {
    port::NetSession session;
    Peer peer;
    std::string log;
    Bytes hostHello;

    ~HostFixture() {
        if (!log.empty()) std::remove(log.c_str());
    }

    bool Start(uint32_t timeoutMs = 5000, const std::string& logName = "") {
        const uint16_t port = FreePort();
        std::string error;
        if (!logName.empty()) log = TempPath(logName);
        if (!session.Open(Endpoint(port), true, kIdentity, timeoutMs, log, error)) return false;
        if (!peer.Connect(port)) return false;
        uint16_t out[2];
        // Accepts and sends the hello; nothing to read yet.
        if (session.Poll(0, 0, 0, out, false) != 0) return false;
        hostHello = peer.ReadPacket();
        return hostHello == HelloPayload(0, kIdentity);
    }

    // Brings the session to running with the peer's matching hello; the
    // session has then queued its frame-0 message with this input and hash.
    bool Handshake(uint16_t input = 0, uint32_t hash = 0, uint32_t timeoutMs = 5000,
                   const std::string& logName = "") {
        if (!Start(timeoutMs, logName)) return false;
        peer.Send(Framed(HelloPayload(1, kIdentity)));
        uint16_t out[2];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            if (session.Poll(0, input, hash, out, false) != 0) return false;
            if (session.Status() == "Running") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

}  // namespace nettest
