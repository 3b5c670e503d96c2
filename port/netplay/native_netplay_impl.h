/*
 * Holds one session's state and moves framed packets between its two byte queues and a
 * non-blocking TCP socket. A packet is a four-byte length followed by its payload: Queue appends
 * one, Pump exchanges bytes with the socket, and Packet takes a whole one off the front. Connect
 * has to succeed before Pump may be used, and the hellos are compared before any frame message.
 * Failures go through Fail, which keeps the first error and closes both sockets.
 */
#pragma once
// The session's state and the link operations under the exchange: framing,
// the capped send and receive queues, failure recording and the log. Only
// the session itself and the checks of its limits include this.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "port/netplay/native_netplay.h"
#include "port/platform/net_socket.h"
#include "shared/file_writer.h"

namespace port {
namespace netwire {

using Clock = std::chrono::steady_clock;

// Counts the payload alone, without the four length bytes.
inline constexpr size_t kMaxPayload = 4096;
// Counts length bytes too: three of the largest packets (4100 bytes each) fit, a fourth would need
// 16400.
inline constexpr size_t kQueueLimit = 16384;
// Leaves room for the hello's 6 leading bytes: 6 + 4080 = 4086, within kMaxPayload.
inline constexpr size_t kMaxIdentity = 4080;
// One byte of kind, eight of frame number, four of input and four of hash.
inline constexpr size_t kFrameMessage = 17;
// Inputs use the low twelve bits; Poll refuses higher ones from either side.
inline constexpr uint16_t kInputMask = 0x0FFF;
// Bounds one Pump to 4 reads of 4096 bytes, so a busy peer cannot hold up the frame loop.
inline constexpr int kReadsPerPump = 4;
// A joiner refused before its host listens tries again after this long.
inline constexpr std::chrono::milliseconds kRetryConnect{250};

inline constexpr const char* kInvalidOpen = "Invalid netplay endpoint, identity or timeout (100..60000 ms)";
inline constexpr const char* kNoColon = "Netplay endpoint must be a numeric IPv4 address:port";
inline constexpr const char* kBadPort = "Invalid netplay port";
inline constexpr const char* kNotIPv4 = "Use a numeric IPv4 address for netplay";
inline constexpr const char* kNoSocket = "Cannot create netplay socket";
inline constexpr const char* kNoConfigure = "Cannot configure netplay socket";
inline constexpr const char* kNoListen = "Cannot listen on netplay endpoint";
inline constexpr const char* kNoConnect = "Cannot connect to netplay host";
inline constexpr const char* kQueueFull = "Netplay packet queue exceeded";
inline constexpr const char* kSendFailed = "Netplay send failed / peer disconnected";
inline constexpr const char* kReceiveFull = "Netplay receive queue exceeded";
inline constexpr const char* kDisconnected = "Netplay peer disconnected";
inline constexpr const char* kBadLength = "Invalid netplay packet length";
inline constexpr const char* kBadFrame = "Invalid local netplay frame";
inline constexpr const char* kTimedOut = "Netplay timed out waiting for peer";
inline constexpr const char* kAcceptFailed = "Netplay accept failed";
inline constexpr const char* kNoConfigureAccepted = "Cannot configure accepted netplay socket";
inline constexpr const char* kPollFailed = "Netplay connect polling failed";
inline constexpr const char* kRefused = "Netplay connection refused";
inline constexpr const char* kBadHello = "Incompatible netplay protocol or player roles";
inline constexpr const char* kMismatch = "Netplay build, ROM, settings or initial state mismatch";
inline constexpr const char* kBadLocalInput = "Invalid local netplay input bits";
inline constexpr const char* kBadOrder = "Unexpected netplay message or frame order";
inline constexpr const char* kBadRemoteInput = "Invalid remote netplay input bits";
inline constexpr const char* kDivergence = "Netplay state divergence detected";

// Most significant byte first whatever the host's order: 17 is stored as 0, 0, 0, 17.
inline void Put32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

inline uint32_t Get32(const uint8_t* in) {
    // Widened before shifting, since a byte above 127 moved up 24 bits would overflow a plain int.
    return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

}  // namespace netwire

struct NetSession::Impl {
    // Both handles are owned here. Until a peer is accepted a host holds only the listener; a
    // joiner never has one.
    netsock::Handle connection = netsock::kInvalid;
    netsock::Handle listener = netsock::kInvalid;
    bool winsockStarted = false;  // no socket library start-up on this platform
    bool host = false;
    bool connected = false;
    bool helloSent = false;
    bool running = false;
    bool frameQueued = false;
    bool failed = false;
    // The frame now being agreed; it moves on only when Poll returns 1.
    uint64_t frame = 0;
    uint16_t localInput = 0;
    uint32_t timeoutMs = 10000;
    std::string identity;
    std::string error;
    std::string status = "Connecting";
    // May begin in the middle of a packet, after a partial send.
    std::vector<uint8_t> sendQueue;
    // Begins at a length field, because Packet removes whole packets only.
    std::vector<uint8_t> receiveBuffer;
    // Moved on by a connection, an accepted hello or an agreed frame, not by bytes merely
    // arriving, so a peer that sends fragments still times out.
    netwire::Clock::time_point lastProgress = netwire::Clock::now();
    recomp::OutputFile log;  // --net-log; a failed write stops the log, not the game
    // The joiner's way to its host, kept for new attempts after a refusal.
    netsock::Address address;
    bool refused = false;  // the last attempt was refused
    netwire::Clock::time_point retryAt;

    Impl() {
        // Both are capped, so one reservation keeps the exchange free of allocation.
        sendQueue.reserve(netwire::kQueueLimit);
        receiveBuffer.reserve(netwire::kQueueLimit);
    }

    ~Impl() {
        netsock::Close(connection);
        netsock::Close(listener);
    }

    // Later failures are often consequences of the first, so only the first text is kept. The log
    // stays open for the caller to close.
    void Fail(const char* text) {
        if (failed) return;
        error = text;
        status = text;
        failed = true;
        Note(text, frame, 0);
        netsock::Close(connection);
        netsock::Close(listener);
    }

    // Writes the name, the frame in decimal and the value as eight hexadecimal digits, such as
    // "frame 12 0000beef".
    void Note(const char* name, uint64_t at, uint32_t value) {
        if (!log.IsOpen()) return;
        // Flushed at once, so that the log says what happened even when the
        // run ends abruptly.
        if (log.Print("%s %llu %08x\n", name, static_cast<unsigned long long>(at), value)) log.Flush();
    }

    bool Queue(const uint8_t* payload, size_t size) {
        // The 4 is the length field: with 16363 bytes waiting, a 17-byte message just fits, as
        // 16363 + 17 + 4 = 16384.
        if (size == 0 || size > netwire::kMaxPayload || sendQueue.size() + size + 4 > netwire::kQueueLimit) {
            Fail(netwire::kQueueFull);
            return false;
        }
        uint8_t header[4];
        netwire::Put32(header, static_cast<uint32_t>(size));
        sendQueue.insert(sendQueue.end(), header, header + 4);
        sendQueue.insert(sendQueue.end(), payload, payload + size);
        return true;
    }

    // A whole packet, or a header that Packet will refuse, is at the front.
    bool PacketReady() const {
        if (receiveBuffer.size() < 4) return false;
        const uint32_t length = netwire::Get32(receiveBuffer.data());
        // A bad length counts as ready so that, after the peer closes, Packet still reports it
        // instead of a plain disconnection.
        if (length == 0 || length > netwire::kMaxPayload) return true;
        return receiveBuffer.size() >= size_t{length} + 4;
    }

    // Sends what it can, then reads what is there. False means that Fail has been called; a socket
    // that would block is no failure.
    bool Pump() {
        while (!sendQueue.empty()) {
            const long sent = netsock::Send(connection, sendQueue.data(), sendQueue.size());
            if (sent == netsock::kWouldBlock) break;
            if (sent < 0) {
                Fail(netwire::kSendFailed);
                return false;
            }
            // The socket may take only part of the queue; the rest stays in order for the next
            // round.
            sendQueue.erase(sendQueue.begin(), sendQueue.begin() + sent);
        }
        uint8_t chunk[netwire::kMaxPayload];
        for (int read = 0; read < netwire::kReadsPerPump; ++read) {
            const long got = netsock::Receive(connection, chunk, sizeof chunk);
            if (got == netsock::kWouldBlock) return true;
            if (got == netsock::kClosed) {
                // Packets already here are still delivered; a part of one
                // never completes once the peer has closed.
                if (PacketReady()) return true;
                Fail(netwire::kDisconnected);
                return false;
            }
            if (got < 0) {
                Fail(netwire::kDisconnected);
                return false;
            }
            // In lockstep a peer waits for this side's message before its next frame, so regular
            // traffic stays far below the cap.
            if (receiveBuffer.size() + static_cast<size_t>(got) > netwire::kQueueLimit) {
                Fail(netwire::kReceiveFull);
                return false;
            }
            receiveBuffer.insert(receiveBuffer.end(), chunk, chunk + got);
        }
        return true;
    }

    // out holds kMaxPayload bytes.
    bool Packet(uint8_t* out, size_t& size) {
        // False with `failed` still clear means that more bytes are needed.
        if (receiveBuffer.size() < 4) return false;
        const uint32_t length = netwire::Get32(receiveBuffer.data());
        if (length == 0 || length > netwire::kMaxPayload) {
            Fail(netwire::kBadLength);
            return false;
        }
        if (receiveBuffer.size() < size_t{length} + 4) return false;
        std::memcpy(out, receiveBuffer.data() + 4, length);
        size = length;
        // Bytes beyond this packet belong to the next one and stay.
        receiveBuffer.erase(receiveBuffer.begin(), receiveBuffer.begin() + 4 + length);
        return true;
    }

    bool TimedOut() const {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(netwire::Clock::now() - lastProgress);
        // Widened to 64 bits first: 60000 ms is 60,000,000,000 ns, too large for 32 bits. Exactly
        // the limit does not yet count as timed out.
        return elapsed.count() > static_cast<int64_t>(timeoutMs) * 1000000;
    }

    // 0 still waiting, 1 connected, 2 failed.
    int Connect() {
        if (host) {
            netsock::Handle accepted = netsock::kInvalid;
            switch (netsock::AcceptPeer(listener, accepted)) {
            case netsock::Accept::WouldBlock: return 0;
            case netsock::Accept::Failed: Fail(netwire::kAcceptFailed); return 2;
            case netsock::Accept::Done: break;
            }
            connection = accepted;
            netsock::Close(listener);  // no second peer
            if (!netsock::SetNonBlocking(connection)) {
                Fail(netwire::kNoConfigureAccepted);
                return 2;
            }
        } else {
            // Only a refusal leaves a joiner here without a socket, so retryAt has been set by
            // then.
            if (connection == netsock::kInvalid) {
                if (netwire::Clock::now() < retryAt) return 0;
                const int step = StartAttempt();
                if (step != 1) return step;
            }
            switch (netsock::CheckConnect(connection)) {
            case netsock::Completion::Waiting: return 0;
            case netsock::Completion::PollFailed: Fail(netwire::kPollFailed); return 2;
            case netsock::Completion::Refused:
                // The host may not listen yet: both sides are often started
                // together. The time-out ends the trying.
                netsock::Close(connection);
                // Stays set through later attempts, so that a time-out before any connection is
                // reported as a refusal.
                refused = true;
                retryAt = netwire::Clock::now() + netwire::kRetryConnect;
                return 0;
            case netsock::Completion::Connected: break;
            }
        }
        connected = true;
        // Gives the hello exchange a full time limit of its own, however long connecting took.
        lastProgress = netwire::Clock::now();
        return 1;
    }

    // A new connection attempt of the joiner: 1 when it is on its way (or
    // made), 2 failed.
    int StartAttempt() {
        connection = netsock::OpenTcp();
        if (connection == netsock::kInvalid) {
            Fail(netwire::kNoSocket);
            return 2;
        }
        if (!netsock::SetNonBlocking(connection)) {
            Fail(netwire::kNoConfigure);
            return 2;
        }
        // Done and Pending are treated alike, because CheckConnect settles both right afterwards.
        // An immediate failure ends the session without another try.
        if (netsock::StartConnect(connection, address) == netsock::Connect::Failed) {
            Fail(netwire::kNoConnect);
            return 2;
        }
        return 1;
    }

    // Layout: kind 1, the protocol number 1 in four bytes, the sender's role, then the identity
    // text. Open has limited the identity to kMaxIdentity, without which the copy would overrun
    // the array.
    bool SendHello() {
        uint8_t hello[6 + netwire::kMaxIdentity];
        hello[0] = 1;
        netwire::Put32(hello + 1, 1);
        hello[5] = host ? 0 : 1;
        std::memcpy(hello + 6, identity.data(), identity.size());
        if (!Queue(hello, 6 + identity.size())) return false;
        helloSent = true;
        return true;
    }

    bool CheckHello(const uint8_t* packet, size_t size) {
        // The peer must have the opposite role, so two hosts or two joiners refuse each other. The
        // size test comes first to keep the byte reads in bounds.
        if (size < 6 || packet[0] != 1 || netwire::Get32(packet + 1) != 1 || packet[5] != (host ? 1 : 0)) {
            Fail(netwire::kBadHello);
            return false;
        }
        // Lengths are compared first, so memcmp stays within the packet and a matching beginning
        // alone is not accepted.
        if (size - 6 != identity.size() || std::memcmp(packet + 6, identity.data(), identity.size()) != 0) {
            Fail(netwire::kMismatch);
            return false;
        }
        return true;
    }
};

}  // namespace port
