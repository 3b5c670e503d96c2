| Routines of chosen shapes, run once a frame, that the translated-code
| tests also run as hand-made native routines (tests/runtime): block splits,
| a loop that crosses the cycle budget, nested and recursive direct calls,
| a jump table with targets that have no native entry, writes of the status
| register, decimal additions, a TRAP and its handler, MOVEM, MULU, and an
| instruction left to the interpreter. Every block start has a label of
| its own and every block end an "_end" label, so the tests can build their
| entry and range tables from the symbols. Changing an instruction here
| means changing its native version too.

        .section .bss
        .even
nt_count:       .space 2                | frames seen
nt_sum:         .space 4                | loop total
nt_traps:       .space 4                | TRAP #15 taken
nt_bcd_a:       .space 4                | decimal numbers added each frame
nt_bcd_b:       .space 4
nt_buffer:      .space 8

        .text
| Saves what it uses, then works its way through the shapes; nt_join
| restores and returns for it.
native_frame:
        movem.l %d0-%d7/%a0-%a1, -(%sp)
        moveq   #0, %d0
        move.w  nt_count, %d1
        addq.w  #1, %d1
        move.w  %d1, nt_count
        move.w  %d1, nt_bcd_a+2
        move.b  0x618001, %d7           | inside the free window
        move.b  nt_data(%pc), %d7       | the program image, outside it
        bsr     nt_outer
native_frame_end:
nt_f1:
        move.w  #299, %d2
nt_f1_end:
nt_f2:
        add.l   %d2, %d0
        move.l  %d0, nt_sum
        dbf     %d2, nt_f2
        move.w  %d1, %d3
        andi.w  #3, %d3
        add.w   %d3, %d3
        move.w  nt_jumps(%pc,%d3.w), %d3
        jmp     nt_jumps(%pc,%d3.w)
nt_f2_end:

nt_jumps:
        .word   nt_case0-nt_jumps, nt_case1-nt_jumps, nt_case2-nt_jumps, nt_case3-nt_jumps
nt_data:
        .byte   0x5A, 0xA5

| Masks interrupts around two decimal additions.
nt_case0:
        move.w  #0x2700, %sr
nt_case0_end:
nt_c0a:
        lea     nt_bcd_a+4, %a0
        lea     nt_bcd_b+4, %a1
        andi.b  #0xEF, %ccr
        abcd    -(%a0), -(%a1)
        abcd    -(%a0), -(%a1)
        move.w  #0x2000, %sr
nt_c0a_end:
nt_c0b:
        bra.s   nt_join
nt_c0b_end:

nt_case1:
        trap    #15
nt_case1_end:
nt_c1a:
        bra.s   nt_join
nt_c1a_end:

| No native entry: interpreted up to the next one.
nt_case2:
        moveq   #100, %d5               | deeper than direct calls may nest
        bsr     nt_deep
        bra.s   nt_join

nt_case3:
        jsr     nt_outer
        bra     nt_join                 | the word form: nt_join comes next

nt_join:
        movem.l (%sp)+, %d0-%d7/%a0-%a1
        rts
nt_join_end:

nt_outer:
        move.l  #100000, %d4
nt_divu:
        divu    #7, %d4                 | left to the interpreter
        swap    %d4
        bsr.s   nt_inner
nt_outer_end:
nt_o1:
        rts
nt_o1_end:

nt_inner:
        lea     nt_buffer, %a0
        move.w  %d4, (%a0)+
        mulu    %d4, %d4
        move.l  %d4, (%a0)+
        tst.w   %d4
        bne.s   nt_i1
        addq.w  #1, %d4
nt_inner_end:
nt_i1:
        rts
nt_i1_end:

| Counts D5 down by calling itself.
nt_deep:
        subq.w  #1, %d5
        beq.s   nt_d1
        bsr.s   nt_deep
nt_deep_end:
nt_d1:
        rts
nt_d1_end:

| TRAP #15.
nt_trap:
        movem.l %d0-%d1/%a0, -(%sp)
        moveq   #1, %d0
        addq.l  #1, nt_traps
        movem.l (%sp)+, %d0-%d1/%a0
        rte
nt_trap_end:
