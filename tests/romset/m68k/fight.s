| A stand-in fight for the training tools: two fighters and their
| projectiles, laid out in work RAM the way the game keeps them, with
| animation frames and box lists in the program image.
|
| The fight is chosen at boot by holding both players' start buttons from
| the reset until the boot has read them (it does so last, in the boot's
| third frame); it then runs a loop of its own in place of the main
| loop, and the video scenes stop (the fighters are drawn as objects). Without
| the buttons nothing here runs and the other topics see no difference.
|
| A fighter record at B (FIGHTER1, FIGHTER2) holds its object at B + 0x4E:
| the header word (0x200 while present), the state byte, x, y (upwards),
| the facing byte (1 when the other fighter is to the left) and pointers
| to the current animation frame and to the box-list header. Health is
| kept three times. States: 0 standing or walking, 2 crouching, 4 jumping
| (40 frames), 6 light punch (14 frames, attack box on frames 3 and 4),
| 10 heavy kick (24 frames, knocks down), 12 heavy punch (20 frames, throws
| a projectile on frame 4); hit reactions 14 (standing), 20 (crouching),
| 8 (knocked down, 34 frames).
|
| Each animation frame record starts with the address of a plain list of
| the boxes it shows (kind 0 push, 1 vulnerability, 2 attack; x and y
| offsets, half width, half height), in the order a reader of the box lists
| finds them, so tests can check a reader against it.

        .equ    FIGHT_MODE, 0xFF8009
        .equ    FIGHTER1, 0xFF8400
        .equ    FIGHTER2, 0xFF8800
        .equ    F_HEADER, 0x4E
        .equ    F_STATE, 0x51
        .equ    F_X, 0x54
        .equ    F_Y, 0x58
        .equ    F_FACING, 0x60
        .equ    F_FRAME, 0x68
        .equ    F_BOXES, 0x82
        .equ    F_HEALTH1, 0x78
        .equ    F_HEALTH2, 0x7A
        .equ    F_HEALTH3, 0x20A
        .equ    F_TIMER, 0x100          | frames in the current move
        .equ    F_STUN, 0x102           | frames of hit reaction left
        .equ    F_HITDONE, 0x104        | the move has made its contact
        .equ    F_INPUT, 0x106          | buttons this frame, bits 0-9
        .equ    CAMERA_X, 0xFF8ED4
        .equ    CAMERA_Y, 0xFF8ED8
        .equ    SLOTS, 0xFF97A2         | eight projectile slots
        .equ    SLOT_SIZE, 0xC0
        .equ    S_HEADER, 0
        .equ    S_X, 6
        .equ    S_Y, 0x0A
        .equ    S_FACING, 0x12
        .equ    S_FRAME, 0x1A
        .equ    S_BOXES, 0x34
        .equ    S_STEP, 0x40            | pixels a frame, signed
        .equ    S_VICTIM, 0x42          | record of the fighter it can hit
        .equ    PROJECTILE, 0x0101
        .equ    DECOY, 0x0102
        .equ    FULL_HEALTH, 144
        .equ    PUNCH_STUN, 16          | leaves the puncher 4 frames ahead
        .equ    KNOCKDOWN, 34
        .equ    REACH, 70

        .section .bss
        .even
fight_on:       .space 2                | 1 once the fight was chosen at boot

        .text
| Called at boot: returns at once unless both start buttons are held (active
| low); otherwise sets the fight up and never returns.
fight_init:
        move.w  INPUT2, %d0
        and.w   #0x0300, %d0
        bne.s   1f
        addq.l  #4, %sp
        bsr     fight_setup
        move.w  #0x2000, %sr
        bra     fight_loop
1:      rts

fight_loop:
        move.w  vblank_count, %d0
1:      cmp.w   vblank_count, %d0
        beq.s   1b
        jsr     board_frame
        jsr     fight_frame
        jsr     sound_frame
        jsr     native_frame
        bra.s   fight_loop

fight_setup:
        move.w  #1, fight_on
        move.b  #10, FIGHT_MODE
        lea     FIGHTER1, %a0
        move.w  #300, %d0
        bsr     fighter_setup
        lea     FIGHTER2, %a0
        move.w  #400, %d0
        bsr     fighter_setup
        clr.w   SLOTS+S_HEADER
        lea     SLOTS+7*SLOT_SIZE, %a0  | a decoy: boxes, but not a projectile's header
        move.w  #DECOY, S_HEADER(%a0)
        move.w  #360, S_X(%a0)
        move.w  #60, S_Y(%a0)
        clr.b   S_FACING(%a0)
        move.l  #frame_projectile, S_FRAME(%a0)
        move.l  #projectile_header, S_BOXES(%a0)
        bsr     fight_facing
        bsr     fight_camera
        move.w  #0x1B08, CREG+0x26      | objects shown
        move.w  #0x0008, VREG+0x22
        move.w  #0, OREG+8
        move.w  #0, OREG+0xA
        move.w  #0x8000, OBJECT_RAM+2
        rts

| a0 = fighter record, d0 = x.
fighter_setup:
        move.w  #0x0200, F_HEADER(%a0)
        clr.b   F_STATE(%a0)
        move.w  %d0, F_X(%a0)
        clr.w   F_Y(%a0)
        move.l  #frame_stand, F_FRAME(%a0)
        move.l  #fighter_header, F_BOXES(%a0)
        move.w  #FULL_HEALTH, F_HEALTH1(%a0)
        move.w  #FULL_HEALTH, F_HEALTH2(%a0)
        move.w  #FULL_HEALTH, F_HEALTH3(%a0)
        clr.w   F_TIMER(%a0)
        clr.w   F_STUN(%a0)
        clr.w   F_HITDONE(%a0)
        clr.w   F_INPUT(%a0)
        rts

fight_frame:
        bsr     fight_inputs
        lea     FIGHTER1, %a0
        lea     FIGHTER2, %a1
        bsr     fighter_step
        lea     FIGHTER2, %a0
        lea     FIGHTER1, %a1
        bsr     fighter_step
        lea     FIGHTER1, %a0
        lea     FIGHTER2, %a1
        bsr     fighter_hits
        lea     FIGHTER2, %a0
        lea     FIGHTER1, %a1
        bsr     fighter_hits
        bsr     projectile_step
        bsr     fight_facing
        bsr     fight_camera
        bra     fight_objects

| Both players' buttons as input words (bit 0 right, 1 left, 2 down, 3 up,
| 4-9 LP MP HP LK MK HK) from the three active-low ports.
fight_inputs:
        move.w  INPUT0, %d0
        not.w   %d0
        move.w  INPUT1, %d1
        not.w   %d1
        move.w  INPUT2, %d2
        not.w   %d2
        move.w  %d0, %d3
        and.w   #0x7F, %d3
        move.w  %d1, %d4
        and.w   #7, %d4
        lsl.w   #7, %d4
        or.w    %d4, %d3
        move.w  %d3, FIGHTER1+F_INPUT
        move.w  %d0, %d3
        lsr.w   #8, %d3
        and.w   #0x7F, %d3
        move.w  %d1, %d4
        lsr.w   #4, %d4
        and.w   #3, %d4
        lsl.w   #7, %d4
        or.w    %d4, %d3
        btst    #14, %d2
        beq.s   1f
        bset    #9, %d3
1:      move.w  %d3, FIGHTER2+F_INPUT
        rts

| One frame of the fighter at a0 (opponent a1): its move or reaction goes
| on, or, when free, its buttons start the next.
fighter_step:
        move.w  F_INPUT(%a0), %d7
        move.b  F_STATE(%a0), %d0
        cmp.b   #8, %d0
        beq.s   reacting
        cmp.b   #14, %d0
        beq.s   reacting
        cmp.b   #20, %d0
        beq.s   reacting
        cmp.b   #4, %d0
        beq     jumping
        cmp.b   #6, %d0
        beq     punching
        cmp.b   #10, %d0
        beq     kicking
        cmp.b   #12, %d0
        beq     throwing
        bra     free

reacting:
        subq.w  #1, F_STUN(%a0)
        bhi.s   1f
        clr.w   F_STUN(%a0)
        bra     free
1:      rts

jumping:
        addq.w  #1, F_TIMER(%a0)
        move.w  F_TIMER(%a0), %d1
        cmp.w   #40, %d1
        bhi     free
        cmp.w   #20, %d1                | up 4 pixels a frame, then down
        bls.s   1f
        neg.w   %d1
        add.w   #40, %d1
1:      lsl.w   #2, %d1
        move.w  %d1, F_Y(%a0)
        rts

punching:
        addq.w  #1, F_TIMER(%a0)
        move.w  F_TIMER(%a0), %d1
        cmp.w   #14, %d1
        bhi     free
        move.l  #frame_punch_start, %d2
        cmp.w   #3, %d1
        bcs.s   1f
        move.l  #frame_punch_active, %d2
        cmp.w   #4, %d1
        bls.s   1f
        move.l  #frame_punch_recovery, %d2
1:      move.l  %d2, F_FRAME(%a0)
        rts

kicking:
        addq.w  #1, F_TIMER(%a0)
        move.w  F_TIMER(%a0), %d1
        cmp.w   #24, %d1
        bhi     free
        move.l  #frame_stand, %d2
        cmp.w   #5, %d1
        bcs.s   1f
        move.l  #frame_kick_active, %d2
        cmp.w   #5, %d1
        beq.s   1f
        move.l  #frame_kick_sweep, %d2
        cmp.w   #6, %d1
        beq.s   1f
        move.l  #frame_stand, %d2
1:      move.l  %d2, F_FRAME(%a0)
        rts

throwing:
        addq.w  #1, F_TIMER(%a0)
        move.w  F_TIMER(%a0), %d1
        cmp.w   #20, %d1
        bhi     free
        cmp.w   #4, %d1
        bne.s   1f
        bsr     projectile_throw
1:      rts

| Free: a button starts its move, up a jump, down a crouch; otherwise the
| fighter stands and walks 2 pixels a frame.
free:
        clr.w   F_TIMER(%a0)
        clr.w   F_HITDONE(%a0)
        clr.w   F_Y(%a0)
        move.w  #1, %d1
        btst    #4, %d7
        beq.s   1f
        move.b  #6, F_STATE(%a0)
        move.w  %d1, F_TIMER(%a0)
        move.l  #frame_punch_start, F_FRAME(%a0)
        rts
1:      btst    #9, %d7
        beq.s   2f
        move.b  #10, F_STATE(%a0)
        move.w  %d1, F_TIMER(%a0)
        move.l  #frame_stand, F_FRAME(%a0)
        rts
2:      btst    #6, %d7
        beq.s   3f
        move.b  #12, F_STATE(%a0)
        move.w  %d1, F_TIMER(%a0)
        move.l  #frame_throw, F_FRAME(%a0)
        rts
3:      btst    #3, %d7
        beq.s   4f
        move.b  #4, F_STATE(%a0)
        move.w  %d1, F_TIMER(%a0)
        move.w  #4, F_Y(%a0)
        move.l  #frame_jump, F_FRAME(%a0)
        rts
4:      btst    #2, %d7
        beq.s   5f
        move.b  #2, F_STATE(%a0)
        move.l  #frame_crouch, F_FRAME(%a0)
        rts
5:      clr.b   F_STATE(%a0)
        move.l  #frame_stand, F_FRAME(%a0)
        btst    #0, %d7
        beq.s   6f
        addq.w  #2, F_X(%a0)
6:      btst    #1, %d7
        beq.s   7f
        subq.w  #2, F_X(%a0)
7:      rts

| The attacker at a0 hits the fighter at a1 once per move while its attack
| frame is out and the other is within reach.
fighter_hits:
        tst.w   F_HITDONE(%a0)
        bne.s   9f
        move.l  F_FRAME(%a0), %d0
        cmp.l   #frame_punch_active, %d0
        beq.s   1f
        cmp.l   #frame_kick_active, %d0
        beq.s   2f
        cmp.l   #frame_kick_sweep, %d0
        beq.s   2f
9:      rts
1:      bsr     within_reach
        bne.s   9b
        move.w  #1, F_HITDONE(%a0)
        move.w  #12, %d1
        bra     take_hit
2:      bsr     within_reach
        bne.s   9b
        move.w  #1, F_HITDONE(%a0)
        move.w  #16, %d1
        bra     knock_down

| Z set when the fighters at a0 and a1 are at most REACH apart.
within_reach:
        move.w  F_X(%a0), %d0
        sub.w   F_X(%a1), %d0
        bpl.s   1f
        neg.w   %d0
1:      cmp.w   #REACH, %d0
        bhi.s   2f
        cmp.w   %d0, %d0
2:      rts

| The fighter at a1 takes d1 damage and reels (14 standing, 20 crouching);
| a hit during a reaction starts it again.
take_hit:
        bsr     lose_health
        move.b  #14, %d0
        move.b  F_STATE(%a1), %d2
        cmp.b   #2, %d2
        beq.s   1f
        cmp.b   #20, %d2
        bne.s   2f
1:      move.b  #20, %d0
2:      move.b  %d0, F_STATE(%a1)
        move.w  #PUNCH_STUN, F_STUN(%a1)
        bra.s   reeling

knock_down:
        bsr     lose_health
        move.b  #8, F_STATE(%a1)
        move.w  #KNOCKDOWN, F_STUN(%a1)
reeling:
        clr.w   F_TIMER(%a1)
        clr.w   F_Y(%a1)
        move.l  #frame_stand, F_FRAME(%a1)
        cmp.b   #8, F_STATE(%a1)
        bne.s   1f
        move.l  #frame_down, F_FRAME(%a1)
1:      rts

| d1 from each of the three health words of a1, stopping at 0; in the
| stand-in game health goes on past 0, and every hit makes the fighter
| dizzier.
lose_health:
        tst.w   game_on
        beq.s   3f
        add.w   #DIZZY_STEP, F_DIZZY(%a1)
3:      lea     F_HEALTH1(%a1), %a2
        bsr.s   1f
        lea     F_HEALTH2(%a1), %a2
        bsr.s   1f
        lea     F_HEALTH3(%a1), %a2
1:      move.w  (%a2), %d0
        sub.w   %d1, %d0
        bcc.s   2f
        tst.w   game_on
        bne.s   2f
        moveq   #0, %d0
2:      move.w  %d0, (%a2)
        rts

| The fighter at a0 throws a projectile at a1 from slot 0, if it is free.
projectile_throw:
        lea     SLOTS, %a2
        cmp.w   #PROJECTILE, S_HEADER(%a2)
        beq.s   3f
        move.w  #PROJECTILE, S_HEADER(%a2)
        move.w  F_X(%a0), %d0
        move.w  #4, %d1
        tst.b   F_FACING(%a0)
        beq.s   1f
        neg.w   %d1
1:      move.w  %d1, S_STEP(%a2)
        muls.w  #10, %d1                | starts 40 pixels ahead
        add.w   %d1, %d0
        move.w  %d0, S_X(%a2)
        move.w  #60, S_Y(%a2)
        move.b  F_FACING(%a0), S_FACING(%a2)
        move.l  #frame_projectile, S_FRAME(%a2)
        move.l  #projectile_header, S_BOXES(%a2)
        move.l  %a1, S_VICTIM(%a2)
3:      rts

| Slot 0 moves; it hits its victim for 10 when it reaches it, and leaves
| the stage past either end.
projectile_step:
        lea     SLOTS, %a2
        cmp.w   #PROJECTILE, S_HEADER(%a2)
        bne.s   9f
        move.w  S_STEP(%a2), %d0
        add.w   %d0, S_X(%a2)
        move.w  S_X(%a2), %d0
        bmi.s   8f
        cmp.w   #1000, %d0
        bgt.s   8f
        move.l  S_VICTIM(%a2), %a1
        sub.w   F_X(%a1), %d0
        bpl.s   1f
        neg.w   %d0
1:      cmp.w   #20, %d0
        bhi.s   9f
        move.w  #10, %d1
        bsr     take_hit
        lea     SLOTS, %a2
8:      clr.w   S_HEADER(%a2)
9:      rts

| Each fighter faces the other; 1 when the other is to its left.
fight_facing:
        move.w  FIGHTER1+F_X, %d0
        move.w  FIGHTER2+F_X, %d1
        clr.b   FIGHTER1+F_FACING
        clr.b   FIGHTER2+F_FACING
        cmp.w   %d0, %d1
        beq.s   2f
        blt.s   1f
        move.b  #1, FIGHTER2+F_FACING
        rts
1:      move.b  #1, FIGHTER1+F_FACING
2:      rts

| The camera centres the fighters and rises with the higher one.
fight_camera:
        move.w  FIGHTER1+F_X, %d0
        add.w   FIGHTER2+F_X, %d0
        asr.w   #1, %d0
        sub.w   #192, %d0
        move.w  %d0, CAMERA_X
        move.w  FIGHTER1+F_Y, %d0
        move.w  FIGHTER2+F_Y, %d1
        cmp.w   %d0, %d1
        ble.s   1f
        move.w  %d1, %d0
1:      asr.w   #1, %d0
        move.w  %d0, CAMERA_Y
        rts

| The fighters as 32 x 96 objects standing where their boxes are, and
| the projectile as a 16 x 16 one.
fight_objects:
        lea     OBJECT_RAM, %a0
        lea     FIGHTER1+F_X, %a1
        move.w  #0x5181, %d2            | 2 x 6 tiles, absolute, colour 1
        bsr.s   1f
        lea     FIGHTER2+F_X, %a1
        move.w  #0x5182, %d2
        bsr.s   1f
        cmp.w   #PROJECTILE, SLOTS+S_HEADER
        bne.s   2f
        lea     SLOTS+S_X, %a1
        move.w  #0x0083, %d2
        bsr.s   1f
2:      move.w  #0x8000, 2(%a0)
        rts
1:      move.w  (%a1), %d0              | x - camera x - 16
        sub.w   CAMERA_X, %d0
        sub.w   #16, %d0
        and.w   #0x3FF, %d0
        or.w    #0xE000, %d0            | in front
        move.w  #239, %d1               | 239 - y + camera y - height
        sub.w   4(%a1), %d1
        add.w   CAMERA_Y, %d1
        sub.w   #96, %d1
        and.w   #0x3FF, %d1
        move.w  %d0, (%a0)+
        move.w  %d1, (%a0)+
        move.w  #0x0005, (%a0)+
        move.w  %d2, (%a0)+
        rts

| Animation frames: the address of the expected box list, 4 zero bytes,
| the three vulnerability indexes, a zero byte, the attack and push
| indexes, 2 zero bytes.
        .macro  FRAME expect, v1, v2, v3, attack, push
        .long   \expect
        .long   0
        .byte   \v1, \v2, \v3, 0, \attack, \push, 0, 0
        .endm

        .even
frame_stand:            FRAME expect_stand, 1, 2, 1, 0, 1
frame_crouch:           FRAME expect_crouch, 3, 4, 2, 0, 2      | legs record of half width 0
frame_jump:             FRAME expect_jump, 6, 7, 0, 0, 0        | no push box; half width 97
frame_punch_start:      FRAME expect_stand, 1, 2, 1, 0, 1
frame_punch_active:     FRAME expect_punch_active, 1, 9, 1, 1, 1
frame_punch_recovery:   FRAME expect_punch_recovery, 1, 9, 1, 0, 1
frame_kick_active:      FRAME expect_kick_active, 1, 2, 1, 2, 1
frame_kick_sweep:       FRAME expect_kick_sweep, 1, 2, 1, 3, 1  | byte 5 bit 7: behind
frame_throw:            FRAME expect_punch_recovery, 1, 9, 1, 0, 1
frame_down:             FRAME expect_down, 8, 0, 0, 0, 0
frame_projectile:       FRAME expect_projectile, 1, 0, 0, 1, 0

| The fighters' box lists: vulnerability lists before the header (negative
| distances), the others after it. Record 0 of each list is never used.
fighter_body:
        .byte   0, 0, 0, 0
        .byte   0, 50, 14, 24           | 1 body
        .byte   4, 86, 8, 10            | 2 head
        .byte   2, 30, 16, 20           | 3 crouching body
        .byte   6, 56, 8, 8             | 4 crouching head
        .byte   0, 40, 0, 20            | 5 half width 0: never shown
        .byte   0, 50, 12, 20           | 6 jumping body
        .byte   0, 50, 97, 20           | 7 half width 97: never shown
        .byte   -10, 10, 40, 10         | 8 lying
        .byte   30, 70, 10, 6           | 9 stretched arm
fighter_legs:
        .byte   0, 0, 0, 0
        .byte   0, 13, 12, 13           | 1 legs
        .byte   0, 8, 0, 8              | 2 half width 0: never shown
fighter_header:
        .word   fighter_body - fighter_header
        .word   fighter_body - fighter_header
        .word   fighter_legs - fighter_header
        .word   fighter_attacks - fighter_header
        .word   fighter_push - fighter_header
fighter_push:
        .byte   0, 0, 0, 0
        .byte   0, 45, 16, 45           | 1 standing
        .byte   0, 30, 16, 30           | 2 crouching
fighter_attacks:
        .byte   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
        .byte   40, 70, 16, 6, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0    | 1 punch
        .byte   44, 30, 20, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0       | 2 kick
        .byte   44, 12, 24, 6, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0    | 3 sweep: x -128

projectile_header:
        .word   projectile_body - projectile_header
        .word   0
        .word   0
        .word   projectile_attack - projectile_header
        .word   0
projectile_body:
        .byte   0, 0, 0, 0
        .byte   0, 0, 10, 10
projectile_attack:
        .byte   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
        .byte   2, 0, 12, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

| The boxes each frame shows: kind, x offset, y offset, half width, half
| height; 0xFF ends a list.
        .macro  BOX kind, dx, dy, hw, hh
        .byte   \kind, \dx, \dy, \hw, \hh
        .endm
expect_stand:
        BOX     0, 0, 45, 16, 45
        BOX     1, 0, 50, 14, 24
        BOX     1, 4, 86, 8, 10
        BOX     1, 0, 13, 12, 13
        .byte   0xFF
expect_crouch:
        BOX     0, 0, 30, 16, 30
        BOX     1, 2, 30, 16, 20
        BOX     1, 6, 56, 8, 8
        .byte   0xFF
expect_jump:
        BOX     1, 0, 50, 12, 20
        .byte   0xFF
expect_punch_active:
        BOX     0, 0, 45, 16, 45
        BOX     1, 0, 50, 14, 24
        BOX     1, 30, 70, 10, 6
        BOX     1, 0, 13, 12, 13
        BOX     2, 40, 70, 16, 6
        .byte   0xFF
expect_punch_recovery:
        BOX     0, 0, 45, 16, 45
        BOX     1, 0, 50, 14, 24
        BOX     1, 30, 70, 10, 6
        BOX     1, 0, 13, 12, 13
        .byte   0xFF
expect_kick_active:
        BOX     0, 0, 45, 16, 45
        BOX     1, 0, 50, 14, 24
        BOX     1, 4, 86, 8, 10
        BOX     1, 0, 13, 12, 13
        BOX     2, 44, 30, 20, 8
        .byte   0xFF
expect_kick_sweep:
        BOX     0, 0, 45, 16, 45
        BOX     1, 0, 50, 14, 24
        BOX     1, 4, 86, 8, 10
        BOX     1, 0, 13, 12, 13
        BOX     2, -128, 12, 24, 6
        .byte   0xFF
expect_down:
        BOX     1, -10, 10, 40, 10
        .byte   0xFF
expect_projectile:
        BOX     1, 0, 0, 10, 10
        BOX     2, 2, 0, 12, 12
        .byte   0xFF
        .even
