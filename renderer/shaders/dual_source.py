#!/usr/bin/env python3
"""Moves a pixel program's second colour output (the variable named
pixelAlpha) to location 0, index 1, so that the pair feeds dual-source
blending; the HLSL front end has no attribute for the index. Writes the
patched module and its embedding header."""
import struct
import sys

OP_NAME, OP_DECORATE = 5, 71
DECORATION_LOCATION, DECORATION_INDEX = 30, 32


def patch(words, name):
    target = None
    i = 5
    while i < len(words):
        count, op = words[i] >> 16, words[i] & 0xFFFF
        if op == OP_NAME:
            text = struct.pack('<%dI' % (count - 2), *words[i + 2:i + count]).split(b'\0')[0].decode()
            if text == name:
                target = words[i + 1]
        i += count
    if target is None:
        sys.exit('no output named ' + name)
    out = words[:5]
    i = 5
    done = False
    while i < len(words):
        count, op = words[i] >> 16, words[i] & 0xFFFF
        inst = words[i:i + count]
        if op == OP_DECORATE and inst[1] == target and inst[2] == DECORATION_LOCATION:
            inst = [inst[0], target, DECORATION_LOCATION, 0]
            out += inst
            out += [(4 << 16) | OP_DECORATE, target, DECORATION_INDEX, 1]
            done = True
        else:
            out += inst
        i += count
    if not done:
        sys.exit('no location on ' + name)
    return out


def main():
    source, spv, header, symbol = sys.argv[1:5]
    data = open(source, 'rb').read()
    words = list(struct.unpack('<%dI' % (len(data) // 4), data))
    words = patch(words, 'pixelAlpha')
    open(spv, 'wb').write(struct.pack('<%dI' % len(words), *words))
    with open(header, 'w') as f:
        f.write('#pragma once\nconst uint32_t %s[] = {\n' % symbol)
        for k in range(0, len(words), 8):
            f.write('\t' + ','.join('0x%08x' % w for w in words[k:k + 8]) + ',\n')
        f.write('};\n')


main()
