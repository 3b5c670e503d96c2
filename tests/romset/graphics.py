"""Graphics of the test ROM set.

The image below is the graphics ROM as the board sees it once loaded (after
the files of each group of four are interleaved and every 2 MB block is
reordered); to_files() undoes both steps to give the twelve files. Pixels are
4-bit pens, 15 transparent; a row of 8 pixels is 4 bytes, byte b holding bit
b of each pixel, leftmost pixel in bit 7.

  0x000000-0x7FFFFF  objects: 16x16 tiles 0x0000-0xFFFF, 128 bytes each
  0x800000-0x87FFFF  scroll layer 1: codes 0x0000-0x1FFF, 64 bytes each
  0x880000-0x8FFFFF  scroll layer 2: 16x16 tiles, codes 0x1000-0x1FFF
  0x900000-0x9FFFFF  scroll layer 3: 32x32 tiles, codes 0x0800-0x0FFF

A scroll layer 1 code is a 16x8 picture: its left half shows in even map
columns and its right half in odd ones, so the same code in two neighbouring
columns shows the whole picture.

Every family has the same tiles by index (the code less the family's first
code):
  0        every pen 15 (transparent)
  1-15     solid, pen = index
  16       ramp across: pen = x * 16 / width
  17       ramp down: pen = y * 16 / height
  18       checkerboard of pens 0 and 1, (x + y) odd is 1
  19       frame: border pen 1, inside transparent
  20       corner: the top-left quarter pen 1, the rest pen 0 (shows flips)
  other    the code in four hexadecimal digits, pen 14 on pen 0; 16x16 and
           32x32 tiles also have a border of pen 1 (layer 1 draws the two
           high digits in its left half and the two low ones in its right)
"""

from array import array
from functools import lru_cache

IMAGE_SIZE = 0xA00000
BLOCK = 0x200000                      # the loader reorders 2 MB blocks

OBJECT_BASE, OBJECT_COUNT = 0x000000, 0x10000
LAYER1_BASE, LAYER1_FIRST, LAYER1_COUNT = 0x800000, 0x0000, 0x2000
LAYER2_BASE, LAYER2_FIRST, LAYER2_COUNT = 0x880000, 0x1000, 0x1000
LAYER3_BASE, LAYER3_FIRST, LAYER3_COUNT = 0x900000, 0x0800, 0x0800

SPECIALS = 21
# Digits use all four bit planes, so that every file of a group differs.
DIGIT_PEN = 14

# 3x5 hexadecimal digits, one string of 15 marks per digit, rows top down.
FONT = [
    "###" "#.#" "#.#" "#.#" "###",  # 0
    ".#." "##." ".#." ".#." "###",  # 1
    "###" "..#" "###" "#.." "###",  # 2
    "###" "..#" "###" "..#" "###",  # 3
    "#.#" "#.#" "###" "..#" "..#",  # 4
    "###" "#.." "###" "..#" "###",  # 5
    "###" "#.." "###" "#.#" "###",  # 6
    "###" "..#" "..#" "..#" "..#",  # 7
    "###" "#.#" "###" "#.#" "###",  # 8
    "###" "#.#" "###" "..#" "###",  # 9
    "###" "#.#" "###" "#.#" "#.#",  # A
    "##." "#.#" "##." "#.#" "##.",  # B
    "###" "#.." "#.." "#.." "###",  # C
    "##." "#.#" "#.#" "#.#" "##.",  # D
    "###" "#.." "##." "#.." "###",  # E
    "###" "#.." "##." "#.." "#..",  # F
]


@lru_cache(maxsize=None)
def encode_group(pens):
    """8 pens -> the 4 planar bytes."""
    out = bytearray(4)
    for k, pen in enumerate(pens):
        for b in range(4):
            if pen >> b & 1:
                out[b] |= 0x80 >> k
    return bytes(out)


def encode(rows):
    """A picture (rows of pens, width a multiple of 8) -> its bytes, row by row."""
    return b"".join(encode_group(tuple(row[x:x + 8]))
                    for row in rows for x in range(0, len(row), 8))


def draw_digits(rows, text, x, y, pen):
    for i, ch in enumerate(text):
        glyph = FONT[int(ch, 16)]
        for gy in range(5):
            for gx in range(3):
                if glyph[gy * 3 + gx] == "#":
                    rows[y + gy][x + 4 * i + gx] = pen


def special(index, width, height):
    if index == 0:
        return [[15] * width for _ in range(height)]
    if index < 16:
        return [[index] * width for _ in range(height)]
    if index == 16:
        return [[x * 16 // width for x in range(width)] for _ in range(height)]
    if index == 17:
        return [[y * 16 // height] * width for y in range(height)]
    if index == 18:
        return [[(x + y) & 1 for x in range(width)] for y in range(height)]
    if index == 19:
        return [[1 if x in (0, width - 1) or y in (0, height - 1) else 15
                 for x in range(width)] for y in range(height)]
    if index == 20:
        return [[1 if x < width // 2 and y < height // 2 else 0
                 for x in range(width)] for y in range(height)]
    raise ValueError(index)


def framed(width, height):
    return [[1 if x in (0, width - 1) or y in (0, height - 1) else 0
             for x in range(width)] for y in range(height)]


def tiles16(first, count):
    """16x16 tiles for codes first..first+count-1 (objects and layer 2)."""
    # A numbered tile's top half depends only on the code's high byte and its
    # bottom half only on the low byte, so the halves are drawn once each.
    tops, bottoms = {}, {}
    for byte in range(256):
        top = framed(16, 16)[:8]
        draw_digits(top, "%02X" % byte, 4, 2, DIGIT_PEN)
        tops[byte] = encode(top)
        bottom = framed(16, 16)[8:]
        draw_digits(bottom, "%02X" % byte, 4, 1, DIGIT_PEN)
        bottoms[byte] = encode(bottom)
    out = []
    for code in range(first, first + count):
        index = code - first
        if index < SPECIALS:
            out.append(encode(special(index, 16, 16)))
        else:
            out.append(tops[code >> 8 & 0xFF] + bottoms[code & 0xFF])
    return b"".join(out)


def layer1(first, count):
    halves = {}
    for byte in range(256):
        half = [[0] * 8 for _ in range(8)]
        draw_digits(half, "%02X" % byte, 0, 1, DIGIT_PEN)
        halves[byte] = [encode([row]) for row in half]
    out = []
    for code in range(first, first + count):
        index = code - first
        if index < SPECIALS:
            out.append(encode(special(index, 16, 8)))
        else:
            left, right = halves[code >> 8 & 0xFF], halves[code & 0xFF]
            out.append(b"".join(left[r] + right[r] for r in range(8)))
    return b"".join(out)


def layer3(first, count):
    out = []
    for code in range(first, first + count):
        index = code - first
        if index < SPECIALS:
            out.append(encode(special(index, 32, 32)))
        else:
            rows = framed(32, 32)
            draw_digits(rows, "%04X" % code, 9, 13, DIGIT_PEN)
            out.append(encode(rows))
    return b"".join(out)


def loaded_image():
    image = bytearray(IMAGE_SIZE)
    parts = [
        (OBJECT_BASE, tiles16(0, OBJECT_COUNT)),
        (LAYER1_BASE, layer1(LAYER1_FIRST, LAYER1_COUNT)),
        (LAYER2_BASE, tiles16(LAYER2_FIRST, LAYER2_COUNT)),
        (LAYER3_BASE, layer3(LAYER3_FIRST, LAYER3_COUNT)),
    ]
    for base, data in parts:
        image[base:base + len(data)] = data
    return bytes(image)


def shuffle_block(block):
    """Inverse of the loader's reorder of one block of 8-byte units, which
    moves unit i to i/2 (i even) or N/2 + (i-1)/2 (i odd)."""
    units = array("Q", block)
    half = len(units) // 2
    out = array("Q", bytes(len(block)))
    out[0::2] = units[:half]
    out[1::2] = units[half:]
    return out.tobytes()


def to_files(image, file_sizes):
    """Splits the loaded image into groups of four files; file_sizes gives
    the size of the files of each group."""
    pre = bytearray(image)
    for start in range(0, len(pre) - BLOCK + 1, BLOCK):
        pre[start:start + BLOCK] = shuffle_block(pre[start:start + BLOCK])
    if sum(4 * s for s in file_sizes) != len(pre):
        raise ValueError("graphics groups do not add up to the image")
    files, pos = [], 0
    for size in file_sizes:
        # Slice k of a group holds the k-th 16-bit word of each file in turn.
        words = array("H", bytes(pre[pos:pos + 4 * size]))
        files += [words[f::4].tobytes() for f in range(4)]
        pos += 4 * size
    return files
