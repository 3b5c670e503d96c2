#pragma once
// Where the sound program keeps the tables the driver reads, as offsets into
// the Z80 program image; one list so the driver's files cannot disagree.
#include <cstdint>

namespace arcrun::driver_tables {

inline constexpr uint32_t kSampleTable = 0x3FE2;
inline constexpr uint32_t kInstrumentBases = 0x3FE4;
inline constexpr uint32_t kBaseVolumes = 0x3685;
inline constexpr uint32_t kSustainLevels = 0x3785;
inline constexpr uint32_t kAttackFactors = 0x3785;
inline constexpr uint32_t kLevels = 0x3885;
inline constexpr uint32_t kTopLevel = 0x3983;
inline constexpr uint32_t kAttackRates = 0x3985;
inline constexpr uint32_t kEnvelopeRates = 0x3A05;
inline constexpr uint32_t kLfoRates = 0x3A85;
inline constexpr uint32_t kVibratoDepths = 0x3B85;
inline constexpr uint32_t kTremoloDepths = 0x3C85;
inline constexpr uint32_t kDetunes = 0x3D85;
inline constexpr uint32_t kOctaveShifts = 0x2183;
inline constexpr uint32_t kOctaveFirst = 0x21EF;
inline constexpr uint32_t kCoarsePitch = 0x21F8;
inline constexpr uint32_t kFinePitch = 0x23A8;

}  // namespace arcrun::driver_tables
