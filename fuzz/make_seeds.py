#!/usr/bin/env python3
"""Writes the seed corpora under corpus/: small valid inputs of each kind and a
few damaged ones. Run it again after changing it; the seeds are kept in the
repository so that a run needs nothing else."""

import ctypes
import ctypes.util
import io
import json
import os
import posixpath
import shutil
import struct
import subprocess
import tempfile
import warnings
import zipfile
import zlib
from pathlib import Path

root = Path(__file__).resolve().parent / "corpus"


def put(target, name, data):
    folder = root / target
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    (folder / name).write_bytes(data)


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


# ROM import: the three byte orders of a tiny image, and a too-short one.
image = bytearray(b"\x80\x37\x12\x40" + bytes(0x1C) + b"VANDREL OSKARUNE".ljust(20, b" ") + bytes(0x1C))
put("rom_import", "native.z64", bytes(image))
put("rom_import", "swapped16.v64", bytes(b for i in range(0, len(image), 2) for b in (image[i + 1], image[i])))
put("rom_import", "swapped32.n64", bytes(b for i in range(0, len(image), 4) for b in reversed(image[i:i + 4])))
put("rom_import", "short.z64", b"\x80\x37\x12")

# Mod manifests.
manifest = {
    "game_id": "vd",
    "id": "seed_mod",
    "display_name": "Seed Mod",
    "description": "A mod for the fuzzer.",
    "short_description": "Seed",
    "version": "1.2.3",
    "authors": ["Someone"],
    "minimum_vesk_version": "0.1.0",
    "dependencies": ["other_mod:1.0.0", "*"],
    "optional_dependencies": ["maybe_mod"],
    "native_libraries": {"seed_lib": ["seed_export"]},
    "enabled_by_default": True,
    "custom_gamemode": False,
}
with_options = dict(manifest)
with_options["config_schema"] = {
    "options": [
        {"id": "speed", "name": "Speed", "type": "Number", "min": 0, "max": 10, "step": 1, "precision": 0,
         "percent": False, "default": 5},
        {"id": "mode", "name": "Mode", "type": "Enum", "options": ["Off", "On"], "default": "On"},
        {"id": "label", "name": "Label", "type": "String", "default": "x"},
        {"id": "flag", "name": "Flag", "type": "Bool", "default": True},
    ]
}
put("mod_manifest", "plain.json", json.dumps(manifest))
put("mod_manifest", "options.json", json.dumps(with_options))
put("mod_manifest", "truncated.json", json.dumps(manifest)[:40])

# Mod packages.
def zip_of(entries, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), data, method)
    return buf.getvalue()

put("mod_zip", "manifest_only.zip", zip_of([("mod.json", json.dumps(manifest))]))
put("mod_zip", "with_code.zip", zip_of([("mod.json", json.dumps(with_options)),
                                        ("mod_binary.bin", bytes(16)), ("mod_syms.bin", b"XLTOSYMS")]))

# Configuration files for the target's group (quality, scale, volume, label, flag).
put("config_json", "values.json", json.dumps({"quality": "ultra", "scale": 2.5, "volume": 75, "label": "abc",
                                              "flag": True}))
put("config_json", "wrong_types.json", json.dumps({"quality": 3, "scale": "x", "volume": -1e300, "flag": 1}))
put("config_json", "not_object.json", "[1, 2, 3]")

# Controls files.
inputs = ["Y_AXIS_POS", "Y_AXIS_NEG", "X_AXIS_NEG", "X_AXIS_POS", "A", "B", "Z", "L", "R", "START",
          "C_UP", "C_DOWN", "C_LEFT", "C_RIGHT", "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT"]
controls = {
    "version": 3,
    "profiles": [
        {"key": "keyboard_sp", "name": "Keyboard (SP)", "device": "Keyboard", "custom": False,
         "mappings": {name: [{"input_type": 1, "input_id": 30 + i}] for i, name in enumerate(inputs)}},
        {"key": "my pad", "name": "My Pad", "device": "Controller", "custom": True,
         "mappings": {"A": [{"input_type": 3, "input_id": 0}, {"input_type": 4, "input_id": -2}]}},
    ],
    "controllers": [
        {"guid": {"serial": "S/N 1", "vendor": 1118, "product": 2835, "version": 1303, "crc16": 41394},
         "profile": "my pad"},
    ],
}
put("controls_file", "controls.json", json.dumps(controls, indent=4))
# The profiles players picked for themselves, good and bad entries.
with_players = dict(controls, players=[
    {"player": 2, "device": "Keyboard", "profile": "keyboard_sp"},
    {"player": 1, "device": "Controller", "profile": "my pad",
     "guid": {"serial": "", "vendor": 1118, "product": 2835, "version": 1303, "crc16": 41394}},
    {"player": 127, "device": "Controller", "profile": "my pad", "guid": {"serial": 5}},
    {"player": 3, "device": "Keyboard", "profile": "my pad"},
    {"player": 1e3, "device": "Keyboard", "profile": "keyboard_sp"},
    "player",
])
put("controls_file", "players.json", json.dumps(with_players, indent=4))
old_layout = {"version": 1, "profiles": [{"key": "keyboard_sp", "device": "Gamepad", "mappings": {}}]}
put("controls_file", "older.json", json.dumps(old_layout))
# A newer version's picks (a device and a profile of one this version does not
# know) and one "players" of another form; picks of a file without records
# and without the single player's pad profile; the picks read from a backup
# (a space first: the file is cut to nothing).
newer = dict(controls, profiles=controls["profiles"] + [
    {"key": "gyro pad", "name": "Gyro Pad", "device": "MotionController", "custom": True, "mappings": {}}],
    players=[{"player": 0, "device": "MotionController", "profile": "gyro pad",
              "guid": {"serial": "", "vendor": 1, "product": 2, "version": 3, "crc16": 4}},
             {"player": 1, "device": "Keyboard", "profile": "gyro pad"},
             {"player": 1, "device": "Keyboard", "profile": "keyboard_sp"},
             {"player": 1.5, "device": "Keyboard", "profile": "keyboard_sp"}])
put("controls_file", "players_newer.json", json.dumps(newer, indent=4))
put("controls_file", "players_other_form.json", json.dumps(dict(controls, players={"0": "keyboard_sp"})))
no_records = {k: v for k, v in with_players.items() if k != "controllers"}
put("controls_file", "players_without_records.json", json.dumps(no_records))
put("controls_file", "backup_players.json", " " + json.dumps(with_players, indent=4))
# One key for a newer device's profile and for a keyboard profile: the pick
# naming it is this version's.
put("controls_file", "players_key_twice.json", json.dumps({
    "version": 3, "controllers": [],
    "profiles": [{"key": "k", "name": "K", "device": "MotionController", "mappings": {}},
                 {"key": "k", "name": "K", "device": "Keyboard", "mappings": {}}],
    "players": [{"player": 1, "device": "Keyboard", "profile": "k"}]}))

# A newer file's "controllers" object beside this version's profiles; a pick
# naming a profile under another member name; entries of "profiles" and
# "players" this version cannot read.
put("controls_file", "controllers_object.json", json.dumps({
    "version": 4, "profiles": controls["profiles"],
    "controllers": {"records": controls["controllers"] * 2, "kept_by_a_newer_version": True}}, indent=4))
put("controls_file", "pick_elsewhere.json", json.dumps({
    "version": 3, "profile_sets": {"k": {"device": "Keyboard"}},
    "players": [{"player": 1, "device": "Keyboard", "profile": "k"}]}))
put("controls_file", "unreadable_entries.json", json.dumps(dict(controls,
    profiles=controls["profiles"] + [{"key": "nameless", "device": "Keyboard"}, 7,
                                     {"key": "keyboard_sp", "name": "Mouse", "device": "Mouse"}],
    players=[{"player": 0, "device": "Controller", "guid": "pad-1", "profile": "my pad"},
             {"player": "one", "device": "Keyboard", "profile": "keyboard_sp"}, "p"]), indent=4))
# Who keeps which key two keyboard players bind: good entries, one for a key
# twice (the last stands), one with a member of a later version, and entries
# this version cannot read; and "held_keys" of another form.
put("controls_file", "held_keys.json", json.dumps(dict(with_players, held_keys=[
    {"player": 1, "scancode": 26}, {"player": 2, "scancode": 26}, {"player": 0, "scancode": 44, "since": 3},
    {"player": 2.0, "scancode": 4.0}, {"player": 1, "scancode": 512}, {"player": -1, "scancode": 7},
    {"player": 1, "scancode": 1.5}, {"scancode": 8}, "W"]), indent=4))
put("controls_file", "held_keys_other_form.json", json.dumps(dict(controls, held_keys={"26": 1})))

# UI documents and style sheets.
put("ui_document", "simple.rml",
    "<rml><head><title>Seed</title><style>body { width: 100%; } .x { color: #ff0000; }</style></head>"
    "<body><div class=\"x\" id=\"a\">Text <span>inline</span></div>"
    "<button id=\"b\" onclick=\"go\">Go</button><input type=\"checkbox\" checked/>"
    "<input type=\"range\" min=\"0\" max=\"10\" value=\"3\"/><select><option value=\"1\">One</option></select>"
    "</body></rml>")
put("ui_document", "broken.rml", "<rml><body><div><p>unclosed &amp; <b>bold</div></body>")
put("ui_style_sheet", "basic.rcss",
    "body { display: block; width: 640px; height: 480px; }\n"
    "div#a.x > p span.y:hover, button:focus { color: rgba(10, 20, 30, 0.5); margin: 1dp 2px 3em 4%; }\n"
    "@media (min-width: 100px) { .y { font-size: 12px; transition: color 0.5s linear-in-out; } }\n"
    "input { decorator: gradient(vertical #fff #000); transform: rotate(10deg) scale(2); }\n")
put("ui_style_sheet", "broken.rcss", "div { color: ; margin 4px } } .x:: { ")

# Translator inputs: big-endian MIPS words.
def words(*ws):
    return b"".join(struct.pack(">I", w) for w in ws)

add_one = [0x24820001, 0x03E00008, 0x00000000]           # addiu v0, a0, 1; jr ra; nop
branchy = [0x10800003, 0x00000000, 0x24020001, 0x03E00008, 0x00000000,
           0x24020002, 0x03E00008, 0x00000000]          # beqz a0 ...; two returns
floaty = [0x46006000, 0x44800000, 0x03E00008, 0x46000005]  # add.s, mtc1, jr ra, abs.s
put("xelto_decoder", "mixed.bin", words(*add_one, *branchy, *floaty, 0x0C000000, 0x8FBF0014, 0xAFBF0014))
put("xelto_generator", "add_one.bin", words(*add_one))
put("xelto_generator", "two_functions.bin", words(*add_one, *branchy))
put("xelto_generator", "floats.bin", words(*floaty))

# Symbol file and code file: one section with two functions.
def symbol_file(code_size, funcs):
    strings = b"seed_export\0"
    out = bytearray(b"XLTOSYMS")
    out += struct.pack("<I", 1)                      # version
    out += struct.pack("<9I", 1, 0, 0, 0, 0, 1, 0, 0, 0)  # sections, deps, imports, dep events,
                                                     # replacements, exports, callbacks, events, hooks
    out += struct.pack("<I", len(strings))
    out += strings
    out += struct.pack("<7I", 3, 0, 0x80100000, code_size, 0x10, len(funcs), 0)
    for offset, size in funcs:
        out += struct.pack("<2I", offset, size)
    out += struct.pack("<3I", 0, 0, 11)              # export: function 0, name at 0, 11 bytes
    return bytes(out)

code = words(*add_one, *branchy)
syms = symbol_file(len(code), [(0, 12), (12, 32)])
put("xelto_symbols", "two_functions.bin", struct.pack("<I", len(syms)) + syms + code)
put("xelto_symbols", "short_code.bin", struct.pack("<I", len(syms)) + syms + code[:8])


# SPIR-V modules: a header alone, a small module with specialisation
# constants and a folded branch, and a truncated one.
def op(code, *operands):
    return [((1 + len(operands)) << 16) | code, *operands]


def module(bound, *instructions):
    words = [0x07230203, 0x00010000, 0, bound, 0]
    for ins in instructions:
        words += ins
    return struct.pack("<%dI" % len(words), *words)


spirv = module(
    20,
    op(17, 1),                 # OpCapability Shader
    op(14, 0, 1),              # OpMemoryModel Logical GLSL450
    op(71, 5, 1, 0),           # OpDecorate %5 SpecId 0
    op(19, 2),                 # %2 = OpTypeVoid
    op(33, 3, 2),              # %3 = OpTypeFunction %2
    op(21, 4, 32, 1),          # %4 = OpTypeInt 32 1
    op(20, 6),                 # %6 = OpTypeBool
    op(50, 4, 5, 3),           # %5 = OpSpecConstant %4 3
    op(43, 4, 7, 3),           # %7 = OpConstant %4 3
    op(54, 2, 1, 0, 3),        # %1 = OpFunction %2 None %3
    op(248, 10),               # %10 = OpLabel
    op(170, 6, 8, 5, 7),       # %8 = OpIEqual %6 %5 %7
    op(247, 12, 0),            # OpSelectionMerge %12 None
    op(250, 8, 11, 12),        # OpBranchConditional %8 %11 %12
    op(248, 11),               # %11 = OpLabel
    op(249, 12),               # OpBranch %12
    op(248, 12),               # %12 = OpLabel
    op(253),                   # OpReturn
    op(56),                    # OpFunctionEnd
)
put("spirv_specialize", "header.spv", module(1))
put("spirv_specialize", "branch.spv", spirv)
put("spirv_specialize", "truncated.spv", spirv[:-6])

# Texture-pack archives: stored and deflated entries, a base folder, junk.
pack = io.BytesIO()
with zipfile.ZipFile(pack, "w") as z:
    for name, data, method in [("ilvo.json", '{"textures":[]}', zipfile.ZIP_STORED),
                               ("textures\\00000000000000ab.dds", b"DDS " + bytes(124), zipfile.ZIP_DEFLATED),
                               ("pack/a.png", b"\x89PNG", zipfile.ZIP_STORED)]:
        z.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), data, method)
put("texture_pack_zip", "pack.zip", pack.getvalue())
put("texture_pack_zip", "cut.zip", pack.getvalue()[:-30])
put("texture_pack_zip", "empty.zip", b"")


def raw_zip(entries):
    """A zip archive whose sizes are written as given, true or not:
    (name, method, data, compressed size, uncompressed size[, flags, crc])."""
    out, central = bytearray(), bytearray()
    for entry in entries:
        name, method, data, compressed, uncompressed = entry[:5]
        flags, crc = (entry[5], entry[6]) if len(entry) > 5 else (0, 0)
        name = name.encode()
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x21, crc, compressed, uncompressed,
                           len(name), 0) + name + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0x21, crc, compressed,
                               uncompressed, len(name), 0, 0, 0, 0, 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(out), 0)
    return bytes(out + central + end)


# The stored "ilvo.json" (15 bytes) claiming 771,751,951 in both its headers,
# which once made the reader allocate the claim.
claims_more = bytearray(pack.getvalue())
for signature, field in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
    at = claims_more.index(signature)
    claims_more[at + field:at + field + 4] = struct.pack("<I", 771751951)
put("texture_pack_zip", "stored_claims_more.zip", bytes(claims_more))
# Empty entries, stored and deflated (an empty copy once went to a null buffer).
put("texture_pack_zip", "empty_entries.zip",
    raw_zip([("empty.png", 0, b"", 0, 0), ("empty.dds", 8, b"\x03\x00", 2, 0)]))


def deflate_raw(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


# A deflate entry of 8 MiB from 8 KiB, honest; another whose data gives twice
# what it records; and entries whose offsets lie, told together.
bomb = deflate_raw(bytes(8 << 20))
put("texture_pack_zip", "deflate_bomb.zip",
    raw_zip([("bomb.dds", 8, bomb, len(bomb), 8 << 20), ("past.dds", 8, bomb, len(bomb), 4 << 20)]))
# Mod packages whose entries are not what their records say: a thumbnail
# inflating to 8 MiB from a record of 100 bytes, a code file whose data gives
# less than it records, a thumbnail one byte over its cap, and a manifest
# packed with bzip2.
mod_text = json.dumps(manifest).encode()
put("mod_zip", "entries_not_as_recorded.zip",
    raw_zip([("mod.json", 0, mod_text, len(mod_text), len(mod_text)), ("thumb.png", 8, bomb, len(bomb), 100),
             ("mod_syms.bin", 0, b"XLTOSYMS", 8, 8),
             ("mod_binary.bin", 8, deflate_raw(bytes(16)), len(deflate_raw(bytes(16))), 64)]))
over_cap = deflate_raw(bytes((8 << 20) + 1))
put("mod_zip", "thumbnail_over_its_cap.zip",
    raw_zip([("mod.json", 0, mod_text, len(mod_text), len(mod_text)),
             ("thumb.dds", 8, over_cap, len(over_cap), (8 << 20) + 1)]))
put("mod_zip", "bzip2_manifest.zip", zip_of([("mod.json", json.dumps(manifest))], zipfile.ZIP_BZIP2))
lying = bytearray(raw_zip([("lie%d.dds" % i, 0, b"x", 1, 1) for i in range(8)] + [("ok.dds", 0, b"ok", 2, 2)]))
for i in range(8):
    at = lying.index(b"PK\x01\x02") + i * (46 + len("lie0.dds"))
    lying[at + 42:at + 46] = struct.pack("<I", 0x7FFFFFF0)
put("texture_pack_zip", "lying_offsets.zip", bytes(lying))
# Entries packed with LZMA and bzip2, which a pack leaves out, beside deflated
# and stored ones.
other_methods = io.BytesIO()
with zipfile.ZipFile(other_methods, "w") as z:
    for name, method in (("lzma.dds", zipfile.ZIP_LZMA), ("bzip2.dds", zipfile.ZIP_BZIP2),
                         ("deflated.dds", zipfile.ZIP_DEFLATED), ("stored.dds", zipfile.ZIP_STORED)):
        z.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), name.encode() * 8, method)
put("texture_pack_zip", "other_methods.zip", other_methods.getvalue())


# DDS files: a BC1 image with two levels, an extension-header BC7 image, a
# mask-format image and a truncated one.
def dds(width, height, mips, flags, code, bits=0, masks=(0, 0, 0, 0), caps2=0, ext=None, data=0):
    head = struct.pack("<4sIIIIIII44x", b"DDS ", 124, 0, height, width, 0, 0, mips)
    head += struct.pack("<II4sI4I", 32, flags, code, bits, *masks)
    head += struct.pack("<IIII4x", 0x1000, caps2, 0, 0)
    if ext is not None:
        head += struct.pack("<5I", *ext)
    return head + bytes(data)


put("dds_header", "bc1.dds", dds(8, 8, 2, 4, b"DXT1", data=40))
put("dds_header", "bc7.dds", dds(4, 4, 1, 4, b"DX10", ext=(98, 3, 0, 1, 0), data=16))
put("dds_header", "rgba.dds", dds(2, 2, 1, 0x40, b"\0\0\0\0", 32, (0xFF, 0xFF00, 0xFF0000, 0xFF000000), data=16))
put("dds_header", "short.dds", dds(64, 64, 1, 4, b"DXT5", data=10))
# Headers a device refuses: a 2 x 2 RGBA8 image claiming 15 levels, a 1-D
# image 64 texels high, 1-D and 3-D block-compressed images.
put("dds_header", "fifteen_levels.dds", dds(2, 2, 15, 4, b"DX10", ext=(28, 3, 0, 1, 0), data=72))
put("dds_header", "tall_1d.dds", dds(8, 64, 1, 4, b"DX10", ext=(28, 2, 0, 1, 0), data=8 * 64 * 4))
put("dds_header", "blocks_1d.dds", dds(8, 1, 1, 4, b"DX10", ext=(71, 2, 0, 1, 0), data=16))
put("dds_header", "blocks_3d.dds", dds(8, 8, 1, 4, b"DX10", ext=(71, 4, 0, 1, 0), data=32))

# Pack databases.
put("pack_database", "empty.json", "{}")
put("pack_database", "full.json", json.dumps({
    "configuration": {"autoPath": "ilvo", "configurationVersion": 2, "defaultOperation": "stall", "hashVersion": 5},
    "textures": [{"path": "textures/a", "hashes": {"ilvo": "1"}, "operation": "preload"},
                 {"hashes": {"ilvov1": "00000000000000ab"}},
                 {"path": "../outside", "hashes": {"ilvo": "2"}}],
    "operationFilters": [{"wildcard": "*", "operation": "stream"}, {"wildcard": "textures\\*"}],
    "shiftFilters": [{"wildcard": "?a*", "shift": "none"}],
    "extraFiles": ["readme.txt"],
}))
put("pack_database", "rice.json", json.dumps({"configuration": {"autoPath": "rice"},
                                              "textures": [{"hashes": {"rice": "1234#0#1"}}]}))
put("pack_database", "wrong_type.json", '{"textures": {"a": 1}}')
# Numbers where unsigned 32-bit fields go, far out of their range.
put("pack_database", "out_of_range.json", '{"configuration": {"hashVersion": 2.67e52}, "textures": []}')
put("pack_database", "negative.json", '{"configuration": {"configurationVersion": -1, "hashVersion": 4294967296}}')


# Low-mip caches: two records (a padded RGBA8 pair of levels, a BC1 image),
# a repeated path, a version 4 record and a cut-off one.
def lomc_record(out, path, width, height, fmt, levels):
    out += struct.pack("<7I", 0x434D4F4C, 3, width, height, fmt, len(levels), len(path))
    out += struct.pack("<%dI" % len(levels), *[size for size, _ in levels])
    out += struct.pack("<%dI" % len(levels), *[pitch for _, pitch in levels])
    out += path
    for size, _ in levels:
        out += bytes(-len(out) % 512)
        out += bytes((i * 7) & 0xFF for i in range(size))
    return out


lomc = lomc_record(bytearray(), b"tex\\a.dds", 4, 4, 28, [(112, 32), (16, 8)])
lomc = lomc_record(lomc, b"b.dds", 8, 8, 71, [(32, 16)])
put("low_mip_cache", "two.bin", bytes(lomc))
put("low_mip_cache", "repeated.bin", bytes(lomc_record(bytearray(lomc), b"b.dds", 2, 2, 28, [(16, 8)])))
bad = bytearray(lomc)
bad[4:8] = struct.pack("<I", 4)
put("low_mip_cache", "version4.bin", bytes(bad))
put("low_mip_cache", "cut.bin", bytes(lomc[:-9]))


def damaged_settings_seeds():
    """Settings files as a full disk or a crash during a write leaves them:
    empty, cut short, or blocks of zeros that were never written. Each is read
    as unreadable: kept beside the defaults that replace it."""
    values = json.dumps({"quality": "ultra", "scale": 2.5, "volume": 75, "label": "abc", "flag": True})
    put("config_json", "damaged_empty.json", b"")
    put("config_json", "damaged_cut_in_a_key.json", values[:7])
    put("config_json", "damaged_cut_in_a_number.json", values[:values.index("2.5") + 2])
    put("config_json", "damaged_zero_blocks.json", values.encode()[:16] + bytes(48))
    text = json.dumps(controls, indent=4)
    put("controls_file", "damaged_empty.json", b"")
    put("controls_file", "damaged_cut_in_profiles.json", text[:text.index('"mappings"') + 5])
    put("controls_file", "damaged_zero_blocks.json", text.encode()[:32] + bytes(4096 - 32))


damaged_settings_seeds()

# Installer and ROM import cases: a swapped image of the right name with an odd
# tail, texture packs with and without a manifest, one name twice, and an
# entry that unpacks to far more than it packs.
def installer_and_rom_import_seeds():
    odd = bytes(image) + b"\x01\x02\x03"
    put("rom_import", "odd_tail16.v64", bytes(b for i in range(0, len(odd) - 1, 2) for b in (odd[i + 1], odd[i]))
        + odd[-1:])
    chunk = png_chunk
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00\xff")) + chunk(b"IEND", b""))
    pack_manifest = dict(manifest, id="n_pack", display_name="N Pack")
    put("mod_zip", "texture_pack_mod.ilz", zip_of([("mod.json", json.dumps(pack_manifest)),
                                                   ("ilvo.json", "{}"), ("tex/a.png", png)]))
    put("mod_zip", "texture_pack_bare.ilz", zip_of([("ILVO.JSON", "{}"), ("tex/a.png", png)]))
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the duplicate name is the point
        put("mod_zip", "same_name_twice.zip", zip_of([("mod.json", json.dumps(manifest)),
                                                      ("mod.json", "{}"), ("same.vkm", "a"), ("same.vkm", "b")]))
    put("mod_zip", "far_beyond_its_size.zip", zip_of([("mod.json", json.dumps(manifest)),
                                                      ("big.vkm", bytes(8 << 20))]))


installer_and_rom_import_seeds()

def shared_data_pack_seeds():
    """Texture packs whose records share data (one entry decoded once per
    record) or claim more in all than the archive can hold."""
    texture = bytes(i & 0x3F for i in range(4096))
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
    deflated = compressor.compress(texture) + compressor.flush()
    # 16 central records pointing at the first entry's header and data.
    first = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, 0, len(deflated), len(texture), 7, 0)
    out = bytearray(first + b"t00.dds" + deflated)
    central = bytearray()
    for i in range(16):
        name = ("t%02d.dds" % i).encode()
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, 0, len(deflated),
                               len(texture), len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 16, 16, len(central), len(out), 0)
    put("texture_pack_zip", "shared_records.zip", bytes(out + central + end))
    # A record that starts inside another entry's stored data.
    inside = bytearray(raw_zip([("a.png", 0, texture, len(texture), len(texture)), ("b.png", 0, b"x", 1, 1)]))
    at = inside.index(b"PK\x01\x02", 4096)
    at = inside.index(b"PK\x01\x02", at + 4)
    inside[at + 42:at + 46] = struct.pack("<I", 100)
    put("texture_pack_zip", "record_inside_data.zip", bytes(inside))
    # Twelve Zstandard entries, each within what one entry may claim for its
    # size, 384 MiB together from a few kilobytes.
    put("texture_pack_zip", "claims_more_in_all.zip",
        raw_zip([("t%02d.dds" % i, 93, bytes(1024), 1024, 32 << 20) for i in range(12)]))


def long_filter_database_seeds():
    """Filters and paths long enough to make matching cost their product."""
    put("pack_database", "long_filters.json", json.dumps({
        "operationFilters": [{"wildcard": "*" + "a" * 300 + "b", "operation": "preload"},
                             {"wildcard": "textures/*", "operation": "stall"}],
        "shiftFilters": [{"wildcard": "*" + "?" * 255 + "*", "shift": "none"}],
        "textures": [{"path": "textures/a", "hashes": {"ilvo": "01"}},
                     {"path": "a" * 1100, "hashes": {"ilvo": "02"}}],
    }))


shared_data_pack_seeds()
long_filter_database_seeds()


def number_out_of_range_seeds():
    """Numbers past what a double holds, in every JSON file read from outside:
    each is refused as unreadable, never thrown out of the reader."""
    put("mod_manifest", "number_out_of_range.json", '{"game_id":"vd","id":1e400}')
    put("mod_manifest", "number_out_of_range_deep.json",
        json.dumps(with_options)[:-3] + ', "default": -1e400}]}}')
    put("mod_zip", "number_out_of_range.vkm",
        zip_of([("mod.json", json.dumps(manifest)[:-1] + ', "weight": 1e400}')]))
    put("config_json", "number_out_of_range.json", '{"quality": "ultra", "scale": 1e400}')
    text = json.dumps(controls)
    put("controls_file", "number_out_of_range.json", text.replace('"input_id": 0', '"input_id": 1e400', 1))
    put("pack_database", "number_out_of_range.json", '{"configuration": {"hashVersion": 1e400}}')


number_out_of_range_seeds()


def bps_patch_seeds():
    """ROM patches for the target's ROM (byte i is i * 7 + 3, 4096 bytes): one
    that applies, one for another ROM, one that claims a 64 GiB target."""
    rom = bytes((i * 7 + 3) & 0xFF for i in range(4096))

    def number(v):
        out = bytearray()
        while True:
            x = v & 0x7F
            v >>= 7
            if v == 0:
                out.append(0x80 | x)
                return bytes(out)
            out.append(x)
            v -= 1

    def patch(target_size, actions, source_crc, target_crc):
        body = b"BPS1" + number(len(rom)) + number(target_size) + number(0) + actions
        body += struct.pack("<II", source_crc, target_crc)
        return body + struct.pack("<I", zlib.crc32(body))

    target = rom[:256] + b"VESK" + rom[260:] + b"TAIL"
    actions = (number((255 << 2) | 0) + number((3 << 2) | 1) + b"VESK" + number(((4096 - 261) << 2) | 2)
               + number(260 << 1) + number((3 << 2) | 1) + b"TAIL" + number((15 << 2) | 3) + number(4092 << 1))
    target += target[-8:] * 2
    put("bps_patch", "applies.bps", patch(len(target), actions, zlib.crc32(rom), zlib.crc32(target)))
    put("bps_patch", "another_rom.bps", patch(len(target), actions, zlib.crc32(rom) ^ 1, zlib.crc32(target)))
    put("bps_patch", "claims_64_gib.bps", patch(64 << 30, number((0 << 2) | 1) + b"x", zlib.crc32(rom), 0))


bps_patch_seeds()


def user_settings_seeds():
    """The renderer's settings file: a layout byte (the file: 0 none, 1 the
    input's text, 2 a folder, 3 saved by the program and cut; 4 x the copy: 0
    none, 1 the input's, 2 the older save, 3 a folder; 16 a folder at
    ".bad", 32 a file there), a 32-bit cut, two sets of settings of 20 words
    (the older save's, the newer's), then the file's text, a NUL and the
    copy's."""
    def settings(*words):
        words = list(words) + [0] * (20 - len(words))
        return struct.pack("<20I", *words)

    saved = {"configuration": {
        "antialiasing": "MSAA4X", "aspectRatio": "Manual", "aspectTarget": 2.3333333333333335,
        "developerMode": False, "displayBuffering": 1, "downsampleMultiplier": 2, "extAspectRatio": "Expand",
        "extAspectTarget": 1.7777777910232544, "filtering": "Linear", "graphicsAPI": "Vulkan",
        "hardwareResolve": "Disabled", "idleWorkActive": True, "internalColorFormat": "High",
        "refreshRate": "Manual", "refreshRateTarget": 144, "resolution": "Manual", "resolutionMultiplier": 3.5,
        "threePointFiltering": False, "upscale2D": "All"}}
    text = json.dumps(saved, indent=4, sort_keys=True) + "\n"
    older = settings(1, 2, 1, 3, 0, 0x40080000, 4)
    newer = settings(3, 0, 0, 1, 0, 0x40000000, 1, 2, 2)
    cut = struct.pack("<I", 0)

    def seed(name, layout, file_text="", bak_text="", cut_at=cut):
        put("user_settings", name + ".bin", bytes([layout]) + cut_at + older + newer + file_text.encode() + b"\0" +
            bak_text.encode())

    seed("a_whole_file", 1, text)
    seed("a_file_cut_short_and_a_whole_copy", 1 | 4, text[:40], text)
    seed("both_cut_short", 1 | 4, text[:40], text[:90])
    seed("saved_twice_then_cut", 3 | 8, cut_at=struct.pack("<I", 200))
    seed("saved_twice_whole", 3 | 8, cut_at=struct.pack("<I", 0xFFFFFFFF))
    seed("a_folder_in_its_place", 2 | 4, bak_text=text)
    seed("no_file_a_copy", 4, bak_text=text)
    seed("nothing", 0)
    seed("the_bad_copy_blocked", 1 | 16, "{ not json")
    seed("an_earlier_bad_copy", 1 | 32, "[1, 2]")
    seed("a_folder_as_the_copy", 1 | 12, "{}")
    seed("wrong_kinds", 1, json.dumps({"configuration": {"antialiasing": 3, "resolutionMultiplier": "x"}}))
    seed("values_out_of_range", 1, json.dumps({"configuration": {
        "resolutionMultiplier": 1e300, "downsampleMultiplier": -7, "refreshRateTarget": 1e12, "aspectTarget": -1,
        "displayBuffering": 9, "graphicsAPI": "Metal", "extAspectTarget": 1e400}}))
    seed("not_an_object", 1, json.dumps({"configuration": [1]}))


def stored_mod_zip_seeds():
    """Mod packages whose entries are stored as they are: a change to their
    bytes reaches the mod's manifest and files (the target gives stored
    entries their true checksums)."""
    def stored_zip_of(entries):
        return zip_of(entries, zipfile.ZIP_STORED)

    put("mod_zip", "stored_manifest_only.zip", stored_zip_of([("mod.json", json.dumps(manifest))]))
    put("mod_zip", "stored_with_code.zip", stored_zip_of([("mod.json", json.dumps(with_options)),
                                                           ("mod_binary.bin", bytes(16)),
                                                           ("mod_syms.bin", b"XLTOSYMS"),
                                                           ("patch.bps", b"BPS1")]))
    put("mod_zip", "stored_thumbnail.zip", stored_zip_of([("mod.json", json.dumps(dict(manifest, id="thumbed"))),
                                                           ("thumb.png", b"\x89PNG\r\n\x1a\n"),
                                                           ("thumb.dds", b"DDS " + bytes(124))]))
    put("mod_zip", "stored_other_game.zip", stored_zip_of([("mod.json", json.dumps(dict(manifest, game_id="zz")))]))
    put("mod_zip", "stored_no_manifest.zip", stored_zip_of([("mod_syms.bin", b"XLTOSYMS"),
                                                             ("mod_binary.bin", bytes(8))]))
    put("mod_zip", "stored_bad_manifest.zip", stored_zip_of([("mod.json", '{"game_id": "vd", "id": "../x"}')]))


def mods_json_seeds():
    """Mod lists: one as this version writes it, with a member of a later
    version; one with entries that are not text; the same as a backup (a
    first byte that is even, here a space) of a list cut to nothing."""
    mod_list = {"enabled_mods": ["a", "b"], "latest_game_mode": "race", "mod_order": ["b", "a", "c"],
                "later": {"x": [1, 2.5, None, True]}}
    put("mods_json", "list.json", json.dumps(mod_list))
    put("mods_json", "not_text.json", json.dumps({"enabled_mods": ["a", 3, None], "mod_order": "a",
                                                  "latest_game_mode": 7}))
    put("mods_json", "not_object.json", "[\"a\"]")
    put("mods_json", "backup.json", " " + json.dumps(mod_list))
    put("mods_json", "cut.json", json.dumps(mod_list)[:25])
    put("mods_json", "number_out_of_range.json", '{"enabled_mods": [], "later": 1e400}')


def mod_install_record_seeds():
    """Records of installs under way, each after the line that lays out the
    mods folder (letters of the target's menu); "#x" in a record is the mark
    of what letter x laid out ("%x" renumbered as a remount does, "&x" that
    with the sum of its bytes). Every phase, marked and not, files and a
    folder mod, two installs, notes left to tell, copies under the names the
    record holds for them, a remount, and damaged ones."""

    def target(name, had, staged=None, aside=None, placed=False, mod=1, form="#", staged_as=None, aside_as=None):
        item = {"name": name, "had": had, "placed": placed, "mod": mod}
        if staged:
            item["staged"] = form + staged
        if aside:
            item["aside"] = form + aside
        if staged_as:
            item["staged_as"] = staged_as
        if aside_as:
            item["aside_as"] = aside_as
        return item

    def record(*installs, told=None, part=None, next_temp=None):
        document = {"installs": [{"id": n + 1, "phase": phase, "targets": targets}
                                 for n, (phase, targets) in enumerate(installs)]}
        if part is not None:
            for install in document["installs"]:
                install["part"] = part
        if told is not None:
            document["told"] = told
        if next_temp is not None:
            document["next_temp"] = next_temp
        # As the installer writes it: its temporary copy's own mark first.
        return '{"temp": {"device": 1, "inode": 2},' + json.dumps(document, indent=4)[1:] + "\n"

    def seed(name, layout, text):
        put("mod_install_record", name + ".txt", layout + "\n" + text)

    library = lambda phase, a, b, placed=False: record(
        (phase, [target("a.vkm", "file", *a, placed=placed), target("libu.so", "file", *b, placed=placed)]))
    # Copies under names of their own, the user's files at the plain names.
    seed("own_names_committing", "abcDE", record(("committing", [
        target("a.vkm", "file", "D", "E", staged_as="00000000000000cc", aside_as="00000000000000dd")])))
    seed("own_names_placed", "abcDE", record(("placed", [
        target("a.vkm", "file", "D", "E", placed=True, staged_as="00000000000000cc", aside_as="00000000000000dd")])))
    seed("own_names_folder_remounted", "efF", record(("committing", [
        target("g.vkm", "folder", "f", "F", form="&", aside_as="00000000000000dd")])))
    seed("own_names_staging", "abD", record(("staging", [
        target("a.vkm", "nothing", "D", staged_as="00000000000000cc")]), part="00000000000000aa"))
    seed("own_names_bad_token", "abD", record(("staging", [
        target("a.vkm", "nothing", "D", staged_as="../x")])))
    seed("staging_marked", "abgh", record(("staging", [target("a.vkm", "nothing", "b"),
                                                       target("libu.so", "nothing", "h")])))
    seed("staging_unmarked", "abgh", record(("staging", [target("a.vkm", "nothing"), target("libu.so", "nothing")])))
    seed("committing_written_down", "abgh", library("committing", ("b", "a"), ("h", "g")))
    seed("committing_moved_aside", "cbgh", library("committing", ("b", "c"), ("h", "g")))
    seed("committing_package_placed", "acgh", library("committing", ("a", "c"), ("h", "g")))
    seed("committing_users_package", "abgh", library("committing", ("b", "c"), ("h", "g")))
    seed("placed_all", "acgi", library("placed", ("a", "c"), ("g", "i"), placed=True))
    seed("placed_backup_removed", "agi", library("placed", ("a", "c"), ("g", "i"), placed=True))
    seed("placed_library_gone", "ai", library("placed", ("a", "c"), ("g", "i"), placed=True))
    seed("folder_moved_aside", "ef", record(("committing", [target("g.vkm", "folder", "f", "e")])))
    seed("folder_placed", "def", record(("placed", [target("g.vkm", "folder", "d", "e", placed=True)])))
    seed("brand_new", "r", record(("committing", [target("n.vkm", "nothing", "r")])))
    seed("brand_new_users", "qr", record(("placed", [target("n.vkm", "nothing", "r", placed=True)])))
    seed("below_a_folder", "jkl", record(("committing", [target("sub/c.ilz", "file", "l", "k")])))
    seed("through_a_link", "o", record(("committing", [target("out/v.vkm", "file", "o", "o")])))
    seed("marks_of_others", "abcn", record(("committing", [target("a.vkm", "file", "n", "b"),
                                                           target("x.vkm", "nothing", "c")])))
    seed("two_installs", "acqr", record(("placed", [target("a.vkm", "file", "a", "c", placed=True)]),
                                        ("committing", [target("n.vkm", "nothing", "r", mod=1)]),
                                        told=["A note of an earlier start."]))
    seed("library_of_no_mod", "xy", record(("committing", [target("libw.dll", "file", "y", "x", mod=0)])))
    seed("own_temporary_copy", "sab", record(("staging", [target("a.vkm", "nothing", "b")])))
    seed("users_temporary_copy", "tab", record(("staging", [target("a.vkm", "nothing", "b")])))
    seed("a_folder_at_the_record", "uab", "")
    seed("a_fifo_at_the_record", "vab", "")
    seed("a_folder_at_the_temporary_copy", "wab", record(("staging", [target("a.vkm", "nothing", "b")])))
    seed("a_fifo_at_a_staged_name", "p", record(("staging", [target("f.vkm", "nothing", "p")])))
    seed("climbs_out", "ab", record(("committing", [target("../a.vkm", "file", "b", "a")])))
    remounted = lambda phase, form, placed=False: record(
        (phase, [target("a.vkm", "file", "b", "c", placed=placed, form=form),
                 target("libu.so", "file", "h", "g", placed=placed, form=form)]))
    seed("remounted_moved_aside_summed", "cbgh", remounted("committing", "&"))
    seed("remounted_moved_aside_without_sums", "cbgh", remounted("committing", "%"))
    seed("remounted_placed_summed", "bchg", remounted("placed", "&", placed=True))
    seed("remounted_folder_summed", "ef", record(("committing", [target("g.vkm", "folder", "f", "e", form="&")])))
    seed("copies_under_their_part_names", "AB", record(("staging", [target("a.vkm", "nothing"),
                                                                    target("libu.so", "nothing")]),
                                                       part="00000000000000aa"))
    seed("the_records_next_copy", "Cab", record(("staging", [target("a.vkm", "nothing", "b")]),
                                                next_temp="00000000000000bb"))
    seed("a_name_twice", "ab", record(("committing", [target("a.vkm", "file", "b", "a"),
                                                      target("a.vkm", "file", "b", "a")])))
    seed("not_whole", "ab", library("committing", ("b", "a"), ("h", "g"))[:120])
    seed("a_mark_not_of_its_form", "ab", record(("committing", [target("a.vkm", "file")]))
         .replace('"mod": 1', '"mod": 1, "staged": {"device": -1, "inode": 2, "size": 3, "mtime": 4}'))
    # A name that is no UTF-8 ("\xE9.vkm"), held by its bytes in hex; the
    # hex of a name that is text, and a name in both forms, are damage.
    in_bytes = lambda text, hex_name: text.replace('"name": "e.vkm"', '"name_bytes": "' + hex_name + '"')
    seed("name_in_bytes_staging", "GH", in_bytes(record(("staging", [target("e.vkm", "nothing", "H")])), "e92e766b6d"))
    seed("name_in_bytes_committing", "GH", in_bytes(record(("committing", [target("e.vkm", "file", "H", "G")])),
                                                   "e92e766b6d"))
    seed("name_in_bytes_of_text", "ab", in_bytes(record(("staging", [target("e.vkm", "nothing", "b")])), "612e766b6d"))
    seed("name_in_both_forms", "GH", record(("staging", [target("e.vkm", "nothing", "H")]))
         .replace('"name": "e.vkm"', '"name": "a.vkm", "name_bytes": "e92e766b6d"'))


def texture_file_seeds():
    """Replacement and thumbnail images, each after the four bytes that pick
    the limits (replaced width, replaced height, budget, unused)."""
    chunk = png_chunk

    def png(width, height, depth, colour, rows, interlace=0, extra=b""):
        head = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + extra + chunk(b"IDAT", zlib.compress(rows))
                + chunk(b"IEND", b""))

    def limits(width, height, budget):
        return bytes([width, height, budget, 0])

    rgba = png(2, 2, 8, 6, b"\x00" + bytes(range(8)) + b"\x01" + bytes(range(8, 16)))
    put("texture_file", "rgba.png", limits(0, 0, 0) + rgba)
    put("texture_file", "rgba_small_budget.png", limits(1, 1, 3) + rgba)
    palette = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0])) + chunk(b"tRNS", b"\x80")
    put("texture_file", "palette.png", limits(4, 4, 1) + png(4, 2, 1, 3, b"\x00\xa0\x00\x50", extra=palette))
    put("texture_file", "grey16.png", limits(2, 2, 2) + png(2, 2, 16, 0, b"\x00" + bytes(4) + b"\x02\x00\x01\xff\xff"))
    # Seven passes of a 3 x 3 grey image, one byte a texel.
    adam7 = b"\x00\x10" + b"\x00\x20" + b"\x00\x30\x40" + b"\x00\x50" + b"\x00\x60" + b"\x00\x80\x90\xa0"
    put("texture_file", "interlaced.png", limits(0, 0, 1) + png(3, 3, 8, 0, adam7, interlace=1))
    # A 55 KB kind of file: 1 bit a texel, 16384 x 16384, refused by its header.
    put("texture_file", "huge_one_bit.png", limits(0, 0, 0) + png(16384, 16384, 1, 0, bytes(64)))
    put("texture_file", "wider_than_replaced.png", limits(1, 1, 0) + png(64, 32, 8, 0, bytes(65 * 32)))
    put("texture_file", "cut.png", limits(0, 0, 0) + rgba[:40])
    put("texture_file", "dds.dds", limits(2, 2, 2) + dds(8, 8, 2, 4, b"DXT1", data=40))
    # Image data that goes on past the image: a 16 x 16 image of 1040 bytes
    # whose data is a megabyte of zeros in two kilobytes, and an interlaced
    # one a byte too long.
    rows16 = b"".join(b"\x00" + bytes(64) for _ in range(16))
    put("texture_file", "data_past_the_image.png", limits(0, 0, 3) + png(16, 16, 8, 6, rows16 + bytes(1 << 20)))
    put("texture_file", "interlaced_a_byte_long.png", limits(0, 0, 1) + png(3, 3, 8, 0, adam7 + b"\x00", interlace=1))




def preset_seeds():
    """Preset libraries of each kind as the inspector saves them, a draw-call
    preset in the older filter form, and members of the wrong type. After a
    NUL byte, the material library the draw calls take their materials from."""
    material = {"enabled": True, "lightPresetName": "lamps", "lightScale": 2.0,
                "description": {"specularColor": [0.5, 0.5, 0.5], "specularExponent": 8, "diffuseColorMix": [1, 0, 0, 1],
                                "lightGroupMaskBits": 3, "enabledAttributes": 4294967295}}
    materials = json.dumps({"shiny": material, "dull": dict(material, lightScale=0.5), "off": dict(material, enabled=False)},
                           indent=4)
    call = {"enabled": True, "materialPresetName": "shiny", "description": {},
            "key": {"tmemHashes": [171, 0], "combineL": 1, "combineH": 2, "otherModeL": 3, "otherModeH": 4,
                    "geometryMode": 5},
            "mask": {"otherModeL": 4294967295, "otherModeH": 0, "geometryMode": 1, "attribute": 2944}}
    calls = {"all": {"enabled": True, "materialPresetName": "shiny", "description": {}},
             "some": dict(call, materialPresetName="dull"), "off": dict(call, enabled=False),
             "missing": dict(call, materialPresetName="nowhere")}
    put("presets", "draw_calls.json", json.dumps(calls, indent=4) + "\0" + materials)
    put("presets", "legacy_filter.json", json.dumps({"old": {"enabled": True, "materialPresetName": "shiny",
                                                             "filter": {"enabledAttributes": 384, "combine": 8589934593}}})
        + "\0" + materials)
    # Each entry reads as a draw-call preset and as a material preset.
    put("presets", "one_library.json", json.dumps(dict(calls, shiny=material)))
    put("presets", "lights.json", json.dumps({"lamps": {"enabled": True, "lights": [
        {"name": "sun", "enabled": True, "description": {"direction": [0, -1, 0], "diffuseColor": [1, 0.9, 0.8],
                                                         "groupBits": 1}},
        {"name": "", "enabled": False, "description": {}}]}}))
    put("presets", "scene.json", json.dumps({"day": {"enabled": True, "estimateAmbientLight": False,
                                                     "ambientBaseColor": [0.1, 0.2, 0.3], "tonemapExposure": 0.5}}))
    put("presets", "wrong_types.json", '{"a": {"enabled": 1, "key": {"tmemHashes": [-5]}, "lights": {}}}'
        + "\0" + '{"shiny": {"enabled": true, "description": {"specularColor": "red"}}}')
    put("presets", "not_object.json", '[{"enabled": true}]')


def mod_config_seeds():
    """A mod's option file after its manifest and a NUL byte: as this version
    writes it, with a member of a later version; another mod's file; values
    of the wrong type and an enum key in other letter case; the same as a
    backup (a first byte that is even, here a space) of a file cut to nothing."""
    schema = json.dumps(with_options)
    stored = {"mod_id": "seed_mod", "mod_version": "1.2.3", "vesk_version": "0.1.0",
              "storage": {"speed": 7, "mode": "Off", "label": "hello", "flag": False}, "later": [1, {"x": None}]}
    put("mod_config", "stored.json", schema + "\0" + json.dumps(stored, indent=4))
    put("mod_config", "other_mod.json", schema + "\0" + json.dumps(dict(stored, mod_id="other")))
    put("mod_config", "wrong_types.json", schema + "\0" + json.dumps(dict(
        stored, storage={"speed": "fast", "mode": "on", "label": 3, "flag": "yes", "gone": 1})))
    put("mod_config", "backup.json", schema + "\0 " + json.dumps(stored))
    put("mod_config", "storage_not_object.json", schema + "\0" + json.dumps(dict(stored, storage=[1])))
    put("mod_config", "cut.json", schema + "\0" + json.dumps(stored)[:30])
    put("mod_config", "no_options.json", json.dumps(manifest) + "\0" + json.dumps(stored))


def mod_install_seeds():
    """Drops on the window: a layout byte for the mods folder and one for
    the list of folders the installer moved aside (see the target), then up
    to three drops, each a byte (files - 1 in its low two
    bits, 4 the user's yes to overwriting, 8 a staged file taken away before
    the commit) and per file a name choice (0x80: the previous file again), a
    16-bit length and the bytes. Packages inside archives are stored, so that
    changes to them reach their manifests."""
    names = {"dropped.zip": 0, "seed.vkm": 1, "a.vkm": 2, "b.vkm": 3, "pack.ilz": 4, "bundle.zip": 5, "a.VKM": 6,
             "lib.dll": 7, "seed.so": 8, "notes": 9, "seed.ilz": 10, "other.zip": 11, "l" * 251 + ".vkm": 12,
             "m" * 247 + ".vkm": 13}
    longest, long = "l" * 251 + ".vkm", "m" * 247 + ".vkm"
    installed, stale_staged, stale_backup, backup_folder, folder_mod, sub_dir, links_out, staged_link = (
        1, 2, 4, 8, 16, 32, 64, 128)
    overwrite, lose_staged = 4, 8

    def drop(*files, flags=overwrite):
        out = bytes([len(files) - 1 | flags])
        for name, data in files:
            if isinstance(data, str):
                data = data.encode()
            choice = 0x80 if name is None else names[name]
            out += bytes([choice]) + struct.pack("<H", len(data)) + data
        return out

    def seed(name, layout, *drops, moved=b"\0"):
        put("mod_install", name + ".bin", bytes([layout]) + moved + b"".join(drops))

    def package(mod_id="seed_mod", version="1.2.3", game="vd", extra=()):
        return zip_of([("mod.json", json.dumps(dict(manifest, id=mod_id, version=version, game_id=game))),
                       ("data.bin", b"payload")] + list(extra), zipfile.ZIP_STORED)

    def archive(entries):
        return zip_of(entries, zipfile.ZIP_STORED)

    seed_mod, other = package(), package("other_mod")
    pack = package("pack_mod", extra=[("ilvo.json", '{"textures":[]}')])
    bare_pack = zip_of([("ILVO.JSON", '{"textures":[]}')], zipfile.ZIP_STORED)
    library = b"\x7fELF" + bytes(12)

    seed("package_and_library", 0, drop(("dropped.zip", archive([("seed.vkm", seed_mod), ("seed.so", library),
                                                                 ("readme.txt", b"hi")]))))
    seed("two_packages", 0, drop(("bundle.zip", archive([("a.vkm", seed_mod), ("b.vkm", other)]))))
    seed("leaves_the_folder", 0, drop(("dropped.zip", archive([("../escape.vkm", seed_mod)]))))
    seed("leaves_backslash", 0, drop(("dropped.zip", archive([("a\\..\\..\\escape.vkm", seed_mod)]))))
    seed("absolute", 0, drop(("dropped.zip", archive([("/tmp/escape.so", b"x")]))))
    seed("sub_folder", sub_dir, drop(("dropped.zip", archive([("sub/dir/seed.vkm", seed_mod), ("./seed2.vkm", other)]))))
    twice = io.BytesIO()
    with zipfile.ZipFile(twice, "w", zipfile.ZIP_STORED) as z:
        for data in (seed_mod, other):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")  # the duplicate is the point
                z.writestr(zipfile.ZipInfo("seed.vkm", date_time=(2020, 1, 1, 0, 0, 0)), data)
    seed("same_name_twice_in_an_archive", 0, drop(("dropped.zip", twice.getvalue())))
    seed("unpacks_far_larger", 0, drop(("dropped.zip", zip_of([("big.vkm", bytes(3 << 20))]))))
    # Records that claim 1 MiB each for a byte of data: within each entry's
    # share, past the archive's.
    claims = bytearray(zip_of([("m%d.vkm" % i, b"x") for i in range(20)], zipfile.ZIP_STORED))
    at = claims.find(b"PK\x01\x02")
    while at >= 0:
        claims[at + 24:at + 28] = struct.pack("<I", 1 << 20)
        at = claims.find(b"PK\x01\x02", at + 4)
    seed("records_claim_more_than_it_holds", 0, drop(("dropped.zip", bytes(claims))))
    seed("odd_entry_names", sub_dir, drop(("dropped.zip", archive([("\\abs.vkm", seed_mod), ("c:x.vkm", seed_mod),
                                                                  ("sub//dir/seed.vkm", seed_mod), ("./", b"")]))))
    seed("no_mod", 0, drop(("dropped.zip", zip_of([("notes.txt", b"nothing here")]))))
    seed("not_a_mod_package", 0, drop(("dropped.zip", archive([("broken.vkm", b"not a zip")]))))

    # Packages dropped whole, over what earlier runs left.
    seed("package_over_an_installed_one", installed | stale_staged, drop(("seed.vkm", seed_mod)))
    seed("declined_overwrite", installed, drop(("seed.vkm", seed_mod), flags=0))
    seed("installed_then_updated", stale_backup, drop(("a.vkm", seed_mod)),
         drop(("a.vkm", package(version="1.3.0"))), drop(("bundle.zip", archive([("a.vkm", other)]))))
    seed("over_a_folder_mod", folder_mod, drop(("a.vkm", seed_mod)))
    seed("backup_cannot_go", installed | backup_folder, drop(("seed.vkm", seed_mod)))
    seed("staged_file_taken_away", installed, drop(("seed.vkm", seed_mod), flags=overwrite | lose_staged))
    seed("two_files_one_name", 0, drop(("seed.vkm", seed_mod), ("seed.vkm", other)))
    seed("package_and_archive_one_name", 0,
         drop(("seed.vkm", seed_mod), ("bundle.zip", archive([("seed.vkm", other)]))))
    seed("staged_name_taken_by_a_folder", stale_backup, drop(("b.vkm", seed_mod)))
    # Found by fuzzing: refusing the second, no mod, deleted the first's staged file.
    seed("two_files_one_name_the_second_no_mod", 0,
         drop(("seed.vkm", seed_mod), ("seed.vkm", archive([("data.bin", b"no manifest")]))))
    seed("archive_and_package_one_name", 0,
         drop(("bundle.zip", archive([("seed.vkm", seed_mod)])), ("seed.vkm", other)))
    seed("one_file_given_twice", 0, drop(("seed.vkm", seed_mod), (None, b"")))
    seed("a_library_among_them", 0, drop(("seed.vkm", seed_mod), ("lib.dll", b"MZ")))
    seed("texture_packs", links_out, drop(("pack.ilz", pack), ("seed.ilz", bare_pack),
                                          ("bundle.zip", archive([("pack.ilz", pack), ("out/x.vkm", seed_mod)]))))
    seed("links_in_the_way", links_out | staged_link,
         drop(("bundle.zip", archive([("b.vkm", seed_mod), ("seed.so", library), ("out/seed.so", library)]))),
         drop(("b.vkm", other)))
    seed("deprecated_and_other_game", 0, drop(("seed.vkm", package("old_mod")), ("b.vkm", package(game="other")),
                                              ("bundle.zip", archive([("a.vkm", package("old_mod"))]))))
    seed("not_mods", 0, drop(("a.VKM", archive([("mod.json", "{}")])), ("notes", "plain text"),
                             ("pack.ilz", archive([("readme.txt", "no database")]))))
    # Names as long as the drive holds: the copies of the first are cut
    # short (its staged name the user's), the second's staged copy takes its
    # whole name; installed, updated, replaced from an archive, ended part way.
    seed("longest_names", installed | stale_staged, drop((longest, seed_mod), (long, other)),
         drop((longest, package(version="1.3.0")), (long, package("other_mod", version="2.0.0"))),
         drop(("bundle.zip", archive([(longest, other), (long, seed_mod)]))))
    seed("longest_names_ended_after_moved_aside", installed,
         drop((longest, seed_mod)), drop((longest, package(version="2.0.0")), flags=overwrite | 32))

    # The program ending part way (16 x: 1 after the batch was written down,
    # 2 after the target was moved aside, 3 after the new file was put in
    # place, 4 after every target stood, 5 after the back-up was removed;
    # 128 the second target), then starting again; or ending with the
    # question unanswered.
    written_down, moved_aside, in_place, all_in_place, backup_removed = 16, 32, 48, 64, 80
    second = 128
    seed("ended_after_moved_aside", installed, drop(("seed.vkm", seed_mod), flags=overwrite | moved_aside))
    seed("ended_after_in_place", installed, drop(("seed.vkm", seed_mod), flags=overwrite | in_place))
    for name, step in (("written_down", written_down), ("moved_aside", moved_aside), ("in_place", in_place),
                       ("all_in_place", all_in_place), ("backup_removed", backup_removed)):
        seed("folder_mod_ended_after_" + name, folder_mod, drop(("a.vkm", seed_mod), flags=overwrite | step),
             drop(("a.vkm", package(version="2.0.0"))))
        seed("library_ended_after_" + name, installed, drop(("dropped.zip", archive([("seed.vkm", seed_mod),
                                                                                    ("seed.so", library)])),
                                                            flags=overwrite | step | second))
    seed("ended_with_the_question_up", installed, drop(("seed.vkm", seed_mod), ("b.vkm", other),
                                                       flags=moved_aside), drop(("seed.vkm", seed_mod)))

    # What an earlier run wrote down (1 a list of (x / 2 & 3) names, each a
    # byte: 2 "c.vkm", 6 "out/victim.ilz", 7 "../outside/...", 9 "", 10 ".",
    # 12 "c.vkm/", 13 "c.vkm" and a NUL, 15 an absolute path; 8 cut short;
    # 16 a folder mod moved aside as "c.vkm.old"; 32 a folder where the record
    # goes; 64 in the record's form, else the earlier list of moved folders).
    # In the record's form a byte follows: its phase (0 staging, 1 committing,
    # 2 placed, 3 none of the installer's), 4 two installs, 8 the installer's
    # marks of what stands at each name; a name's byte says, above the name,
    # what stood there (16 a file, 32 a folder), 64 placed, 128 its mod.
    def moved(flags, *names, form=1):
        return bytes([flags | len(names) << 1] + ([form] if flags & record else []) + list(names))

    listed, cut_short, moved_folder, list_blocked, record = 1, 8, 16, 32, 64
    file_before, folder_before, placed, second_mod = 16, 32, 64, 128
    two_installs, marked = 4, 8
    seed("a_moved_folder_written_down", 0, drop(("a.vkm", seed_mod)), moved=moved(listed | moved_folder, 2))
    seed("a_moved_folder_not_written_down", 0, drop(("a.vkm", seed_mod)), moved=moved(moved_folder))
    seed("the_list_names_paths_out", links_out, drop(("seed.vkm", seed_mod)),
         moved=moved(listed | moved_folder, 7, 15, 6))
    seed("the_list_cut_short", installed | backup_folder, drop(("seed.vkm", seed_mod)),
         moved=moved(listed | cut_short | moved_folder, 2, 3))
    seed("the_list_odd_names", 0, moved=moved(listed | moved_folder, 9, 10, 12))
    seed("the_list_cannot_be_written", folder_mod, drop(("a.vkm", seed_mod)), moved=moved(list_blocked))
    seed("the_list_written_after_a_put_back", folder_mod, drop(("a.vkm", seed_mod), flags=overwrite | moved_aside),
         moved=moved(listed | moved_folder, 2))
    seed("the_list_names_a_nul", folder_mod | stale_backup, moved=moved(listed | moved_folder, 13))
    seed("a_record_names_a_moved_folder", 0, drop(("a.vkm", seed_mod)),
         moved=moved(record | listed | moved_folder, 2 | folder_before))
    seed("a_record_names_a_nul", installed | stale_staged | folder_mod,
         moved=moved(record | listed | moved_folder, 13 | folder_before, 2 | folder_before))
    seed("a_record_names_one_twice", 0, moved=moved(record | listed | moved_folder, 2 | folder_before, 2))
    seed("a_record_cut_short", installed,
         moved=moved(record | listed | cut_short | moved_folder, 2 | folder_before, 3 | folder_before))
    # Every phase, placed or not, what stood there, marked or not, one
    # install or two: seed.vkm installed with a staged copy, a.vkm a back-up
    # beside its folder mod, c.vkm a folder mod moved aside.
    for phase, phase_name in enumerate(("staging", "committing", "placed", "undoing")):
        for form_flags, form_name in ((0, "unmarked"), (marked, "marked"), (marked | two_installs, "two_installs")):
            for name_flags, names_name in ((0, "nothing_before"), (file_before | placed, "placed_files"),
                                           (folder_before, "folders"), (file_before | second_mod, "two_mods")):
                seed("a_record_%s_%s_%s" % (phase_name, form_name, names_name),
                     installed | stale_staged | stale_backup | folder_mod,
                     drop(("seed.vkm", seed_mod)),
                     moved=moved(record | listed | moved_folder, 3 | name_flags, 0 | name_flags,
                                 2 | (name_flags & ~file_before) | folder_before, form=phase | form_flags))


stored_mod_zip_seeds()
mod_config_seeds()
user_settings_seeds()
mod_install_seeds()
mod_install_record_seeds()
mods_json_seeds()
texture_file_seeds()
preset_seeds()


def found_by_fuzzing_seeds():
    """Inputs that once went wrong: a PNG whose first data chunk is empty
    (stb_image copied it to a buffer not yet made), one whose data chunk
    claims a gigabyte (stb_image made room for it), a preset number past a
    float's range (saved as null, the library no longer loaded), and files
    nested deeper than the stack allows for copying or writing them back."""
    chunk = png_chunk

    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 3, 8, 0, 0, 0, 0))
    rows = zlib.compress(b"\x00\x10\x20\x30" * 3)
    put("texture_file", "empty_first_data_chunk.png",
        bytes(4) + head + chunk(b"IDAT", b"") + chunk(b"IDAT", rows) + chunk(b"IEND", b""))
    claims = bytearray(chunk(b"IDAT", rows))
    claims[0:4] = struct.pack(">I", 1 << 30)
    put("texture_file", "data_claims_a_gigabyte.png", bytes(4) + head + bytes(claims) + chunk(b"IEND", b""))
    put("presets", "float_beyond_range.json", '{"day": {"enabled": true, "tonemapWhite": 1e39}}')
    # A mod giving an option id twice, of two kinds: saving its options took
    # the older definition's kind for the newer one's value and threw.
    twice = json.loads(json.dumps(with_options))
    twice["config_schema"]["options"][2]["id"] = "speed"
    put("mod_config", "repeated_option_id.json", json.dumps(twice) + "\0" + json.dumps(
        {"mod_id": "seed_mod", "storage": {"speed": "fast", "mode": "On"}}))
    put("mod_config", "repeated_option_id_refused.json", json.dumps(twice) + "\0" + json.dumps(
        {"mod_id": "seed_mod", "storage": [1]}))
    # A whole-number option stored with a fraction: used as it was, saved cut.
    put("mod_config", "whole_number_with_fraction.json", json.dumps(with_options) + "\0" + json.dumps(
        {"mod_id": "seed_mod", "storage": {"speed": 2.75}}))
    deep = "[" * 100000 + "]" * 100000
    put("mods_json", "nested_too_deep.json", '{"enabled_mods": ["a"], "later": %s}' % deep)
    put("config_json", "nested_too_deep.json", '{"quality": "ultra", "later": %s}' % deep)
    text = json.dumps(controls)
    put("controls_file", "nested_too_deep.json", text[:-1] + ', "later": %s}' % deep)


found_by_fuzzing_seeds()


def zipcrypto(data, password, crc):
    """The data encrypted with the zip format's traditional scheme, after its
    12-byte header (fixed bytes here, so that the seed is the same at every
    run; the last one the CRC's high byte)."""
    def crc_byte(value, byte):
        return zlib.crc32(bytes([byte]), value ^ 0xFFFFFFFF) ^ 0xFFFFFFFF

    keys = [0x12345678, 0x23456789, 0x34567890]

    def update(byte):
        keys[0] = crc_byte(keys[0], byte)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = crc_byte(keys[2], keys[1] >> 24)

    for byte in password:
        update(byte)
    out = bytearray()
    for byte in bytes(range(11)) + bytes([crc >> 24]) + data:
        temp = (keys[2] | 2) & 0xFFFF
        out.append(byte ^ (((temp * (temp ^ 1)) >> 8) & 0xFF))
        update(byte)
    return bytes(out)


def zstd_frame(data, level=3):
    """One Zstandard frame of the data, made by libzstd itself."""
    lib = ctypes.CDLL(ctypes.util.find_library("zstd") or "libzstd.so.1")
    lib.ZSTD_compressBound.restype = ctypes.c_size_t
    lib.ZSTD_compressBound.argtypes = [ctypes.c_size_t]
    lib.ZSTD_compress.restype = ctypes.c_size_t
    lib.ZSTD_compress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int]
    lib.ZSTD_isError.restype = ctypes.c_uint
    lib.ZSTD_isError.argtypes = [ctypes.c_size_t]
    bound = lib.ZSTD_compressBound(len(data))
    out = ctypes.create_string_buffer(bound)
    size = lib.ZSTD_compress(out, bound, data, len(data), level)
    if lib.ZSTD_isError(size):
        raise RuntimeError("libzstd could not compress the seed")
    return out.raw[:size]


def info_zip_archive(entries, *options):
    """An archive as Info-ZIP's zip writes it with the options given. Needs
    the zip program."""
    if shutil.which("zip") is None:
        raise RuntimeError("the zip program (Debian's zip) writes the zip64 seeds")
    with tempfile.TemporaryDirectory() as folder:
        names = []
        for name, data in entries:
            path = Path(folder) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            os.utime(path, (1577836800, 1577836800))
            names.append(name)
        out = Path(folder) / "out.zip"
        subprocess.run(["zip", "-q", "-X", "-D"] + list(options) + [str(out)] + names, cwd=folder, check=True,
                       env=dict(os.environ, TZ="UTC"))
        return out.read_bytes()


def zip64_archive(entries):
    """Every record in the zip64 form (-fz): 64-bit sizes in extra fields,
    the zip64 end record and its locator."""
    return info_zip_archive(entries, "-fz")


def texture_pack_zip_reach_seeds():
    """Packs whose entries reach the Zstandard decoder with real frames (one,
    two in a row, one cut short), packs written in the zip64 form, and packs
    opened with a folder inside the archive as their base."""
    texture = b"DDS " + bytes(124) + bytes(i & 0x3F for i in range(4096))
    database = b'{"configuration":{"hashVersion":5},"textures":[{"hashes":{"ilvo":"00000000000000ab"}}]}'
    one = zstd_frame(texture)
    two = zstd_frame(texture[:2000]) + zstd_frame(texture[2000:], 19)
    put("texture_pack_zip", "zstd_frames.zip",
        raw_zip([("ilvo.json", 93, zstd_frame(database), len(zstd_frame(database)), len(database)),
                 ("00000000000000ab.dds", 93, one, len(one), len(texture)),
                 ("two_frames.dds", 93, two, len(two), len(texture)),
                 ("cut_frame.dds", 93, one[:len(one) // 2], len(one) // 2, len(texture))]))
    zip64 = zip64_archive([("ilvo.json", database), ("textures/00000000000000ab.dds", texture),
                           ("pack/00000000000000cd.dds", texture[:300])])
    assert b"PK\x06\x06" in zip64 and b"PK\x06\x07" in zip64, "zip wrote no zip64 records"
    put("texture_pack_zip", "zip64.zip", zip64)
    # ZipCrypto entries, stored and deflated, beside a plain one.
    encrypted = []
    for name, data, method in (("ilvo.json", database, 0), ("00000000000000ab.dds", texture, 8),
                               ("plain.dds", b"plain", 0)):
        packed = deflate_raw(data) if method == 8 else data
        crc = zlib.crc32(data)
        if name != "plain.dds":
            packed = zipcrypto(packed, b"seed", crc)
        encrypted.append((name, method, packed, len(packed), len(data), 1 if name != "plain.dds" else 0, crc))
    archive = raw_zip(encrypted)
    with zipfile.ZipFile(io.BytesIO(archive)) as check:
        assert check.read("00000000000000ab.dds", pwd=b"seed") == texture, "the ZipCrypto writer is wrong"
    put("texture_pack_zip", "encrypted.zip", archive)
    put("texture_pack_zip", "base_folder.zip", b"BASE" + bytes([4]) + b"pack" + pack.getvalue())
    put("texture_pack_zip", "base_folder_zip64.zip", b"BASE" + bytes([4]) + b"pack" + zip64)
    put("texture_pack_zip", "base_folder_zstd.zip", b"BASE" + bytes([8]) + b"textures" +
        raw_zip([("textures/ilvo.json", 0, database, len(database), len(database)),
                 ("textures/00000000000000ab.dds", 93, one, len(one), len(texture)),
                 ("texturesX/other.dds", 0, b"x", 1, 1)]))


texture_pack_zip_reach_seeds()


def bc1_dds(size, mips, noise):
    """A BC1 texture of the given size and levels, its blocks the noise's."""
    blocks = sum(max(1, (size >> k) // 4) ** 2 for k in range(mips)) * 8
    return dds(size, size, mips, 4, b"DXT1") + bytes(next(noise) for _ in range(blocks))


def noise_bytes(seed):
    """Bytes of a fixed pseudo-random stream, as image data compresses: not much."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 16) & 0xFF


def real_pack(noise):
    """A pack laid out as authors make them: a database of path and hash-named
    entries with filters, images in folders (64 x 64 interface images with
    their levels, a few 256 x 256 world images), duplicates linked to one
    file, and a low-mip cache of some of them. (relative path, bytes, link)."""
    files, links, textures = [], [], []
    for i in range(36):
        hash_text = "%016x" % (0x5EED0000 + i)
        files.append(("textures/ui/%s.dds" % hash_text, bc1_dds(64, 7, noise)))
        textures.append({"hashes": {"ilvo": hash_text}})
    for i in range(4):
        name = "textures/world/terrain_%02d.dds" % i
        files.append((name, bc1_dds(256, 1, noise)))
        textures.append({"path": name[:-4], "hashes": {"ilvo": "%016x" % (0x7E770000 + i)}, "operation": "stream"})
    for i in range(8):
        hash_text = "%016x" % (0xD0B10000 + i)
        links.append(("textures/ui/%s.dds" % hash_text, "%016x.dds" % (0x5EED0000 + i)))
        textures.append({"hashes": {"ilvo": hash_text}})
    links.append(("textures/shared.dds", "world/terrain_00.dds"))
    textures.append({"path": "textures/shared", "hashes": {"ilvo": "%016x" % 0x5A4ED}})
    textures.append({"path": "textures/missing_one", "hashes": {"ilvo": "%016x" % 0x6011E}})
    database = json.dumps({"configuration": {"configurationVersion": 3, "hashVersion": 5, "autoPath": "ilvo",
                                             "defaultOperation": "stream", "defaultShift": "half"},
                           "textures": textures,
                           "operationFilters": [{"wildcard": "textures/ui/*", "operation": "preload"}],
                           "shiftFilters": [{"wildcard": "textures/world/*", "shift": "none"}],
                           "extraFiles": ["readme.txt"]}, indent=4)
    low_mip = bytearray()
    for name, _ in files[:6]:
        low_mip = lomc_record(low_mip, name.encode(), 8, 8, 71, [(32, 16), (8, 8)])
    return [("ilvo.json", database.encode(), None)] + [(n, d, None) for n, d in files] + \
        [(n, b"", target) for n, target in links] + \
        [("ilvo-low-mip-cache.bin", bytes(low_mip), None), ("readme.txt", b"A pack for the seeds.\n", None)]


def texture_pack_folder_seeds():
    """Folder packs laid out by the target: (kind, name, bytes) records with
    kinds 0 file, 1 folder, 2 FIFO, 3 link, 4 folder of mode 000, 5 folder of
    mode 444, 6 file of mode 000."""
    def folder_pack(*records):
        out = bytearray()
        for kind, name, data in records:
            name = name.encode() if isinstance(name, str) else name
            data = data.encode() if isinstance(data, str) else data
            out += bytes([kind, len(name)]) + name + struct.pack("<H", len(data)) + data
        return bytes(out)

    dds = b"DDS " + bytes(124) + bytes(64)
    textures = [{"hashes": {"ilvo": "%016x" % h}} for h in (0x1190, 0x1191, 0x1192)]
    textures += [{"path": p, "hashes": {"ilvo": "%016x" % (0xF0 + i)}}
                 for i, p in enumerate(["fifo", "loop", "device", "outside", "nothing", "sub/real", "sub",
                                        "nothing_here"])]
    database = json.dumps({"configuration": {"configurationVersion": 3, "hashVersion": 5,
                                             "defaultOperation": "preload"}, "textures": textures})
    put("texture_pack_folder", "every_kind.bin", folder_pack(
        (0, "ilvo.json", database),
        (0, "0000000000001190.dds", dds),
        (4, "locked", ""),
        (0, "locked/0000000000001191.dds", dds),
        (5, "listed", ""),
        (0, "listed/0000000000001192.dds", dds),
        (2, "fifo.dds", ""),
        (3, "loop.dds", "loop.dds"),
        (3, "device.dds", "/dev/null"),
        (3, "outside.dds", "../../outside.dds"),
        (3, "nothing.dds", "gone.dds"),
        (1, "sub", ""),
        (0, "sub/real.dds", dds),
        (3, "sub_link", "sub"),
        (3, "linked.dds", "sub/real.dds"),
        (6, "sealed.dds", dds)))
    put("texture_pack_folder", "plain.bin", folder_pack(
        (0, "ilvo.json", json.dumps({"textures": [{"hashes": {"ilvo": "00000000000000ab"}}]})),
        (0, "textures/00000000000000ab.dds", dds),
        (0, "textures/deeper/still/a.png", b"\x89PNG\r\n\x1a\n")))
    # Duplicates linked inside the pack, read through under their own names;
    # one link leading out of it.
    links = json.dumps({"configuration": {"hashVersion": 5, "defaultOperation": "stall"},
                        "textures": [{"hashes": {"ilvo": "%016x" % h}} for h in (0xA0, 0xB0, 0xC0, 0xD0)]})
    put("texture_pack_folder", "links_inside.bin", folder_pack(
        (0, "ilvo.json", links),
        (0, "00000000000000a0.dds", dds),
        (3, "00000000000000b0.dds", "00000000000000a0.dds"),
        (0, "sub/real.dds", dds),
        (3, "00000000000000c0.dds", "sub/real.dds"),
        (3, "sub/up.dds", "../00000000000000a0.dds"),
        (3, "00000000000000d0.dds", "../outside.dds")))
    # The database and the low-mip cache as what is no file they can read.
    for seed, kind, data in (("database_a_fifo.bin", 2, ""), ("database_a_folder.bin", 1, ""),
                             ("database_a_link_loop.bin", 3, "ilvo.json"),
                             ("database_a_link_out.bin", 3, "../ilvo.json"), ("database_sealed.bin", 6, database),
                             ("database_not_json.bin", 0, '{"textures": ['),
                             ("database_of_wrong_types.bin", 0, '{"textures": {"a": 1}}')):
        put("texture_pack_folder", seed, folder_pack((kind, "ilvo.json", data), (0, "a.dds", dds)))
    low_mip = bytes(lomc_record(bytearray(), b"a.dds", 4, 4, 28, [(64, 16)]))
    named_a = json.dumps({"configuration": {"hashVersion": 5, "defaultOperation": "stream"},
                          "textures": [{"path": "a", "hashes": {"ilvo": "00000000000000a0"}}]})
    for seed, kind, data in (("low_mip_a_fifo.bin", 2, b""), ("low_mip_sealed.bin", 6, low_mip),
                             ("low_mip_damaged.bin", 0, b"LOMX" + low_mip[4:]), ("low_mip.bin", 0, low_mip)):
        put("texture_pack_folder", seed, folder_pack((0, "ilvo.json", named_a), (0, "a.dds", dds),
                                                     (kind, "ilvo-low-mip-cache.bin", data)))
    # As large as a small pack of real images.
    put("texture_pack_folder", "real_pack.bin", folder_pack(
        *[(0 if target is None else 3, name, data if target is None else target)
          for name, data, target in real_pack(noise_bytes(1))]))
    put("texture_pack_folder", "nothing.bin", b"")


texture_pack_folder_seeds()


def texture_pack_zip_real_seeds():
    """The same small pack of real images as an archive, the linked duplicates
    stored as copies, as Python's zipfile writes it and in the zip64 form."""
    entries, data = [], {}
    for name, content, target in real_pack(noise_bytes(2)):
        if target is not None:
            content = data[posixpath.normpath(posixpath.join(posixpath.dirname(name), target))]
        data[name] = content
        entries.append((name, content))
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        for name, content in entries:
            method = zipfile.ZIP_STORED if name.endswith(".json") else zipfile.ZIP_DEFLATED
            z.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), content, method)
    put("texture_pack_zip", "real_pack.zip", archive.getvalue())
    put("texture_pack_zip", "real_pack_zip64.zip", zip64_archive(entries))


texture_pack_zip_real_seeds()


def controller_pak_seeds():
    """Controller Pak images as the target takes them (a flags byte, the
    image's length and bytes, then the game's calls), whole and damaged."""
    def fresh():
        image = bytearray(32768)
        image[0] = 0x81
        for k in range(1, 32):
            image[k] = k
        for block in (0x20, 0x60, 0x80, 0xC0):
            struct.pack_into(">II", image, block, 0xFFFFFFFF, 0x42544741)
            struct.pack_into(">HBBHH", image, block + 24, 1, 1, 0, 0x8A94, 0x755E)
        for page in range(5, 128):
            struct.pack_into(">H", image, 0x100 + page * 2, 3)
        image[0x101] = 0x71
        image[0x200:0x300] = image[0x100:0x200]
        return image

    def checksum(image, page):
        return sum(image[page + 10:page + 256]) & 0xFF

    def entry(image, index, game, company, start, name=b"SAVE NAME 123456", extension=b"A\0\0\0"):
        at = 0x300 + index * 32
        struct.pack_into(">IHHB", image, at, game, company, start, 2)
        image[at + 12:at + 16] = extension
        image[at + 16:at + 32] = name

    def chain(image, pages):
        for page, after in zip(pages, pages[1:] + [1]):
            struct.pack_into(">H", image, 0x100 + page * 2, after)
        image[0x101] = checksum(image, 0x100)
        image[0x200:0x300] = image[0x100:0x200]

    company, game = 0x3459, 0x4E425A45
    name, extension = b"SAVE NAME 123456", b"A\0\0\0"

    def call(op, *rest):
        return bytes([op]) + struct.pack("<HI", company, game) + b"".join(rest)

    def seed(file, image, calls=b"", flags=0):
        put("controller_pak", file, bytes([flags]) + struct.pack("<H", len(image)) + bytes(image) + calls)

    # The game's round: make a save, write it, read it back, look it up, delete it.
    round_trip = (call(6, name, extension, struct.pack("<H", (512 + 0x100) // 16)) + call(5, b"\0", struct.pack("<HH", 0, 8)) +
                  call(4, b"\0", struct.pack("<HH", 0, 8)) + call(0, b"\0") + call(1, name, extension) + call(2) +
                  call(3) + call(7, name, extension) + call(2))
    seed("fresh.bin", fresh(), round_trip)
    seed("fresh_with_backup.bin", fresh(), round_trip, flags=1)
    seed("cut.bin", fresh()[:100], round_trip)
    seed("empty.bin", b"", round_trip)
    looping = fresh()
    entry(looping, 0, game, company, 5)
    chain(looping, [5, 6, 5])
    seed("chain_loops.bin", looping, call(0, b"\0") + call(4, b"\0", struct.pack("<HH", 0, 8)) + call(7, name, extension))
    outside = fresh()
    entry(outside, 1, game, company, 5)
    chain(outside, [5, 200])
    entry(outside, 2, game, company, 0xFFFF, name=b"OTHER NAME 00000")
    seed("chain_leaves_the_pak.bin", outside, call(0, b"\1") + call(0, b"\2") + call(5, b"\1", struct.pack("<HH", 0, 8)))
    bad_checksums = fresh()
    entry(bad_checksums, 0, game, company, 5)
    chain(bad_checksums, [5, 6])
    bad_checksums[0x101] ^= 0xFF
    seed("bad_inode_checksum.bin", bad_checksums, call(0, b"\0") + call(3))
    bad_checksums[0x201] ^= 0xFF
    seed("both_inode_checksums_bad.bin", bad_checksums, call(0, b"\0") + call(3))
    full = fresh()
    for i in range(16):
        entry(full, i, game, company, 5 + i, name=("ENTRY %02d" % i).encode().ljust(16, b" "))
        chain(full, [5 + i])
    seed("every_entry_used.bin", full, call(6, name, extension, struct.pack("<H", 100)) + call(2) + call(3))
    # Saves named as long as the drive holds (the pak's name 247, 252 and 255
    # bytes, its copies' cut short), the backup where a write puts it or at
    # its whole name (8), as a version that cut no names wrote it.
    for bits, label in ((2, "pak_named_247_bytes"), (4, "pak_named_252_bytes"), (6, "pak_named_255_bytes")):
        seed(label + ".bin", fresh(), round_trip, flags=bits | 1)
        seed(label + "_cut.bin", fresh()[:100], round_trip, flags=bits)
        seed(label + "_whole_backup.bin", fresh(), round_trip, flags=bits | 8 | 1)


controller_pak_seeds()
