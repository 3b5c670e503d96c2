| Character colours: three characters' palettes (three sets of four lines
| of 16 colour words each) in two ranges with code between them, and a
| colouring routine. While colours_on is set (a test sets it; boot clears
| it, so other topics never see this one), every frame copies the set
| chosen for each of two players from the program into colour groups 24-27
| (player 1) and 28-31 (player 2) of palette page 0.
|
| Every colour word names its place: red and green hold the character (bits
| 10-11), the set (8-9) and the line (6-7), blue the colour; the brightness
| nibble cycles 0, 8, 15 along the line.
|
| The colours scene: while colours_scene is set (only the test program's
| registration sets it), the next main-loop pass leaves the video scenes for
| a loop of its own that shows every colour group the module can touch as
| objects over the background pen: the viewer's groups 16-19, then player
| 1's 24-27 and player 2's 28-31, one row of 16 pixels a group, each row a
| ramp of pens 0-14 and solid tiles of pens 1-14. The colouring routine and
| the viewer run there every frame and the palette is copied after them.
|
| While the viewer runs, its rows follow its size and animation: Large draws
| them at twice the size (every pen two pixels wide, rows 32 lines tall,
| over player 1's rows, which it leaves out); the Wave animation shifts
| each row right by (step + 2 x row) mod 8 pixels, a step every 4 frames;
| Spin turns the rows round (X flip) for 16 frames in every 32. Normal size
| standing still is the layout of a scene without the viewer, so pictures
| with the viewer off do not depend on it.

        .equ    COLOURS_PALETTE, 0x920000

        .section .bss
        .even
colours_on:     .space 2
colours_pick:   .space 8                | player 1 character, set; player 2 the same
| The character viewer, driven by the test registration through these
| words: while viewer_on is set it shows viewer_character's set viewer_set
| in colour groups 16-19, copied when either changes; the colours scene
| draws its background, size and animation.
viewer_on:      .space 2
viewer_character: .space 2
viewer_set:     .space 2
viewer_background: .space 2
viewer_size:    .space 2
viewer_animation: .space 2
viewer_shown:   .space 4                | character and set last copied, +1 (0: none)
colours_scene:  .space 2
viewer_tick:    .space 2                | frames the viewer has run: its animations' clock
viewer_layout:  .space 2                | the layout key the object table was written for

        .text
        .even
| One line: 16 words for character c, set s, line l.
        .macro  colour_line c, s, l
        .irp    k, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        .word   (((((\l + \k) % 3) * 15 + 1) / 2) << 12) + (\c << 10) + (\s << 8) + (\l << 6) + \k
        .endr
        .endm
        .macro  colour_set c, s
        colour_line \c, \s, 0
        colour_line \c, \s, 1
        colour_line \c, \s, 2
        colour_line \c, \s, 3
        .endm
        .macro  colour_character c
        colour_set \c, 0
        colour_set \c, 1
        colour_set \c, 2
        .endm

colours_first:                          | first colour range: characters 0 and 1
colours_char0:
        colour_character 0
colours_char1:
        colour_character 1
colours_first_end:

| The program bytes between the ranges: the colouring routine, which a
| patched program ROM must leave as it is.
colours_frame:
        tst.w   colours_scene
        beq.s   colours_paint
        addq.l  #4, %sp                 | the main loop is left for good
        bsr     colours_scene_setup
        bra     colours_loop
colours_paint:
        bsr.s   viewer_frame
        tst.w   colours_on
        beq.s   3f
        lea     colours_pick, %a2
        lea     COLOURS_PALETTE+24*32, %a1
        moveq   #1, %d2                 | two players
1:      move.w  (%a2)+, %d0             | character
        lsl.w   #2, %d0
        lea     colours_chars, %a3
        movea.l (%a3,%d0.w), %a0
        move.w  (%a2)+, %d0             | set: 128 bytes each
        lsl.w   #7, %d0
        adda.w  %d0, %a0
        moveq   #63, %d1                | four lines of 16
2:      move.w  (%a0)+, (%a1)+
        dbra    %d1, 2b
        dbra    %d2, 1b
3:      rts

viewer_frame:
        tst.w   viewer_on
        bne.s   1f
        clr.l   viewer_shown
        rts
1:      move.w  viewer_character, %d0
        swap    %d0
        move.w  viewer_set, %d0
        addq.l  #1, %d0
        cmp.l   viewer_shown, %d0
        beq.s   3f
        move.l  %d0, viewer_shown
        move.w  viewer_character, %d0
        lsl.w   #2, %d0
        lea     colours_chars, %a3
        movea.l (%a3,%d0.w), %a0
        move.w  viewer_set, %d0
        lsl.w   #7, %d0
        adda.w  %d0, %a0
        lea     COLOURS_PALETTE+16*32, %a1
        moveq   #63, %d1
2:      move.w  (%a0)+, (%a1)+
        dbra    %d1, 2b
3:      rts
colours_chars:
        .long   colours_char0, colours_char1, colours_char2
colours_frame_end:

colours_second:                         | second colour range: character 2
colours_char2:
        colour_character 2
colours_second_end:

| The colours scene's own loop and its one-time set-up.
colours_loop:
        move.w  vblank_count, %d0
1:      cmp.w   vblank_count, %d0
        beq.s   1b
        jsr     board_frame
        jsr     sound_frame
        jsr     native_frame
        move.w  #1, colours_on
        bsr     colours_paint
        | The viewer's background choice is the background pen.
        move.w  viewer_background, %d0
        cmp.w   #3, %d0
        bcs.s   2f
        moveq   #0, %d0
2:      add.w   %d0, %d0
        lea     colours_backgrounds, %a0
        move.w  (%a0,%d0.w), PALETTE+0x17FE
        move.w  #0x9200, VREG+0xA       | copy the palette with the new groups
        | After the palette, so its copy keeps its time in the frame; the
        | table is latched at line 240, long after this.
        tst.w   viewer_on
        bne.s   3f
        clr.w   viewer_tick
        bra.s   4f
3:      addq.w  #1, viewer_tick
4:      bsr     colours_layout
        cmp.w   viewer_layout, %d0
        beq     colours_loop
        move.w  %d0, viewer_layout
        bsr     colours_objects
        bra     colours_loop

colours_backgrounds:
        .word   0xF428, 0xF242, 0xF113

colours_scene_setup:
        move.w  #0x1B00, CREG+0x26      | no scroll layer: objects alone
        move.w  #0x003F, CREG+0x30      | every palette page from PALETTE
        clr.w   OREG+4
        clr.w   OREG+8
        clr.w   OREG+0xA
        moveq   #0, %d0                 | the layout without the viewer
        bra     colours_objects

| The layout key of the viewer's rows in d0: 0 while the viewer is off or
| stands still at normal size; else bit 8 Large, bit 4 Wave with its step
| in bits 0-2, bit 5 Spin with its half (1: turned) in bit 0.
colours_layout:
        moveq   #0, %d0
        tst.w   viewer_on
        beq.s   9f
        tst.w   viewer_size
        beq.s   1f
        move.w  #0x100, %d0
1:      move.w  viewer_tick, %d1
        cmpi.w  #1, viewer_animation
        bne.s   2f
        lsr.w   #2, %d1                 | Wave: eight steps of 4 frames
        and.w   #7, %d1
        or.w    #0x10, %d1
        or.w    %d1, %d0
        rts
2:      cmpi.w  #2, viewer_animation
        bne.s   9f
        lsr.w   #4, %d1                 | Spin: turned 16 frames in 32
        and.w   #1, %d1
        or.w    #0x20, %d1
        or.w    %d1, %d0
9:      rts

| The whole object table for layout key d0: the viewer's rows 0-3 (groups
| 16-19), then the players' rows, one row a group. Uses d0-d7 and a0.
colours_objects:
        lea     OBJECT_RAM, %a0
        moveq   #0, %d3                 | turned: 1 in Spin's second half
        btst    #5, %d0
        beq.s   1f
        move.w  %d0, %d3
        and.w   #1, %d3
1:      moveq   #0, %d7                 | viewer row r
2:      moveq   #0, %d1                 | its Wave shift
        btst    #4, %d0
        beq.s   3f
        move.w  %d7, %d1
        add.w   %d1, %d1
        add.w   %d0, %d1
        and.w   #7, %d1
3:      move.w  %d7, %d4
        add.w   #16, %d4                | colour group 16 + r
        btst    #8, %d0
        bne.s   4f
        move.w  %d7, %d2                | normal size: y = 16 + 16 r
        lsl.w   #4, %d2
        add.w   #16, %d2
        add.w   #0xE000+56, %d1         | priority 7, x = 56 + shift
        move.w  %d3, %d5
        lsl.w   #5, %d5
        or.w    %d5, %d4                | X flip
        bsr.s   colours_row
        bra.s   5f
4:      move.w  %d7, %d2                | Large: y = 16 + 32 r
        lsl.w   #5, %d2
        add.w   #16, %d2
        add.w   %d1, %d1
        add.w   #0xE000+56, %d1         | x = 56 + 2 shift
        bsr     colours_large_row
5:      addq.w  #1, %d7
        cmp.w   #4, %d7
        bcs.s   2b
        moveq   #24, %d4                | the players' groups 24-31 on rows 4-11
        btst    #8, %d0
        beq.s   6f
        moveq   #28, %d4                | Large covers player 1's rows
6:      move.w  %d4, %d2
        sub.w   #20, %d2
        lsl.w   #4, %d2
        add.w   #16, %d2                | y = 16 + 16 row
        move.w  #0xE000+56, %d1
        bsr.s   colours_row
        addq.w  #1, %d4
        cmp.w   #32, %d4
        bcs.s   6b
        move.w  #0x8000, 2(%a0)         | end of the table
        rts

| One row of 15 objects: the ramp, then pens 1-14 at 18-pixel steps.
| d1: word 0 of the first (priority and x), d2: y, d4: attributes.
colours_row:
        moveq   #16, %d5                | the ramp first, then pens 1-14
        moveq   #14, %d6
1:      move.w  %d1, (%a0)+
        move.w  %d2, (%a0)+
        move.w  %d5, (%a0)+
        move.w  %d4, (%a0)+
        add.w   #18, %d1
        cmp.w   #16, %d5
        bne.s   2f
        moveq   #0, %d5
2:      addq.w  #1, %d5
        dbra    %d6, 1b
        rts

| One row at twice the size. Objects have no zoom, so the ramp is made of
| solid objects two pixels apart, each in front of the one before, which it
| covers but for two columns; a priority-0 object in front of the last one
| (it shows nothing but hides what lies behind it) ends the ramp after its
| two. Pen 0 has no solid tile: the corner tile turned has pen 0 in its
| left half. Turned, the ramp runs from pen 14 to pen 0 two pixels further
| right, as the ramp tile turned does. The blocks of pens 1-14 are four
| objects each, 36 pixels apart. d1: priority and x, d2: y, d3: turned,
| d4: colour group.
colours_large_row:
        movem.l %d0/%d7, -(%sp)
        moveq   #1, %d7                 | two halves of 16 lines
1:      move.w  %d1, %d6                | x of the first step: X + 2 turned
        add.w   %d3, %d6
        add.w   %d3, %d6
        moveq   #0, %d5                 | step n
2:      move.w  %d5, %d0                | its pen: n, or 14 - n turned
        tst.w   %d3
        beq.s   3f
        neg.w   %d0
        add.w   #14, %d0
3:      move.w  %d6, (%a0)+
        move.w  %d2, (%a0)+
        tst.w   %d0
        bne.s   4f
        move.w  #20, (%a0)+             | the corner tile, turned
        move.w  %d4, %d0
        or.w    #0x20, %d0
        move.w  %d0, (%a0)+
        bra.s   5f
4:      move.w  %d0, (%a0)+             | the solid tile of the pen
        move.w  %d4, (%a0)+
5:      addq.w  #2, %d6
        addq.w  #1, %d5
        cmp.w   #15, %d5
        bcs.s   2b
        and.w   #0x1FFF, %d6            | priority 0, right after the ramp
        move.w  %d6, (%a0)+
        move.w  %d2, (%a0)+
        move.w  #1, (%a0)+
        move.w  %d4, (%a0)+
        add.w   #16, %d2
        dbra    %d7, 1b
        sub.w   #32, %d2
        moveq   #1, %d5                 | the blocks of pens 1-14
        move.w  %d1, %d6
6:      add.w   #36, %d6
        move.w  %d2, %d0
        add.w   #16, %d0                | their lower half
        move.w  %d6, %d7
        add.w   #16, %d7                | their right half
        move.w  %d6, (%a0)+
        move.w  %d2, (%a0)+
        move.w  %d5, (%a0)+
        move.w  %d4, (%a0)+
        move.w  %d7, (%a0)+
        move.w  %d2, (%a0)+
        move.w  %d5, (%a0)+
        move.w  %d4, (%a0)+
        move.w  %d6, (%a0)+
        move.w  %d0, (%a0)+
        move.w  %d5, (%a0)+
        move.w  %d4, (%a0)+
        move.w  %d7, (%a0)+
        move.w  %d0, (%a0)+
        move.w  %d5, (%a0)+
        move.w  %d4, (%a0)+
        addq.w  #1, %d5
        cmp.w   #15, %d5
        bcs.s   6b
        movem.l (%sp)+, %d0/%d7
        rts
