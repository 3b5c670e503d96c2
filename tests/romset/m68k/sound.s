| Sound: the run/hold bit of 0x804041 and the command mailbox shared with
| the Z80 at the odd bytes of 0x618000-0x619FFF (shared byte n at
| 0x618001 + 2n).
|
| Boot (sound_init): the mailbox is marked free (byte 0x00F = 0xFF) and the
| sound side released (bit 3). With player 1's start held at boot it is
| never released, so that tests can watch a held sound side.
|
| Frames are counted by vblank_count (vertical blanks since boot); the
| main loop runs sound_frame at most once after each, and skips vertical
| blanks while a pass takes longer than a frame.
|   - until the sound program's start-up marker 0x77 shows in byte 0xFFF:
|     nothing; then the answer 0xFF to byte 0xFFF, stereo (1) in byte
|     0xFFE and 0x88 in byte 0xFFD, after which commands may be taken. Both
|     the Z80 program and the sound driver write the marker as soon as the
|     sound side is released, so this is the first pass.
|   - from vertical blank 20 on, the sample (code 0, pan position 8), and
|     from vertical blank 60 on, the tone (code 1, pan position 28), each in
|     the first pass that finds the mailbox free: bytes 0-14 first, byte
|     0x00F (not 0xFF) last, which hands the block over. snd_answered and
|     snd_sent keep the vertical blank count of the answer and of each
|     hand-over.
| The sound driver reads code 0 as its music command and 1 as its effect.
| music.s can replace the schedule by its own or by none (player 2's kicks
| held at boot).

        .equ    SOUND_RUN, 0x804041         | low byte of the sound control register
        .equ    MAILBOX, 0x618001           | byte 0 of the command block
        .equ    MB_LAST, MAILBOX+2*0x00F    | 0xFF while the block is free
        .equ    SH_ENABLE, MAILBOX+2*0xFFD  | 0x88: the sound side may take commands
        .equ    SH_STEREO, MAILBOX+2*0xFFE
        .equ    SH_MARKER, MAILBOX+2*0xFFF  | 0x77 from the sound side, 0xFF our answer
        .equ    SCHEDULE, 2                 | entries of snd_schedule

        .section .bss
        .even
snd_state:      .space 2                | 0 waiting for the marker, 1 answered, 2 held
snd_answered:   .space 2                | vertical blank count at the answer
snd_next:       .space 2                | next entry of snd_schedule
snd_sent:       .space 2*SCHEDULE       | vertical blank count at each hand-over

        .text
sound_init:
        jsr     music_init
        move.b  #0xFF, MB_LAST
        btst    #0, INPUT2              | bit 8: player 1 start, active low
        bne.s   1f
        move.w  #2, snd_state
        rts
1:      move.b  #0x08, SOUND_RUN
        rts

sound_frame:
        move.w  snd_state, %d0
        beq.s   sound_handshake
        subq.w  #1, %d0
        beq.s   sound_commands
        rts

sound_commands:
        tst.w   music_mode
        beq.s   sound_send
        jmp     music_frame

sound_handshake:
        cmp.b   #0x77, SH_MARKER
        bne.s   1f
        move.b  #0xFF, SH_MARKER
        move.b  #1, SH_STEREO
        move.b  #0x88, SH_ENABLE        | last: the block may be taken from now on
        move.w  vblank_count, snd_answered
        move.w  #1, snd_state
1:      rts

| Hands the next command of the schedule over when it is due and the
| mailbox is free.
sound_send:
        movem.l %d0-%d2/%a0-%a2, -(%sp)
        lea     snd_schedule(%pc), %a0
        lea     snd_next, %a1
        moveq   #SCHEDULE, %d1
        bsr.s   send_due
        movem.l (%sp)+, %d0-%d2/%a0-%a2
        rts

| Hands entry n of a schedule (a0, d1 entries of 8 bytes) over when it is
| due and the mailbox is free. The word at a1 is n, the count of entries
| handed over; the words after it get the vertical blank count of each
| hand-over. An entry: the vertical blank from which it is due, then block
| bytes 0, 1, 2, 7 (the pan position), 3 and 4; the other bytes are 0.
| Changes d0-d2 and a0-a2.
send_due:
        move.w  (%a1), %d0
        cmp.w   %d1, %d0
        bcc.s   9f
        lsl.w   #3, %d0
        add.w   %d0, %a0
        move.w  (%a0), %d1
        cmp.w   vblank_count, %d1
        bhi.s   9f                      | not due yet
        cmp.b   #0xFF, MB_LAST
        bne.s   9f                      | the last block is not taken yet
        lea     MAILBOX, %a2
        moveq   #14, %d2
1:      move.b  #0, (%a2)
        addq.l  #2, %a2
        dbf     %d2, 1b
        lea     MAILBOX, %a2
        move.b  2(%a0), (%a2)           | byte 0: code, high byte
        move.b  3(%a0), 2*1(%a2)        | byte 1: code, low byte
        move.b  4(%a0), 2*2(%a2)
        move.b  5(%a0), 2*7(%a2)        | byte 7: pan position
        move.b  6(%a0), 2*3(%a2)
        move.b  7(%a0), 2*4(%a2)
        move.b  #0, 2*15(%a2)           | byte 15 last: hands the block over
        move.w  (%a1), %d0
        add.w   %d0, %d0
        move.w  vblank_count, 2(%a1,%d0.w)
        addq.w  #1, (%a1)
9:      rts

| Entries as send_due reads them: vertical blank, command code, pan position
| (0 left, 16 centre, 32 right) after a zero byte 2, zero bytes 3 and 4.
snd_schedule:
        .word   20, 0x0000, 8, 0        | the sample
        .word   60, 0x0001, 28, 0       | the tone
