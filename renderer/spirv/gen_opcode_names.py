#!/usr/bin/env python3
"""Writes the opcode-name table from the SPIR-V header's opcode enumeration.

Where several names share a number the first one the header lists is kept.
"""
import re
import sys

header, out = sys.argv[1], sys.argv[2]
names = {}
in_enum = False
with open(header, encoding="utf-8") as f:
    for line in f:
        if line.startswith("typedef enum SpvOp_"):
            in_enum = True
            continue
        if in_enum:
            if line.startswith("}"):
                break
            m = re.match(r"\s*SpvOp(\w+)\s*=\s*(\w+),", line)
            if m and m.group(1) != "Max":
                value = int(m.group(2), 0)
                names.setdefault(value, "Op" + m.group(1))
if not names:
    sys.exit("no opcodes found in " + header)
with open(out, "w", encoding="utf-8") as f:
    f.write("// Generated from the SPIR-V header; do not edit.\n")
    f.write("#include <cstdint>\n\nnamespace Ilvo {\n\n")
    f.write("struct SpirvOpcodeNameEntry {\n    uint32_t opcode;\n    const char *name;\n};\n\n")
    f.write("extern const SpirvOpcodeNameEntry spirvOpcodeNames[] = {\n")
    for value in sorted(names):
        f.write('    {%d, "%s"},\n' % (value, names[value]))
    f.write("};\n\nextern const uint32_t spirvOpcodeNameCount = %d;\n\n} // namespace Ilvo\n" % len(names))
