/*
 * Runs a two-player lockstep session over one TCP connection: for each frame both sides exchange
 * an input word and a state hash, and the frame is granted only when the hashes agree. Open starts
 * listening or connecting on a non-blocking socket; Poll, repeated with the same frame number
 * until it returns 1, carries the session through connection, hello and frame exchange. Pump moves
 * bytes between the socket and the two buffers, and Packet cuts whole messages out of the received
 * ones. The first failure is kept in Impl, closes the sockets and makes every later Poll return 2.
 */
#include "port/native_netplay.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "port/platform/net_socket.h"

namespace port {
namespace {

using Clock = std::chrono::steady_clock;

// Counts the payload without its 4-byte length prefix. Poll's packet buffer has this size, which
// is why Packet can copy any accepted length into it.
constexpr size_t kMaxPayload = 4096;
constexpr size_t kQueueLimit = 16384;
// The hello puts 6 bytes before the identity, so the largest is 4086 bytes and stays within
// kMaxPayload.
constexpr size_t kMaxIdentity = 4080;
// One type byte, eight of frame number, four of input and four of hash.
constexpr size_t kFrameMessage = 17;
constexpr uint16_t kInputMask = 0x0FFF;
// Bounds the time spent in one Pump when the peer sends quickly: four reads of 4096 bytes at most.
constexpr int kReadsPerPump = 4;

constexpr const char* kInvalidOpen = "Invalid netplay endpoint, identity or timeout (100..60000 ms)";
constexpr const char* kNoColon = "Netplay endpoint must be a numeric IPv4 address:port";
constexpr const char* kBadPort = "Invalid netplay port";
constexpr const char* kNoLog = "Cannot create netplay log";
constexpr const char* kNotIPv4 = "Use a numeric IPv4 address for netplay";
constexpr const char* kNoSocket = "Cannot create netplay socket";
constexpr const char* kNoConfigure = "Cannot configure netplay socket";
constexpr const char* kNoListen = "Cannot listen on netplay endpoint";
constexpr const char* kNoConnect = "Cannot connect to netplay host";
constexpr const char* kQueueFull = "Netplay packet queue exceeded";
constexpr const char* kSendFailed = "Netplay send failed / peer disconnected";
constexpr const char* kReceiveFull = "Netplay receive queue exceeded";
constexpr const char* kDisconnected = "Netplay peer disconnected";
constexpr const char* kBadLength = "Invalid netplay packet length";
constexpr const char* kBadFrame = "Invalid local netplay frame";
constexpr const char* kTimedOut = "Netplay timed out waiting for peer";
constexpr const char* kAcceptFailed = "Netplay accept failed";
constexpr const char* kNoConfigureAccepted = "Cannot configure accepted netplay socket";
constexpr const char* kPollFailed = "Netplay connect polling failed";
constexpr const char* kRefused = "Netplay connection refused";
constexpr const char* kBadHello = "Incompatible netplay protocol or player roles";
constexpr const char* kMismatch = "Netplay build, ROM, settings or initial state mismatch";
constexpr const char* kBadLocalInput = "Invalid local netplay input bits";
constexpr const char* kBadOrder = "Unexpected netplay message or frame order";
constexpr const char* kBadRemoteInput = "Invalid remote netplay input bits";
constexpr const char* kDivergence = "Netplay state divergence detected";

// Most significant byte first, whatever the machine's own order: 0x01020304 goes out as 01 02 03
// 04.
void Put32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

uint32_t Get32(const uint8_t* in) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

// The port text: 1 to 5 decimal digits with a value of 1 to 65535.
bool ParsePort(const std::string& text, uint16_t& port) {
    // Five digits reach 99999 at most, so the sum below cannot overflow before the range check.
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

struct NetSession::Impl {
    netsock::Handle connection = netsock::kInvalid;
    netsock::Handle listener = netsock::kInvalid;
    bool winsockStarted = false;  // no socket library start-up on this platform
    bool host = false;
    bool connected = false;
    bool helloSent = false;
    bool running = false;
    // Set while the current frame's message has been queued but the frame is not yet agreed, so
    // that repeated Poll calls send it only once.
    bool frameQueued = false;
    bool failed = false;
    // The frame being agreed on; it starts at 0 and goes up by one each time Poll returns 1.
    uint64_t frame = 0;
    uint16_t localInput = 0;
    uint32_t timeoutMs = 10000;
    std::string identity;
    std::string error;
    std::string status = "Connecting";
    std::vector<uint8_t> sendQueue;
    std::vector<uint8_t> receiveBuffer;
    // Restarted by Open, by a connection made in Connect, by an accepted hello and by each agreed
    // frame. Time the caller spends between polls counts against the limit too.
    Clock::time_point lastProgress = Clock::now();
    std::FILE* log = nullptr;

    Impl() {
        // Both are capped, so one reservation keeps the exchange free of allocation.
        sendQueue.reserve(kQueueLimit);
        receiveBuffer.reserve(kQueueLimit);
    }

    ~Impl() {
        netsock::Close(connection);
        netsock::Close(listener);
        if (log) std::fclose(log);
    }

    void Fail(const char* text) {
        // Only the first cause is kept; a later one would hide what really ended the session.
        if (failed) return;
        error = text;
        status = text;
        failed = true;
        Note(text, frame, 0);
        netsock::Close(connection);
        netsock::Close(listener);
    }

    void Note(const char* name, uint64_t at, uint32_t value) {
        if (!log) return;
        std::fprintf(log, "%s %llu %08x\n", name, static_cast<unsigned long long>(at), value);
        // Flushed line by line, so the log is complete up to the last event even if the program
        // ends abruptly.
        std::fflush(log);
    }

    // Appends a length prefix and the payload, or nothing at all: the limits are checked before
    // the first insert. A 17-byte frame message takes 21 bytes of the queue.
    bool Queue(const uint8_t* payload, size_t size) {
        if (size == 0 || size > kMaxPayload || sendQueue.size() + size + 4 > kQueueLimit) {
            Fail(kQueueFull);
            return false;
        }
        uint8_t header[4];
        Put32(header, static_cast<uint32_t>(size));
        sendQueue.insert(sendQueue.end(), header, header + 4);
        sendQueue.insert(sendQueue.end(), payload, payload + size);
        return true;
    }

    // A whole packet, or a header that Packet will refuse, is at the front.
    bool PacketReady() const {
        if (receiveBuffer.size() < 4) return false;
        const uint32_t length = Get32(receiveBuffer.data());
        // A bad length counts as ready so that Pump lets Packet report it, instead of reporting a
        // disconnect.
        if (length == 0 || length > kMaxPayload) return true;
        return receiveBuffer.size() >= size_t{length} + 4;
    }

    bool Pump() {
        while (!sendQueue.empty()) {
            const long sent = netsock::Send(connection, sendQueue.data(), sendQueue.size());
            if (sent == netsock::kWouldBlock) break;
            if (sent < 0) {
                Fail(kSendFailed);
                return false;
            }
            // The socket may take only part of the queue; the rest stays at the front and goes out
            // next, keeping the byte order.
            sendQueue.erase(sendQueue.begin(), sendQueue.begin() + sent);
        }
        uint8_t chunk[kMaxPayload];
        for (int read = 0; read < kReadsPerPump; ++read) {
            const long got = netsock::Receive(connection, chunk, sizeof chunk);
            if (got == netsock::kWouldBlock) return true;
            if (got == netsock::kClosed) {
                // Packets already here are still delivered; a part of one
                // never completes once the peer has closed.
                if (PacketReady()) return true;
                Fail(kDisconnected);
                return false;
            }
            if (got < 0) {
                Fail(kDisconnected);
                return false;
            }
            // Tested before the insert, so the buffer never outgrows the capacity reserved in the
            // constructor.
            if (receiveBuffer.size() + static_cast<size_t>(got) > kQueueLimit) {
                Fail(kReceiveFull);
                return false;
            }
            receiveBuffer.insert(receiveBuffer.end(), chunk, chunk + got);
        }
        return true;
    }

    // out holds kMaxPayload bytes.
    bool Packet(uint8_t* out, size_t& size) {
        // False means either that more bytes are needed or that the session has failed; callers
        // look at failed to tell which.
        if (receiveBuffer.size() < 4) return false;
        const uint32_t length = Get32(receiveBuffer.data());
        if (length == 0 || length > kMaxPayload) {
            Fail(kBadLength);
            return false;
        }
        if (receiveBuffer.size() < size_t{length} + 4) return false;
        std::memcpy(out, receiveBuffer.data() + 4, length);
        size = length;
        // Only this packet is removed. One read may bring several, such as the hello and the first
        // frame message, and the later ones must stay for the next call.
        receiveBuffer.erase(receiveBuffer.begin(), receiveBuffer.begin() + 4 + length);
        return true;
    }

    bool TimedOut() const {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - lastProgress);
        // Widened to 64 bits before multiplying: the default 10000 ms is 10,000,000,000 ns, more
        // than 32 bits hold.
        return elapsed.count() > static_cast<int64_t>(timeoutMs) * 1000000;
    }

    // 0 still waiting, 1 connected, 2 failed.
    int Connect() {
        if (host) {
            netsock::Handle accepted = netsock::kInvalid;
            switch (netsock::AcceptPeer(listener, accepted)) {
            case netsock::Accept::WouldBlock: return 0;
            case netsock::Accept::Failed: Fail(kAcceptFailed); return 2;
            case netsock::Accept::Done: break;
            }
            connection = accepted;
            netsock::Close(listener);  // no second peer
            // An accepted socket does not inherit non-blocking mode on every platform, and without
            // it a read in Pump could stall the caller.
            if (!netsock::SetNonBlocking(connection)) {
                Fail(kNoConfigureAccepted);
                return 2;
            }
        } else {
            switch (netsock::CheckConnect(connection)) {
            case netsock::Completion::Waiting: return 0;
            case netsock::Completion::PollFailed: Fail(kPollFailed); return 2;
            case netsock::Completion::Refused: Fail(kRefused); return 2;
            case netsock::Completion::Connected: break;
            }
        }
        connected = true;
        // The hello exchange gets a full time limit of its own, not what waiting for the
        // connection left over.
        lastProgress = Clock::now();
        return 1;
    }

    bool SendHello() {
        // Layout: type 1, the number 1 in four bytes, the sender's player index, then the
        // identity. Open has already capped the identity, so the copy fits.
        uint8_t hello[6 + kMaxIdentity];
        hello[0] = 1;
        Put32(hello + 1, 1);
        hello[5] = host ? 0 : 1;
        std::memcpy(hello + 6, identity.data(), identity.size());
        if (!Queue(hello, 6 + identity.size())) return false;
        helloSent = true;
        return true;
    }

    bool CheckHello(const uint8_t* packet, size_t size) {
        // The size test comes first so that the fixed fields can be read. The peer must hold the
        // other role: two hosts, or two joining sides, are refused.
        if (size < 6 || packet[0] != 1 || Get32(packet + 1) != 1 || packet[5] != (host ? 1 : 0)) {
            Fail(kBadHello);
            return false;
        }
        // Lengths are compared first, which keeps memcmp within both buffers; the identities must
        // then match byte for byte.
        if (size - 6 != identity.size() || std::memcmp(packet + 6, identity.data(), identity.size()) != 0) {
            Fail(kMismatch);
            return false;
        }
        return true;
    }
};

NetSession::NetSession() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying impl_ needs the complete Impl type.
NetSession::~NetSession() = default;

const std::string& NetSession::Error() const { return impl_->error; }
const std::string& NetSession::Status() const { return impl_->status; }
int NetSession::Player() const { return impl_->host ? 0 : 1; }

bool NetSession::Open(const std::string& endpoint, bool host, const std::string& identity,
                      uint32_t timeoutMs, const std::string& logPath, std::string& error) {
    Impl& s = *impl_;
    // Besides handing the text to the caller, this marks the session failed, so a Poll after a
    // refused Open returns 2 without touching the network.
    auto refuse = [&](const char* text) {
        s.Fail(text);
        error = text;
        return false;
    };
    if (endpoint.empty() || identity.empty() || identity.size() > kMaxIdentity || timeoutMs < 100 ||
        timeoutMs > 60000)
        return refuse(kInvalidOpen);
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos) return refuse(kNoColon);
    uint16_t port = 0;
    if (!ParsePort(endpoint.substr(colon + 1), port)) return refuse(kBadPort);
    s.host = host;
    s.identity = identity;
    s.timeoutMs = timeoutMs;
    if (!logPath.empty()) {
        // Opened before the address is parsed and the socket made, so refusals from there on reach
        // the log. An existing file is emptied.
        s.log = std::fopen(logPath.c_str(), "w");
        if (!s.log) return refuse(kNoLog);
    }
    netsock::Address address;
    address.port = port;
    if (!netsock::ParseIPv4(endpoint.substr(0, colon), address.ip)) return refuse(kNotIPv4);
    s.connection = netsock::OpenTcp();
    if (s.connection == netsock::kInvalid) return refuse(kNoSocket);
    // Must come before StartConnect, so that connecting can be left pending for Poll to finish.
    if (!netsock::SetNonBlocking(s.connection)) return refuse(kNoConfigure);
    if (host) {
        if (!netsock::Listen(s.connection, address)) return refuse(kNoListen);
        s.listener = s.connection;
        // The handle now belongs to listener alone; left in both fields, it would be closed twice.
        // Connect fills connection again with the accepted peer.
        s.connection = netsock::kInvalid;
        s.status = "Waiting for player 2";
        s.lastProgress = Clock::now();
        s.Note("listen", 0, 0);
        return true;
    }
    switch (netsock::StartConnect(s.connection, address)) {
    // A connection made at once skips the Connect step in Poll; a pending one leaves connected
    // false.
    case netsock::Connect::Done: s.connected = true; break;
    case netsock::Connect::Pending: break;
    case netsock::Connect::Failed: return refuse(kNoConnect);
    }
    s.lastProgress = Clock::now();
    s.Note("connect", 0, 0);
    return true;
}

// Returns 0 while waiting, 1 when the frame is agreed and 2 on failure. The two entries of out are
// written only with 1. Both sides must pass the same value of complete for a frame, as it selects
// the message type.
int NetSession::Poll(uint64_t frame, uint16_t input, uint32_t hash, uint16_t* out, bool complete) {
    Impl& s = *impl_;
    if (s.failed) return 2;
    if (frame != s.frame) {
        s.Fail(kBadFrame);
        return 2;
    }
    // Before any network work: a message read only after the limit still fails.
    if (s.TimedOut()) {
        s.Fail(kTimedOut);
        return 2;
    }
    if (!s.connected) {
        const int step = s.Connect();
        if (step != 1) return step;
    }
    if (!s.helloSent && s.sendQueue.empty()) {
        // Frame messages are small and each side waits for the other's, so letting TCP hold them
        // back to gather more data would delay every frame.
        netsock::SetNoDelay(s.connection);
        if (!s.SendHello()) return 2;
    }
    if (!s.Pump()) return 2;

    uint8_t packet[kMaxPayload];
    size_t size = 0;
    if (!s.running) {
        if (!s.Packet(packet, size)) return s.failed ? 2 : 0;
        if (!s.CheckHello(packet, size)) return 2;
        s.running = true;
        s.status = "Running";
        s.Note("ready", frame, hash);
        s.lastProgress = Clock::now();
    }

    if (!s.frameQueued) {
        if (input > kInputMask) {
            s.Fail(kBadLocalInput);
            return 2;
        }
        // Fixed for the frame once sent; a different input passed by a repeated Poll is ignored.
        s.localInput = input;
        uint8_t message[kFrameMessage];
        message[0] = complete ? 3 : 2;
        // The 64-bit frame number travels as two halves, the high one first.
        Put32(message + 1, static_cast<uint32_t>(frame >> 32));
        Put32(message + 5, static_cast<uint32_t>(frame));
        Put32(message + 9, input);
        Put32(message + 13, hash);
        if (!s.Queue(message, sizeof message)) return 2;
        s.frameQueued = true;
    }
    // Sends the message just queued within this same call, instead of leaving it for the next
    // Poll.
    if (!s.Pump()) return 2;
    // The peer's message is taken only once this side's own has gone out.
    if (!s.sendQueue.empty()) return 0;

    if (!s.Packet(packet, size)) return s.failed ? 2 : 0;
    // The peer may already have agreed this frame and sent its next message, but that one lies
    // behind this one in the buffer, so any other number here is an error.
    if (size != kFrameMessage || packet[0] != (complete ? 3 : 2) ||
        ((uint64_t{Get32(packet + 1)} << 32) | Get32(packet + 5)) != frame) {
        s.Fail(kBadOrder);
        return 2;
    }
    const uint32_t peerInput = Get32(packet + 9);
    if (peerInput > kInputMask) {
        s.Fail(kBadRemoteInput);
        return 2;
    }
    // Compared before the inputs are handed out, so a frame on which the two states differ is
    // never granted.
    if (Get32(packet + 13) != hash) {
        s.Fail(kDivergence);
        return 2;
    }
    // Indexed by player, not by local and remote, so both machines receive the same pair: the
    // host's input in out[0] and the other side's in out[1].
    const int me = s.host ? 0 : 1;
    out[me] = s.localInput;
    out[1 - me] = static_cast<uint16_t>(peerInput);
    s.Note(complete ? "complete" : "frame", frame, hash);
    // From here on Poll accepts only the next frame number; clearing frameQueued lets that frame's
    // message be built.
    ++s.frame;
    s.frameQueued = false;
    s.lastProgress = Clock::now();
    return 1;
}

}  // namespace port
