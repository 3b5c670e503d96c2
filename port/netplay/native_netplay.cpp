/*
 * Opens the two-player link and runs its lockstep exchange as a state machine that the caller
 * steps by polling. Open checks the arguments, then starts to listen or connect without waiting.
 * Poll carries the session through connection, hello and one message each way per frame, and
 * returns 0 where it would otherwise have to wait. Progress lives in the flags of the shared Impl,
 * so a repeated call resumes where the last one stopped. The first failure is final: later polls
 * return 2.
 */
#include "port/netplay/native_netplay.h"

#include "port/netplay/native_netplay_impl.h"
#include "port/option_values.h"

namespace port {
using namespace netwire;
namespace {

constexpr char kBadTimeout[] = "Invalid netplay timeout (100..60000 ms)";

// The port text: 1 to 5 decimal digits with a value of 1 to 65535.
bool ParsePort(const std::string& text, uint16_t& port) {
    // Five digits at most keep the value at or below 99999, so the sum cannot overflow. "00080"
    // gives 80, while "65536" passes the digit test and falls to the range check.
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

NetSession::NetSession() : impl_(std::make_unique<Impl>()) {}
NetSession::~NetSession() = default;

const std::string& NetSession::Error() const { return impl_->error; }
const std::string& NetSession::Status() const { return impl_->status; }
int NetSession::Player() const { return impl_->host ? 0 : 1; }
bool NetSession::LogFailed() const { return impl_->log.Failed(); }
std::string NetSession::LogFailure() const { return impl_->log.Failure(); }
bool NetSession::CloseLog(std::string& error) { return impl_->log.Close(error); }

bool NetSession::Open(const std::string& endpoint, bool host, const std::string& identity,
                      uint32_t timeoutMs, const std::string& logPath, std::string& error) {
    Impl& s = *impl_;
    // Marks the session failed as well as filling `error`, so a Poll after a refused Open returns
    // 2.
    auto refuse = [&](const char* text) {
        s.Fail(text);
        error = text;
        return false;
    };
    // A value the player gave is named with its option, so the line says
    // which of them to mend.
    const char* option = host ? "--net-host" : "--net-join";
    auto refuseValue = [&](const char* name, const std::string& value, const char* text) {
        const std::string line = std::string(name) + ": " + Quoted(value) + ": " + text;
        s.Fail(line.c_str());
        error = line;
        return false;
    };
    if (endpoint.empty() || identity.empty() || identity.size() > kMaxIdentity) return refuse(kInvalidOpen);
    if (timeoutMs < 100 || timeoutMs > 60000)
        return refuseValue("--net-timeout", std::to_string(timeoutMs), kBadTimeout);
    // Splits at the last colon; an earlier one stays in the address part and is left to ParseIPv4.
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos) return refuseValue(option, endpoint, kNoColon);
    uint16_t port = 0;
    if (!ParsePort(endpoint.substr(colon + 1), port)) return refuseValue(option, endpoint, kBadPort);
    s.host = host;
    s.identity = identity;
    s.timeoutMs = timeoutMs;
    if (!logPath.empty()) {
        std::string why;
        // Opened before the socket, so that socket failures below are noted in it. Refusals above
        // this point leave no log line.
        if (!s.log.Open(logPath, why)) {
            why = "--net-log: " + why;
            return refuse(why.c_str());
        }
    }
    netsock::Address address;
    address.port = port;
    if (!netsock::ParseIPv4(endpoint.substr(0, colon), address.ip)) return refuseValue(option, endpoint, kNotIPv4);
    s.connection = netsock::OpenTcp();
    if (s.connection == netsock::kInvalid) return refuse(kNoSocket);
    if (!netsock::SetNonBlocking(s.connection)) return refuse(kNoConfigure);
    if (host) {
        if (!netsock::Listen(s.connection, address)) return refuse(kNoListen);
        // The handle moves to `listener`, and `connection` stays kInvalid until Connect accepts a
        // peer into it.
        s.listener = s.connection;
        s.connection = netsock::kInvalid;
        s.status = "Waiting for player 2";
        s.lastProgress = Clock::now();
        s.Note("listen", 0, 0);
        return true;
    }
    // Kept because Connect needs it for a new attempt after a refusal.
    s.address = address;
    switch (netsock::StartConnect(s.connection, address)) {
    case netsock::Connect::Done: s.connected = true; break;
    case netsock::Connect::Pending: break;
    case netsock::Connect::Failed: return refuse(kNoConnect);
    }
    s.lastProgress = Clock::now();
    s.Note("connect", 0, 0);
    return true;
}

int NetSession::Poll(uint64_t frame, uint16_t input, uint32_t hash, uint16_t* out, bool complete) {
    Impl& s = *impl_;
    if (s.failed) return 2;
    // The caller counts frames from 0 in step with the session: the same number again after a 0,
    // the next one only after a 1.
    if (frame != s.frame) {
        s.Fail(kBadFrame);
        return 2;
    }
    // Before any network work: a message read only after the limit still fails.
    if (s.TimedOut()) {
        s.Fail(s.refused && !s.connected ? kRefused : kTimedOut);
        return 2;
    }
    if (!s.connected) {
        const int step = s.Connect();
        if (step != 1) return step;
    }
    // Sent once, as the first packet on the link. The no-delay setting comes first because the
    // small lockstep messages should not be held back for batching.
    if (!s.helloSent && s.sendQueue.empty()) {
        netsock::SetNoDelay(s.connection);
        if (!s.SendHello()) return 2;
    }
    if (!s.Pump()) return 2;

    uint8_t packet[kMaxPayload];
    size_t size = 0;
    if (!s.running) {
        // Packet also returns false after a bad length, having called Fail; `failed` tells that
        // from a packet still on its way.
        if (!s.Packet(packet, size)) return s.failed ? 2 : 0;
        if (!s.CheckHello(packet, size)) return 2;
        s.running = true;
        s.status = "Running";
        s.Note("ready", frame, hash);
        s.lastProgress = Clock::now();
    }

    // The input is taken once per frame. Later polls of the same frame ignore theirs, but compare
    // the peer's message with their own `hash` and `complete`, so those must not change.
    if (!s.frameQueued) {
        if (input > kInputMask) {
            s.Fail(kBadLocalInput);
            return 2;
        }
        s.localInput = input;
        uint8_t message[kFrameMessage];
        message[0] = complete ? 3 : 2;
        Put32(message + 1, static_cast<uint32_t>(frame >> 32));
        Put32(message + 5, static_cast<uint32_t>(frame));
        Put32(message + 9, input);
        Put32(message + 13, hash);
        if (!s.Queue(message, sizeof message)) return 2;
        s.frameQueued = true;
    }
    // Pumps again so the message just queued can leave, and the frame perhaps be agreed, within
    // this same call.
    if (!s.Pump()) return 2;
    // The peer's message is taken only once this side's own has gone out.
    if (!s.sendQueue.empty()) return 0;

    if (!s.Packet(packet, size)) return s.failed ? 2 : 0;
    // The size is tested first, which keeps the reads up to byte 16 within the received packet.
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
    if (Get32(packet + 13) != hash) {
        s.Fail(kDivergence);
        return 2;
    }
    // `out` is written only after every check has passed, and in the same order on both sides:
    // host first.
    const int me = s.host ? 0 : 1;
    out[me] = s.localInput;
    out[1 - me] = static_cast<uint16_t>(peerInput);
    s.Note(complete ? "complete" : "frame", frame, hash);
    ++s.frame;
    s.frameQueued = false;
    s.lastProgress = Clock::now();
    return 1;
}

}  // namespace port
