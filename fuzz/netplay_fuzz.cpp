// The peer's stream, as fuzz bytes split at points the input chooses, reaches
// a joining session before or after a completed handshake. Whatever arrives,
// the session must never crash or leak, never hold more than 16384 bytes in
// either queue, and once failed must stay failed with its first text.
//
// Input: byte 0 chooses the start (bit 0: handshake first, bit 1: the final
// exchange, bits 2-3: frames agreed before the fuzz bytes). Then operations:
// a byte n below 0x80 sends the next n bytes; n from 0x80 sends the next byte
// (n & 0x7f) * 256 times. The session is polled once or twice after each
// operation (the low bit of n).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "port/netplay/native_netplay.h"
#include "port/netplay/native_netplay_impl.h"

namespace {

const std::string kIdentity = "brmark-native-lockstep-v1\nfuzz";
constexpr uint32_t kHash = 0x600DF00D;
constexpr uint16_t kInput = 0x0123;

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "netplay_fuzz: %s\n", what);
    std::abort();
}

struct LoopbackListener {
    int fd = -1;
    uint16_t port = 0;
    LoopbackListener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 8) != 0)
            Stop("cannot listen");
        socklen_t size = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size);
        port = ntohs(sa.sin_port);
    }
    int Accept() const {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 2000) != 1) Stop("no connection to accept");
        const int peer = accept(fd, nullptr, nullptr);
        if (peer < 0) Stop("accept failed");
        fcntl(peer, F_SETFL, fcntl(peer, F_GETFL, 0) | O_NONBLOCK);
        const int one = 1;
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return peer;
    }
};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void SendAll(int fd, const uint8_t* data, size_t size) {
    // Non-blocking: what the socket does not take is dropped, like a peer cut off.
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Drain(int fd) {
    uint8_t sink[4096];
    for (int i = 0; i < 16 && recv(fd, sink, sizeof sink, 0) > 0; ++i) {
    }
}

struct Driver {
    port::NetSession session;
    bool complete = false;
    uint64_t frame = 0;
    bool failed = false;
    std::string firstError;

    void Check() const {
        const port::NetSession::Impl& s = session.Inner();
        if (s.sendQueue.size() > port::netwire::kQueueLimit) Stop("send queue above its limit");
        if (s.receiveBuffer.size() > port::netwire::kQueueLimit) Stop("receive buffer above its limit");
        if (s.frame != frame) Stop("frame moved without agreement");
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
            if (out[1] != kInput || out[0] > 0x0FFF) Stop("agreed words out of place");
            ++frame;
        } else if (result != 0 || out[0] != 0xAAAA) {
            Stop("waiting call changed its output");
        }
        Check();
        return result;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const LoopbackListener listener;
    if (size < 1) return 0;
    Driver d;
    d.complete = (data[0] & 2) != 0;
    std::string error;
    if (!d.session.Open("127.0.0.1:" + std::to_string(listener.port), false, kIdentity, 60000, "", error))
        Stop(error.c_str());
    const int peer = listener.Accept();
    d.Poll();  // connects and queues the hello

    if (data[0] & 1) {
        std::vector<uint8_t> bytes;
        Put32(bytes, static_cast<uint32_t>(6 + kIdentity.size()));
        bytes.push_back(1);
        Put32(bytes, 1);
        bytes.push_back(0);
        bytes.insert(bytes.end(), kIdentity.begin(), kIdentity.end());
        const int frames = (data[0] >> 2) & 3;
        for (int f = 0; f < frames; ++f) {
            Put32(bytes, 17);
            bytes.push_back(d.complete ? 3 : 2);
            Put32(bytes, 0);
            Put32(bytes, static_cast<uint32_t>(f));
            Put32(bytes, 0x0456);
            Put32(bytes, kHash);
        }
        SendAll(peer, bytes.data(), bytes.size());
        for (int i = 0; i < 64 && !d.failed && (d.frame < static_cast<uint64_t>(frames) || d.session.Status() != "Running"); ++i) {
            d.Poll();
            Drain(peer);
        }
        if (d.failed || d.session.Status() != "Running") Stop("handshake did not complete");
    }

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
        d.Poll();
        if (op & 1) d.Poll();
        Drain(peer);
    }

    // Leave with a reset so that neither side lingers in TIME_WAIT.
    linger hard{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(peer);
    d.Poll();
    return 0;
}
