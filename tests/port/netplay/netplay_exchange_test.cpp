// The per-frame exchange: handshake, one message per side per frame, the
// checks on the peer's message, and time-outs.
#include <gtest/gtest.h>

#include "port/netplay/native_netplay.h"
#include "tests/port/netplay/netplay_peer.h"

using namespace nettest;
using port::NetSession;

namespace {

// Two real sessions in this process, polled in turn.
struct Pair {
    // The destructor body runs before the members are destroyed, so both logs are unlinked while
    // the two sessions still exist. The names stay usable after the tests have read them.
    NetSession host, joiner;
    std::string hostLog = TempPath("host.log"), joinerLog = TempPath("joiner.log");
    ~Pair() {
        std::remove(hostLog.c_str());
        std::remove(joinerLog.c_str());
    }

    // The host opens first so that something is listening before the joiner is started. If the
    // host is refused, the && skips the joiner and error keeps the host's reason.
    bool Open(const std::string& hostIdentity, const std::string& joinerIdentity) {
        const uint16_t port = FreePort();
        std::string error;
        return host.Open(Endpoint(port), true, hostIdentity, 5000, hostLog, error) &&
               joiner.Open(Endpoint(port), false, joinerIdentity, 5000, joinerLog, error);
    }

    // Polls both for one frame until each has an answer other than 0.
    std::pair<int, int> Frame(uint64_t frame, uint16_t hostInput, uint16_t joinerInput, uint32_t hash,
                              uint16_t* hostOut, uint16_t* joinerOut, bool complete = false) {
        // 0 means still waiting, 1 agreed, 2 failed. A side that never answers within the 4000
        // turns comes back as 0, so the caller's comparison fails instead of the test hanging.
        int h = 0, j = 0;
        for (int i = 0; i < 4000 && (h == 0 || j == 0); ++i) {
            // A side that has answered is not polled again: its answer stands, and it has finished
            // with this frame while the other side may still need turns.
            if (h == 0) h = host.Poll(frame, hostInput, hash, hostOut, complete);
            if (j == 0) j = joiner.Poll(frame, joinerInput, hash, joinerOut, complete);
            if (h == 0 || j == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return {h, j};
    }
};

TEST(NetplayExchange, TwoSessionsAgreeEveryFrameInHostJoinerOrder) {
    Pair p;
    ASSERT_TRUE(p.Open(kIdentity, kIdentity));
    EXPECT_EQ(p.host.Player(), 0);
    EXPECT_EQ(p.joiner.Player(), 1);
    for (uint64_t frame = 0; frame < 10; ++frame) {
        uint16_t hostOut[2] = {}, joinerOut[2] = {};
        // In frame 3 the host sends 0x103 and the joiner 0xFFC. The two values differ in all ten
        // frames, so swapped output slots would show, and they stay within the low 12 bits that a
        // session accepts.
        const uint16_t hostInput = static_cast<uint16_t>(0x100 + frame), joinerInput = static_cast<uint16_t>(0xFFF - frame);
        // Both sides get the same hash, and the frame number in its low half makes each log line
        // distinct: frame 3 gives c0de0003.
        const uint32_t hash = 0xC0DE0000u + static_cast<uint32_t>(frame);
        ASSERT_EQ(p.Frame(frame, hostInput, joinerInput, hash, hostOut, joinerOut), std::make_pair(1, 1));
        EXPECT_EQ(hostOut[0], hostInput);
        EXPECT_EQ(hostOut[1], joinerInput);
        EXPECT_EQ(joinerOut[0], hostInput);
        EXPECT_EQ(joinerOut[1], joinerInput);
    }
    EXPECT_EQ(p.host.Status(), "Running");
    EXPECT_EQ(p.joiner.Status(), "Running");
    uint16_t hostOut[2], joinerOut[2];
    // The closing frame follows the same numbering, 10 after 0 to 9, but is polled with complete
    // set. It logs a "complete" line instead of a "frame" line.
    ASSERT_EQ(p.Frame(10, 0, 0, 0xFEEDu, hostOut, joinerOut, true), std::make_pair(1, 1));

    // The logs differ only in how each side started.
    std::string expected = "ready 0 c0de0000\n";
    // The ready line carries frame 0's hash, and that frame still gets its own line afterwards, so
    // c0de0000 appears twice.
    for (int frame = 0; frame < 10; ++frame) {
        char line[64];
        std::snprintf(line, sizeof line, "frame %d c0de%04x\n", frame, frame);
        expected += line;
    }
    expected += "complete 10 0000feed\n";
    EXPECT_EQ(ReadText(p.hostLog), "listen 0 00000000\n" + expected);
    EXPECT_EQ(ReadText(p.joinerLog), "connect 0 00000000\n" + expected);
}

TEST(NetplayExchange, IdentityOneByteOffFailsBothSides) {
    std::string other = kIdentity;
    // One changed byte with the length unchanged, so only a comparison of the content can find it.
    // Each side checks the other's hello, which is why both must end with 2.
    other[3] ^= 0x20;
    Pair p;
    ASSERT_TRUE(p.Open(kIdentity, other));
    uint16_t out[2];
    EXPECT_EQ(p.Frame(0, 0, 0, 0, out, out), std::make_pair(2, 2));
    EXPECT_EQ(p.host.Error(), "Netplay build, ROM, settings or initial state mismatch");
    EXPECT_EQ(p.joiner.Error(), "Netplay build, ROM, settings or initial state mismatch");
}

TEST(NetplayExchange, RepeatedCallsSendOneMessageAndKeepTheFirstInput) {
    HostFixture f;
    // The handshake already submits 0x123 for frame 0. The 0x456 and 0x789 given to later polls of
    // that frame must reach neither the peer nor the output, because the peer computes with what
    // it was sent.
    ASSERT_TRUE(f.Handshake(0x123, 0x55));
    uint16_t out[2] = {0xAAAA, 0xBBBB};
    EXPECT_EQ(PollFew(f.session, 0, 0x456, 0x55, out), 0);
    EXPECT_EQ(out[0], 0xAAAA);  // nothing written while waiting
    EXPECT_EQ(f.peer.ReadPacket(), FramePayload(2, 0, 0x123, 0x55));
    EXPECT_TRUE(f.peer.Silent(50));
    // 0x0FFF is the highest input accepted; the table of replies below has 0x1000 refused.
    f.peer.Send(Framed(FramePayload(2, 0, 0x0FFF, 0x55)));
    EXPECT_EQ(PollUntil(f.session, 0, 0x789, 0x55, out), 1);
    EXPECT_EQ(out[0], 0x123);
    EXPECT_EQ(out[1], 0x0FFF);
    // The next frame starts afresh.
    EXPECT_EQ(PollFew(f.session, 1, 0x0FFF, 0x66, out), 0);
    EXPECT_EQ(f.peer.ReadPacket(), FramePayload(2, 1, 0x0FFF, 0x66));
}

TEST(NetplayExchange, JoinerTakesHelloAndFirstFrameFromOneRead) {
    Listener listener;
    NetSession joiner;
    std::string error;
    ASSERT_TRUE(joiner.Open(Endpoint(listener.port()), false, kIdentity, 5000, "", error)) << error;
    Peer host = listener.Accept();
    ASSERT_GE(host.fd(), 0);
    uint16_t out[2] = {};
    EXPECT_EQ(PollFew(joiner, 0, 0x0BB, 7, out), 0);  // connects and says hello
    EXPECT_EQ(host.ReadPacket(), HelloPayload(1, kIdentity));
    // Both packets go out in one send, so the frame may already lie behind the hello when the
    // joiner reads. It has to go on parsing what it holds, since no further bytes will come to
    // wake it.
    host.Send(Framed(HelloPayload(0, kIdentity)) + Framed(FramePayload(2, 0, 0x0AA, 7)));
    EXPECT_EQ(PollUntil(joiner, 0, 0x0BB, 7, out), 1);
    // Slot 0 belongs to the host on either side, so here it holds the remote input and slot 1 the
    // joiner's own.
    EXPECT_EQ(out[0], 0x0AA);
    EXPECT_EQ(out[1], 0x0BB);
    EXPECT_EQ(host.ReadPacket(), FramePayload(2, 0, 0x0BB, 7));
}

struct ReplyCase {
    const char* name;
    Bytes reply;  // the peer's payload for frame 0
    // Given to the local poll. It decides which message type both sides must use: 3 when set,
    // otherwise 2.
    bool complete;
    const char* error;  // nullptr: agreed
};

TEST(NetplayExchange, PeerFrameMessageIsChecked) {
    // A frame payload is 17 bytes: one of type, eight of frame number, four of input and four of
    // hash. These two are 18 and 16 bytes long, so a check for a minimum or a maximum length alone
    // would let one of them through.
    Bytes longer = FramePayload(2, 0, 1, 0x77);
    longer.push_back(0);
    Bytes shorter = FramePayload(2, 0, 0, 0x77);
    shorter.pop_back();
    // Two rows catch narrowing before the check. Frame 1 << 32 has a low word of 0 and would pass
    // for frame 0 if cut to 32 bits; input 0x10000 would pass for 0 if cut to 16. The hash is 0x77
    // in the other rows, so that only the named fault can cause the failure.
    const ReplyCase cases[] = {
        {"ordinary frame", FramePayload(2, 0, 0x0FFF, 0x77), false, nullptr},
        {"final frame", FramePayload(3, 0, 0, 0x77), true, nullptr},
        {"ordinary frame at the end", FramePayload(2, 0, 0, 0x77), true, "Unexpected netplay message or frame order"},
        {"final frame too early", FramePayload(3, 0, 0, 0x77), false, "Unexpected netplay message or frame order"},
        {"next frame", FramePayload(2, 1, 0, 0x77), false, "Unexpected netplay message or frame order"},
        {"frame in the high word", FramePayload(2, uint64_t{1} << 32, 0, 0x77), false, "Unexpected netplay message or frame order"},
        {"one byte short", shorter, false, "Unexpected netplay message or frame order"},
        {"one byte long", longer, false, "Unexpected netplay message or frame order"},
        {"a second hello", HelloPayload(1, kIdentity), false, "Unexpected netplay message or frame order"},
        {"input 0x1000", FramePayload(2, 0, 0x1000, 0x77), false, "Invalid remote netplay input bits"},
        {"input in the high half", FramePayload(2, 0, 0x10000, 0x77), false, "Invalid remote netplay input bits"},
        {"other hash", FramePayload(2, 0, 0, 0x78), false, "Netplay state divergence detected"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostFixture f;
        ASSERT_TRUE(f.Start());
        f.peer.Send(Framed(HelloPayload(1, kIdentity)) + Framed(c.reply));
        uint16_t out[2] = {0xAAAA, 0xBBBB};
        const int result = PollUntil(f.session, 0, 0x0AB, 0x77, out, c.complete);
        // The session's own message goes out even where the reply is refused, so the peer can
        // still read it after the failure.
        EXPECT_EQ(f.peer.ReadPacket(), FramePayload(c.complete ? 3 : 2, 0, 0x0AB, 0x77));
        if (!c.error) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(out[0], 0x0AB);
            // The input starts at offset 9, after the type byte and the eight-byte frame number.
            EXPECT_EQ(out[1], nettest::Get32(c.reply.data() + 9));
        } else {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(f.session.Error(), c.error);
            // A refused reply must leave the caller's buffer alone; 0xAAAA is no legal input, so a
            // stray write would show.
            EXPECT_EQ(out[0], 0xAAAA);
        }
    }
}

TEST(NetplayExchange, LocalFaultsFailBeforeAnythingIsQueued) {
    {
        HostFixture f;
        ASSERT_TRUE(f.Start());
        // With the peer's hello delivered, nothing but the input check keeps a frame message from
        // being sent.
        f.peer.Send(Framed(HelloPayload(1, kIdentity)));
        uint16_t out[2];
        EXPECT_EQ(PollUntil(f.session, 0, 0x1000, 0, out), 2);
        EXPECT_EQ(f.session.Error(), "Invalid local netplay input bits");
        EXPECT_EQ(f.peer.Read(1).size(), 0u);  // no frame message, then the end
    }
    {
        HostFixture f;
        ASSERT_TRUE(f.Start());
        uint16_t out[2];
        // A new session expects frame 0. Asking for frame 1 fails in a single poll, without any
        // word from the peer.
        EXPECT_EQ(f.session.Poll(1, 0, 0, out, false), 2);
        EXPECT_EQ(f.session.Error(), "Invalid local netplay frame");
    }
}

TEST(NetplayExchange, PeerClosingAfterItsMessageStillAgreesThatFrame) {
    HostFixture f;
    ASSERT_TRUE(f.Handshake(5, 9));
    ASSERT_EQ(f.peer.ReadPacket(), FramePayload(2, 0, 5, 9));
    f.peer.Send(Framed(FramePayload(2, 0, 6, 9)));
    f.peer.Close();
    // Gives the message and the end of the stream time to arrive together. The single poll below
    // then meets both, and must use the message before it reports the disconnection, which belongs
    // to frame 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint16_t out[2] = {};
    EXPECT_EQ(f.session.Poll(0, 5, 9, out, false), 1);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(PollUntil(f.session, 1, 0, 9, out), 2);
    EXPECT_EQ(f.session.Error(), "Netplay peer disconnected");
}

TEST(NetplayExchange, TimeOutCountsFromTheLastAgreedFrame) {
    using Clock = std::chrono::steady_clock;
    HostFixture f;
    ASSERT_TRUE(f.Handshake(0, 0, 600));
    ASSERT_EQ(f.peer.ReadPacket().size(), 17u);
    // Uses up half of the 600 ms allowance before frame 0 is agreed. If the agreement did not
    // restart the count, only about 300 ms would remain for frame 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    f.peer.Send(Framed(FramePayload(2, 0, 0, 0)));
    uint16_t out[2];
    ASSERT_EQ(PollUntil(f.session, 0, 0, 0, out), 1);
    const auto agreed = Clock::now();
    // The peer stalls after that frame.
    EXPECT_EQ(PollUntil(f.session, 1, 0, 0, out, false, 2000), 2);
    // The session stamps the agreement inside the poll, a moment before
    // `agreed`; counted from the handshake it would end about 300 ms sooner.
    EXPECT_GE(Clock::now() - agreed, std::chrono::milliseconds(550));
    EXPECT_EQ(f.session.Error(), "Netplay timed out waiting for peer");
}

TEST(NetplayExchange, LongPauseTimesOutEvenWithTheAnswerWaiting) {
    HostFixture f;
    ASSERT_TRUE(f.Handshake(0, 0, 300));
    ASSERT_EQ(f.peer.ReadPacket().size(), 17u);
    f.peer.Send(Framed(FramePayload(2, 0, 0, 0)));
    // The answer has long arrived, but 450 ms exceeds the 300 ms allowance. The elapsed time must
    // be judged before the waiting bytes are accepted; reading first would return 1 here.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    uint16_t out[2];
    EXPECT_EQ(f.session.Poll(0, 0, 0, out, false), 2);
    EXPECT_EQ(f.session.Error(), "Netplay timed out waiting for peer");
}

}  // namespace
