/*
 * Checks that decoders give the right format facts, loop points and samples for good files, and
 * give way cleanly on damaged or foreign ones. A test builds its input in a temporary Folder,
 * often by running a command-line encoder on a computed WAVE, opens it with OpenDecoder, and
 * compares what Read returns with the formula the source came from: exactly for WAVE and FLAC,
 * within a tolerance for Vorbis and MP3. Seek, Read and length count frames, while buffers hold
 * interleaved floats, so sizes and indexes are frames times channels. The encoders must be on the
 * command path, since a failed command fails its test.
 */
#include "port/soundtrack/decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "port/soundtrack/decoders_wav.h"
#include "tests/port/soundtrack/soundtrack_files.h"

namespace {

using namespace soundtrack_test;

// Reads the whole file from where the decoder stands.
std::vector<float> ReadAll(port::Decoder& d, uint64_t chunk = 777) {
    // The buffer is sized in floats: 777 stereo frames need 1554. The odd default size makes reads
    // straddle the codecs' block borders, so carrying samples over from one block to the next is
    // exercised too.
    std::vector<float> all, block(chunk * static_cast<uint64_t>(d.channels));
    while (true) {
        uint64_t got = d.Read(block.data(), chunk);
        all.insert(all.end(), block.begin(), block.begin() + static_cast<long>(got * d.channels));
        // A short read is taken as the end. With 1000 frames the reads give 777 and 223; a length
        // that is an exact multiple of the chunk takes one more read, which returns 0.
        if (got < chunk) break;
    }
    return all;
}

// Keeps spaces in paths and tags, such as "LOOPSTART= 1000", within one shell argument. A single
// quote inside the text would end the quoting early, so callers must not pass one.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// FLAC of the tone, with the given comments as tags.
std::string MakeFlac(const Folder& dir, const std::string& name, const std::vector<std::string>& tags,
                     uint64_t frames = 4096) {
    // The source stays beside the result under its own name, so making several files in one folder
    // does not mix them up.
    const std::string wav = dir / (name + ".src.wav");
    Save(wav, MakeTone(frames));
    std::string cmd = "flac -s -f -o " + Quote(dir / name);
    // The tags are added in the order given. The rows about a later tag winning depend on this.
    for (const auto& t : tags) cmd += " -T " + Quote(t);
    // EXPECT and not ASSERT, because gtest's fatal assertions can only return from void functions.
    // After a failure the path is still returned, and the caller's check of the decoder stops the
    // test.
    EXPECT_TRUE(Shell(cmd + " " + Quote(wav))) << cmd;
    return dir / name;
}

// ---- Loop tags ----------------------------------------------------------

struct TagCase {
    const char* name;
    std::vector<std::string> tags;
    // The values expected after opening, in frames; -1 stands for a point that is not set.
    int64_t loopStart, loopEnd;
};

// Every row goes through a real FLAC file's comments and OpenDecoder, where
// a pending loop length is resolved.
TEST(DecoderLoopTags, CommentsGiveLoopPoints) {
    // An end is either given directly or is start plus length, whichever tag comes last.
    // LOOPLENGTH=500 ahead of LOOPSTART=1000 has to wait for the start and then gives 1500;
    // without any start it gives nothing. Sums must stop at the 64-bit limit: 9223372036854775000
    // leaves room for 807 more, so adding 5000 yields INT64_MAX and not a negative end. A value
    // that is no number counts as 0, which differs from no tag at all.
    const TagCase cases[] = {
        {"any case", {"loopstart=44100", "LoopEnd=88200"}, 44100, 88200},
        {"length after start", {"LOOPSTART=1000", "LOOPLENGTH=500"}, 1000, 1500},
        {"length before start", {"LOOPLENGTH=500", "LOOPSTART=1000"}, 1000, 1500},
        {"later length wins", {"LOOPSTART=1000", "LOOPEND=9000", "LOOPLENGTH=500"}, 1000, 1500},
        {"later end wins", {"LOOPSTART=1000", "LOOPLENGTH=500", "LOOPEND=9000"}, 1000, 9000},
        {"length without start", {"LOOPLENGTH=500"}, -1, -1},
        {"space before equals", {"LOOPSTART =1000"}, -1, -1},
        {"space after equals", {"LOOPSTART= 1000"}, 1000, -1},
        {"not a number", {"LOOPSTART=abc"}, 0, -1},
        {"no tags", {}, -1, -1},
        {"other keys", {"TITLE=x", "LOOP=5"}, -1, -1},
        // Overflowing and negative values.
        {"huge start saturates", {"LOOPSTART=99999999999999999999999"}, INT64_MAX, -1},
        {"negative length ignored", {"LOOPSTART=8", "LOOPLENGTH=-5"}, 8, -1},
        {"negative length keeps end", {"LOOPSTART=8", "LOOPEND=100", "LOOPLENGTH=-5"}, 8, 100},
        {"negative end is none", {"LOOPSTART=8", "LOOPEND=-5"}, 8, -1},
        {"start plus huge length", {"LOOPSTART=1000", "LOOPLENGTH=9223372036854775807"}, 1000, INT64_MAX},
        {"huge start plus length", {"LOOPSTART=9223372036854775000", "LOOPLENGTH=5000"}, 9223372036854775000,
         INT64_MAX},
    };
    Folder dir;
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tags do not depend on the audio, so 64 frames are enough and keep the many encoder runs
        // short.
        auto d = port::OpenDecoder(MakeFlac(dir, "t" + std::to_string(i++) + ".flac", c.tags, 64));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->loopStart, c.loopStart);
        EXPECT_EQ(d->loopEnd, c.loopEnd);
    }
}

// LoopTag alone, for bytes a tagging tool would not write.
TEST(DecoderLoopTags, RawComments) {
    // The least a Decoder needs to be instantiated. The test looks only at the loop fields and
    // calls neither Seek nor Read.
    struct Bare : port::Decoder {
        bool Seek(uint64_t) override { return false; }
        uint64_t Read(float*, uint64_t) override { return 0; }
    };
    Bare d;
    // The last argument is the comment's length in bytes. It has to be respected, because comments
    // inside a file do not end in a zero byte.
    port::LoopTag(d, "=5", 2);  // empty key
    EXPECT_EQ(d.loopStart, -1);
    port::LoopTag(d, "LOOPSTART", 9);  // no equals sign
    EXPECT_EQ(d.loopStart, -1);
    const char text[] = "LOOPSTART=12345";
    // Ten bytes of key and equals sign plus two digits make 12. Parsing on to the terminating zero
    // would give 12345 instead.
    port::LoopTag(d, text, 12);  // only "LOOPSTART=12" is the comment
    EXPECT_EQ(d.loopStart, 12);
    // Too low for 64 bits, so the value stops at INT64_MIN. A start is stored even when it is
    // negative.
    port::LoopTag(d, "LOOPSTART=-99999999999999999999", 31);
    EXPECT_EQ(d.loopStart, INT64_MIN);
}

// The same tag rules must hold for the Ogg reader: start 1000 plus length 2000 gives an end of
// 3000.
TEST(DecoderLoopTags, VorbisCommentsAreRead) {
    Folder dir;
    Save(dir / "src.wav", MakeTone(44100));
    ASSERT_TRUE(Shell("oggenc -Q -c LOOPSTART=1000 -c LOOPLENGTH=2000 -o " + Quote(dir / "a.ogg") + " " +
                    Quote(dir / "src.wav")));
    auto d = port::OpenDecoder(dir / "a.ogg");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->loopStart, 1000);
    EXPECT_EQ(d->loopEnd, 3000);
}

// ---- WAVE and RF64 ------------------------------------------------------

struct WavCase {
    const char* name;
    WavSpec spec;
    // Whether OpenDecoder must return a decoder. For false, the remaining checks are skipped.
    bool opens;
};

// Starts from the defaults of WavSpec (16-bit stereo, 44100 Hz, 1000 frames), so a row names only
// what differs. The lambdas capture nothing, which is what lets them convert to a plain function
// pointer.
WavSpec With(void (*edit)(WavSpec&)) {
    WavSpec s;
    edit(s);
    return s;
}

TEST(DecoderWav, LayoutsAndEncodings) {
    // Rows that open cover the sample encodings and chunk layouts; the others differ from a good
    // file in one respect, such as a format tag, a width or a rate. The limit on rates is tried on
    // both sides, 768000 and 768001. The odd-chunk row has chunks of 7 and 3 bytes, each followed
    // by a padding byte; a reader that skipped only the stated size would look for the next chunk
    // one byte early.
    const WavCase cases[] = {
        {"16-bit stereo", With([](WavSpec&) {}), true},
        {"8-bit mono", With([](WavSpec& s) { s.bits = 8, s.channels = 1; }), true},
        {"24-bit 6 channels", With([](WavSpec& s) { s.bits = 24, s.channels = 6; }), true},
        {"32-bit pcm", With([](WavSpec& s) { s.bits = 32; }), true},
        {"float 10 channels", With([](WavSpec& s) { s.bits = 32, s.isFloat = true, s.channels = 10; }), true},
        {"double mono", With([](WavSpec& s) { s.bits = 64, s.isFloat = true, s.channels = 1; }), true},
        {"extensible 24-bit 6 ch", With([](WavSpec& s) { s.bits = 24, s.channels = 6, s.extensible = true; }), true},
        {"extensible float", With([](WavSpec& s) { s.bits = 32, s.isFloat = true, s.extensible = true; }), true},
        {"rf64 with ds64", With([](WavSpec& s) { s.rf64 = true, s.bits = 24; }), true},
        {"odd chunks padded", With([](WavSpec& s) { s.junkFirst = true, s.bits = 8, s.channels = 1, s.frames = 999; }),
         true},
        {"loop markers not read", With([](WavSpec& s) { s.loopMarkers = true; }), true},
        {"data longer than file", With([](WavSpec& s) { s.claimExtra = 1000000; }), true},
        {"rf64 data longer than file", With([](WavSpec& s) { s.rf64 = true, s.claimExtra = 1u << 30; }), true},
        {"data before fmt", With([](WavSpec& s) { s.dataFirst = true; }), false},
        {"adpcm", With([](WavSpec& s) { s.formatTag = 2, s.bits = 4 * 4; }), false},
        {"a-law", With([](WavSpec& s) { s.formatTag = 6, s.bits = 8; }), false},
        {"mu-law", With([](WavSpec& s) { s.formatTag = 7, s.bits = 8; }), false},
        {"extensible a-law", With([](WavSpec& s) { s.formatTag = 6, s.bits = 8, s.extensible = true; }), false},
        {"12-bit pcm", With([](WavSpec& s) { s.bits = 12; }), false},
        {"16-bit float", With([](WavSpec& s) { s.bits = 16, s.isFloat = true; }), false},
        {"no channels", With([](WavSpec& s) { s.channels = 0; }), false},
        {"rate 0", With([](WavSpec& s) { s.rate = 0; }), false},
        {"rate 2^31", With([](WavSpec& s) { s.rate = 0x80000000u; }), false},
        {"rate just too high", With([](WavSpec& s) { s.rate = 768001; }), false},
        {"highest rate", With([](WavSpec& s) { s.rate = 768000; }), true},
    };
    Folder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "x.wav";
        Save(path, MakeWav(c.spec));
        auto d = port::OpenDecoder(path);
        // Fatal in both directions: an unexpected refusal would otherwise be dereferenced below,
        // and an unexpected success must not pass as a row to skip.
        ASSERT_EQ(static_cast<bool>(d), c.opens);
        if (!d) continue;
        EXPECT_EQ(d->rate, static_cast<int32_t>(c.spec.rate));
        EXPECT_EQ(d->channels, c.spec.channels);
        // The length comes from the bytes present, not from the claim. In the row that claims
        // 1000000 extra bytes it is still 1000 frames.
        EXPECT_EQ(d->length, c.spec.frames);
        // Also holds for the row whose "smpl" chunk has a loop from 100 to 200: only tags set loop
        // points.
        EXPECT_EQ(d->loopStart, -1);
        EXPECT_EQ(d->loopEnd, -1);
        const std::vector<float> all = ReadAll(*d);
        ASSERT_EQ(all.size(), c.spec.frames * static_cast<uint64_t>(c.spec.channels));
        for (uint64_t f = 0; f < c.spec.frames; ++f) {
            for (int ch = 0; ch < c.spec.channels; ++ch) {
                // Exact equality works because integer samples are scaled by a power of two. A
                // 16-bit 16384 is 16384 / 32768 = 0.5, and an 8-bit 192 is (192 - 128) / 128 =
                // 0.5.
                ASSERT_EQ(all[f * c.spec.channels + ch], Expected(c.spec, f, ch)) << "frame " << f << " ch " << ch;
            }
        }
        // After a seek, the same samples from there; the end is a valid place.
        for (uint64_t at : {c.spec.frames / 3, uint64_t{0}, c.spec.frames - 1, c.spec.frames}) {
            ASSERT_TRUE(d->Seek(at));
            std::vector<float> some(8 * static_cast<size_t>(c.spec.channels));
            uint64_t got = d->Read(some.data(), 8);
            // For 1000 frames the places are 333, 0, 999 and 1000, and the reads give 8, 8, 1 and
            // 0 frames.
            ASSERT_EQ(got, std::min<uint64_t>(8, c.spec.frames - at));
            for (uint64_t f = 0; f < got; ++f) {
                ASSERT_EQ(some[f * c.spec.channels], Expected(c.spec, at + f, 0));
            }
        }
        // One past the end is refused, while the end itself was accepted above. The seek and read
        // that follow show that the refusal did no harm.
        EXPECT_FALSE(d->Seek(c.spec.frames + 1));
        ASSERT_TRUE(d->Seek(1));
        // Room for one frame of the widest row that opens, which has ten channels.
        float one[10];
        EXPECT_EQ(d->Read(one, 1), 1u);
        EXPECT_EQ(one[0], Expected(c.spec, 1, 0));
    }
}

// ---- FLAC ---------------------------------------------------------------

TEST(DecoderFlac, SamplesEqualTheSourceAlsoAfterSeeking) {
    // Both widths are lossless, so the comparison is exact, but each has its own scale: 32768 for
    // 16 bits and 8388608 for 24.
    for (int bits : {16, 24}) {
        SCOPED_TRACE(bits);
        Folder dir;
        WavSpec s;
        s.bits = bits;
        s.channels = 2;
        s.frames = 20000;
        Save(dir / "src.wav", MakeWav(s));
        // Named .mp3: the content decides.
        ASSERT_TRUE(Shell("flac -s -f -b 4096 -o " + Quote(dir / "song.mp3") + " " + Quote(dir / "src.wav")));
        auto d = port::OpenDecoder(dir / "song.mp3");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->rate, 44100);
        EXPECT_EQ(d->channels, 2);
        EXPECT_EQ(d->length, s.frames);  // a length: not read as MP3
        const std::vector<float> all = ReadAll(*d);
        // 20000 frames are four blocks of 4096 and a last one of 3616, so this also covers a final
        // block shorter than the rest.
        ASSERT_EQ(all.size(), s.frames * 2);
        for (uint64_t f = 0; f < s.frames; ++f) {
            ASSERT_EQ(all[f * 2], Expected(s, f, 0)) << f;
            ASSERT_EQ(all[f * 2 + 1], Expected(s, f, 1)) << f;
        }
        // Seeks inside a block, to a block's start, back, and to the end.
        for (uint64_t at : {uint64_t{5000}, uint64_t{4096}, uint64_t{3}, uint64_t{19990}, uint64_t{0}, s.frames}) {
            SCOPED_TRACE(at);
            ASSERT_TRUE(d->Seek(at));
            std::vector<float> some(3000 * 2);
            const uint64_t got = d->Read(some.data(), 3000);
            // From 19990 only 10 of the 3000 frames remain, and from the end none. An end of file
            // shows as a short count, not as an error.
            ASSERT_EQ(got, std::min<uint64_t>(3000, s.frames - at));
            for (uint64_t f = 0; f < got; ++f) ASSERT_EQ(some[f * 2 + 1], Expected(s, at + f, 1)) << f;
        }
        // A refused seek leaves the decoder usable.
        EXPECT_FALSE(d->Seek(s.frames + 10));
        // Lies inside the fourth block, which starts at 12288, so the decoder must drop the 57
        // frames ahead of it.
        ASSERT_TRUE(d->Seek(12345));
        float pair[2];
        ASSERT_EQ(d->Read(pair, 1), 1u);
        EXPECT_EQ(pair[0], Expected(s, 12345, 0));
    }
}

// A seek into the missing part of a cut file fails inside libFLAC; the
// decoder must still seek and read exactly afterwards.
TEST(DecoderFlac, FailedSeekInsideTheLibraryLeavesItUsable) {
    Folder dir;
    WavSpec s;
    s.frames = 40000;
    Save(dir / "src.wav", MakeWav(s));
    ASSERT_TRUE(Shell("flac -s -f -b 4096 -o " + Quote(dir / "whole.flac") + " " + Quote(dir / "src.wav")));
    const std::vector<uint8_t> whole = Load(dir / "whole.flac");
    // The first half keeps the stream header and the early blocks, so opening works while the
    // later audio is gone.
    Save(dir / "cut.flac", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    auto d = port::OpenDecoder(dir / "cut.flac");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->length, s.frames);  // the header still claims it all
    // 39000 is below the claimed length, so a simple range check lets it through and the failure
    // arises only during the search. That differs from a seek past the end.
    EXPECT_FALSE(d->Seek(39000));
    // Both places lie well within the half that was kept, the second one in the third block, so
    // success here depends only on recovering from the failed seek.
    for (uint64_t at : {uint64_t{100}, uint64_t{9000}}) {
        ASSERT_TRUE(d->Seek(at)) << at;
        float some[64 * 2];
        ASSERT_EQ(d->Read(some, 64), 64u);
        for (int f = 0; f < 64; ++f) ASSERT_EQ(some[f * 2], Expected(s, at + f, 0)) << at;
    }
}

TEST(DecoderFlac, SixChannels) {
    Folder dir;
    WavSpec s;
    s.channels = 6;
    s.frames = 3000;
    s.extensible = true;
    Save(dir / "src.wav", MakeWav(s));
    // The source has a speaker mask of zero, and the option keeps flac from assigning or
    // reordering channels. The comparison below checks every channel by its index, so a swap would
    // show.
    ASSERT_TRUE(Shell("flac -s -f --channel-map=none -o " + Quote(dir / "six.flac") + " " + Quote(dir / "src.wav")));
    auto d = port::OpenDecoder(dir / "six.flac");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->channels, 6);
    const std::vector<float> all = ReadAll(*d);
    ASSERT_EQ(all.size(), s.frames * 6);
    for (uint64_t f = 0; f < s.frames; ++f) {
        for (int c = 0; c < 6; ++c) ASSERT_EQ(all[f * 6 + c], Expected(s, f, c));
    }
}

// The header checks in front of stb_vorbis must pass what encoders write:
// every quality (each has its own codebooks), mono to six channels.
TEST(DecoderLossy, VorbisHeadersOfEveryQualityPass) {
    Folder dir;
    struct Source {
        const char* name;
        int channels;
        uint32_t rate;
    } sources[] = {{"mono", 1, 22050}, {"stereo", 2, 44100}, {"six", 6, 48000}};
    for (const auto& src : sources) {
        Save(dir / "src.wav", MakeTone(4800, src.channels, src.rate));
        for (const char* options : {"-q -1", "-q 0", "-q 3", "-q 6", "-q 10"}) {
            SCOPED_TRACE(std::string(src.name) + " " + options);
            const std::string out = dir / "v.ogg";
            ASSERT_TRUE(Shell(std::string("oggenc -Q ") + options + " -o " + Quote(out) + " " + Quote(dir / "src.wav")));
            auto d = port::OpenDecoder(out);
            ASSERT_TRUE(d);
            EXPECT_EQ(d->channels, src.channels);
            // Vorbis codes whole blocks, but the end position stored in the Ogg stream trims the
            // padding, so the length is exact although the samples are not.
            EXPECT_EQ(d->length, 4800u);
        }
    }
}

// ---- Lossy formats ------------------------------------------------------

// Largest difference from the tone once the decoder's output is lined up
// with the source (an encoder may add a delay).
float ToneError(const std::vector<float>& all, int channels, uint64_t frames, uint64_t* delayOut = nullptr) {
    float best = 1e9f;
    for (uint64_t delay = 0; delay < 3000; ++delay) {
        // Stops before a shifted read could leave the buffer. If the output is too short even for
        // delay 0, the result stays 1e9 and fails any limit.
        if ((frames + delay) * channels > all.size()) break;
        float worst = 0;
        // The loop gives up on a delay as soon as it is no better than the best so far, which
        // keeps thousands of tries cheap.
        for (uint64_t f = 2000; f < frames - 2000 && worst < best; f += 7) {
            worst = std::max(worst, std::fabs(all[(f + delay) * channels] - ToneSample(f, 0)));
        }
        // Strictly less, so the smallest of equally good delays is kept.
        if (worst < best) {
            best = worst;
            if (delayOut) *delayOut = delay;
        }
    }
    return best;
}

TEST(DecoderLossy, VorbisAndMp3StayCloseToTheSource) {
    Folder dir;
    const uint64_t frames = 44100;
    Save(dir / "src.wav", MakeTone(frames));
    ASSERT_TRUE(Shell("oggenc -Q -q 6 -o " + Quote(dir / "tone.ogg") + " " + Quote(dir / "src.wav")));
    // Named .ogg: the content decides.
    ASSERT_TRUE(Shell("lame --quiet -b 192 " + Quote(dir / "src.wav") + " " + Quote(dir / "mp3.ogg")));

    auto vorbis = port::OpenDecoder(dir / "tone.ogg");
    ASSERT_TRUE(vorbis);
    EXPECT_EQ(vorbis->rate, 44100);
    EXPECT_EQ(vorbis->channels, 2);
    EXPECT_EQ(vorbis->length, frames);
    std::vector<float> all = ReadAll(*vorbis);
    EXPECT_EQ(all.size(), frames * 2);
    EXPECT_LT(ToneError(all, 2, frames), 0.02f);
    ASSERT_TRUE(vorbis->Seek(30000));
    std::vector<float> some(200 * 2);
    ASSERT_EQ(vorbis->Read(some.data(), 200), 200u);
    // Channel 1 is a tone of 550 Hz against 440 Hz in channel 0. ToneError looked only at channel
    // 0, so this is the check that the channels are not swapped or duplicated.
    for (int f = 0; f < 200; ++f) EXPECT_NEAR(some[f * 2 + 1], ToneSample(30000 + f, 1), 0.02f);

    auto mp3 = port::OpenDecoder(dir / "mp3.ogg");
    ASSERT_TRUE(mp3);
    EXPECT_EQ(mp3->rate, 44100);
    EXPECT_EQ(mp3->channels, 2);
    // Zero means that the length is unknown, not that the file is empty; callers have to read
    // until a short count.
    EXPECT_EQ(mp3->length, 0u);  // never scanned for
    all = ReadAll(*mp3);
    // At least and not equal, since the encoder adds silence around the audio.
    EXPECT_GE(all.size(), frames * 2);
    uint64_t delay = 0;
    EXPECT_LT(ToneError(all, 2, frames, &delay), 0.03f);
    ASSERT_TRUE(mp3->Seek(30000));
    ASSERT_EQ(mp3->Read(some.data(), 200), 200u);
    // Seek counts frames of the decoded output, which lags behind the source by the delay found
    // above. With a delay of 1000, output frame 30000 would hold source frame 29000.
    for (int f = 0; f < 200; ++f) EXPECT_NEAR(some[f * 2], ToneSample(30000 + f - delay, 0), 0.03f);
}

TEST(DecoderLossy, Mp3AtOtherRatesAndMono) {
    Folder dir;
    // The three rates belong to MPEG-2.5, MPEG-2 and MPEG-1, whose frame layouts differ. As many
    // frames as the rate make one second of sound.
    for (uint32_t rate : {8000u, 22050u, 48000u}) {
        SCOPED_TRACE(rate);
        Save(dir / "src.wav", MakeTone(rate, 1, rate));
        ASSERT_TRUE(Shell("lame --quiet " + Quote(dir / "src.wav") + " " + Quote(dir / "m.mp3")));
        auto d = port::OpenDecoder(dir / "m.mp3");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->rate, static_cast<int32_t>(rate));
        EXPECT_EQ(d->channels, 1);
        EXPECT_EQ(d->length, 0u);
        EXPECT_GE(ReadAll(*d).size(), rate);
    }
}

// ---- Files that are not music, or not whole ------------------------------

TEST(DecoderRefused, OpusTextPicturesAndShortFiles) {
    Folder dir;
    Save(dir / "src.wav", MakeTone(4800));
    ASSERT_TRUE(Shell("opusenc --quiet " + Quote(dir / "src.wav") + " " + Quote(dir / "a.ogg")));
    Save(dir / "text.mp3", std::string("This is a text file, not music.\n"));
    ASSERT_TRUE(Shell("convert -size 64x64 plasma:fractal -seed 3 " + Quote(dir / "pic.png")));
    ASSERT_TRUE(Shell("convert -size 64x64 plasma:fractal -seed 3 " + Quote(dir / "pic.jpg")));
    Save(dir / "three.wav", std::vector<uint8_t>{'R', 'I', 'F'});
    Save(dir / "empty.flac", std::vector<uint8_t>{});
    for (const char* name : {"a.ogg", "text.mp3", "pic.png", "pic.jpg", "three.wav", "empty.flac", "missing.ogg"}) {
        EXPECT_FALSE(port::OpenDecoder(dir / name)) << name;
    }
    // Refusals close what they opened, once.
    const size_t before = OpenDescriptors();
    // Many rounds turn one forgotten handle per refusal into a clear difference. The Ogg and the
    // JPEG file are refused for different reasons, so both are repeated.
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(port::OpenDecoder(dir / "a.ogg"));
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(port::OpenDecoder(dir / "pic.jpg"));
    EXPECT_EQ(OpenDescriptors(), before);
}

// Truncated files give no decoder or come up short; damaged ones decode to
// finite samples without reading past their length. All stay seekable.
TEST(DecoderRefused, TruncatedAndCorruptFilesOfEachFormat) {
    Folder dir;
    const uint64_t frames = 30000;
    Save(dir / "src.wav", MakeTone(frames));
    ASSERT_TRUE(Shell("flac -s -f -o " + Quote(dir / "w.flac") + " " + Quote(dir / "src.wav")));
    ASSERT_TRUE(Shell("oggenc -Q -o " + Quote(dir / "w.ogg") + " " + Quote(dir / "src.wav")));
    ASSERT_TRUE(Shell("lame --quiet " + Quote(dir / "src.wav") + " " + Quote(dir / "w.mp3")));
    WavSpec rf;
    rf.rf64 = true;
    rf.frames = frames;
    Save(dir / "w.rf64", MakeWav(rf));

    const size_t before = OpenDescriptors();
    for (const char* name : {"src.wav", "w.rf64", "w.flac", "w.ogg", "w.mp3"}) {
        const std::vector<uint8_t> whole = Load(dir / name);
        ASSERT_GT(whole.size(), 1000u);
        // The cuts range from the bare id, through the 12 bytes of a RIFF header and places around
        // the first headers, to half the file, where opening may succeed and the audio breaks off.
        for (size_t keep : {size_t{4}, size_t{12}, size_t{40}, size_t{200}, whole.size() / 2}) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
            const std::string path = dir / (std::string("cut-") + name);
            Save(path, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(keep)));
            auto d = port::OpenDecoder(path);
            // No decoder is a valid outcome for a cut file, as a short one is; only a full-length
            // result is wrong.
            if (!d) continue;
            const std::vector<float> all = ReadAll(*d);
            EXPECT_LT(all.size(), frames * static_cast<uint64_t>(d->channels));
            d->Seek(10);  // must not crash, whatever it answers
        }
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(name) + " damaged, seed " + std::to_string(seed));
            std::vector<uint8_t> bad = whole;
            // A fixed seed gives the same damage on each run, so a failure can be repeated.
            // Unsigned arithmetic wraps by definition, which the generator relies on.
            uint32_t x = seed * 2654435761u;
            // Damage past the first 4 bytes, so the same reader is chosen.
            for (size_t i = 4 + seed * 3; i < bad.size(); i += 1 + (x >> 24)) {
                // One value serves twice: bits 16 to 23 become the new byte, and the top byte sets
                // the step to the next one, 1 to 256 bytes on. Seed 1 starts at byte 7.
                x = x * 1664525u + 1013904223u;
                bad[i] = static_cast<uint8_t>(x >> 16);
            }
            const std::string path = dir / (std::string("bad-") + name);
            Save(path, bad);
            auto d = port::OpenDecoder(path);
            if (!d) continue;
            EXPECT_GT(d->rate, 0);
            EXPECT_LE(d->rate, port::kMaxRate);
            EXPECT_GT(d->channels, 0);
            if (d->channels > 64) continue;  // a made-up channel count: nothing worth reading
            const std::vector<float> all = ReadAll(*d);
            // An unknown length of 0 sets no bound, so MP3 is left out here.
            if (d->length) {
                EXPECT_LE(all.size(), d->length * static_cast<uint64_t>(d->channels));
            }
            // Damaged WAVE bytes may well be a float infinity; decoders of
            // integer or coded samples must not make one.
            if (std::string(name).find("w.") == 0) {
                for (float v : all) ASSERT_TRUE(std::isfinite(v));
            }
            // The answer is ignored, since damaged data may refuse it; what matters is that the
            // call returns.
            d->Seek(0);
        }
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// A damaged Vorbis setup header (found by fuzzing) made stb_vorbis lose
// memory on each refusal; a playlist retries such a file every frame.
TEST(DecoderRefused, DamagedVorbisSetupLeavesNothingBehind) {
    const std::string path = std::string(BRMARK_PORT_TEST_DATA) + "/vorbis_bad_setup.ogg";
    // A missing file would be refused as well, and the test would then pass without touching the
    // damaged header.
    ASSERT_TRUE(fs::exists(path));
    const size_t before = OpenDescriptors();
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(port::OpenDecoder(path));
    EXPECT_EQ(OpenDescriptors(), before);
    // Leaks show when the test program ends, under the leak checker.
}

// A comment count that makes the library's list size wrap would have it
// write past the list; such a header is refused before the library reads it.
TEST(DecoderRefused, VorbisCommentCountThatWraps) {
    Folder dir;
    Save(dir / "src.wav", MakeTone(4410));
    ASSERT_TRUE(Shell("oggenc -Q -c LOOPSTART=1 -c LOOPEND=2 -c TITLE=x -o " + Quote(dir / "a.ogg") + " " +
                      Quote(dir / "src.wav")));
    std::vector<uint8_t> bytes = Load(dir / "a.ogg");
    // The unchanged file must open, or the refusals below would say nothing about the count.
    ASSERT_TRUE(port::OpenDecoder(dir / "a.ogg"));
    // Type byte 3 and the codec's name begin the Vorbis comment header. The vendor text follows,
    // first its length and then its bytes, and after that the number of comments.
    const uint8_t header[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    auto at = std::search(bytes.begin(), bytes.end(), header, header + 7);
    ASSERT_NE(at, bytes.end());
    size_t count = static_cast<size_t>(at - bytes.begin()) + 7;
    // The length field has 32 bits, but its lower two bytes are enough for a short vendor text. A
    // text of 40 bytes moves the position by 44, to the count.
    count += 4 + (bytes[count] | bytes[count + 1] << 8);  // past the vendor text
    // Confirms the position before anything is overwritten: three comments were passed to the
    // encoder.
    ASSERT_EQ(bytes[count], 3);
    // With list entries of 8 bytes and a 32-bit size, 0x20000001 entries need 0x100000008 bytes,
    // which wraps to 8, room for one. The last value does not wrap; it claims one comment more
    // than the header holds.
    for (uint32_t wrap : {0x20000001u, 0x40000003u, 4u}) {
        SCOPED_TRACE(wrap);
        // Vorbis stores the count with its lowest byte first.
        for (int i = 0; i < 4; ++i) bytes[count + i] = static_cast<uint8_t>(wrap >> (8 * i));
        Save(dir / "b.ogg", bytes);
        EXPECT_FALSE(port::OpenDecoder(dir / "b.ogg"));
    }
}

// The reader alone, on a stream in memory, as the fuzz target drives it.
TEST(DecoderWav, ReaderOnAMemoryStream) {
    WavSpec s;
    s.channels = 1;
    s.frames = 10;
    std::vector<uint8_t> bytes = MakeWav(s);
    port::Wav wav;
    // The stream reads straight from the vector, which therefore has to outlive the reader; being
    // declared first, it is destroyed last. Calling Open directly skips the choice of format made
    // in OpenDecoder.
    ASSERT_TRUE(wav.Open(fmemopen(bytes.data(), bytes.size(), "rb")));
    float out[10];
    ASSERT_EQ(wav.Read(out, 10), 10u);
    EXPECT_EQ(out[9], Expected(s, 9, 0));
    port::Wav none;
    // A null stream must be refused and not read, so the result of a failed open can be passed on
    // unchecked.
    EXPECT_FALSE(none.Open(nullptr));
}

}  // namespace
