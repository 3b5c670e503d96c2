| Interrupt handlers. The board raises level 2 at the vertical blank, level 4
| for a raster interrupt and level 6 for both at once; taking one
| acknowledges both. The other levels do not occur on this board.

        .section .bss
        .even
vblank_count:   .space 2                | vertical blanks taken
raster_count:   .space 2                | raster interrupts taken
stray_count:    .space 2                | interrupts of a level the board never raises

        .text
irq_level2:
        addq.w  #1, vblank_count
        bsr     board_vblank
        rte

irq_level4:
        addq.w  #1, raster_count
        bsr     board_raster
        rte

irq_level6:
        addq.w  #1, vblank_count
        addq.w  #1, raster_count
        bsr     board_vblank
        bsr     board_raster
        rte

irq_spurious:
irq_level1:
irq_level3:
irq_level5:
irq_level7:
        addq.w  #1, stray_count
        rte
