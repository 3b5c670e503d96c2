// Feeds arbitrary bytes to the WAVE/RF64 reader: opening, reading to the
// end, seeking and reading again must stay within the buffers given.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "port/soundtrack/decoders_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fmemopen wants a writable buffer even for reading.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.empty()) bytes.push_back(0);
    port::Wav wav;
    if (!wav.Open(fmemopen(bytes.data(), bytes.size(), "rb"))) return 0;
    if (wav.channels <= 0 || wav.rate <= 0) __builtin_trap();
    const uint64_t frames = 64;
    std::vector<float> out(frames * static_cast<uint64_t>(wav.channels));
    uint64_t total = 0;
    for (uint64_t got; (got = wav.Read(out.data(), frames)) > 0;) {
        total += got;
        if (got > frames || total > wav.length) __builtin_trap();
    }
    if (wav.Seek(wav.length / 2)) wav.Read(out.data(), frames);
    if (!wav.Seek(0) && wav.length > 0) __builtin_trap();
    wav.Read(out.data(), 1);
    return 0;
}
