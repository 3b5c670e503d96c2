#include "port/platform/net_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace port::netsock {
namespace {

sockaddr_in ToSockaddr(const Address& address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address.ip);
    sa.sin_port = htons(address.port);
    return sa;
}

bool WouldBlock(int code) {
    return code == EAGAIN || code == EWOULDBLOCK || code == EINPROGRESS;
}

}  // namespace

bool ParseIPv4(const std::string& text, uint32_t& ip) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    ip = ntohl(parsed.s_addr);
    return true;
}

Handle OpenTcp() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? kInvalid : fd;
}

void Close(Handle& socket) {
    if (socket == kInvalid) return;
    close(socket);  // not retried on EINTR: the descriptor is gone either way on Linux
    socket = kInvalid;
}

bool SetNonBlocking(Handle socket) {
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

void SetNoDelay(Handle socket) {
    const int one = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool Listen(Handle socket, const Address& address) {
    // Linux still refuses a second listener on the same endpoint with this set.
    const int one = 1;
    if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return false;
    const sockaddr_in sa = ToSockaddr(address);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return false;
    return listen(socket, 1) == 0;
}

Connect StartConnect(Handle socket, const Address& address) {
    const sockaddr_in sa = ToSockaddr(address);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return Connect::Done;
    // An interrupted connect goes on in the background, so it is not called
    // again; an immediate refusal is left for the completion check to report.
    if (WouldBlock(errno) || errno == EINTR || errno == ECONNREFUSED) return Connect::Pending;
    return Connect::Failed;
}

Accept AcceptPeer(Handle listener, Handle& accepted) {
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            accepted = fd;
            return Accept::Done;
        }
        if (errno == EINTR) continue;
        // A peer that gave up before being accepted is not this side's failure.
        if (WouldBlock(errno) || errno == ECONNABORTED) return Accept::WouldBlock;
        return Accept::Failed;
    }
}

Completion CheckConnect(Handle socket) {
    pollfd entry{socket, POLLOUT, 0};
    int ready;
    do {
        ready = poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return Completion::PollFailed;
    if (ready == 0 || entry.revents == 0) return Completion::Waiting;
    int code = 0;
    socklen_t size = sizeof code;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &size) != 0 || code != 0)
        return Completion::Refused;
    // A refusal reported by connect itself leaves SO_ERROR clear; the socket
    // then has no peer.
    sockaddr_in peer{};
    socklen_t peerSize = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
        return Completion::Refused;
    return Completion::Connected;
}

long Send(Handle socket, const uint8_t* data, size_t size) {
    for (;;) {
        // MSG_NOSIGNAL: a peer that has gone must fail the send, not raise SIGPIPE.
        const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
        if (sent > 0) return static_cast<long>(sent);
        if (sent == 0) return kFailed;
        if (errno == EINTR) continue;
        return WouldBlock(errno) ? kWouldBlock : kFailed;
    }
}

long Receive(Handle socket, uint8_t* data, size_t size) {
    for (;;) {
        const ssize_t got = recv(socket, data, size, 0);
        if (got > 0) return static_cast<long>(got);
        if (got == 0) return kClosed;
        if (errno == EINTR) continue;
        return WouldBlock(errno) ? kWouldBlock : kFailed;
    }
}

}  // namespace port::netsock
