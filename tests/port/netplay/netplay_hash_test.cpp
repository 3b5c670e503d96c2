// The hashes that prove both sides run the same program on the same state.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "board/romset/romset.h"
#include "port/netplay/native_netplay_identity.h"
#include "port/platform/sha256.h"

namespace {

std::string Hex(const port::Sha256::Digest& d) {
    std::string s;
    // Two digits and the terminating zero. The form matches what sha256sum prints, lower case with
    // leading zeros, so 0x0a becomes "0a".
    char b[3];
    for (uint8_t v : d) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

TEST(NetplaySha256, StandardVectors) {
    struct Case {
        std::string input;
        size_t chunk;  // fed in chunks of this size
        const char* digest;
    };
    // "abc" fed by single bytes and at once must give one digest, so the split between updates may
    // not matter. The million bytes go in as 15 chunks of 65536 and a last one of 16960. The empty
    // input finishes without any update.
    const Case cases[] = {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abc", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), 65536, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        port::Sha256 sha;
        ASSERT_TRUE(sha.Ok());
        for (size_t at = 0; at < c.input.size(); at += c.chunk)
            ASSERT_TRUE(sha.Update(c.input.data() + at, std::min(c.chunk, c.input.size() - at)));
        port::Sha256::Digest digest{};
        ASSERT_TRUE(sha.Finish(digest));
        EXPECT_EQ(Hex(digest), c.digest) << c.input.size() << " bytes";
        EXPECT_FALSE(sha.Update("x", 1));  // finished: takes nothing more
    }
}

TEST(NetplayExecutableHash, EqualsSha256sumOfThisProgram) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // The path has to be resolved here: inside the command, /proc/self/exe would name the
    // sha256sum program itself.
    ASSERT_GT(n, 0);
    // readlink writes no terminating zero, which is why one byte of the buffer was held back.
    path[n] = 0;
    const std::string command = std::string("sha256sum '") + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ASSERT_EQ(pclose(pipe), 0);
    std::string error;
    const std::string hash = port::NetExecutableHash(error);
    EXPECT_EQ(error, "");
    // sha256sum prints 64 hex digits and then the file name; only the digits are compared.
    EXPECT_EQ(hash, std::string(line, 64));
}

TEST(NetplayIdentity, ListsEveryInputInOrder) {
    arcrun::RomSet roms;
    roms.program = {1, 2, 3};
    // Same bytes as program, yet the identity must list both, each on its own line.
    roms.programFetch = {1, 2, 3};
    roms.graphics = std::vector<uint8_t>(70000, 0x5A);
    roms.audio = {};
    roms.samples = {9};
    std::vector<bool> replaced(0x100, false);
    // Set out of order, but listed by ascending index in hex without leading zeros: a,2f,ff.
    replaced[0x2f] = replaced[0x0a] = replaced[0xff] = true;
    port::NetIdentityInputs in;
    in.executableHash = std::string(64, 'e');
    in.cpu = "native";
    in.sound = "driver";
    in.noRewrites = true;
    in.frameLimit = 600;
    // Features keep the order given, and a value of 0 is written out rather than dropped.
    in.features = {{"wide", 2}, {"run_ahead", 0}, {"volume", -3}};
    in.replacedMusic = replaced;
    // Above the signed 32-bit maximum of 2147483647, so printing it as a signed number would show
    // a negative value.
    in.initialHash = 4000000000u;
    auto crc = [](const std::vector<uint8_t>& v) {
        return std::to_string(crc32(0, v.data(), static_cast<uInt>(v.size())));
    };
    const std::string expected = "brmark-native-lockstep-v1\n" + std::string(64, 'e') + "\n" +
                                 "native:driver:1:600\n" +
                                 crc(roms.program) + ":3\n" + crc(roms.programFetch) + ":3\n" +
                                 crc(roms.graphics) + ":70000\n" + "0:0\n" + crc(roms.samples) + ":1\n" +
                                 "wide=2\nrun_ahead=0\nvolume=-3\n" +
                                 "soundtrack=a,2f,ff\n" +
                                 "initial=4000000000";
    EXPECT_EQ(port::NetIdentity(in, roms), expected);

    // Sides whose soundtrack folders replace different music differ.
    in.replacedMusic[0x2f] = false;
    // The line ends on either side of the searched text pin the whole soundtrack line, so an entry
    // left over would be noticed.
    EXPECT_NE(port::NetIdentity(in, roms).find("\nsoundtrack=a,ff\ninitial="), std::string::npos);
    // With nothing replaced the line stays, with an empty list.
    in.replacedMusic.assign(replaced.size(), false);
    EXPECT_NE(port::NetIdentity(in, roms).find("\nsoundtrack=\ninitial="), std::string::npos);
}

TEST(NetplayIdentity, HashChainsTheEepromBytesLowByteFirst) {
    uint16_t words[64];
    uint8_t bytes[128];
    for (int i = 0; i < 64; ++i) {
        // Word 1 is 0x1304 and contributes the bytes 04, 13. Later words wrap at 16 bits, and the
        // two halves of these words mostly differ, so hashing them high byte first would not
        // match.
        words[i] = static_cast<uint16_t>(0x1100 * i + 0x0203 + i);
        bytes[2 * i] = static_cast<uint8_t>(words[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    const uint32_t state = 0x89ABCDEFu;
    // The state hash is the starting value of the CRC, so one number covers both the state and the
    // 128 bytes.
    EXPECT_EQ(port::NetplayHash(state, words), crc32(state, bytes, 128));
    // Changes byte 127, the last one, while the reference bytes stay as they were: a hash that
    // stopped short would still match.
    words[63] ^= 0x0100;
    EXPECT_NE(port::NetplayHash(state, words), crc32(state, bytes, 128));
}

}  // namespace
