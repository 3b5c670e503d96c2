| Video: palette, scroll layers and objects.

        .text
video_init:
        rts

video_frame:
        rts
