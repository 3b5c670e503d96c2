| What the game program's tests watch: a count of the frames the main loop
| ran, and the background colour following player 1's controls, so that a
| picture shows the input it was made with.
|
| Player 1's ten direction and button bits are XORed into the dim purple
| background pen (directions and punches into green and blue, kicks into
| red). The palette is copied again only when those bits change, so a run
| without input draws exactly what it drew before.

        .equ    APP_BACKGROUND, 0xF428
        .equ    APP_PEN, PALETTE+0x17FE         | background pen, first copy
        .equ    APP_PEN_ALT, PALETTE_ALT+0x13FE | the same pen in the other copy

        .section .bss
        .even
app_frames:     .space 4                | main-loop passes since boot
app_input:      .space 2                | player 1's bits the colour shows
app_colour:     .space 2                | the background pen written last

        .text
app_frame:
        addq.l  #1, app_frames
        move.w  INPUT0, %d0             | bits 0-6: active low
        not.w   %d0
        and.w   #0x007F, %d0
        move.w  INPUT1, %d1             | bits 0-2: kicks, active low
        not.w   %d1
        and.w   #0x0007, %d1
        lsl.w   #8, %d1
        or.w    %d1, %d0
        cmp.w   app_input, %d0
        beq.s   2f
        move.w  %d0, app_input
        eor.w   #APP_BACKGROUND, %d0
        move.w  %d0, app_colour
        move.w  %d0, APP_PEN
        move.w  %d0, APP_PEN_ALT
        | Copy the palette again from the base the scene uses: the other
        | copy once the palette scene is set up.
        move.w  #0x9200, %d1
        cmp.w   #7, video_scene
        bne.s   1f
        tst.w   setup_step
        bne.s   1f
        move.w  #0x9220, %d1
1:      move.w  %d1, VREG+0xA
2:      rts
