// The host's side of netplay: a session listening on the loopback takes a
// joiner's connection, and the joiner's stream (its hello, then frames) is
// fuzz bytes split at points the input chooses. Whatever arrives, the host
// must never crash or leak, never hold more than 16384 bytes in either
// queue, agree a frame only with its own input as player 1's and a 12-bit
// word as player 2's, and once failed stay failed with its first text.
//
// Input: byte 0 chooses the start (bit 0: the joiner's hello first, bit 1:
// the final exchange, bits 2-3: frames agreed before the fuzz bytes). Then
// operations: a byte n below 0x80 sends the next n bytes; n from 0x80 sends
// the next byte (n & 0x7f) * 256 times. The session is polled once or twice
// after each operation (the low bit of n).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
    std::fprintf(stderr, "netplay_host_fuzz: %s\n", what);
    std::abort();
}

// A loopback port no one listens on, found once: the host listens there
// again for every input (it stops listening once a joiner is in).
uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) Stop("no free port");
    socklen_t size = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size);
    close(fd);
    return ntohs(sa.sin_port);
}

int Join(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) Stop("cannot join the host");
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void SendAll(int fd, const uint8_t* data, size_t size) {
    // What the socket does not take at once is dropped, like a peer cut off.
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Drain(int fd) {
    uint8_t sink[4096];
    for (int i = 0; i < 16 && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
}

struct Host {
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
        if (s.listener != port::netsock::kInvalid && s.connected) Stop("still listening with a joiner in");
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
            if (out[0] != kInput || out[1] > 0x0FFF) Stop("agreed words out of place");
            ++frame;
        } else if (result != 0 || out[0] != 0xAAAA || out[1] != 0xAAAA) {
            Stop("waiting call changed its output");
        }
        Check();
        return result;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint16_t port = FreePort();
    if (size < 1) return 0;
    Host h;
    h.complete = (data[0] & 2) != 0;
    std::string error;
    if (!h.session.Open("127.0.0.1:" + std::to_string(port), true, kIdentity, 60000, "", error)) Stop(error.c_str());
    if (h.session.Status() != "Waiting for player 2" || h.session.Player() != 0) Stop("host not waiting");
    const int joiner = Join(port);
    for (int i = 0; i < 64 && !h.session.Inner().connected && !h.failed; ++i) {
        h.Poll();
        if (!h.session.Inner().connected) poll(nullptr, 0, 1);
    }
    if (!h.session.Inner().connected) Stop("the joiner was not taken in");

    if (data[0] & 1) {
        std::vector<uint8_t> bytes;
        Put32(bytes, static_cast<uint32_t>(6 + kIdentity.size()));
        bytes.push_back(1);
        Put32(bytes, 1);
        bytes.push_back(1);  // the joiner's role
        bytes.insert(bytes.end(), kIdentity.begin(), kIdentity.end());
        const int frames = (data[0] >> 2) & 3;
        for (int f = 0; f < frames; ++f) {
            Put32(bytes, 17);
            bytes.push_back(h.complete ? 3 : 2);
            Put32(bytes, 0);
            Put32(bytes, static_cast<uint32_t>(f));
            Put32(bytes, 0x0456);
            Put32(bytes, kHash);
        }
        SendAll(joiner, bytes.data(), bytes.size());
        for (int i = 0; i < 64 && !h.failed && (h.frame < static_cast<uint64_t>(frames) || h.session.Status() != "Running");
             ++i) {
            h.Poll();
            Drain(joiner);
        }
        if (h.failed || h.session.Status() != "Running") Stop("handshake did not complete");
    }

    std::vector<uint8_t> repeat;
    size_t at = 1;
    while (at < size) {
        const uint8_t op = data[at++];
        if (op < 0x80) {
            const size_t n = std::min<size_t>(op, size - at);
            SendAll(joiner, data + at, n);
            at += n;
        } else if (at < size) {
            repeat.assign(size_t{op & 0x7fu} * 256, data[at++]);
            SendAll(joiner, repeat.data(), repeat.size());
        }
        h.Poll();
        if (op & 1) h.Poll();
        Drain(joiner);
    }

    // Leave with a reset so that neither side lingers in TIME_WAIT.
    linger hard{1, 0};
    setsockopt(joiner, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(joiner);
    h.Poll();
    return 0;
}
