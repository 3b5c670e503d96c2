/*
 * Moves saved-state data between memory and a byte vector in the direction that saving selects;
 * failed loads clear ok and nothing here sets it again, so a caller can test it once at the end.
 */
#include "board/archive.h"

namespace arcrun {

void Archive::Bytes(void* p, uint64_t n) {
    if (saving) {
        if (n) {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            data->insert(data->end(), b, b + n);
        }
        return;
    }
    if (n > Remaining()) {
        ok = false;
        return;
    }
    if (n) std::memcpy(p, data->data() + pos, n);
    pos += n;
}

void Archive::Tag(uint32_t t) {
    uint32_t v = t;
    if (saving) {
        Value(v);
        return;
    }
    // Starts as the complement, which differs from t in every bit, so a failed read cannot pass
    // for a match.
    v = ~t;
    const uint64_t before = pos;
    Value(v);
    if (pos == before || v != t) ok = false;
}

bool Archive::ReadCount(uint64_t& count, uint64_t recordSize) {
    uint64_t n = 0;
    const uint64_t before = pos;
    Value(n);
    // An earlier failure also stops here, so Records leaves its vector as it was.
    if (pos == before || !ok) {
        ok = false;
        return false;
    }
    // Guard the multiplication: a crafted count must not wrap to a small size.
    if (recordSize && n > Remaining() / recordSize) {
        ok = false;
        return false;
    }
    count = n;
    return true;
}

void Archive::Vector(std::vector<uint8_t>& v) { Records(v); }

}  // namespace arcrun
