| Board registers: inputs, EEPROM, object bank, raster counters.
|
| Raster interrupts are chosen at boot by two inputs, so that the other
| topics' tests run without them: with the test switch held, raster
| counter 0 hits line 200 of every frame; with the service input held, it
| is re-armed by every raster interrupt and hits on every line (tests count
| the lines of each frame that way). Counter 1 keeps its reload value 0x1FF
| and never hits: it serves as a line meter, the line being run is 0x1FF
| minus its value. The handlers log the lines of the latest raster
| interrupts and the count of each of the latest frames.
| EEPROM word 0 counts the boots; word 1 is written with a fixed value.

        .equ    INPUT0, 0x804000
        .equ    INPUT1, 0x804010
        .equ    INPUT2, 0x804020
        .equ    SOUND_CONTROL, 0x804040     | high byte: EEPROM lines
        .equ    RASTER_POSITION, 0x80014E
        .equ    RASTER_COUNTER0, 0x800150
        .equ    RASTER_COUNTER1, 0x800152
        .equ    NOTHING_THERE, 0x500000
        .equ    OBJECT_WRITE, 0x700000      | object RAM bank chosen by OBJECT_BANK
        .equ    OBJECT_BANK, 0x8040E0
        .equ    EE_CS, 0x40                 | bits of the high byte
        .equ    EE_CLK, 0x20
        .equ    EE_DI, 0x10
        .equ    RASTER_LOG, 32              | raster lines kept
        .equ    INTERVAL_LOG, 8             | vertical-blank intervals kept
        .equ    EE_WORD1, 0xBEEF
        .equ    RASTER_LINE, 200            | the raster line with the test switch held

        .section .bss
        .even
raster_dense:   .space 2                | 1: raster interrupts on every line
raster_hits:    .space 2                | raster interrupts since the last vertical blank
raster_logged:  .space 2                | raster interrupts logged in all
raster_lines:   .space 2*RASTER_LOG     | ring: the line of raster interrupt n at n mod 32
intervals:      .space 2                | vertical blanks seen by board_vblank
interval_hits:  .space 2*INTERVAL_LOG   | ring: raster interrupts between vertical blanks
                                        | n and n + 1 at n mod 8
input_ports:    .space 6                | ports 0, 1, 2 as read at the last frame
ee_before:      .space 4                | EEPROM words 0 and 1 as found at boot
ee_after:       .space 4                | the same words read back after writing them

        .text
board_init:
        move.w  #0x0080, RASTER_POSITION   | raster interrupts 256 cycles into the line
        btst    #1, INPUT2+1               | test switch held (active low)?
        bne.s   1f
        move.w  #RASTER_LINE, RASTER_COUNTER0
1:      btst    #2, INPUT2+1               | service input held?
        bne.s   1f
        move.w  #1, raster_dense
        move.w  #0x8001, RASTER_COUNTER0   | counter 0 hits on the next line...
        move.w  #0x0000, RASTER_COUNTER0   | ...and from line 0 of every frame on
1:
        tst.w   NOTHING_THERE              | one read where nothing is mapped
        bsr     board_objects

        moveq   #0, %d0
        bsr     ee_read
        move.w  %d0, ee_before
        moveq   #1, %d0
        bsr     ee_read
        move.w  %d0, ee_before+2
        bsr     ee_write_enable
        moveq   #0, %d0
        move.w  ee_before, %d1
        addq.w  #1, %d1
        bsr     ee_write
        moveq   #1, %d0
        move.w  #EE_WORD1, %d1
        bsr     ee_write
        moveq   #0, %d0
        bsr     ee_read
        move.w  %d0, ee_after
        moveq   #1, %d0
        bsr     ee_read
        move.w  %d0, ee_after+2
        rts

| Both object tables start empty: an end marker (word 1 bit 15) in their
| first entry. Each bank is written through the write window after
| choosing it; bank 0 stays chosen.
board_objects:
        move.w  #1, OBJECT_BANK
        move.w  #0x8000, OBJECT_WRITE+2
        move.w  #0, OBJECT_BANK
        move.w  #0x8000, OBJECT_WRITE+2
        rts

board_frame:
        move.w  INPUT0, input_ports
        move.w  INPUT1, input_ports+2
        move.w  INPUT2, input_ports+4
        rts

| Called by the raster interrupt handlers.
board_raster:
        movem.l %d0-%d1/%a0, -(%sp)
        tst.w   raster_dense
        beq.s   2f
        move.w  #0x8001, RASTER_COUNTER0   | hit again on the next line
        move.w  #0x0000, RASTER_COUNTER0   | and on line 0
2:      addq.w  #1, raster_hits
        move.w  raster_logged, %d0
        and.w   #RASTER_LOG-1, %d0
        move.w  #0x1FF, %d1
        sub.w   RASTER_COUNTER1, %d1
        and.w   #0x1FF, %d1
        lea     raster_lines, %a0
        add.w   %d0, %d0
        move.w  %d1, (%a0,%d0.w)
        addq.w  #1, raster_logged
        movem.l (%sp)+, %d0-%d1/%a0
        rts

| Called by the vertical blank handlers, before board_raster when both come
| at once: the raster interrupt of line 240 opens the next interval.
board_vblank:
        movem.l %d0/%a0, -(%sp)
        move.w  intervals, %d0
        and.w   #INTERVAL_LOG-1, %d0
        lea     interval_hits, %a0
        add.w   %d0, %d0
        move.w  raster_hits, (%a0,%d0.w)
        addq.w  #1, intervals
        clr.w   raster_hits
        movem.l (%sp)+, %d0/%a0
        rts

| EEPROM, bit by bit through the high byte of the sound control register;
| data out is bit 0 of input port 2.

| Clocks one bit in: d2 bit 0 is the data. Returns data out in d3 bit 0.
ee_clock:
        move.b  #EE_CS, %d3
        btst    #0, %d2
        beq.s   1f
        or.b    #EE_DI, %d3
1:      move.b  %d3, SOUND_CONTROL
        or.b    #EE_CLK, %d3
        move.b  %d3, SOUND_CONTROL
        move.w  INPUT2, %d3
        rts

| Clocks in the low d4 bits of d5, most significant first.
ee_send:
        subq.w  #1, %d4
1:      move.w  %d5, %d2
        lsr.w   %d4, %d2
        bsr       ee_clock
        dbf     %d4, 1b
        rts

ee_select:
        move.b  #EE_CS, SOUND_CONTROL
        rts

ee_deselect:
        move.b  #0, SOUND_CONTROL
        rts

| Start bit, opcode 00, address 11xxxx.
ee_write_enable:
        movem.l %d2-%d5, -(%sp)
        bsr       ee_select
        move.w  #0x130, %d5
        moveq   #9, %d4
        bsr       ee_send
        bsr       ee_deselect
        movem.l (%sp)+, %d2-%d5
        rts

| Word d0 (address) becomes d1.
ee_write:
        movem.l %d2-%d5, -(%sp)
        bsr       ee_select
        move.w  %d0, %d5
        and.w   #0x3F, %d5
        or.w    #0x140, %d5                | start bit, opcode 01
        moveq   #9, %d4
        bsr       ee_send
        move.w  %d1, %d5
        moveq   #16, %d4
        bsr       ee_send
        bsr       ee_deselect
        movem.l (%sp)+, %d2-%d5
        rts

| d0 = word at address d0.
ee_read:
        movem.l %d1-%d5, -(%sp)
        bsr       ee_select
        move.w  %d0, %d5
        and.w   #0x3F, %d5
        or.w    #0x180, %d5                | start bit, opcode 10
        moveq   #9, %d4
        bsr       ee_send
        moveq   #0, %d1
        moveq   #15, %d4
        moveq   #0, %d2
1:      bsr       ee_clock
        lsr.w   #1, %d3                    | data out into X
        roxl.w  #1, %d1
        dbf     %d4, 1b
        bsr       ee_deselect
        move.w  %d1, %d0
        movem.l (%sp)+, %d1-%d5
        rts
