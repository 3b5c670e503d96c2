/* The program lies at address 0, the vector table first; variables go to
   work RAM and take no room in the image. */
SECTIONS
{
  .text 0x000000 : { *(.text) *(.text.*) *(.rodata) *(.rodata.*) *(.data) *(.data.*) }
  .bss 0xFF0000 (NOLOAD) : { __bss_start = .; *(.bss) *(.bss.*) *(COMMON) . = ALIGN(2); __bss_end = .; }
}
