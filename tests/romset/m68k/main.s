| 68000 program of the test ROM set: the vector table and the boot.
|
| Each topic keeps its code and its work-RAM variables in a file of its own,
| included at the end, and offers an init routine (run once at boot) and a
| frame routine (run once per vertical blank), so topics grow side by side.
| The program is linked at address 0 with its variables in work RAM from
| 0xFF0000 (link.ld); the stack grows down from the top of work RAM.

        .equ    STACK_TOP, 0x01000000

        .text
vectors:
        .long   STACK_TOP               | 0: initial supervisor stack
        .long   boot                    | 1: initial PC
        .long   fault_bus_error         | 2
        .long   fault_address_error     | 3
        .long   fault_illegal           | 4
        .long   fault_zero_divide       | 5
        .long   fault_chk               | 6
        .long   fault_trapv             | 7
        .long   fault_privilege         | 8
        .long   fault_trace             | 9
        .long   fault_line_a            | 10
        .long   fault_line_f            | 11
        .rept   12                      | 12-23: reserved
        .long   fault_unused
        .endr
        .long   irq_spurious            | 24
        .long   irq_level1              | 25-31: autovectored interrupts
        .long   irq_level2
        .long   irq_level3
        .long   irq_level4
        .long   irq_level5
        .long   irq_level6
        .long   irq_level7
        .long   trap_0, trap_1, trap_2, trap_3          | 32-47: TRAP #0-#15
        .long   trap_4, trap_5, trap_6, trap_7
        .long   trap_8, trap_9, trap_10, trap_11
        .long   trap_12, trap_13, trap_14, nt_trap     | TRAP #15: native.s
        .rept   208                     | 48-255: reserved and user vectors
        .long   fault_unused
        .endr

boot:
        move.w  #0x2700, %sr            | supervisor, every interrupt masked
        lea     STACK_TOP, %sp
        lea     __bss_start, %a0        | clear every topic's variables
        lea     __bss_end, %a1
1:      cmp.l   %a1, %a0
        bcc.s   2f
        clr.w   (%a0)+
        bra.s   1b
2:
        jsr     board_init
        jsr     video_init
        jsr     sound_init
        jsr     fight_init              | does not return when the fight was chosen
        jsr     arcade_init
        move.w  #0x2000, %sr            | let interrupts in

main_loop:
        move.w  vblank_count, %d0       | wait for the next vertical blank
1:      cmp.w   vblank_count, %d0
        beq.s   1b
        jsr     board_frame
        jsr     video_frame
        jsr     sound_frame
        jsr     native_frame
        jsr     colours_frame
        jsr     app_frame
        jsr     inputs_frame
        jsr     arcade_frame            | does not return once a player joined
        bra.s   main_loop

        .include "exceptions.s"
        .include "irq.s"
        .include "board.s"
        .include "video.s"
        .include "sound.s"
        .include "native.s"
        .include "fight.s"
        .include "colours.s"
        .include "app.s"
        .include "inputs_record.s"
        .include "arcade.s"
        .include "music.s"
