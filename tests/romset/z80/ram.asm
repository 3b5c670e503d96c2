; Work RAM of the Z80 program (0xF000-0xFFFF), one area per topic; the top
; 256 bytes are the stack.

tick_count:     equ     0xF000          ; timer interrupts taken (word)
sound_ram:      equ     0xF100          ; sound topic: 0xF100-0xFEFF
