#!/usr/bin/env python3
"""Writes the addresses of the test program's labels of native.s as C++
constants, so the hand-made native routines follow the program wherever
the linker puts it.  Usage: native_symbols.py NM ELF OUT"""
import re
import subprocess
import sys

nm, elf, out = sys.argv[1:4]
text = subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout
symbols = {}
for line in text.splitlines():
    parts = line.split()
    if len(parts) != 3:
        continue
    value, kind, name = parts
    if re.fullmatch(r"(nt_\w+|native_frame\w*|irq_level2|main_loop|vblank_count|fault_stop)", name):
        symbols[name] = int(value, 16)
lines = ["// Made by native_symbols.py from the test set's 68000 program.",
         "#pragma once", "#include <cstdint>", "namespace sym {"]
for name in sorted(symbols):
    lines.append(f"constexpr uint32_t {name} = 0x{symbols[name]:06X};")
lines.append("}  // namespace sym")
new = "\n".join(lines) + "\n"
try:
    old = open(out).read()
except OSError:
    old = None
if old != new:
    open(out, "w").write(new)
