| Board registers: inputs, EEPROM, object bank, raster counters.

        .text
board_init:
        rts

board_frame:
        rts
