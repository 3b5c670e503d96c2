// Loads arbitrary bytes through a small Serialize routine that mixes every
// kind of field the board saves. A load must never read past the stream or
// size a vector beyond it, and a load that reports success must save back to
// exactly the bytes it consumed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/archive.h"
#include "fuzz/fuzz_target.h"

namespace {

using fuzz::Check;

struct Record {
    uint32_t a;
    uint16_t b;
    uint16_t c;
};

struct Sample {
    uint32_t word = 0x11111111;
    uint8_t byte = 0x22;
    std::vector<uint8_t> bytes{1, 2, 3};
    std::vector<Record> records{{1, 2, 3}};
    uint64_t wide = 0x3333333333333333;
    std::vector<uint8_t> tail;

    void Serialize(arcrun::Archive& ar) {
        ar.Tag(arcrun::kTagMachine);
        ar.Value(word);
        ar.Vector(bytes);
        ar.Tag(arcrun::kTagM68K);
        ar.Value(byte);
        ar.Records(records);
        ar.Value(wide);
        ar.Tag(arcrun::kTagVideo);
        ar.Vector(tail);
    }
};

}  // namespace

void fuzz::SetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> stream(data, data + size);
    // Bodies may start behind a header.
    const uint64_t start = size ? std::min<uint64_t>(data[0] % 4, size) : 0;
    Sample s;
    arcrun::Archive in = arcrun::Archive::ForLoading(stream, start, 0);
    s.Serialize(in);
    Check(in.pos <= stream.size());
    // A vector is either left as it was or sized from bytes that are there.
    const Sample before;
    Check(s.bytes == before.bytes || s.bytes.size() <= size);
    Check(s.records.size() <= size / sizeof(Record) || s.records.size() == before.records.size());
    Check(s.tail.size() <= size);
    if (!in.ok) return 0;

    std::vector<uint8_t> saved;
    arcrun::Archive out = arcrun::Archive::ForSaving(saved);
    s.Serialize(out);
    Check(out.ok);
    Check(saved.size() == in.pos - start);
    Check(std::memcmp(saved.data(), stream.data() + start, saved.size()) == 0);
    return 0;
}
