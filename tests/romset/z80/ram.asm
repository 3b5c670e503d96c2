; Work RAM of the Z80 program (0xF000-0xFFFF), one area per topic; the top
; 256 bytes are the stack. The tests read these places by address
; (tests/board/machine_sound_program_test.cpp), so they stay where they are.

tick_count:     equ     0xF000          ; timer interrupts taken (word)

; Sound topic (sound.asm).
snd_taken:      equ     0xF100          ; command blocks taken from the mailbox (word)
snd_ignored:    equ     0xF102          ; of them, codes without an action (word)
snd_timed_left: equ     0xF104          ; ticks the timed voice still sounds; 0 none (word)
snd_timed_reg:  equ     0xF106          ; that voice's register base (voice x 8)
snd_block:      equ     0xF110          ; the last block taken, 16 bytes
