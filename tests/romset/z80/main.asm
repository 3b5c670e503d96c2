; Z80 program of the test ROM set: the restart vectors and the boot.
;
; Each topic keeps its code in a file of its own, included at the end, with
; an init routine (run once at boot) and a tick routine (run from the 250 Hz
; timer interrupt), so topics grow side by side. The program lies at 0x0000;
; z80asm does not pad at org, so fixed places are reached with ds. The
; fixed ROM ends at 0x7FFF and 0x8000-0xBFFF shows the bank chosen at
; 0xD003. Work RAM is 0xF000-0xFFFF: each topic takes its variables from the
; area given in ram.asm.

        di                              ; 0x0000: reset
        jp      boot

        ds      0x0038 - $, 0xFF
        jp      irq                     ; 0x0038: interrupt, modes 0 and 1

        ds      0x0066 - $, 0xFF
        retn                            ; 0x0066: NMI, which the board never raises

        ds      0x0100 - $, 0xFF        ; 0x00D5-0x00F8: the sound driver's start-up list

boot:
        di
        ld      sp, 0x0000              ; the stack grows down from 0xFFFF
        im      1
        call    sound_init
        ei
main_loop:
        halt                            ; everything happens in the interrupt
        jr      main_loop

irq:
        push    af
        push    bc
        push    de
        push    hl
        push    ix
        push    iy
        ld      hl, (tick_count)
        inc     hl
        ld      (tick_count), hl
        call    sound_tick
        pop     iy
        pop     ix
        pop     hl
        pop     de
        pop     bc
        pop     af
        ei
        reti

        include "ram.asm"
        include "sound.asm"
