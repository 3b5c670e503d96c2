#pragma once
// The few TCP calls netplay makes, over POSIX sockets. Every socket is IPv4,
// non-blocking once configured, and never waited on: each call answers at
// once with done, would-block or failed.
#include <cstddef>
#include <cstdint>
#include <string>

namespace port::netsock {

using Handle = int;
inline constexpr Handle kInvalid = -1;  // all bits set

// An IPv4 address and port, both in host byte order.
struct Address {
    uint32_t ip = 0;
    uint16_t port = 0;
};

// Dotted IPv4 only; host names and IPv6 are refused.
bool ParseIPv4(const std::string& text, uint32_t& ip);

Handle OpenTcp();  // kInvalid on failure
void Close(Handle& socket);  // no-op on kInvalid; leaves it kInvalid
bool SetNonBlocking(Handle socket);
void SetNoDelay(Handle socket);  // best effort

// Address reuse (a host can listen again right after a run), bind, and a
// backlog of 1.
bool Listen(Handle socket, const Address& address);

enum class Connect { Done, Pending, Failed };
// A refusal reported at once stays pending: the completion check reports it.
Connect StartConnect(Handle socket, const Address& address);

enum class Accept { Done, WouldBlock, Failed };
Accept AcceptPeer(Handle listener, Handle& accepted);

enum class Completion { Waiting, Connected, Refused, PollFailed };
// Checks a pending connection without waiting.
Completion CheckConnect(Handle socket);

// Byte counts > 0, 0 for would-block, -1 for a failure (the peer gone
// included). Receive returns -2 when the peer closed its side.
inline constexpr long kWouldBlock = 0;
inline constexpr long kFailed = -1;
inline constexpr long kClosed = -2;
long Send(Handle socket, const uint8_t* data, size_t size);
long Receive(Handle socket, uint8_t* data, size_t size);

}  // namespace port::netsock
