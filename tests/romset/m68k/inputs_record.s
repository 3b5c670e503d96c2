| A running record of both players' controls in work RAM: how often each
| player pressed something new, and a rolling sum of every frame's bits.
| Any difference in the inputs two runs were given then shows in every
| later state of work RAM, however little the game made of it.
|
| A player's word: the seven direction and punch bits, then the kick bits
| (three for player 1, two for player 2 on this board), pressed = 1.

        .section .bss
        .even
rec_last:       .space 4                | each player's word of the last frame
rec_presses:    .space 4                | each player's count of new presses
rec_sums:       .space 8                | each player's rolling sum

        .text
| Once per main-loop pass; the boot's clearing of the variables starts the
| record.
inputs_frame:
        move.w  INPUT0, %d0             | active low: both players' low bits
        not.w   %d0
        move.w  INPUT1, %d1             | active low: the kicks
        not.w   %d1

        move.w  %d0, %d2                | player 1
        and.w   #0x007F, %d2
        move.w  %d1, %d3
        and.w   #0x0007, %d3
        lsl.w   #7, %d3
        or.w    %d3, %d2
        lea     rec_last, %a0
        lea     rec_presses, %a1
        lea     rec_sums, %a2
        bsr.s   inputs_note

        lsr.w   #8, %d0                 | player 2
        and.w   #0x007F, %d0
        move.w  %d0, %d2
        lsr.w   #4, %d1
        and.w   #0x0003, %d1
        lsl.w   #7, %d1
        or.w    %d1, %d2
        lea     rec_last+2, %a0
        lea     rec_presses+2, %a1
        lea     rec_sums+4, %a2
        bsr.s   inputs_note
        rts

| One player's word in d2 into the record at (a0) last word, (a1) press
| count, (a2) rolling sum.
inputs_note:
        move.w  (%a0), %d3
        not.w   %d3
        and.w   %d2, %d3                | bits pressed now, not last frame
        beq.s   1f
        addq.w  #1, (%a1)
1:      move.w  %d2, (%a0)
        moveq   #0, %d4
        move.w  %d2, %d4
        move.l  (%a2), %d3
        rol.l   #5, %d3
        add.l   %d4, %d3
        move.l  %d3, (%a2)
        rts
