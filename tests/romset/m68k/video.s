| Video: palette, scroll layers and objects.
|
| The program shows eight scenes in turn, each for 64 vertical blanks. A
| scene is set up in steps of less than a frame's work each (nothing shows
| meanwhile), so the other topics still run every frame; then it stays
| still, except the raster scene, which moves scroll layer 1 in the middle
| of every frame. The tiles come from the test set's
| graphics (tests/romset/graphics.py): index 0 transparent, 1-15 solid,
| 18 checkerboard, 19 frame, 20 corner, from 21 on numbered tiles.
|
|   0 wide: layer 2 with holes, objects reaching past both picture edges
|   1 scroll layer 1 alone      2 scroll layer 2 alone
|   3 scroll layer 3 alone      4 all layers, objects of every priority
|   5 objects: blocks, flips, column wrap, edges, absolute position
|   6 raster split on layer 1, row scroll on layer 2
|   7 palette pages: layer 1's page and the background from another copy

        .equ    SCENE_SHIFT, 6              | a scene lasts 64 vertical blanks
        .equ    FILL_ROWS, 8                | map rows filled per step
        .equ    MAP1, 0x900000
        .equ    MAP2, 0x904000
        .equ    MAP3, 0x908000
        .equ    ROW_SCROLL, 0x910000
        .equ    PALETTE, 0x920000
        .equ    PALETTE_ALT, 0x922000
        .equ    VREG, 0x800100
        .equ    CREG, 0x800140
        .equ    OREG, 0x400000
        .equ    OBJECT_RAM, 0x700000        | the bank the board latches
        .equ    LINE_METER, 0x800152        | raster counter 1: 0x1FF minus the line
        .equ    SPLIT_LINE, 120

        .section .bss
        .even
video_tick:     .space 2                | vertical blanks seen by video_frame
video_scene:    .space 2                | scene on show
setup_step:     .space 2                | next set-up step, 0 when done
object_xoff:    .space 2                | object offsets of the scene
object_yoff:    .space 2

        .text
video_init:
        move.w  #0xFFFF, video_scene
        bsr     palette_build
        move.w  #0x9000, VREG+2         | maps at 0x900000, 0x904000, 0x908000
        move.w  #0x9040, VREG+4
        move.w  #0x9080, VREG+6
        move.w  #0x9100, VREG+8         | row-scroll table at 0x910000
        rts

video_frame:
        move.w  video_tick, %d0
        addq.w  #1, video_tick
        lsr.w   #SCENE_SHIFT, %d0
        and.w   #7, %d0
        cmp.w   video_scene, %d0
        beq.s   1f
        move.w  %d0, video_scene
        move.w  #1, setup_step
1:      tst.w   setup_step
        beq.s   2f
        bra     setup_next
2:      cmp.w   #6, video_scene
        bne.s   3f
        bsr     raster_split
3:      rts

| Scroll layer 1 moves 40 pixels left from SPLIT_LINE on: the frame starts
| with the first value, and the second is written once the line meter
| shows the split line was reached (lines 240-261 read 271 to 250).
raster_split:
        move.w  #0xFFC0, VREG+0xC
1:      move.w  LINE_METER, %d0
        and.w   #0x1FF, %d0
        cmp.w   #0x1FF-SPLIT_LINE, %d0
        bhi.s   1b
        cmp.w   #0x1FF-239, %d0
        bls.s   1b
        move.w  #0xFF98, VREG+0xC
        rts

| Six palette pages at PALETTE. Pen v of colour group g on page p:
| v = 0 a dark tint of the page, v = 14 white, others a ramp of v crossed
| with the group. The background pen (page 5, last entry) is dim purple.
palette_build:
        lea     PALETTE, %a0
        lea     page_tints, %a1
        moveq   #0, %d2                 | page
1:      moveq   #0, %d3                 | group
2:      moveq   #0, %d4                 | pen
3:      cmp.w   #0, %d4
        bne.s   4f
        move.w  (%a1), %d0
        bra.s   6f
4:      cmp.w   #14, %d4
        bne.s   5f
        move.w  #0xFFFF, %d0
        bra.s   6f
5:      move.w  %d3, %d0                | green: 3 g + 4 p
        mulu.w  #3, %d0
        move.w  %d2, %d1
        lsl.w   #2, %d1
        add.w   %d1, %d0
        and.w   #15, %d0
        lsl.w   #4, %d0
        move.w  %d4, %d1                | red: v
        lsl.w   #8, %d1
        or.w    %d1, %d0
        moveq   #15, %d1                | blue: 15 - v
        sub.w   %d4, %d1
        or.w    %d1, %d0
        or.w    #0xF000, %d0
6:      move.w  %d0, (%a0)+
        addq.w  #1, %d4
        cmp.w   #16, %d4
        bne.s   3b
        addq.w  #1, %d3
        cmp.w   #32, %d3
        bne.s   2b
        addq.l  #2, %a1
        addq.w  #1, %d2
        cmp.w   #6, %d2
        bne.s   1b
        move.w  #0xF428, PALETTE+0x17FE
        | The other copy: layer 1's page inverted, then (pages 2-4 off after
        | a copied page take 1 KB each) the background page 0x1000 further.
        lea     PALETTE+0x400, %a0
        lea     PALETTE_ALT, %a1
        move.w  #511, %d0
7:      move.w  (%a0)+, %d1
        eor.w   #0x0FFF, %d1
        move.w  %d1, (%a1)+
        dbra    %d0, 7b
        move.w  #0xF06A, PALETTE_ALT+0x13FE
        rts

page_tints:
        .word   0xF222, 0xF004, 0xF040, 0xF400, 0xF000, 0xF000

| Clears 16 KB of video RAM at a0.
clear_16k:
        move.w  #0x1000-1, %d0
1:      clr.l   (%a0)+
        dbra    %d0, 1b
        rts

| Address of a map entry: d0 layer (1-3), d1 column, d2 row -> a0.
| The map is laid out in blocks of R rows (R = 32, 16, 8): entry (c, r) at
| (r / R) x R x 256 + c x R x 4 + (r mod R) x 4.
map_addr:
        movem.l %d1-%d5, -(%sp)
        moveq   #6, %d3
        sub.w   %d0, %d3                | k = log2 R
        moveq   #0, %d4
        move.w  %d2, %d4
        lsr.w   %d3, %d4
        move.w  %d3, %d5
        addq.w  #8, %d5
        lsl.l   %d5, %d4                | (r / R) x R x 256
        moveq   #0, %d5
        move.w  %d1, %d5
        and.w   #63, %d5
        addq.w  #2, %d3
        lsl.l   %d3, %d5                | c x R x 4
        add.l   %d5, %d4
        subq.w  #2, %d3
        moveq   #1, %d5
        lsl.w   %d3, %d5
        subq.w  #1, %d5
        and.w   %d2, %d5
        lsl.w   #2, %d5                 | (r mod R) x 4
        add.l   %d5, %d4
        moveq   #0, %d5
        move.w  %d0, %d5
        subq.w  #1, %d5
        mulu.w  #0x4000, %d5
        add.l   %d5, %d4
        add.l   #MAP1, %d4
        move.l  %d4, %a0
        movem.l (%sp)+, %d1-%d5
        rts

| Fills FILL_ROWS rows of layer d0's map from row d2; the routine at a1
| gets d1 column, d2 row and returns d6 code, d7 attributes (it may use
| d3-d5). Along a row the entries lie R x 4 bytes apart.
fill_rows:
        movem.l %d1-%d7/%a0/%a2, -(%sp)
        move.w  #0x100, %d3
        lsr.w   %d0, %d3                | R x 4: 128, 64, 32
        move.w  %d3, %a2
        move.w  %d2, %d7
        add.w   #FILL_ROWS, %d7
        move.w  %d7, -(%sp)             | row to stop at
1:      moveq   #0, %d1
        bsr     map_addr
2:      move.l  %a0, -(%sp)
        jsr     (%a1)
        move.l  (%sp)+, %a0
        move.w  %d6, (%a0)
        move.w  %d7, 2(%a0)
        add.w   %a2, %a0
        addq.w  #1, %d1
        cmp.w   #64, %d1
        bne.s   2b
        addq.w  #1, %d2
        cmp.w   (%sp), %d2
        bne.s   1b
        addq.l  #2, %sp
        movem.l (%sp)+, %d1-%d7/%a0/%a2
        rts

| One step of setting the scene up: steps 1-3 hide everything and clear
| the maps, then each fill of the scene's list takes 64 / FILL_ROWS steps,
| and the last step runs the scene's own routine (registers, objects).
setup_next:
        move.w  setup_step, %d0
        addq.w  #1, setup_step
        cmp.w   #1, %d0
        bne.s   1f
        move.w  #0x8000, OBJECT_RAM+2   | no objects
        clr.w   object_xoff
        clr.w   object_yoff
        lea     default_regs, %a1
        bsr     load_regs
        lea     MAP1, %a0
        bra     clear_16k
1:      cmp.w   #2, %d0
        bne.s   2f
        lea     MAP2, %a0
        bra     clear_16k
2:      cmp.w   #3, %d0
        bne.s   3f
        lea     ROW_SCROLL, %a0
        move.w  #0x200-1, %d0
4:      clr.l   (%a0)+
        dbra    %d0, 4b
        lea     MAP3, %a0
        bra     clear_16k
3:      subq.w  #4, %d0                 | fill step k
        move.w  %d0, %d2
        and.w   #64/FILL_ROWS-1, %d2
        mulu.w  #FILL_ROWS, %d2         | first row
        lsr.w   #3, %d0                 | fill number (64 / FILL_ROWS = 8 steps each)
        mulu.w  #6, %d0
        move.w  video_scene, %d1
        add.w   %d1, %d1
        add.w   %d1, %d1
        lea     scene_table, %a0
        move.l  0(%a0,%d1.w), %a0
        add.w   %d0, %a0
        move.w  (%a0)+, %d0             | layer, 0 at the end of the list
        beq.s   5f
        move.l  (%a0), %a1
        bra     fill_rows
5:      clr.w   setup_step
        move.l  (%a0), %a0
        jmp     (%a0)

| Tile routines (d1 column, d2 row -> d6 code, d7 attributes).

| Layer 1: numbered codes, the same code in both columns of a pair so the
| whole number shows; every eighth pair a corner tile flipped by row.
tiles1_numbers:
        move.w  %d1, %d3
        lsr.w   #1, %d3                 | pair
        move.w  %d2, %d6
        lsl.w   #5, %d6
        add.w   %d3, %d6
        add.w   #21, %d6
        move.w  %d2, %d7
        add.w   %d3, %d7
        and.w   #7, %d7
        and.w   #7, %d3
        cmp.w   #3, %d3
        bne.s   1f
        moveq   #20, %d6
        move.w  %d2, %d3
        and.w   #3, %d3
        lsl.w   #5, %d3
        or.w    %d3, %d7
1:      rts

| Layer 2: numbered codes 0x1015 on; column 5 of every 8 a corner tile.
tiles2_numbers:
        move.w  %d2, %d6
        lsl.w   #6, %d6
        add.w   %d1, %d6
        and.w   #0x7FF, %d6
        add.w   #0x1015, %d6
        move.w  %d2, %d7
        add.w   %d1, %d7
        and.w   #7, %d7
        addq.w  #8, %d7
        move.w  %d1, %d3
        and.w   #7, %d3
        cmp.w   #5, %d3
        bne.s   1f
        move.w  #0x1014, %d6
        move.w  %d2, %d3
        and.w   #3, %d3
        lsl.w   #5, %d3
        or.w    %d3, %d7
1:      rts

| Layer 3: numbered codes 0x0815 on (the top code bits are ignored, so
| 0xC815 on reads the same); in odd rows column 2 of every 4 a corner.
tiles3_numbers:
        move.w  %d2, %d6
        lsl.w   #6, %d6
        add.w   %d1, %d6
        and.w   #0x3FF, %d6
        add.w   #0xC815, %d6
        move.w  %d2, %d7
        eor.w   %d1, %d7
        and.w   #7, %d7
        add.w   #16, %d7
        btst    #0, %d2
        beq.s   1f
        move.w  %d1, %d3
        and.w   #3, %d3
        cmp.w   #2, %d3
        bne.s   1f
        move.w  #0x0814, %d6
        move.w  %d2, %d3
        lsr.w   #1, %d3
        and.w   #3, %d3
        lsl.w   #5, %d3
        or.w    %d3, %d7
1:      rts

| Layer 2 with holes: every fifth column and every seventh row empty.
tiles2_holes:
        bsr     tiles2_numbers
        moveq   #0, %d3
        move.w  %d1, %d3
        divu.w  #5, %d3
        swap    %d3
        tst.w   %d3
        beq.s   1f
        moveq   #0, %d3
        move.w  %d2, %d3
        divu.w  #7, %d3
        swap    %d3
        tst.w   %d3
        bne.s   2f
1:      move.w  #0x1000, %d6
2:      rts

| Layer 3 as one flat field: solid pen 1 of colour group 2.
tiles3_flat:
        move.w  #0x0801, %d6
        moveq   #2, %d7
        rts

| Layer 2 sparse: checkerboards in every fourth column, frames in every
| fourth column after those, the rest empty.
tiles2_sparse:
        moveq   #3, %d7
        move.w  %d1, %d3
        and.w   #3, %d3
        move.w  #0x1012, %d6
        tst.w   %d3
        beq.s   1f
        move.w  #0x1013, %d6
        cmp.w   #1, %d3
        beq.s   1f
        move.w  #0x1000, %d6
1:      rts

| Layer 1: a solid band in map columns 8 to 15, nothing elsewhere.
tiles1_band:
        moveq   #0, %d6
        moveq   #5, %d7
        cmp.w   #8, %d1
        bcs.s   1f
        cmp.w   #16, %d1
        bcc.s   1f
        moveq   #3, %d6
1:      rts

| Layer 1: numbers in map rows 2-5 and 18-21 only, above and below the
| raster split.
tiles1_rows:
        bsr     tiles1_numbers
        move.w  %d2, %d3
        and.w   #15, %d3
        cmp.w   #2, %d3
        bcs.s   1f
        cmp.w   #6, %d3
        bcs.s   2f
1:      moveq   #0, %d6
2:      rts

| Writes registers from a table of (address, value) pairs ended by 0.
load_regs:
1:      move.l  (%a1)+, %d0
        beq.s   2f
        move.l  %d0, %a0
        move.w  (%a1)+, (%a0)
        bra.s   1b
2:      rts

| Writes the object table from a list of entries (x, y, code, attributes,
| priority) ended by x = 0x7FFF, in picture coordinates: the scene's
| object offsets are added unless the entry is absolute (bit 7).
load_objects:
        lea     OBJECT_RAM, %a0
1:      move.w  (%a1)+, %d1
        cmp.w   #0x7FFF, %d1
        beq.s   3f
        move.w  (%a1)+, %d2
        move.w  (%a1)+, %d3
        move.w  (%a1)+, %d4
        move.w  (%a1)+, %d5
        btst    #7, %d4
        bne.s   2f
        add.w   object_xoff, %d1
        add.w   object_yoff, %d2
2:      and.w   #0x3FF, %d1
        and.w   #0x3FF, %d2
        ror.w   #3, %d5                 | priority into bits 13-15
        or.w    %d5, %d1
        move.w  %d1, (%a0)+
        move.w  %d2, (%a0)+
        move.w  %d3, (%a0)+
        move.w  %d4, (%a0)+
        bra.s   1b
3:      move.w  #0x8000, 2(%a0)         | end of the table
        rts

| Each scene: its fills (layer, tile routine), ended by layer 0 and the
| routine that finishes it.
scene_table:
        .long   scene_wide, scene_layer1, scene_layer2, scene_layer3
        .long   scene_priorities, scene_objects, scene_raster, scene_palette

scene_wide:
        .word   2
        .long   tiles2_holes
        .word   0
        .long   finish_wide
scene_layer1:
        .word   1
        .long   tiles1_numbers
        .word   0
        .long   finish_layer1
scene_layer2:
        .word   2
        .long   tiles2_numbers
        .word   0
        .long   finish_layer2
scene_layer3:
        .word   3
        .long   tiles3_numbers
        .word   0
        .long   finish_layer3
scene_priorities:
        .word   3
        .long   tiles3_numbers
        .word   2
        .long   tiles2_sparse
        .word   1
        .long   tiles1_band
        .word   0
        .long   finish_priorities
scene_objects:
        .word   3
        .long   tiles3_flat
        .word   0
        .long   finish_objects
scene_raster:
        .word   3
        .long   tiles3_numbers
        .word   2
        .long   tiles2_sparse
        .word   1
        .long   tiles1_rows
        .word   0
        .long   finish_raster
scene_palette:
        .word   3
        .long   tiles3_numbers
        .word   2
        .long   tiles2_sparse
        .word   1
        .long   tiles1_band
        .word   0
        .long   finish_palette

| Registers every scene starts from: scrolls put map pixel (0, 0) at the
| picture's top left, all palette pages copied from PALETTE, no layer on.
default_regs:
        .long   CREG+0x30
        .word   0x003F
        .long   VREG+0xA
        .word   0x9200
        .long   VREG+0xC
        .word   0xFFC0
        .long   VREG+0xE
        .word   0xFFF0
        .long   VREG+0x10
        .word   0xFFC0
        .long   VREG+0x12
        .word   0xFFF0
        .long   VREG+0x14
        .word   0xFFC0
        .long   VREG+0x16
        .word   0xFFF0
        .long   VREG+0x20
        .word   0
        .long   VREG+0x22
        .word   0
        .long   CREG+0x26
        .word   0
        .long   OREG+4
        .word   0
        .long   OREG+8
        .word   0
        .long   OREG+0xA
        .word   0
        .long   0

finish_wide:
        lea     wide_regs, %a1
        bsr     load_regs
        lea     wide_objects, %a1
        bra     load_objects

wide_regs:
        .long   CREG+0x26               | objects, 3, 2, 1; layer 2 on
        .word   0x1B04
        .long   VREG+0x22
        .word   0x0004
        .long   OREG+4
        .word   0x0000
        .long   0

wide_objects:
        .word   -40, 60, 0x0123, 0x1101, 7      | 2 x 2 across the left edge
        .word   370, 100, 0x0456, 0x1102, 7     | 2 x 2 across the right edge
        .word   180, 150, 0x0012, 0x0003, 7     | checkerboard in the picture
        .word   0x7FFF

finish_layer1:
        lea     layer1_regs, %a1
        bra     load_regs

layer1_regs:
        .long   CREG+0x26
        .word   0x1B02
        .long   VREG+0xC
        .word   0xFFC0+12               | 12 pixels to the right
        .long   VREG+0xE
        .word   0xFFF0+3                | 3 lines down
        .long   0

finish_layer2:
        lea     layer2_regs, %a1
        bra     load_regs

layer2_regs:
        .long   CREG+0x26
        .word   0x1B04
        .long   VREG+0x22
        .word   0x0004
        .long   VREG+0x10
        .word   1000                    | the map's right end shows first (wrap)
        .long   VREG+0x12
        .word   37
        .long   0

finish_layer3:
        lea     layer3_regs, %a1
        bra     load_regs

layer3_regs:
        .long   CREG+0x26
        .word   0x1B08
        .long   VREG+0x22
        .word   0x0008
        .long   VREG+0x14
        .word   636
        .long   VREG+0x16
        .word   1800                    | near the 2048-line map's end
        .long   0

| Layers 3, 2, 1 bottom to top at priorities 2, 4 and 6; two rows of 2 x 2
| objects at priorities 0 to 7. In the upper row they cross layer 2's
| checkerboards and frames over layer 3; in the lower row they overlap
| each other in front of layer 1's band.
finish_priorities:
        lea     priority_regs, %a1
        bsr     load_regs
        lea     priority_objects, %a1
        bra     load_objects

priority_regs:
        .long   CREG+0x26               | objects, 3, 2, 1; all three on
        .word   0x1B0E
        .long   VREG+0x22
        .word   0x000C
        .long   OREG+4                  | layer 1: 6, layer 2: 4, layer 3: 2
        .word   0x2460
        .long   0

priority_objects:
        .word   24, 40, 0x0005, 0x1104, 0
        .word   68, 40, 0x0005, 0x1104, 1
        .word   112, 40, 0x0005, 0x1104, 2
        .word   156, 40, 0x0005, 0x1104, 3
        .word   200, 40, 0x0005, 0x1104, 4
        .word   244, 40, 0x0005, 0x1104, 5
        .word   288, 40, 0x0005, 0x1104, 6
        .word   332, 40, 0x0005, 0x1104, 7
        .word   56, 120, 0x0007, 0x1105, 1
        .word   68, 124, 0x0008, 0x1106, 3
        .word   80, 128, 0x0009, 0x1107, 5
        .word   92, 132, 0x000A, 0x1108, 7
        .word   104, 136, 0x000B, 0x1109, 0
        .word   0x7FFF

| Objects over a flat layer 3, with offsets 0x40 and 0x10 in the registers.
finish_objects:
        move.w  #0x40, object_xoff
        move.w  #0x10, object_yoff
        lea     object_regs, %a1
        bsr     load_regs
        lea     object_list, %a1
        bra     load_objects

object_regs:
        .long   CREG+0x26
        .word   0x1B08
        .long   VREG+0x22
        .word   0x0008
        .long   OREG+8
        .word   0x0040
        .long   OREG+0xA
        .word   0x0010
        .long   0

object_list:
        .word   40, 30, 0x010F, 0x1101, 7       | 2 x 2, columns wrap in 16
        .word   100, 30, 0x010F, 0x1121, 7      | X flip
        .word   160, 30, 0x010F, 0x1141, 7      | Y flip
        .word   220, 30, 0x010F, 0x1161, 7      | both
        .word   280, 30, 0x020E, 0x1202, 7      | 3 x 2: 0x20E, 0x20F, 0x200
        .word   40, 100, 0x0014, 0x0003, 7      | corner, four ways
        .word   60, 100, 0x0014, 0x0023, 7
        .word   80, 100, 0x0014, 0x0043, 7
        .word   100, 100, 0x0014, 0x0063, 7
        .word   -15, 140, 0x0013, 0x0004, 7     | frame: its right border at the left edge
        .word   -24, 170, 0x0300, 0x0105, 7     | second tile half shown
        .word   376, 140, 0x0011, 0x0006, 7     | half at the right edge
        .word   200, 150, 0x0321, 0x0087, 7     | absolute: raw position
        .word   300, 120, 0x0400, 0x3308, 7     | 4 x 4 block
        .word   0x7FFF

| Layer 3 numbers below, layer 2 checkerboards moved by the row-scroll
| table, layer 1 number rows moved left below the split line.
finish_raster:
        | Row-scroll table: a triangle wave of 0 to 30 pixels over 32 lines.
        lea     ROW_SCROLL, %a0
        moveq   #0, %d1
1:      move.w  %d1, %d0
        and.w   #15, %d0
        btst    #4, %d1
        beq.s   2f
        eor.w   #15, %d0
2:      add.w   %d0, %d0
        move.w  %d0, (%a0)+
        addq.w  #1, %d1
        cmp.w   #1024, %d1
        bne.s   1b
        lea     raster_regs, %a1
        bra     load_regs

raster_regs:
        .long   CREG+0x26
        .word   0x1B0E
        .long   VREG+0x22               | row scroll on, layers 2 and 3 on
        .word   0x000D
        .long   VREG+0x20
        .word   8
        .long   0

| The priority scene with layer 1's page and the background taken from
| the other copy: page register 0x22 (pages 1 and 5).
finish_palette:
        bsr     finish_priorities
        move.w  #0x0022, CREG+0x30
        move.w  #0x9220, VREG+0xA
        rts
