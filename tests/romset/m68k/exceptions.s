| Faults and traps. Nothing here is expected to happen: each handler notes
| its vector number in fault_vector and the program stops in a loop, where a
| debugger or a test can see which one it was.

        .section .bss
        .even
fault_vector:   .space 2                | vector number of the last fault

        .text
        .macro  FAULT name, vector
\name:
        move.w  #\vector, fault_vector
        bra     fault_stop
        .endm

        FAULT   fault_bus_error, 2
        FAULT   fault_address_error, 3
        FAULT   fault_illegal, 4
        FAULT   fault_zero_divide, 5
        FAULT   fault_chk, 6
        FAULT   fault_trapv, 7
        FAULT   fault_privilege, 8
        FAULT   fault_trace, 9
        FAULT   fault_line_a, 10
        FAULT   fault_line_f, 11
        FAULT   fault_unused, 0xFFFF    | a reserved or user vector
        FAULT   trap_0, 32
        FAULT   trap_1, 33
        FAULT   trap_2, 34
        FAULT   trap_3, 35
        FAULT   trap_4, 36
        FAULT   trap_5, 37
        FAULT   trap_6, 38
        FAULT   trap_7, 39
        FAULT   trap_8, 40
        FAULT   trap_9, 41
        FAULT   trap_10, 42
        FAULT   trap_11, 43
        FAULT   trap_12, 44
        FAULT   trap_13, 45
        FAULT   trap_14, 46
        FAULT   trap_15, 47

fault_stop:
        bra.s   fault_stop
