// The training session's part of a save state: its variables field by
// field, the tools' own parts, then the round snapshot.
#include <cstring>

#include "board/archive.h"
#include "game/training_session.h"

namespace arcrun {

namespace {

using namespace session;

constexpr uint32_t kTagTraining = 0x424D5452;  // 'BMTR'

bool Flag(uint8_t b) { return b <= 1; }

// One field: copied when the stream still holds it and `fits` accepts the
// bytes read; otherwise the variable keeps its value and ok is cleared. A
// refused value is stepped over, so the fields after it stay in place.
template <typename T, typename Fits>
void Field(Archive& a, T& value, Fits fits) {
    if (a.saving) {
        a.Bytes(&value, sizeof value);
        return;
    }
    if (a.Remaining() < sizeof value) {
        a.ok = false;
        return;
    }
    T loaded;
    std::memcpy(&loaded, a.data->data() + a.pos, sizeof loaded);
    a.pos += sizeof loaded;
    if (!fits(loaded)) {
        a.ok = false;
        return;
    }
    std::memcpy(&value, &loaded, sizeof value);
}

template <typename T>
void Field(Archive& a, T& value) {
    Field(a, value, [](const T&) { return true; });
}

// A bool travels as one byte, 0 or 1; any other byte is refused.
void BoolField(Archive& a, bool& value) {
    uint8_t byte = value ? 1 : 0;
    Field(a, byte, Flag);
    value = byte != 0;
}

}  // namespace

void TrainingState(Archive& a) {
    uint32_t tag = kTagTraining;
    a.Value(tag);
    if (!a.saving && tag != kTagTraining) a.ok = false;  // the fields still load

    BoolField(a, g_boot);
    // The script's count ends at its length once it has run.
    Field(a, g_bootFrames, [](int32_t n) { return n >= 0 && n <= kBootLength; });
    Field(a, g_dummyFrames, [](int32_t n) { return n >= 0; });
    BoolField(a, g_wasFighting);
    Field(a, g_lastHealth);
    Field(a, g_healDelay, [](const int32_t (&d)[2]) {
        return d[0] >= 0 && d[0] <= kHealWait && d[1] >= 0 && d[1] <= kHealWait;
    });
    Field(a, g_afterBootFrames, [](int32_t n) { return n >= 0; });
    Field(a, g_selectCycle, [](int32_t n) { return n >= 0 && n < kSelectSteps; });
    Field(a, g_selectPulse);
    BoolField(a, g_selectDone);
    Field(a, g_inputs);
    Field(a, g_combos);
    g_dummy.Serialize(a);
    g_frames.Serialize(a);

    uint64_t length = g_roundStart.size();
    a.Value(length);
    if (a.saving) {
        if (length) a.Bytes(g_roundStart.data(), length);
        return;
    }
    if (!a.ok) return;
    if (a.Remaining() < length) {
        a.ok = false;
        return;
    }
    g_roundStart.assign(a.data->begin() + std::ptrdiff_t(a.pos), a.data->begin() + std::ptrdiff_t(a.pos + length));
    a.pos += length;
}

}  // namespace arcrun
