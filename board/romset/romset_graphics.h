#pragma once
// Graphics image building of the ROM set loader: the interleave of a group
// of four files and the reorder of 2 MB blocks. Internal to the loader.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace arcrun {

constexpr size_t kGraphicsBlockBytes = 0x200000;

// Appends 4 x size bytes to out: size/2 slices of 8 bytes, slice k holding
// bytes 2k and 2k+1 of each file in turn. For an odd size the last 4 bytes
// stay 0. Each file holds at least size bytes.
void InterleaveGraphics(const uint8_t* const files[4], size_t size, std::vector<uint8_t>& out);

// Reorders one block of units of 8 bytes (units a power of two, at least 2)
// from its copy in scratch: the unit at index i of scratch goes to index i/2
// when i is even, to units/2 + (i-1)/2 when i is odd.
void Unshuffle(uint8_t* block, const uint8_t* scratch, uint64_t units);

// Reorders every complete 2 MB block of the image, counted from its first
// byte; a shorter remainder is left as it is.
void ReorderGraphics(std::vector<uint8_t>& graphics);

}  // namespace arcrun
