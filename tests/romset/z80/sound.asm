; Sound: takes the 68000's commands from the mailbox in the shared RAM and
; plays them on the QSound chip.
;
; Start-up: the program writes 0x77 to 0xCFFF and waits, with interrupts
; still off, until the 68000 answers with 0xFF there.
;
; Mailbox: a 16-byte block at 0xC000-0xC00F; 0xC00F is 0xFF while it is
; free and anything else once the 68000 has handed a block over. On every
; timer tick, while 0xCFFD reads 0x88, a pending block is copied to
; snd_block and the mailbox freed by writing 0xFF to 0xC00F, last. The
; block has the sound driver's form: bytes 0-1 the command code (big-
; endian), byte 7 the pan position (0 left, 16 centre, 32 right; more
; counts as 32); the other bytes are not read here.
;
; Codes: 0 plays the sample, 1 the tone, 4 a second tone held until
; replaced and 5 a short buzz in its place (snd_actions); any other code is counted in
; snd_ignored and does nothing. The sound driver reads 0 as music, 1 as an
; effect, and 4 and 5 as music that holds and music that ends.
;
; Chip: 0xD000 data high, 0xD001 data low, 0xD002 register number (the
; write happens); the chip takes one register write per output sample and
; shows bit 7 of 0xD007 set when it is ready for the next.

QS_HIGH:        equ     0xD000
QS_LOW:         equ     0xD001
QS_REG:         equ     0xD002
QS_STATUS:      equ     0xD007
MB_BLOCK:       equ     0xC000
MB_LAST:        equ     0xC00F
MB_ENABLE:      equ     0xCFFD
MB_MARKER:      equ     0xCFFF
ACTIONS:        equ     2               ; codes 0 and 1
MORE_FROM:      equ     4               ; codes 4 and 5: the next actions
MORE:           equ     2
ACTION_SIZE:    equ     16

sound_init:
        ld      a, 0x77
        ld      (MB_MARKER), a
snd_handshake:
        ld      a, (MB_MARKER)
        cp      0xFF
        jr      nz, snd_handshake
        ret

sound_tick:
        ; The timed voice is silenced when its ticks run out.
        ld      hl, (snd_timed_left)
        ld      a, h
        or      l
        jr      z, snd_poll
        dec     hl
        ld      (snd_timed_left), hl
        ld      a, h
        or      l
        jr      nz, snd_poll
        ld      de, 0
        ld      a, (snd_timed_reg)
        add     a, 6                    ; volume
        call    chip_write
snd_poll:
        ld      a, (MB_ENABLE)
        cp      0x88
        ret     nz
        ld      a, (MB_LAST)
        cp      0xFF
        ret     z
        ld      hl, MB_BLOCK
        ld      de, snd_block
        ld      bc, 16
        ldir
        ld      a, 0xFF                 ; free the mailbox once the block is copied
        ld      (MB_LAST), a
        ld      hl, (snd_taken)
        inc     hl
        ld      (snd_taken), hl
        ld      a, (snd_block)
        or      a
        jr      nz, snd_ignore
        ld      a, (snd_block + 1)
        cp      ACTIONS
        jr      nc, snd_more
snd_index:
        add     a, a                    ; x ACTION_SIZE
        add     a, a
        add     a, a
        add     a, a
        ld      e, a
        ld      d, 0
        ld      hl, snd_actions
        add     hl, de
        jr      snd_start
snd_more:
        sub     MORE_FROM - ACTIONS     ; codes MORE_FROM on: the actions after the first
        cp      ACTIONS
        jr      c, snd_ignore           ; codes between
        cp      ACTIONS + MORE
        jr      c, snd_index
snd_ignore:
        ld      hl, (snd_ignored)
        inc     hl
        ld      (snd_ignored), hl
        ret

; Sets a voice up from an action record (HL) and the block's pan, the
; volume last so that the voice sounds only once it is complete.
snd_start:
        ld      a, (hl)                 ; voice
        inc     hl
        add     a, a
        add     a, a
        add     a, a
        ld      c, a                    ; C: the voice's register base
        ld      e, (hl)                 ; duration in ticks
        inc     hl
        ld      d, (hl)
        inc     hl
        ld      a, d
        or      e
        jr      z, snd_untimed
        ld      (snd_timed_left), de
        ld      a, c
        ld      (snd_timed_reg), a
snd_untimed:
        ld      a, c                    ; the bank sits with the voice before
        sub     8
        and     0x7F
        call    snd_write_next
        ld      a, c                    ; address
        inc     a
        call    snd_write_next
        ld      de, 0                   ; phase
        ld      a, c
        add     a, 3
        call    chip_write
        ld      a, c                    ; pitch
        add     a, 2
        call    snd_write_next
        ld      a, c                    ; loop
        add     a, 4
        call    snd_write_next
        ld      a, c                    ; end
        add     a, 5
        call    snd_write_next
        ld      a, (snd_block + 7)      ; pan 0x110 left to 0x130 right
        cp      33
        jr      c, snd_pan
        ld      a, 32
snd_pan:
        add     a, 0x10
        ld      e, a
        ld      d, 0x01
        ld      a, c
        rrca
        rrca
        rrca
        add     a, 0x80
        call    chip_write
        ld      a, c                    ; volume
        add     a, 6
        ; falls through

; Register A gets the word at HL, which moves on by two.
snd_write_next:
        ld      e, (hl)
        inc     hl
        ld      d, (hl)
        inc     hl
        ; falls through

; Register A gets DE, once the chip is ready. Keeps BC and HL.
chip_write:
        push    af
snd_wait:
        ld      a, (QS_STATUS)
        rla
        jr      nc, snd_wait
        ld      a, d
        ld      (QS_HIGH), a
        ld      a, e
        ld      (QS_LOW), a
        pop     af
        ld      (QS_REG), a
        ret

; Action records, ACTION_SIZE bytes: voice, duration in ticks (0: until
; replaced), then the words of bank, address, pitch, loop, end and volume.
; The pitch is in 1/4096 of a sample per output sample (24038 a second);
; the loops are whole periods, so the waves go on without a seam.
snd_actions:
        ; 0, the sample: the sine (bank 0, period 256) at 3 samples a step,
        ; 24038 x 3 / 256 = 281.70 Hz, for 100 ticks (0.4 s).
        db      0
        dw      100
        dw      0x0000, 0x0000, 0x3000, 0x1000, 0x7000, 0x2000
        db      0
        ; 1, the tone: the square (bank 1, period 64) at 0x12BE / 4096
        ; samples a step, 24038 x 4798 / 4096 / 64 = 439.97 Hz, until replaced.
        db      1
        dw      0
        dw      0x0001, 0x0000, 0x12BE, 0x1000, 0x7000, 0x1800
        db      0
        ; 4, the second tone: the triangle (bank 3, period 256) at 3 samples
        ; a step, 281.70 Hz, on voice 4 until replaced.
        db      4
        dw      0
        dw      0x0003, 0x0000, 0x3000, 0x1000, 0x7000, 0x1800
        db      0
        ; 5, the buzz: the sawtooth (bank 2, period 256) at 4 samples a
        ; step, 375.59 Hz, for 50 ticks (0.2 s), on voice 4 so that it
        ; replaces the second tone as music replaces music.
        db      4
        dw      50
        dw      0x0002, 0x0000, 0x4000, 0x1000, 0x7000, 0x2000
        db      0
