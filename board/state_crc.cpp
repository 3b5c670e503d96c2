/*
 * Folds the 68000's serialized record, then the RAM and register blocks, into one running CRC, so
 * the order of the pieces is part of the result and values compare only when made in the same
 * order.
 */
#include "board/state_crc.h"

#include <zlib.h>

#include <vector>

#include "board/machine.h"

namespace arcrun {

namespace {
uint32_t Chain(uint32_t crc, const void* data, size_t size) {
    return uint32_t(crc32(crc, static_cast<const Bytef*>(data), uInt(size)));
}
}  // namespace

uint32_t BoardStateCrc(Machine& m) {
    std::vector<uint8_t> record;
    record.reserve(128);
    Archive archive = Archive::ForSaving(record);
    m.m68k.Serialize(archive);
    // 0 starts a fresh CRC; the later calls pass the running value on.
    uint32_t crc = Chain(0, record.data(), record.size());
    crc = Chain(crc, m.workRam.data(), m.workRam.size());
    crc = Chain(crc, m.videoRam.data(), m.videoRam.size());
    crc = Chain(crc, m.objectRam.data(), m.objectRam.size());
    crc = Chain(crc, m.extraRam.data(), m.extraRam.size());
    crc = Chain(crc, m.sharedRam, sizeof m.sharedRam);
    crc = Chain(crc, m.z80Ram, sizeof m.z80Ram);
    crc = Chain(crc, m.videoRegisters, sizeof m.videoRegisters);
    crc = Chain(crc, m.controlRegisters, sizeof m.controlRegisters);
    crc = Chain(crc, m.objectRegisters, sizeof m.objectRegisters);
    return crc;
}

}  // namespace arcrun
