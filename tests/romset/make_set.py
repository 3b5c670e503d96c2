#!/usr/bin/env python3
"""Makes the files of the test ROM set and its ROM list.

make_set.py M68K_BIN Z80_BIN OUT_FOLDER LIST_FILE

Writes the set's files into OUT_FOLDER and the list of their names and
CRC-32s into LIST_FILE (the ROM list file format of the README).
"""

import os
import sys
import zlib

sys.dont_write_bytecode = True   # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import graphics  # noqa: E402
import samples   # noqa: E402
import sound_data  # noqa: E402

SET_NAME, PARENT_NAME = "brmark", "brmkp"

PROGRAM_FILES = ["bmk.p%02d" % i for i in range(1, 8)]
PROGRAM_FILE_SIZE = 0x20000
GRAPHICS_FILES = ["bmk.g%02d" % i for i in range(1, 13)]
GRAPHICS_FILE_SIZES = [0x80000, 0x180000, 0x80000]   # per group of four
AUDIO_FILES = ["bmk.a01", "bmk.a02", "bmk.a03", "bmk.a04"]
AUDIO_FILE_SIZE = 0x10000
SAMPLE_FILES = ["bmk.s01", "bmk.s02"]


def swap_pairs(data):
    """The program and sample files are stored low byte first."""
    out = bytearray(data)
    out[0::2], out[1::2] = data[1::2], data[0::2]
    return bytes(out)


def split(image, names, size):
    return {name: image[i * size:(i + 1) * size] for i, name in enumerate(names)}


def too_long(data, size, what):
    if len(data) > size:
        sys.exit("make_set.py: the %s is %d bytes, more than the %d its files hold"
                 % (what, len(data), size))


def program_image(code):
    """The 68000 program, filled up with line-F opcodes (0xFnnn): a stray
    jump ends in the line-F handler. The low bits vary with the address so
    that no two program files are alike."""
    size = PROGRAM_FILE_SIZE * len(PROGRAM_FILES)
    too_long(code, size, "68000 program")
    fill = bytearray()
    for a in range(len(code) + (len(code) & 1), size, 2):
        word = 0xF000 | (a >> 17 & 0xF) << 8 | (a >> 1 & 0xFF)
        fill += bytes((word >> 8, word & 0xFF))
    return code + b"\xff" * (len(code) & 1) + bytes(fill)


def audio_image(code):
    """The Z80 program and the driver's data in the first two files; the
    last two hold no data of the sound program (it is longer than 0x30000
    bytes so that the sound test's records, placed from 0x30000 on, land
    in it), each its own fill byte so that their CRC-32s differ."""
    size = AUDIO_FILE_SIZE * len(AUDIO_FILES)
    too_long(code, 2 * AUDIO_FILE_SIZE, "Z80 program")
    image = bytearray(code + b"\xff" * (2 * AUDIO_FILE_SIZE - len(code)))
    for i in range(2, len(AUDIO_FILES)):
        image += bytes([0xF0 + i]) * AUDIO_FILE_SIZE
    sound_data.add(image, len(code))
    return bytes(image)


def write_if_changed(path, data):
    """Rewrites only what changed, so a rebuild leaves the zips alone."""
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    m68k_bin, z80_bin, out_folder, list_file = sys.argv[1:]
    with open(m68k_bin, "rb") as f:
        program = program_image(f.read())
    with open(z80_bin, "rb") as f:
        audio = audio_image(f.read())

    files = {}
    files.update(split(swap_pairs(program), PROGRAM_FILES, PROGRAM_FILE_SIZE))
    files.update(zip(GRAPHICS_FILES,
                     graphics.to_files(graphics.loaded_image(), GRAPHICS_FILE_SIZES)))
    files.update(split(audio, AUDIO_FILES, AUDIO_FILE_SIZE))
    sample_image = swap_pairs(samples.loaded_image())
    files.update(split(sample_image, SAMPLE_FILES, len(sample_image) // len(SAMPLE_FILES)))

    # The loader finds a listed file by its CRC-32 first; files alike would
    # hide a file joined in the wrong place.
    crcs = {}
    for name, data in files.items():
        other = crcs.setdefault(zlib.crc32(data), name)
        if other != name:
            sys.exit("make_set.py: %s and %s have the same CRC-32" % (other, name))

    os.makedirs(out_folder, exist_ok=True)
    for name, data in files.items():
        write_if_changed(os.path.join(out_folder, name), data)

    lines = ["# ROM list of the test set made by the build.",
             "name " + SET_NAME, "parent " + PARENT_NAME]
    for role, names in (("program", PROGRAM_FILES), ("graphics", GRAPHICS_FILES),
                        ("audio", AUDIO_FILES), ("samples", SAMPLE_FILES)):
        lines += ["%s %s:%08x" % (role, n, zlib.crc32(files[n])) for n in names]
    write_if_changed(list_file, ("\n".join(lines) + "\n").encode())


if __name__ == "__main__":
    main()
