// The link: opening, framing, failure recording and peers that misbehave,
// against a scripted peer on the loopback.
#include <fcntl.h>
#include <sys/socket.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "port/netplay/native_netplay.h"
#include "port/platform/net_socket.h"
#include "tests/port/netplay/netplay_peer.h"

using namespace nettest;
using port::NetSession;

namespace {

struct OpenCase {
    const char* name;
    std::string endpoint;  // "@" stands for a free loopback port
    // The identity passed is this many 'i' characters; 4080 is accepted and 4081 refused.
    size_t identitySize;
    uint32_t timeoutMs;
    std::string error;  // empty: accepted
};

// A refusal of a value the player gave: its option, the value, the reason.
std::string Named(const char* option, const std::string& value, const char* why) {
    // For a time-out of 99 this gives --net-timeout: "99": Invalid netplay timeout (100..60000
    // ms).
    return std::string(option) + ": \"" + value + "\": " + why;
}

TEST(NetplayOpen, RefusesBadArgumentsAndAcceptsTheLimits) {
    const std::string port = std::to_string(FreePort());
    const char* const kInvalid = "Invalid netplay endpoint, identity or timeout (100..60000 ms)";
    const char* const kTimeout = "Invalid netplay timeout (100..60000 ms)";
    const char* const kBadPort = "Invalid netplay port";
    const char* const kNotIPv4 = "Use a numeric IPv4 address for netplay";
    // The limits are tried from both sides: 100 and 60000 pass, 99 and 60001 do not. A port may
    // have up to five digits, so 00080 passes while 000080 is refused although its value is the
    // same. The rows with a bad address carry a good port, so the address alone is at fault.
    // Option names read --net-join because each case opens as a joiner.
    const OpenCase cases[] = {
        {"plain", "127.0.0.1:" + port, 20, 30000, ""},
        {"leading zeros", "127.0.0.1:00080", 20, 30000, ""},
        {"shortest time-out", "127.0.0.1:" + port, 20, 100, ""},
        {"longest time-out", "127.0.0.1:" + port, 20, 60000, ""},
        {"longest identity", "127.0.0.1:" + port, 4080, 30000, ""},
        {"empty endpoint", "", 20, 30000, kInvalid},
        {"empty identity", "127.0.0.1:" + port, 0, 30000, kInvalid},
        {"identity too long", "127.0.0.1:" + port, 4081, 30000, kInvalid},
        {"time-out too short", "127.0.0.1:" + port, 20, 99, Named("--net-timeout", "99", kTimeout)},
        {"time-out too long", "127.0.0.1:" + port, 20, 60001, Named("--net-timeout", "60001", kTimeout)},
        {"no colon", "127.0.0.1", 20, 30000,
         Named("--net-join", "127.0.0.1", "Netplay endpoint must be a numeric IPv4 address:port")},
        {"colon at the end", "127.0.0.1:", 20, 30000, Named("--net-join", "127.0.0.1:", kBadPort)},
        {"six digits", "127.0.0.1:000080", 20, 30000, Named("--net-join", "127.0.0.1:000080", kBadPort)},
        {"port 0", "127.0.0.1:0", 20, 30000, Named("--net-join", "127.0.0.1:0", kBadPort)},
        {"port too high", "127.0.0.1:65536", 20, 30000, Named("--net-join", "127.0.0.1:65536", kBadPort)},
        {"port with a letter", "127.0.0.1:8o", 20, 30000, Named("--net-join", "127.0.0.1:8o", kBadPort)},
        {"signed port", "127.0.0.1:+80", 20, 30000, Named("--net-join", "127.0.0.1:+80", kBadPort)},
        {"host name", "localhost:" + port, 20, 30000, Named("--net-join", "localhost:" + port, kNotIPv4)},
        {"empty address", ":" + port, 20, 30000, Named("--net-join", ":" + port, kNotIPv4)},
        {"IPv6", "::1:" + port, 20, 30000, Named("--net-join", "::1:" + port, kNotIPv4)},
        {"short dotted form", "127.1:" + port, 20, 30000, Named("--net-join", "127.1:" + port, kNotIPv4)},
        // Shown on one line, however the value looks.
        {"a line end in it", "127.0.0.1:80\n", 20, 30000, Named("--net-join", "127.0.0.1:80\\n", kBadPort)},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        NetSession session;
        std::string error;
        const bool ok = session.Open(c.endpoint, false, std::string(c.identitySize, 'i'), c.timeoutMs, "", error);
        // Neither value is a legal input, so a write by the refused session would be seen.
        uint16_t out[2] = {0xAAAA, 0xBBBB};
        if (c.error.empty()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(error, "");
            EXPECT_EQ(session.Status(), "Connecting");
            EXPECT_EQ(session.Player(), 1);
        } else {
            EXPECT_FALSE(ok);
            // The same text must come back through the error argument, Error() and Status(),
            // whichever of them a caller shows.
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(session.Error(), c.error);
            EXPECT_EQ(session.Status(), c.error);
            // A refused session stays dead.
            EXPECT_EQ(session.Poll(0, 0, 0, out, false), 2);
            EXPECT_EQ(session.Error(), c.error);
            EXPECT_EQ(out[0], 0xAAAA);
        }
    }
}

TEST(NetplayOpen, LogIsCreatedBeforeTheAddressIsRead) {
    const std::string log = TempPath("ipv6.log");
    NetSession session;
    std::string error;
    EXPECT_FALSE(session.Open("::1:7000", true, kIdentity, 1000, log, error));
    const std::string refusal = "--net-host: \"::1:7000\": Use a numeric IPv4 address for netplay";
    EXPECT_EQ(error, refusal);
    // The refusal itself stands in the log, so the file must be open before the endpoint is
    // parsed. The frame and hash columns are zero, as no frame was reached.
    EXPECT_EQ(ReadText(log), refusal + " 0 00000000\n");
    // The role is taken over even when the opening is refused; an unopened session would say 1.
    EXPECT_EQ(session.Player(), 0);
    std::remove(log.c_str());
}

TEST(NetplayOpen, LogThatCannotBeCreatedRefuses) {
    // A file stands where the log's folder should be.
    const std::string plain = TempPath("plain");
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // session tries to use it as a folder.
    std::ofstream(plain) << "a file";
    NetSession session;
    std::string error;
    EXPECT_FALSE(session.Open("127.0.0.1:7000", true, kIdentity, 1000, plain + "/x.log", error));
    // The message ends with the system's own reason, here the one for a path that runs through a
    // plain file.
    EXPECT_EQ(error, "--net-log: cannot write " + plain + "/x.log: Not a directory");
    std::remove(plain.c_str());
}

TEST(NetplayOpen, HostListensOnceAndDestructionReleasesTheEndpoint) {
    const uint16_t port = FreePort();
    const std::string log = TempPath("listen.log");
    {
        NetSession first;
        std::string error;
        ASSERT_TRUE(first.Open(Endpoint(port), true, kIdentity, 1000, log, error)) << error;
        EXPECT_EQ(first.Status(), "Waiting for player 2");
        EXPECT_EQ(first.Player(), 0);
        EXPECT_EQ(ReadText(log), "listen 0 00000000\n");

        NetSession second;
        // Refused because the first session still holds the port; both live in this block so that
        // the port is free again after it.
        EXPECT_FALSE(second.Open(Endpoint(port), true, kIdentity, 1000, "", error));
        EXPECT_EQ(error, "Cannot listen on netplay endpoint");
    }
    NetSession again;
    std::string error;
    // Opening the same port again succeeds only if destroying the first session closed its
    // listening socket.
    EXPECT_TRUE(again.Open(Endpoint(port), true, kIdentity, 1000, "", error)) << error;
    std::remove(log.c_str());
}

TEST(NetplayOpen, DestructionClosesTheConnection) {
    Listener listener;
    // Declared outside the block so that this end of the connection outlives the joiner and can
    // watch it close.
    Peer host;
    {
        NetSession joiner;
        std::string error;
        ASSERT_TRUE(joiner.Open(Endpoint(listener.port()), false, kIdentity, 1000, "", error)) << error;
        host = listener.Accept();
        uint16_t out[2];
        EXPECT_EQ(PollFew(joiner, 0, 0, 0, out), 0);
        // Reading the hello off empties the stream, so the next thing to be received is its end.
        EXPECT_EQ(host.ReadPacket(), HelloPayload(1, kIdentity));
    }
    // The stream's end (0), not the peer's wait running out (-1).
    char byte = 0;
    EXPECT_EQ(recv(host.fd(), &byte, 1, 0), 0) << std::strerror(errno);
}

TEST(NetplayOpen, UnopenedSessionClosesNothing) {
    // Descriptor 0 is a valid one. A session whose unset handle were 0 instead of an invalid value
    // would close standard input when destroyed, and F_GETFD would then return -1.
    const int before = fcntl(0, F_GETFD);
    {
        NetSession session;
        EXPECT_EQ(session.Status(), "Connecting");
        EXPECT_EQ(session.Error(), "");
        EXPECT_EQ(session.Player(), 1);
    }
    EXPECT_EQ(fcntl(0, F_GETFD), before);  // descriptor 0 is still what it was
}

// Both sides are often started together: a joiner refused before its host
// listens tries again until its time-out, and only then fails, with the
// refusal's text.
TEST(NetplayOpen, JoinerBeforeItsHostKeepsTryingUntilTheTimeOut) {
    const std::string log = TempPath("refused.log");
    NetSession alone;
    std::string error;
    const auto start = std::chrono::steady_clock::now();  // the time-out counts from the opening
    // Nothing listens on this port, so the attempts are refused. Opening still succeeds, because a
    // refusal only counts once the 400 ms have run out.
    ASSERT_TRUE(alone.Open(Endpoint(FreePort()), false, kIdentity, 400, log, error)) << error;
    uint16_t out[2];
    EXPECT_EQ(PollUntil(alone, 0, 0, 0, out, false, 3000), 2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(alone.Error(), "Netplay connection refused");
    // The retries leave no trace: one connect line and one failure line, however many attempts
    // were made.
    EXPECT_EQ(ReadText(log), "connect 0 00000000\nNetplay connection refused 0 00000000\n");
    std::remove(log.c_str());

    // A host that comes after a few refusals is reached.
    const uint16_t port = FreePort();
    NetSession early;
    ASSERT_TRUE(early.Open(Endpoint(port), false, kIdentity, 5000, "", error)) << error;
    const auto late = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < late) {
        // During these 600 ms the refusals must stay hidden behind 0, since the time-out of 5000
        // ms is still far off.
        ASSERT_EQ(early.Poll(0, 0, 0, out, false), 0) << early.Error();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Lets bind take the port even if an earlier connection on it still lingers in the system.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = Loopback(port);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    Peer host;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (host.fd() < 0 && std::chrono::steady_clock::now() < until) {
        // One thread drives both ends, so the joiner has to be polled between the waits or it
        // would never make its next attempt.
        ASSERT_EQ(early.Poll(0, 0, 0, out, false), 0) << early.Error();
        pollfd entry{listener, POLLIN, 0};
        // accept is called only when a connection is pending, so it cannot block and keep the
        // joiner from its turns.
        if (poll(&entry, 1, 5) == 1) host = Peer(accept(listener, nullptr, nullptr));
    }
    // Closes the listening socket only; the accepted connection has its own descriptor and stays
    // open.
    close(listener);
    ASSERT_GE(host.fd(), 0);
    EXPECT_EQ(PollFew(early, 0, 0, 0, out), 0) << early.Error();
    EXPECT_EQ(host.ReadPacket(), HelloPayload(1, kIdentity));
}

TEST(NetplayOpen, HostWithNoJoinerTimesOut) {
    NetSession session;
    std::string error;
    ASSERT_TRUE(session.Open(Endpoint(FreePort()), true, kIdentity, 150, "", error));
    const auto start = std::chrono::steady_clock::now();
    uint16_t out[2];
    // No one ever connects, so the wait for a joiner has to end by itself, with the same text as a
    // peer that stalls later.
    EXPECT_EQ(PollUntil(session, 0, 0, 0, out), 2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(session.Error(), "Netplay timed out waiting for peer");
}

// What the scripted joiner sends first, and the host's answer.
struct BadPeerCase {
    const char* name;
    Bytes bytes;
    const char* error;
};

TEST(NetplayBadPeer, FirstPacketsFailWithTheirText) {
    // The first four bytes are read as a big-endian length. "GET " is 0x47455420, more than a
    // billion, so the text fails on its length before its content is looked at.
    const Bytes garbage{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '0', '\r', '\n', '\r', '\n'};
    std::string otherIdentity = kIdentity;
    // Flips a bit in the last byte, so a comparison that stopped before the end would accept it.
    otherIdentity.back() ^= 1;
    // Lengths from 1 to 4096 are legal, and the rows try 0, 4096 and 4097. The largest hello is
    // 4090 bytes of identity after 6 bytes of fixed fields. Protocol version and role are judged
    // before the identity. The flood's bytes would also make an impossible length, 0x11111111, but
    // the limit on queued bytes is expected to answer first.
    const BadPeerCase cases[] = {
        {"zero length", Bytes{0, 0, 0, 0, 1}, "Invalid netplay packet length"},
        {"length 4097", Bytes{0, 0, 0x10, 0x01} + Bytes(4097, 0), "Invalid netplay packet length"},
        {"text for a header", garbage, "Invalid netplay packet length"},
        {"garbage packet", Framed(Bytes{9, 8, 7, 6, 5, 4, 3}), "Incompatible netplay protocol or player roles"},
        {"short hello", Framed(Bytes{1, 0, 0, 0, 1}), "Incompatible netplay protocol or player roles"},
        {"version 2", Framed(HelloPayload(1, kIdentity, 2)), "Incompatible netplay protocol or player roles"},
        {"a second host", Framed(HelloPayload(0, kIdentity)), "Incompatible netplay protocol or player roles"},
        {"frame first", Framed(FramePayload(2, 0, 0, 0)), "Incompatible netplay protocol or player roles"},
        {"identity one byte off", Framed(HelloPayload(1, otherIdentity)), "Netplay build, ROM, settings or initial state mismatch"},
        {"identity one byte longer", Framed(HelloPayload(1, kIdentity + "x")), "Netplay build, ROM, settings or initial state mismatch"},
        // A 4096-byte payload is taken whole: it fails on its content, not its length.
        {"largest packet", Framed(HelloPayload(1, std::string(4090, 'i'))), "Netplay build, ROM, settings or initial state mismatch"},
        {"hello then a flood", Framed(HelloPayload(1, kIdentity)) + Bytes(40000, 0x11), "Netplay receive queue exceeded"},
    };
    for (const BadPeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostFixture f;
        ASSERT_TRUE(f.Start(5000, "bad.log"));
        f.peer.Send(c.bytes);
        uint16_t out[2] = {7, 7};
        EXPECT_EQ(PollUntil(f.session, 0, 0, 0, out), 2);
        EXPECT_EQ(f.session.Error(), c.error);
        EXPECT_EQ(f.session.Status(), c.error);
        EXPECT_EQ(out[0], 7);
        // One failure line, last; the flood came after an accepted hello.
        const std::string log = ReadText(f.log);
        const std::string failure = std::string(c.error) + " 0 00000000\n";
        // 18 is the length of this listen line, line end included.
        EXPECT_EQ(log.substr(0, 18), "listen 0 00000000\n");
        ASSERT_GE(log.size(), failure.size());
        EXPECT_EQ(log.substr(log.size() - failure.size()), failure);
        // find gives the first occurrence. If it is also where the closing line starts, the text
        // was logged once only.
        EXPECT_EQ(log.find(c.error), log.size() - failure.size());
    }
}

TEST(NetplayBadPeer, PacketSplitOverReadsIsTakenWhenWhole) {
    HostFixture f;
    ASSERT_TRUE(f.Start());
    const Bytes hello = Framed(HelloPayload(1, kIdentity));
    uint16_t out[2];
    // Sends everything but the last byte, one at a time, so the cuts fall inside the four-byte
    // length as well as inside the payload. Up to then the session must neither fail nor count as
    // running.
    for (size_t i = 0; i + 1 < hello.size(); ++i) {
        f.peer.Send(Bytes{hello[i]});
        ASSERT_EQ(PollFew(f.session, 0, 0, 0, out), 0);
        ASSERT_NE(f.session.Status(), "Running") << "after byte " << i;
    }
    f.peer.Send(Bytes{hello.back()});
    // Poll goes on returning 0 after the handshake because the peer sends no frame; the change
    // shows in Status() alone. The loop gives up after about two seconds.
    for (int i = 0; i < 2000 && f.session.Status() != "Running"; ++i) {
        ASSERT_EQ(f.session.Poll(0, 0, 0, out, false), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(f.session.Status(), "Running");
}

TEST(NetplayBadPeer, CloseMidPacketFailsAtOnceNotAtTheTimeOut) {
    HostFixture f;
    // With a time-out of a whole minute, a quick failure can only come from noticing the closed
    // connection.
    ASSERT_TRUE(f.Handshake(0, 0, 60000));
    ASSERT_EQ(f.peer.ReadPacket().size(), 17u);
    const Bytes frame = Framed(FramePayload(2, 0, 0, 0));
    // The framed message is 21 bytes, 4 of length and 17 of payload. Ten bytes carry the full
    // length but only 6 bytes of payload, so the session knows that more is due.
    f.peer.Send(Bytes(frame.begin(), frame.begin() + 10));
    f.peer.Close();
    uint16_t out[2];
    EXPECT_EQ(PollUntil(f.session, 0, 0, 0, out), 2);
    EXPECT_EQ(f.session.Error(), "Netplay peer disconnected");
}

TEST(NetplayBadPeer, CloseWithWholePacketsStillDeliversThem) {
    HostFixture f;
    ASSERT_TRUE(f.Start());
    // Hello, frame 0, then half of frame 1, then the end.
    const Bytes frame1 = Framed(FramePayload(2, 1, 5, 0));
    // The last piece is 8 of frame 1's 21 bytes, and the close follows directly. The end of the
    // stream must not discard the whole packets received ahead of it, and the fragment must not be
    // taken for a frame.
    f.peer.Send(Framed(HelloPayload(1, kIdentity)) + Framed(FramePayload(2, 0, 4, 0)) +
                Bytes(frame1.begin(), frame1.begin() + 8));
    f.peer.Close();
    uint16_t out[2] = {};
    EXPECT_EQ(PollUntil(f.session, 0, 3, 0, out), 1);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
    // Only when frame 1 needs bytes that can no longer come is the disconnection reported.
    EXPECT_EQ(PollUntil(f.session, 1, 0, 0, out), 2);
    EXPECT_EQ(f.session.Error(), "Netplay peer disconnected");
}

TEST(NetplayBadPeer, PeerGoneBeforeTheHelloFailsTheSendWithoutSignal) {
    const uint16_t port = FreePort();
    NetSession session;
    std::string error;
    ASSERT_TRUE(session.Open(Endpoint(port), true, kIdentity, 2000, "", error));
    Peer peer;
    // The system completes this connection from the listen queue before the session has been
    // polled, so the peer can be gone before it is accepted.
    ASSERT_TRUE(peer.Connect(port));
    peer.Reset();
    // Time for the reset to arrive, so that the host's send meets it and the failure text is the
    // one for sending, not the one for a closed stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Accepted after the reset: the hello is the first thing to meet it.
    uint16_t out[2];
    EXPECT_EQ(PollUntil(session, 0, 0, 0, out), 2);
    EXPECT_EQ(session.Error(), "Netplay send failed / peer disconnected");
}

TEST(NetplayBadPeer, SendingToAClosedPeerReturnsFailureInsteadOfRaisingSigpipe) {
    Listener listener;
    Peer peer;
    ASSERT_TRUE(peer.Connect(listener.port()));
    Peer accepted = listener.Accept();
    ASSERT_GE(accepted.fd(), 0);
    accepted.Reset();
    const uint8_t bytes[64] = {};
    long last = 0;
    // The first send may still be taken; the later ones meet the reset, and
    // at least one of them is answered with EPIPE, which would raise SIGPIPE.
    for (int i = 0; i < 8; ++i) {
        // Only the last result is kept, because the earlier ones may differ with the moment the
        // reset arrives. Reaching the check below at all shows that no SIGPIPE ended the process.
        last = port::netsock::Send(peer.fd(), bytes, sizeof bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(last, port::netsock::kFailed);
}

TEST(NetplayFailure, FirstFailureIsKept) {
    HostFixture f;
    ASSERT_TRUE(f.Handshake(0, 0x1234, 5000, "first.log"));
    ASSERT_EQ(f.peer.ReadPacket().size(), 17u);
    // The peer reports 0x9999 for a frame the session hashed as 0x1234, which is a divergence.
    f.peer.Send(Framed(FramePayload(2, 0, 0, 0x9999)));
    uint16_t out[2];
    EXPECT_EQ(PollUntil(f.session, 0, 0, 0x1234, out), 2);
    EXPECT_EQ(f.session.Error(), "Netplay state divergence detected");
    // Another fault afterwards changes nothing.
    EXPECT_EQ(f.session.Poll(5, 0x1000, 0, out, false), 2);
    EXPECT_EQ(f.session.Error(), "Netplay state divergence detected");
    EXPECT_EQ(f.session.Status(), "Netplay state divergence detected");
    // The ready line carries the local hash, while the failure line has zeros in that column and
    // ends the log.
    EXPECT_EQ(ReadText(f.log), "listen 0 00000000\nready 0 00001234\nNetplay state divergence detected 0 00000000\n");
    // Both sockets are closed: the peer sees the end.
    EXPECT_EQ(f.peer.Read(1).size(), 0u);
}

}  // namespace

namespace {

// Linux answers a non-blocking connect with EINPROGRESS; a blocking socket
// gets the refusal at once, which must still come out of the completion
// check rather than the connect.
TEST(NetplaySocket, RefusalReportedByConnectItselfComesOutOfTheCheck) {
    using namespace port::netsock;
    // The socket is left blocking on purpose, so the refusal is already known when StartConnect
    // returns. It must still answer Pending and leave the result to CheckConnect, so callers
    // handle refusals in one place.
    Handle socket = OpenTcp();
    ASSERT_NE(socket, kInvalid);
    Address address;
    ASSERT_TRUE(ParseIPv4("127.0.0.1", address.ip));
    address.port = FreePort();
    EXPECT_EQ(StartConnect(socket, address), Connect::Pending);
    EXPECT_EQ(CheckConnect(socket), Completion::Refused);
    Close(socket);
    // Close also resets the caller's handle, so it does not go on naming a descriptor number that
    // the system may hand out again.
    EXPECT_EQ(socket, kInvalid);

    // The same on a connected socket says connected.
    Listener listener;
    socket = OpenTcp();
    ASSERT_TRUE(SetNonBlocking(socket));
    address.port = listener.port();
    // A loopback connect may finish at once or stay pending; both are fine, so only failure is
    // ruled out.
    ASSERT_NE(StartConnect(socket, address), Connect::Failed);
    Completion c = Completion::Waiting;
    // Waiting means the connect is still under way, so the check is repeated for about two seconds
    // at most. The listener need not accept for the connection to complete, as the system does
    // that from its queue.
    for (int i = 0; i < 2000 && c == Completion::Waiting; ++i) {
        c = CheckConnect(socket);
        if (c == Completion::Waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(c, Completion::Connected);
    Close(socket);
}

}  // namespace
