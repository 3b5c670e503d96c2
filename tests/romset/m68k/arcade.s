| A stand-in arcade game around the fight, keeping the game's own work-RAM
| layout: attract mode from power-on, credits and joining, character select
| on a 2 x 8 grid, the stage choice and rounds with a clock, knockouts,
| dizziness and a super meter.
|
| At power-on the mode byte says attract mode, and the other topics keep
| running in the main loop. A coin press adds a credit; a start press with
| a credit joins that player; the first join leaves the main loop for the
| game's own loop (the video scenes stop) and opens character select.
|
| Modes: 0 character select (each joined player walks a cursor, one column a
| press with wrap along the row, up/down between rows; any button
| confirms), 4 stage choice (STAGE_FRAMES frames; the stage is set on entry,
| and the fight takes the stage byte as it stands at the end), 8 round intro,
| 10 fight, 12 round over; then the next round, or character select once a
| player has won ROUNDS_TO_WIN rounds.
|
| In the fight, health is lowered past 0; when the first health copy is 0 or
| below the knockout byte is set, and the round ends if it is still set at
| the next frame. The clock holds BCD seconds and a frame count.

        .equ    MODE, 0xFF8009
        .equ    ATTRACT, 2
        .equ    KO_FLAG, 0xFF82F2
        .equ    STAGE, 0xFF8C4F
        .equ    STAGE_ZERO, 0xFF8C51
        .equ    STAGE_COPY, 0xFFE18B
        .equ    CLOCK, 0xFF8DCE         | BCD seconds, then frames 59 to 0
        .equ    F_DIZZY, 0xAA
        .equ    F_METER, 0x302
        .equ    F_CURSOR, 0x3DF
        .equ    F_BOSS_A, 0x3FF
        .equ    F_BOSS_B, 0x40B
        .equ    F_CHARACTER, 0x3E0      | the confirmed character
        .equ    BOSS, 16
        .equ    FULL_METER, 48
        .equ    METER_STEP, 4
        .equ    DIZZY_STEP, 8
        .equ    STAGE_FRAMES, 90
        .equ    INTRO_FRAMES, 30
        .equ    ENDING_FRAMES, 60
        .equ    ROUNDS_TO_WIN, 2
        .equ    ROUND_SECONDS, 0x99
        .equ    BUTTONS, 0x3F0
        .equ    HEAVIES, 0x240          | heavy punch and heavy kick

        .section .bss
        .even
game_on:        .space 2                | 1 once the game left attract mode
game_credits:   .space 2
game_joined:    .space 2                | bit 0 player 1, bit 1 player 2
game_chosen:    .space 2                | the same bits once confirmed
game_ports:     .space 2                | start and coin bits held last frame
game_held:      .space 4                | each player's input word last frame
game_timer:     .space 2                | frames in the current mode
game_wins:      .space 4                | rounds won in this match, per player
game_lost:      .space 4                | rounds lost since power-on, per player
game_pen:       .space 2                | the background colour shown

        .text
arcade_init:
        move.b  #ATTRACT, MODE
        rts

| From the main loop: counts coins and joins players while in attract mode;
| the first join starts the game and never returns.
arcade_frame:
        cmp.b   #ATTRACT, MODE
        bne.s   9f
        bsr     arcade_ports
        tst.w   game_joined
        beq.s   9f
        addq.l  #4, %sp
        bsr     arcade_setup
        bra     arcade_loop
9:      rts

arcade_loop:
        move.w  vblank_count, %d0
1:      cmp.w   vblank_count, %d0
        beq.s   1b
        jsr     board_frame
        jsr     arcade_game
        jsr     sound_frame
        jsr     native_frame
        jsr     inputs_frame
        bra.s   arcade_loop

| Coins add credits; a start press with a credit joins that player.
arcade_ports:
        move.w  INPUT2, %d0
        not.w   %d0
        and.w   #0x3300, %d0
        move.w  game_ports, %d1
        move.w  %d0, game_ports
        not.w   %d1
        and.w   %d1, %d0                | newly pressed
        btst    #12, %d0
        beq.s   1f
        addq.w  #1, game_credits
1:      btst    #13, %d0
        beq.s   2f
        addq.w  #1, game_credits
2:      moveq   #0, %d1                 | player bit
        btst    #8, %d0
        beq.s   3f
        bsr.s   4f
3:      moveq   #1, %d1
        btst    #9, %d0
        beq.s   5f
4:      btst    %d1, game_joined+1
        bne.s   5f
        tst.w   game_credits
        beq.s   5f
        subq.w  #1, game_credits
        bset    %d1, game_joined+1
5:      rts

arcade_setup:
        move.w  #1, game_on
        move.w  #0x1B08, CREG+0x26      | objects shown, as the fight shows them
        move.w  #0x0008, VREG+0x22
        move.w  #0, OREG+8
        move.w  #0, OREG+0xA
        move.w  #0x8000, OBJECT_RAM+2
        clr.w   SLOTS+S_HEADER
        clr.w   game_lost
        clr.w   game_lost+2
        bra     select_enter

select_enter:
        clr.b   MODE
        clr.w   game_chosen
        clr.w   game_wins
        clr.w   game_wins+2
        clr.w   game_timer
        lea     FIGHTER1, %a0
        bsr.s   1f
        lea     FIGHTER2, %a0
1:      clr.b   F_CURSOR(%a0)
        clr.b   F_BOSS_A(%a0)
        clr.b   F_BOSS_B(%a0)
        move.b  #7, F_CHARACTER(%a0)    | a player who does not join gets 7
        rts

| One frame of the game after attract mode.
arcade_game:
        bsr     arcade_ports
        bsr     fight_inputs
        moveq   #0, %d0
        move.b  MODE, %d0
        beq     select_frame
        cmp.b   #4, %d0
        beq     stage_frame
        cmp.b   #8, %d0
        beq     intro_frame
        cmp.b   #10, %d0
        beq     round_frame
        bra     ending_frame

| Presses of this frame for the player record at a0, player d1, into d7.
presses:
        move.w  F_INPUT(%a0), %d7
        lea     game_held, %a1
        add.w   %d1, %a1
        add.w   %d1, %a1
        move.w  (%a1), %d2
        move.w  %d7, (%a1)
        not.w   %d2
        and.w   %d2, %d7
        rts

select_frame:
        lea     FIGHTER1, %a0
        moveq   #0, %d1
        bsr.s   select_player
        lea     FIGHTER2, %a0
        moveq   #1, %d1
        bsr.s   select_player
        move.w  game_chosen, %d0
        cmp.w   game_joined, %d0
        bne     arcade_draw
        | Everyone joined has chosen: the stage of player 2's fighter.
        move.b  #4, MODE
        clr.w   game_timer
        move.b  FIGHTER2+F_CHARACTER, %d0
        and.b   #15, %d0
        move.b  %d0, STAGE
        clr.b   STAGE_ZERO
        move.b  %d0, STAGE_COPY
        bra     arcade_draw

| The player at a0 (number d1) moves its cursor or confirms.
select_player:
        bsr.s   presses
        btst    %d1, game_joined+1
        beq.s   9f
        btst    %d1, game_chosen+1
        bne.s   9f
        move.b  F_CURSOR(%a0), %d0
        bsr     grid_place              | d2 = row * 8 + column
        move.w  %d7, %d3
        and.w   #BUTTONS, %d3
        bne.s   confirm
        btst    #0, %d7
        beq.s   1f
        move.w  %d2, %d3                | right, wrapping along the row
        addq.w  #1, %d3
        and.w   #7, %d3
        and.w   #8, %d2
        or.w    %d3, %d2
        bra.s   5f
1:      btst    #1, %d7
        beq.s   2f
        move.w  %d2, %d3                | left
        subq.w  #1, %d3
        and.w   #7, %d3
        and.w   #8, %d2
        or.w    %d3, %d2
        bra.s   5f
2:      move.w  %d7, %d3
        and.w   #0x0C, %d3
        beq.s   9f
        eor.w   #8, %d2                 | up or down: the other row
5:      lea     select_grid, %a1
        move.b  (%a1,%d2.w), F_CURSOR(%a0)
9:      rts
confirm:
        move.b  F_CURSOR(%a0), %d0
        bne.s   1f
        cmp.b   #10, F_BOSS_A(%a0)
        bne.s   1f
        cmp.b   #1, F_BOSS_B(%a0)
        bne.s   1f
        moveq   #BOSS, %d0
1:      move.b  %d0, F_CHARACTER(%a0)
        bset    %d1, game_chosen+1
        rts

| d0 = character number; d2 = its place on the grid (0 when it has none).
grid_place:
        lea     select_grid, %a1
        moveq   #15, %d2
1:      cmp.b   (%a1,%d2.w), %d0
        dbeq    %d2, 1b
        beq.s   2f
        moveq   #0, %d2
2:      rts

select_grid:
        .byte   0, 1, 2, 3, 13, 14, 10, 9
        .byte   4, 5, 6, 7, 12, 15, 11, 8

stage_frame:
        addq.w  #1, game_timer
        cmp.w   #STAGE_FRAMES, game_timer
        bcs     arcade_draw
        bsr     round_enter
        bra     arcade_draw

round_enter:
        move.b  #8, MODE
        clr.w   game_timer
        clr.b   KO_FLAG
        move.b  #ROUND_SECONDS, CLOCK
        move.b  #59, CLOCK+1
        lea     FIGHTER1, %a0
        move.w  #300, %d0
        bsr     fighter_setup
        lea     FIGHTER2, %a0
        move.w  #400, %d0
        bsr     fighter_setup
        clr.w   FIGHTER1+F_DIZZY
        clr.w   FIGHTER2+F_DIZZY
        clr.b   FIGHTER1+F_METER
        clr.b   FIGHTER2+F_METER
        clr.w   SLOTS+S_HEADER
        bsr     fight_facing
        bra     fight_camera

intro_frame:
        addq.w  #1, game_timer
        cmp.w   #INTRO_FRAMES, game_timer
        bcs.s   1f
        move.b  #10, MODE
        clr.w   game_timer
1:      bsr     fight_objects
        bra     arcade_draw

round_frame:
        tst.b   KO_FLAG                 | still set from the last frame
        bne     round_over
        subq.b  #1, CLOCK+1
        bcc.s   1f
        move.b  #59, CLOCK+1
        move.b  CLOCK, %d0
        moveq   #1, %d1
        andi.b  #0xEF, %ccr             | X clear for the BCD step
        sbcd    %d1, %d0
        move.b  %d0, CLOCK
        beq     round_over              | time over
1:      bsr     fight_frame
        lea     FIGHTER1, %a0
        bsr.s   meter
        lea     FIGHTER2, %a0
        bsr.s   meter
        tst.w   FIGHTER1+F_HEALTH1
        ble.s   2f
        tst.w   FIGHTER2+F_HEALTH1
        bgt     arcade_draw
2:      move.b  #1, KO_FLAG
        bra     arcade_draw

| Attacks fill the meter of the fighter at a0; both heavy buttons empty it.
meter:
        move.w  F_INPUT(%a0), %d0
        and.w   #HEAVIES, %d0
        cmp.w   #HEAVIES, %d0
        bne.s   1f
        clr.b   F_METER(%a0)
        rts
1:      cmp.w   #1, F_TIMER(%a0)        | the first frame of a move
        bne.s   2f
        move.b  F_STATE(%a0), %d0
        cmp.b   #4, %d0                 | a jump is no attack
        beq.s   2f
        move.b  F_METER(%a0), %d0
        addq.b  #METER_STEP, %d0
        cmp.b   #FULL_METER, %d0
        bls.s   3f
        move.b  #FULL_METER, %d0
3:      move.b  %d0, F_METER(%a0)
2:      rts

| The round ends: whoever has no health left (or less of it when time is
| up) loses it.
round_over:
        move.b  #12, MODE
        clr.w   game_timer
        move.w  FIGHTER1+F_HEALTH1, %d0
        move.w  FIGHTER2+F_HEALTH1, %d1
        cmp.w   %d1, %d0
        beq.s   9f
        blt.s   1f
        addq.w  #1, game_lost+2         | player 2 lost
        addq.w  #1, game_wins
        bra.s   9f
1:      addq.w  #1, game_lost
        addq.w  #1, game_wins+2
9:      bra     arcade_draw

ending_frame:
        addq.w  #1, game_timer
        cmp.w   #ENDING_FRAMES, game_timer
        bcs.s   9f
        cmp.w   #ROUNDS_TO_WIN, game_wins
        bcc.s   1f
        cmp.w   #ROUNDS_TO_WIN, game_wins+2
        bcc.s   1f
        bsr     round_enter
        bra.s   9f
1:      bsr     select_enter
9:      bra     arcade_draw

| The background colour of the stage byte, copied only when it changes.
arcade_draw:
        moveq   #0, %d0
        move.b  STAGE, %d0
        and.w   #15, %d0
        add.w   %d0, %d0
        lea     stage_colours, %a0
        move.w  (%a0,%d0.w), %d0
        cmp.w   game_pen, %d0
        beq.s   1f
        move.w  %d0, game_pen
        move.w  %d0, APP_PEN
        move.w  %d0, APP_PEN_ALT
        move.w  #0x9200, VREG+0xA
1:      rts

stage_colours:
        .word   0xF420, 0xF042, 0xF204, 0xF440, 0xF404, 0xF044, 0xF630, 0xF036
        .word   0xF306, 0xF222, 0xF520, 0xF052, 0xF205, 0xF343, 0xF434, 0xF334
        .even
