"""QSound samples of the test ROM set.

The image below is the sample data as the board sees it once loaded: signed
8-bit samples in banks of 64 KB (a voice's bank gives address bits 16 and
up). The files hold it with each pair of bytes swapped. Bank by bank:

  0  sine, period 256 samples, peak 100
  1  square, period 64 samples, +96 then -96
  2  sawtooth, period 256 samples, -128 up to 127
  3  triangle, period 256 samples, -128 to 126 and back
  4  noise: the low byte of a 16-bit Galois LFSR (taps 0xB400, seed 1),
     stepped once per sample
  5  blip: a sine of period 32 fading linearly to 0 over 4096 samples,
     then silence
  6  page marks: each 256-byte page holds its page number within the bank
  7  silence
"""

import math

BANK = 0x10000
IMAGE_SIZE = 8 * BANK


def s8(v):
    return v & 0xFF


def loaded_image():
    banks = []
    banks.append(bytes(s8(round(100 * math.sin(2 * math.pi * i / 256))) for i in range(BANK)))
    banks.append(bytes(s8(96 if i % 64 < 32 else -96) for i in range(BANK)))
    banks.append(bytes(s8((i % 256) - 128) for i in range(BANK)))
    tri = [-128 + 2 * i for i in range(128)] + [126 - 2 * i for i in range(128)]
    banks.append(bytes(s8(tri[i % 256]) for i in range(BANK)))
    noise, lfsr = bytearray(BANK), 1
    for i in range(BANK):
        lfsr = (lfsr >> 1) ^ (0xB400 if lfsr & 1 else 0)
        noise[i] = lfsr & 0xFF
    banks.append(bytes(noise))
    banks.append(bytes(s8(round(100 * (1 - i / 4096) * math.sin(2 * math.pi * i / 32)))
                       if i < 4096 else 0 for i in range(BANK)))
    banks.append(bytes(i >> 8 for i in range(BANK)))
    banks.append(bytes(BANK))
    image = b"".join(banks)
    assert len(image) == IMAGE_SIZE
    return image
