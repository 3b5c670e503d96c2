| Music requests: a second command schedule for the sound side, chosen at
| boot by player 2's kicks (active low in INPUT1 bits 4 and 5), so that the
| other topics' runs hear only sound.s's two commands.
|   - kick 1 held at boot (music_mode 1): the program sends nothing of its
|     own; the music test then hears only the pieces it sends itself.
|   - kick 2 held at boot (music_mode 2): music_schedule below instead of
|     sound.s's, each entry handed over in the first pass at or after its
|     vertical blank that finds the mailbox free (send_due in sound.s),
|     with bytes 0-4 and 7 of the block as listed (the rest 0).
| The handshake stays sound.s's: music_frame runs only once it is done.
| The music codes (the command table at 0x9006 of the audio image, written
| by sound_data.py) are 0x00, 0x04 and 0x05.

        .equ    MUSIC_ENTRY, 8              | bytes per entry of music_schedule
        .equ    MUSIC_COUNT, 11             | entries of music_schedule

        .section .bss
        .even
music_mode:     .space 2                | 0 sound.s's schedule, 1 none, 2 music_schedule
music_next:     .space 2                | next entry of music_schedule
music_sent:     .space 2*MUSIC_COUNT    | vertical blank count at each hand-over (after music_next)

        .text
music_init:
        clr.w   music_mode
        btst    #4, INPUT1+1            | player 2 kick 1
        bne.s   1f
        move.w  #1, music_mode
        rts
1:      btst    #5, INPUT1+1            | player 2 kick 2
        bne.s   2f
        move.w  #2, music_mode
2:      rts

| Called by sound.s in place of its own schedule while music_mode is set.
music_frame:
        cmp.w   #2, music_mode
        bne.s   9f
        movem.l %d0-%d2/%a0-%a2, -(%sp)
        lea     music_schedule(%pc), %a0
        lea     music_next, %a1
        moveq   #MUSIC_COUNT, %d1
        jsr     send_due
        movem.l (%sp)+, %d0-%d2/%a0-%a2
9:      rts

| Vertical blank from which it is due, block bytes 0-4, byte 7. Fades:
| bytes 3-4 the speed (the volume moves by speed x 1.048 / 65536 of full a
| frame), byte 2 of FF 06 / FF 07 the target volume in 1/256 (0xFE and up:
| full).
        .macro  music_entry vblank, b0, b1, b2, b3, b4, pan
        .word   \vblank
        .byte   \b0, \b1, \b2, \pan, \b3, \b4     | as send_due (sound.s) reads them
        .endm
music_schedule:
        music_entry  100, 0x00, 0x04, 0, 0, 0, 16           | music A
        music_entry  200, 0x00, 0x04, 0, 0, 0, 16           | A again: starts over
        music_entry  300, 0x00, 0x05, 0, 0, 0, 16           | music B
        music_entry  400, 0x00, 0x00, 0, 0, 0, 16           | music C (no file in the tests)
        music_entry  500, 0x00, 0x04, 0, 0, 0, 16           | A
        music_entry  560, 0xFF, 0x07, 0x40, 0x02, 0x00, 0   | volume down to 1/4, 536 a frame
        music_entry  660, 0xFF, 0x06, 0xFF, 0x04, 0x00, 0   | volume up from 0 to full, 1073 a frame
        music_entry  760, 0xFF, 0x0D, 0x00, 0x02, 0x00, 0   | second level down, 536 a frame
        music_entry  880, 0xFF, 0x0C, 0x00, 0x04, 0x00, 0   | and up again, 1073 a frame
        music_entry  980, 0xFF, 0x05, 0x00, 0x00, 0x00, 0   | stop the music
        music_entry 1040, 0xFF, 0x00, 0x00, 0x00, 0x00, 0   | silence
music_schedule_end:
        .if     music_schedule_end - music_schedule - MUSIC_COUNT * MUSIC_ENTRY
        .error  "MUSIC_COUNT does not match music_schedule"
        .endif
