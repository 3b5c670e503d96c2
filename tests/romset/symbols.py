#!/usr/bin/env python3
"""Writes the 68000 program's symbols as "name address" lines (hexadecimal),
so that tests can find the program's variables in work RAM by name.

symbols.py NM ELF OUT
"""

import subprocess
import sys

nm, elf, out = sys.argv[1:4]
lines = subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout.splitlines()
with open(out, "w") as f:
    for line in lines:
        parts = line.split()
        if len(parts) == 3:
            f.write("%s %s\n" % (parts[2], parts[0]))
