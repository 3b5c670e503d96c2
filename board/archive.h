#pragma once
// The saved-state stream: one object that appends to a byte vector while
// saving and reads from one while loading, so every part of the board can
// save and load itself with the same code.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace arcrun {

// Four-character constant stored as a little-endian 32-bit word.
constexpr uint32_t FourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kTagMachine = FourCC("MACH");
constexpr uint32_t kTagM68K = FourCC("M68K");
constexpr uint32_t kTagZ80 = FourCC("Z80 ");
constexpr uint32_t kTagSoundDriver = FourCC("SDRV");
constexpr uint32_t kTagQSound = FourCC("QSND");
constexpr uint32_t kTagVideo = FourCC("VIDE");
constexpr uint32_t kTagEeprom = FourCC("EEPR");
constexpr uint32_t kTagSoundtrack = FourCC("SONG");

struct Archive {
    uint32_t version = 0;              // 0 = current layout
    std::vector<uint8_t>* data = nullptr;
    uint64_t pos = 0;
    bool saving = true;
    bool ok = true;

    static Archive ForSaving(std::vector<uint8_t>& out) {
        Archive a;
        a.data = &out;
        a.saving = true;
        return a;
    }
    static Archive ForLoading(std::vector<uint8_t>& in, uint64_t start, uint32_t version) {
        Archive a;
        a.data = &in;
        a.pos = start;
        a.version = version;
        a.saving = false;
        return a;
    }

    // The one primitive. A load that does not fit clears ok and leaves both
    // pos and the destination untouched.
    void Bytes(void* p, uint64_t n);

    void Tag(uint32_t t);

    // Fixed-width number (or plain aggregate of them) as its bytes.
    template <typename T>
    void Value(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&v, sizeof(T));
    }

    void Vector(std::vector<uint8_t>& v);

    // Vector of fixed-size records: count of records, then their bytes.
    template <typename T>
    void Records(std::vector<T>& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        uint64_t count = v.size();
        if (saving) {
            Value(count);
            if (count) Bytes(v.data(), count * sizeof(T));
            return;
        }
        if (!ReadCount(count, sizeof(T))) return;
        v.resize(count);
        if (count) Bytes(v.data(), count * sizeof(T));
    }

    uint64_t Remaining() const { return (data && pos < data->size()) ? data->size() - pos : 0; }

private:
    // Reads a stored count and checks that count * recordSize bytes remain.
    bool ReadCount(uint64_t& count, uint64_t recordSize);
};

}  // namespace arcrun
