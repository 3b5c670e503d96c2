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

        .equ    COLOURS_PALETTE, 0x920000

        .section .bss
        .even
colours_on:     .space 2
colours_pick:   .space 8                | player 1 character, set; player 2 the same
| The character viewer, driven by the test registration through these
| words: while viewer_on is set it shows viewer_character's set viewer_set
| in colour groups 16-19, copied when either changes; background, size and
| animation are held for the registration to read back.
viewer_on:      .space 2
viewer_character: .space 2
viewer_set:     .space 2
viewer_background: .space 2
viewer_size:    .space 2
viewer_animation: .space 2
viewer_shown:   .space 4                | character and set last copied, +1 (0: none)
colours_scene:  .space 2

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
        bra.s   colours_loop

colours_backgrounds:
        .word   0xF428, 0xF242, 0xF113

colours_scene_setup:
        move.w  #0x1B00, CREG+0x26      | no scroll layer: objects alone
        move.w  #0x003F, CREG+0x30      | every palette page from PALETTE
        clr.w   OREG+4
        clr.w   OREG+8
        clr.w   OREG+0xA
        lea     OBJECT_RAM, %a0
        lea     colours_scene_groups, %a1
        move.w  #16, %d2                | y of the first row
        moveq   #11, %d3                | twelve rows
1:      move.w  (%a1)+, %d4             | the row's colour group
        move.w  #0xE000+56, %d1         | priority 7, x of the first object
        moveq   #16, %d5                | the ramp first, then pens 1-14
        moveq   #14, %d6                | fifteen objects
2:      move.w  %d1, (%a0)+
        move.w  %d2, (%a0)+
        move.w  %d5, (%a0)+
        move.w  %d4, (%a0)+
        add.w   #18, %d1
        cmp.w   #16, %d5
        bne.s   3f
        moveq   #0, %d5
3:      addq.w  #1, %d5
        dbra    %d6, 2b
        add.w   #16, %d2
        dbra    %d3, 1b
        move.w  #0x8000, 2(%a0)         | end of the table
        rts

colours_scene_groups:
        .word   16, 17, 18, 19, 24, 25, 26, 27, 28, 29, 30, 31
