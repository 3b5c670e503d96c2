// Feeds arbitrary bytes to OpenDecoder as a file, so every format's reader
// is reached through the first-bytes choice: a decoder that opens must read,
// seek and read again without leaving its buffers.
#include <cstdint>
#include <vector>

#include "fuzz/input_file.h"
#include "port/soundtrack/decoders.h"

using fuzz::Check;

void fuzz::SetUp() { TheInputFile(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFile& file = fuzz::TheInputFile();
    file.Set(data, size);
    auto decoder = port::OpenDecoder(file.path);
    if (!decoder) return 0;
    Check(decoder->rate > 0 && decoder->rate <= port::kMaxRate && decoder->channels > 0 && decoder->loopEnd >= -1);
    if (decoder->channels > 256) return 0;
    const uint64_t frames = 1024;
    std::vector<float> out(frames * static_cast<uint64_t>(decoder->channels));
    // Enough to cross many blocks; a long made-up stream is cut short.
    uint64_t total = 0;
    for (int i = 0; i < 64; ++i) {
        const uint64_t got = decoder->Read(out.data(), frames);
        Check(got <= frames);
        total += got;
        if (got < frames) break;
    }
    decoder->Seek(total / 2);
    decoder->Read(out.data(), frames);
    decoder->Seek(0);
    decoder->Read(out.data(), 7);
    return 0;
}
