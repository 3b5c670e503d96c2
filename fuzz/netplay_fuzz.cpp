// The peer's stream, as fuzz bytes split at points the input chooses, reaches
// a joining session before or after a completed handshake. Whatever arrives,
// the session must never crash or leak, never hold more than 16384 bytes in
// either queue, and once failed must stay failed with its first text.
//
// Input: as fuzz/netplay_peer.h reads it (the peer's hello is the host's).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "fuzz/netplay_peer.h"

namespace {

using namespace netfuzz;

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
        if (PollFor(&entry, 1, 2000) != 1) Stop("no connection to accept");
        int peer = -1;
        while ((peer = accept(fd, nullptr, nullptr)) < 0 && errno == EINTR) {
        }
        if (peer < 0) Stop("accept failed");
        fcntl(peer, F_SETFL, fcntl(peer, F_GETFL, 0) | O_NONBLOCK);
        const int one = 1;
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return peer;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const LoopbackListener listener;
    if (size < 1) return 0;
    Side d;
    d.own = 1;
    d.complete = (data[0] & 2) != 0;
    std::string error;
    if (!d.session.Open("127.0.0.1:" + std::to_string(listener.port), false, kIdentity, 60000, "", error))
        Stop(error.c_str());
    const int peer = listener.Accept();
    d.Poll();  // connects and queues the hello

    Start(peer, d, data[0]);
    Feed(peer, d, data, size);
    return 0;
}
