; Sound: the command mailbox at 0xC000-0xCFFF shared with the 68000 and the
; QSound chip at 0xD000-0xD002 (data high, data low, register) with its
; status at 0xD007.

sound_init:
        ret

sound_tick:
        ret
