"""The sound driver's data in the test set's audio image.

The image is the Z80 program with, at the places the driver reads them, the
version text it recognises, the chip start-up list, the command table, a
music command (two voices, loops, variable-length waits), an effect, an
ADPCM sound and a sample effect, an instrument, sample records and the
level, rate and pitch tables. The same data are built in the driver's unit
tests (tests/board/sound_image.h), so both must change together.
"""

VERSION = b"2.01b /TRSX      1996  /APRIL"
VERSION_AT = 22
START_LIST = 0x0D5          # start-up registers, one byte each
START_DATA = 0x0E1          # their values, a word each
HEADER = 0x4000
SAMPLES = 0x4400
INSTRUMENTS = 0x4500
# The Z80 program keeps clear of these: its padding holds the version text
# and the start-up list, its code ends below the first table.
LOW_AREAS = [(VERSION_AT, VERSION_AT + len(VERSION)), (START_LIST, START_DATA + 2 * 12)]
TABLES_FROM = 0x2183
MUSIC_RECORDS = 0x4700      # codes 4 and 5, past the instruments the sound test changes
MUSIC_TABLE = 0x9006
COMMAND_ENTRIES = 60
MUSIC_CODES = 64


class Image:
    def __init__(self, image):
        self.b = image

    def put(self, at, data):
        self.b[at:at + len(data)] = bytes(data)

    def le(self, at, w):
        self.put(at, [w & 0xFF, w >> 8])

    def be(self, at, w):
        self.put(at, [w >> 8, w & 0xFF])

    def command(self, code, at):
        count = max(code + 1, self.b[HEADER] << 8 | self.b[HEADER + 1])
        self.be(HEADER, count)
        self.put(HEADER + 5 + 4 * code, [at >> 16 & 0xFF, at >> 8 & 0xFF, at & 0xFF, 0])

    def tracks(self, at, kind, voices):
        self.b[at] = kind
        for v, seq in voices:
            self.be(at + 1 + 2 * v, seq - at)

    def sample(self, n, bank, start, loop, end, root):
        at = SAMPLES + 8 * n
        self.put(at, [bank])
        self.le(at + 1, start)
        self.le(at + 3, loop)
        self.le(at + 5, end)
        self.put(at + 7, [root])

    def adpcm(self, n, bank, start, end):
        at = SAMPLES + 8 * n
        self.put(at, [bank, 0])
        self.le(at + 2, start)
        self.le(at + 4, end)

    def instrument(self, n, sample, fine, attack, decay, sustain, sustain_rate, release):
        at = INSTRUMENTS + 8 * n
        self.le(at, sample)
        self.put(at + 2, [fine & 0xFF, attack, decay, sustain, sustain_rate, release])


def add(image, code_length):
    """Writes the driver's data into the audio image (a bytearray holding
    the Z80 program of code_length bytes, padded with 0xFF)."""
    if code_length > TABLES_FROM:
        raise SystemExit("sound_data.py: the Z80 program runs into the driver's tables at 0x%04X"
                         % TABLES_FROM)
    for lo, hi in LOW_AREAS:
        if any(x != 0xFF for x in image[lo:hi]):
            raise SystemExit("sound_data.py: the Z80 program uses 0x%04X-0x%04X, kept for the driver"
                             % (lo, hi - 1))
    img = Image(image)
    img.put(VERSION_AT, VERSION)
    # The tables lie in bytes the Z80 program leaves alone: zero them first.
    img.put(TABLES_FROM, bytes(0x4600 - TABLES_FROM))
    img.le(0x3FE0, HEADER)
    img.le(0x3FE2, SAMPLES)
    img.le(0x3FE4, INSTRUMENTS)

    for i, (reg, value) in enumerate([(0x93, 0x0000), (0xD9, 0x0556), (0xE3, 0x0000)]):
        img.put(START_LIST + i, [reg])
        img.le(START_DATA + 2 * i, value)

    img.command(0, 0x4100)      # music
    img.command(1, 0x4200)      # effect, priority 0x10, voice 2
    img.command(2, 0x4300)      # ADPCM on channel 0
    img.command(3, 0x4380)      # sample effect on voice 3
    img.command(4, 0x4700)      # music that holds
    img.command(5, 0x4780)      # music that ends
    # Unused entries up to 60 (the last one ends below the music at 0x4100):
    # the driver skips them, the sound test plants its records there.
    img.be(HEADER, COMMAND_ENTRIES)

    img.tracks(0x4100, 0x00, [(0, 0x4140), (1, 0x4180)])
    img.put(0x4140, [0xC1, 0x01, 0x00,      # tempo: one wait unit a tick
                     0xC2, 0x00,            # instrument table 0
                     0xC4, 0x00,            # instrument 0
                     0xC6, 0x01,            # base volume 1
                     0xD0,                  # loop start
                     0x8C, 0x30, 0x0A,      # note 48, gate 10
                     0x10,                  # wait 16
                     0xD4, 0x02,            # three times round
                     0xFF])
    img.put(0x4180, [0x01, 0x00,            # wait 128 (two 7-bit groups)
                     0xC4, 0x00, 0x8C, 0x34, 0x05, 0x20, 0xCA])

    img.tracks(0x4200, 0x10, [(2, 0x4240)])
    img.put(0x4240, [0xC1, 0x01, 0x00, 0xC4, 0x00, 0xC6, 0x01, 0x8C, 0x30, 0x04, 0x08, 0xFF])

    img.put(0x4300, [0x90, 0x05, 0x02, 0x00, 0x02])
    img.put(0x4380, [0x83, 0x08, 0x00, 0x03, 0x00, 0x02, 0x01, 0x00, 0x01, 0x30, 0x00])

    img.put(MUSIC_RECORDS, bytes(0x100))
    img.tracks(0x4700, 0x00, [(0, 0x4740)])
    img.put(0x4740, [0xC1, 0x01, 0x00, 0xC2, 0x00, 0xC4, 0x00, 0xC6, 0x01,
                     0xD0,                  # loop start
                     0x8C, 0x30, 0x0A, 0x10,
                     0xD4, 0x00])           # back to the loop start, for ever
    img.tracks(0x4780, 0x00, [(0, 0x47C0)])
    img.put(0x47C0, [0xC1, 0x01, 0x00, 0xC2, 0x00, 0xC4, 0x00, 0xC6, 0x01,
                     0x8C, 0x30, 0x0A, 0x10, 0xFF])

    img.put(MUSIC_TABLE, bytes(4 * MUSIC_CODES))
    for code, at in ((0, 0x4100), (4, 0x4700), (5, 0x4780)):
        img.put(MUSIC_TABLE + 4 * code, [at >> 16 & 0xFF, at >> 8 & 0xFF, at & 0xFF])

    img.instrument(0, 1, 0, 0, 0, 0, 0, 0)
    img.sample(1, 2, 0x1000, 0x1800, 0x2000, 60)
    img.adpcm(2, 3, 0x0100, 0x0300)

    img.le(0x3685 + 2, 0x4000)      # base volumes 1 and 2
    img.le(0x3685 + 4, 0x1000)
    img.le(0x3885 + 0xC0, 0x0100)   # velocity 0x60 factor
    img.le(0x3885 + 0x80, 0x0100)   # level curve at index 0x40
    img.le(0x3885 + 48, 0x0100)     # note level of code 12
    img.le(0x3785 + 48, 0x8000)     # attack factor of code 12
    img.le(0x3985, 0x2000)          # attack rate 0
    img.le(0x3A05, 0x0100)          # envelope rate 0
    img.put(0x2183 + 48, [2])       # note 48: octave shift 2
    img.put(0x21EF + 2, [48])       # first note of that octave
    img.put(0x23A8, [5])            # fine step
    img.le(0x21F8 + 2 * 48, 0x1234)
