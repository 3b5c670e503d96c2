// The host's side of netplay: a session listening on the loopback takes a
// joiner's connection, and the joiner's stream (its hello, then frames) is
// fuzz bytes split at points the input chooses. Whatever arrives, the host
// must never crash or leak, never hold more than 16384 bytes in either
// queue, agree a frame only with its own input as player 1's and a 12-bit
// word as player 2's, and once failed stay failed with its first text.
//
// Input: as fuzz/netplay_peer.h reads it (the peer's hello is the joiner's).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/netplay_peer.h"

namespace {

using namespace netfuzz;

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
    if (!Connect(fd, sa)) Stop("cannot join the host");
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint16_t port = FreePort();
    if (size < 1) return 0;
    Side h;
    h.own = 0;
    h.complete = (data[0] & 2) != 0;
    std::string error;
    if (!h.session.Open("127.0.0.1:" + std::to_string(port), true, kIdentity, 60000, "", error)) Stop(error.c_str());
    if (h.session.Status() != "Waiting for player 2" || h.session.Player() != 0) Stop("host not waiting");
    const int joiner = Join(port);
    for (int i = 0; i < 64 && !h.session.Inner().connected && !h.failed; ++i) {
        h.Poll();
        if (!h.session.Inner().connected) PollFor(nullptr, 0, 1);
    }
    if (!h.session.Inner().connected) Stop("the joiner was not taken in");

    Start(joiner, h, data[0]);
    Feed(joiner, h, data, size);
    return 0;
}
