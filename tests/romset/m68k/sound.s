| Sound: the run/hold bit of 0x804041 and the command mailbox shared with
| the Z80 at the odd bytes of 0x618000-0x619FFF.

        .text
sound_init:
        rts

sound_frame:
        rts
