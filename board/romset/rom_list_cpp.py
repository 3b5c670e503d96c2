#!/usr/bin/env python3
"""Turns a ROM list file into the C++ source of the compiled-in list texts.

rom_list_cpp.py LIST_FILE OUT_CPP HEADER NAMESPACE

The list file (format in the README): one entry a line, "#" starts a comment.
  name NAME           the set's short name (its zip is NAME.zip); required
  parent NAME         the parent set's short name; optional
  program ITEM...     68000 program files, in joining order
  graphics ITEM...    graphics files, in groups of four
  audio ITEM...       Z80 program files, in joining order
  samples ITEM...     QSound sample files, in joining order
An ITEM is a file name, or a name, a colon and the file's CRC-32 as 1 to 8
hexadecimal digits (an optional 0x before them); any other text after the
colon stops the build, since the program would read it as "not checked". Lines of one role add up in order; the first graphics item may
be "@" and a hexadecimal offset at which the graphics data begins.
"""

import re
import sys

ROLES = ("program", "graphics", "audio", "samples")
SYMBOLS = {"program": "kRomListProgram", "graphics": "kRomListGraphics",
           "audio": "kRomListAudio", "samples": "kRomListSamples",
           "name": "kRomSetName", "parent": "kRomParentName"}


CRC = re.compile(r"(0[xX])?[0-9A-Fa-f]{1,8}")


def c_string(text):
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif 0x20 <= byte < 0x7F and ch != "?":   # "?" could start a trigraph
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def read_list(path):
    texts = {role: [] for role in ROLES}
    names = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            key, items = words[0], words[1:]
            where = "%s:%d: " % (path, number)
            if key in ROLES:
                for item in items:
                    name, colon, crc = item.partition(":")
                    if colon and not CRC.fullmatch(crc):
                        sys.exit(where + "item \"" + item + "\": the CRC must be 1 to 8 "
                                 "hexadecimal digits")
                texts[key] += items
            elif key in ("name", "parent"):
                if key in names:
                    sys.exit(where + key + " is given twice")
                if len(items) > 1:
                    sys.exit(where + key + " takes one word")
                names[key] = items[0] if items else ""
            else:
                sys.exit(where + "unknown entry \"" + key + "\" (expected name, parent, "
                         + ", ".join(ROLES) + ")")
    if not names.get("name"):
        sys.exit(path + ": the set's name is missing (a line \"name NAME\")")
    names.setdefault("parent", "")
    return texts, names


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    list_file, out_cpp, header, namespace = sys.argv[1:]
    texts, names = read_list(list_file)
    lines = ["// Made by the build from " + list_file.replace("\\", "/") + "; do not edit.",
             '#include "%s"' % header, "", "namespace %s {" % namespace, ""]
    for role in ROLES:
        # One item a line keeps the text readable; white space separates items.
        text = "".join(item + "\n" for item in texts[role])
        lines.append("const char %s[] = %s;" % (SYMBOLS[role], c_string(text)))
    for key in ("name", "parent"):
        lines.append("const char %s[] = %s;" % (SYMBOLS[key], c_string(names[key])))
    lines += ["", "}  // namespace " + namespace, ""]
    content = "\n".join(lines)
    try:
        with open(out_cpp, encoding="utf-8") as f:
            if f.read() == content:
                return   # unchanged: nothing to recompile
    except OSError:
        pass
    with open(out_cpp, "w", encoding="utf-8", newline="\n") as f:
        f.write(content)


if __name__ == "__main__":
    main()
