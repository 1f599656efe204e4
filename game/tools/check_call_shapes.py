#!/usr/bin/env python3
"""Checks that every call of a game function by name passes what the callee reads.

Reads the game tree (every .cpp and .h outside tests/, tools/ and kit/, and the
mission frames that gen_mission_frames.py writes from its table) and, for each
call of a game function by name -- call/call_u32/call_s32/call_u64/call_f32/
call_f64 with an argument list, or a direct tail call name(rdram, ctx) that
passes the registers on -- compares:

  - the argument words and float registers the caller places (a0-a3, the stack
    words from sp+0x10, f12 and f14, by the kit's placing rules) with those the
    callee reads before anything can have changed them (arg_*, reg_*(ctx, aN),
    get_f32/get_f64(ctx, 12 or 14), ctx->r[aN], and what its own host helpers
    and pass-on tail calls read);
  - for a caller that uses the result (call_u32/s32 v0, call_u64 v0:v1,
    call_f32/f64 f0), whether the callee sets that result (ret_*, set_reg v0,
    set_f32 f0, or a last call that does).

Each mismatch is one line "caller -> callee: finding". The reviewed ones are
listed in game/tables/call_shape_exceptions.csv (caller or * for every
caller, callee, finding, reason); the check passes when every finding is
listed there and every row still matches a finding. Exit status 0 clean, 1 findings, 2 bad input.
"""

import argparse
import csv
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.normpath(os.path.join(HERE, ".."))
EXCEPTIONS = os.path.join(GAME, "tables", "call_shape_exceptions.csv")

NAME = r"(?:ovl\d+_)?func_[0-9A-F]{8}"
NAME_RE = re.compile(r"^" + NAME + r"$")
CALL_FORMS = {"call": None, "call_u32": "v0", "call_s32": "v0", "call_u64": "v0v1", "call_f32": "f0", "call_f64": "f0"}
ARG_REGS = {"a0": 0, "a1": 1, "a2": 2, "a3": 3}
# Kit functions that take the context but neither call nor hide an argument read.
KIT = {"reg_u32", "reg_s32", "reg_f32_bits", "set_reg", "arg_u32", "arg_s32", "arg_f32_bits", "set_arg", "get_f32",
       "get_f64", "set_f32", "set_f64", "get_f32_bits", "set_f32_bits", "ret_s32", "ret_u32", "ret_u32_zext", "ret_u64",
       "ret_f32", "ret_f64", "ret_value_u32", "frame", "StackFrame", "place_args", "odd_float_base", "cop0_status_read",
       "cop0_status_write"}
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "static_assert", "decltype"}


class InputError(Exception):
    pass


# --- source text ---------------------------------------------------------------------------------------------------

LITERAL_RE = re.compile(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|(?<![0-9A-Za-z_])'(?:\\.|[^'\\\n]){1,4}'", re.S)


def strip_source(text):
    """Comments and string/char literals blanked (same length, newlines kept)."""
    def blank(m):
        t = m.group(0)
        if t[0] in "\"'":
            return t[0] + " " * (len(t) - 2) + t[-1]
        return re.sub(r"[^\n]", " ", t)
    return LITERAL_RE.sub(blank, text)


def match_close(s, i):
    """Index of the bracket closing the one at s[i]."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    for j in range(i, len(s)):
        c = s[j]
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")]}":
            if not stack or stack.pop() != c:
                return -1
            if not stack:
                return j
    return -1


def split_top(s):
    """Top-level comma-separated pieces of s."""
    parts, depth, cur = [], 0, []
    for c in s:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
    last = "".join(cur).strip()
    if last or parts:
        parts.append(last)
    return parts


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


# --- definitions ---------------------------------------------------------------------------------------------------

class Func:
    def decls(self):
        """Declarations of the body and the parameters, [(pos, name, kind)], computed once."""
        if self._decls is None:
            self._decls = sorted(declarations(self.text, self.body_start, self.body_end, self.path))
            self._params = declarations(self.params, 0, len(self.params), self.path)
        return self._decls, self._params

    def __init__(self, name, path, text, start, body_start, body_end, params, is_game):
        self._decls = self._params = None
        self.name, self.path, self.text = name, path, text
        self.start, self.body_start, self.body_end = start, body_start, body_end
        self.params = params
        self.is_game = is_game
        self.events = None


VESK_RE = re.compile(r"\bVESK_(?:HOST_)?FUNC\s*\(\s*(\w+)\s*\)\s*\{")
HELPER_RE = re.compile(r"\b(\w+)\s*\(([^;{}()]*\bCpuContext\s*\*[^;{}()]*)\)\s*(?:const\s*)?(?:noexcept\s*)?\{")
RET_TYPE_RE = re.compile(r"\b(float|double|uint32_t|int32_t|uint16_t|int16_t|uint8_t|int8_t|bool|int|unsigned|uint64_t|int64_t|vesk::Vec3|Vec3)\s+(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?\{")


def find_functions(path, text):
    funcs = []
    for m in VESK_RE.finditer(text):
        b = m.end() - 1
        e = match_close(text, b)
        if e < 0:
            raise InputError("%s:%d: unbalanced body of %s" % (path, line_of(text, m.start()), m.group(1)))
        funcs.append(Func(m.group(1), path, text, m.start(), b, e, "", True))
    for m in HELPER_RE.finditer(text):
        name = m.group(1)
        if name in KEYWORDS or name.startswith("VESK_") or NAME_RE.match(name):
            continue
        b = m.end() - 1
        e = match_close(text, b)
        if e < 0:
            continue
        funcs.append(Func(name, path, text, m.start(), b, e, m.group(2), False))
    return funcs


# --- types of caller expressions -----------------------------------------------------------------------------------

TYPE_WORDS = {
    "float": "f", "double": "d", "vesk::Vec3": "vec", "Vec3": "vec", "vesk::Vec4": "vec", "Vec4": "vec",
    "uint32_t": "w", "int32_t": "w", "uint16_t": "w", "int16_t": "w", "uint8_t": "w", "int8_t": "w", "int": "w",
    "unsigned": "w", "bool": "w", "uint64_t": "u64", "int64_t": "u64", "auto": "auto",
}
DECL_RE = re.compile(r"(?<![\w:.>])(?:(?:const|constexpr|static|volatile)\s+)*"
                     r"(vesk::Vec3|vesk::Vec4|Vec3|Vec4|float|double|uint32_t|int32_t|uint16_t|int16_t|uint8_t|int8_t|"
                     r"int|unsigned|bool|uint64_t|int64_t|auto)\s*&?\s+(?=[A-Za-z_])")
FLOAT_FUNCS = {"ld_f32", "get_f32", "reg_f32_bits", "arg_f32_bits", "bits_to_f32", "call_f32", "sin_of", "cos_of",
               "sqrt_of", "fabsf", "sqrtf", "std::sqrt", "std::fabs", "std::abs", "std::min", "std::max", "dot"}
DOUBLE_FUNCS = {"ld_f64", "get_f64", "bits_to_f64", "call_f64"}
WORD_FUNCS = {"ld_u32", "ld_s32", "ld_u16", "ld_s16", "ld_u8", "ld_s8", "reg_u32", "reg_s32", "arg_u32", "arg_s32",
              "f32_to_bits", "call_u32", "call_s32", "add32", "sub32", "mul32", "neg32", "sll32", "srl32", "sra32",
              "trunc_to_s32", "round_to_s32", "arg_bits", "fbits", "bits"}


# Records of the tree: name -> ({field: kind}, [bases]); type aliases: name -> kind.
STRUCTS = {}
ALIASES = {}
FILE_ALIASES = {}   # path -> {name: kind}: a file's own aliases come first
FILE_STRUCTS = {}   # path -> set of record names the file defines
METHODS = {}        # record name -> {method: result kind}
STRUCT_RE = re.compile(r"\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?(?::\s*([^{;]*))?\{")
ALIAS_RE = re.compile(r"\busing\s+(\w+)\s*=\s*([\w:]+)\s*;")
USER_DECL = [None]  # the pattern in use: any type name, or only the records' once they are known
USER_DECL_RE = re.compile(r"(?<![\w:.>])(?:(?:const|constexpr|static)\s+)*([A-Za-z_][\w:]*)\s*&?\s+(?=\w+\s*[={;,\[)])")


def collect_aliases(path, text):
    own = FILE_ALIASES.setdefault(path, {})
    for m in ALIAS_RE.finditer(text):
        k = TYPE_WORDS.get(m.group(2))
        if not k and m.group(2).split("::")[-1] in STRUCTS:
            k = "s:" + m.group(2).split("::")[-1]
        if k:
            own[m.group(1)] = k
            ALIASES[m.group(1)] = "?" if ALIASES.get(m.group(1), k) != k else k


def collect_records(path, text):
    collect_aliases(path, text)
    for m in STRUCT_RE.finditer(text):
        FILE_STRUCTS.setdefault(path, set()).add(m.group(1))
        b = m.end() - 1
        e = match_close(text, b)
        if e < 0:
            continue
        bases = [x.strip().split()[-1].split("::")[-1] for x in (m.group(2) or "").split(",") if x.strip()]
        STRUCTS.setdefault(m.group(1), ({}, bases))
        fields = STRUCTS[m.group(1)][0]
        for _, n, k in declarations(text, b + 1, e):
            fields.setdefault(n, k)
        methods = METHODS.setdefault(m.group(1), {})
        for rm in RET_TYPE_RE.finditer(text, b + 1, e):
            methods.setdefault(rm.group(2), TYPE_WORDS.get(rm.group(1), "w"))


def field_kind(struct, member, depth=0):
    if struct not in STRUCTS or depth > 8:
        return None
    fields, bases = STRUCTS[struct]
    if member in fields:
        return fields[member]
    for b in bases:
        k = field_kind(b, member, depth + 1)
        if k:
            return k
    return None


def all_fields(struct, depth=0, table=None):
    if struct not in STRUCTS or depth > 8:
        return {}
    out = {}
    for b in STRUCTS[struct][1]:
        out.update(all_fields(b, depth + 1, table))
    out.update(STRUCTS[struct][0] if table is None else table.get(struct, {}))
    return out


def user_kind(type_name, path=None):
    short = type_name.split("::")[-1]
    if path is not None and short in FILE_ALIASES.get(path, {}):
        return FILE_ALIASES[path][short]
    if path is not None and short in FILE_STRUCTS.get(path, ()):
        return "s:" + short
    if short in ALIASES:
        return ALIASES[short] if ALIASES[short] != "?" else None
    if short in STRUCTS:
        return "s:" + short
    return None


PUNCT_RE = re.compile(r"::|[()\[\]{};:]")


def declarations(text, lo, hi, path=None):
    """[(pos, name, kind)] declared in text[lo:hi] (of the file path)."""
    out = []
    found = []
    for m in DECL_RE.finditer(text, lo, hi):
        found.append((m, TYPE_WORDS[m.group(1)]))
    for m in USER_DECL[0].finditer(text, lo, hi):
        k = user_kind(m.group(1), path)
        if k and m.group(1) not in TYPE_WORDS and m.group(1) not in ("return", "case", "else", "new", "delete"):
            found.append((m, k))
    for m, kind in found:
        # the declarators up to ; ) { (top level)
        j, depth = hi, 0
        for pm in PUNCT_RE.finditer(text, m.end(), hi):
            c = pm.group(0)
            if c == "::":
                continue
            if c in "([{":
                depth += 1
            elif c in ")]}":
                if depth == 0:
                    j = pm.start()
                    break
                depth -= 1
            elif depth == 0 and (c == ";" or c == ":"):
                j = pm.start()
                break  # the end, or a range-for
        for d in split_top(text[m.end():j]):
            dm = re.match(r"\s*(\w+)\s*(\[[^\]]*\])?\s*(=\s*(.*)|\{.*\})?\s*$", d, re.S)
            if not dm:
                continue
            k = kind
            if dm.group(2) and kind.startswith("s:"):
                continue
            elif dm.group(2):
                k = "farr" if kind == "f" else ("darr" if kind == "d" else "arr")
            elif kind == "auto":
                init = dm.group(4) or ""
                k = {"f": "f", "d": "d", "w": "w", "u64": "u64"}.get(classify(init.strip(), {}, {}), "?")
                if re.match(r"\s*(ld_vec3|ld_vec4)\b", init):
                    k = "vec"
            out.append((m.start(), dm.group(1), k))
    return out


def classify(e, types, rets):
    """'w' word, 'f' single, 'd' double, 'u64' 64-bit pair, '?' not known (taken as a word)."""
    e = e.strip()
    while e.startswith("(") and match_close(e, 0) == len(e) - 1:
        e = e[1:-1].strip()
    if not e:
        return "?"
    # ternary: the type of its first branch
    depth = 0
    for i, c in enumerate(e):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "?" and depth == 0:
            rest = e[i + 1:]
            d2 = 0
            for k, c2 in enumerate(rest):
                if c2 in "([{":
                    d2 += 1
                elif c2 in ")]}":
                    d2 -= 1
                elif c2 == ":" and d2 == 0 and rest[k + 1:k + 2] != ":" and rest[k - 1:k] != ":":
                    a, b = classify(rest[:k], types, rets), classify(rest[k + 1:], types, rets)
                    return a if a != "?" else b
            return "?"
    m = re.match(r"static_cast<\s*([\w:]+)\s*>", e)
    if m and match_close(e, m.end()) == len(e) - 1:
        t = TYPE_WORDS.get(m.group(1), "w")
        return t if t in ("f", "d", "u64") else "w"
    if re.fullmatch(r"-?(0[xX][0-9A-Fa-f]+|\d+)[uUlL]*", e):
        return "w"
    if re.fullmatch(r"-?(\d+\.\d*|\.\d+|\d+)([eE][-+]?\d+)?[fF]", e) or re.fullmatch(r"-?\d+\.\d*([eE][-+]?\d+)?f", e):
        return "f"
    if re.fullmatch(r"-?(\d+\.\d*|\.\d+)([eE][-+]?\d+)?", e):
        return "d"
    # a binary expression: float when any operand at the top level is
    atoms, depth, cur = [], 0, ""
    i = 0
    while i < len(e):
        c = e[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        if depth == 0 and c in "+-*/%&|^<>!=~" and i > 0 and not (c == "-" and e[i - 1] in "e" and re.search(r"\d[eE]$", cur)) \
                and not (c in "<>" and re.search(r"static_cast$|_cast$", cur.strip())) \
                and not (c == "-" and e[i + 1:i + 2] == ">"):
            if cur.strip():
                atoms.append(cur.strip())
            cur = ""
        elif c == ">" and e[i - 1:i] == "-":
            cur += c
        else:
            cur += c
        i += 1
    if cur.strip():
        atoms.append(cur.strip())
    if len(atoms) > 1:
        kinds = [classify(a, types, rets) for a in atoms]
        if re.search(r"==|!=|<=|>=|&&|\|\|", e):
            return "w"
        for k in ("d", "f", "u64"):
            if k in kinds:
                return k
        return "w" if "w" in kinds else "?"
    a = atoms[0] if atoms else e
    a = a.lstrip("-+!~").strip()
    while a.startswith("(") and match_close(a, 0) == len(a) - 1:
        a = a[1:-1].strip()
        return classify(a, types, rets)
    m = re.match(r"([\w:]+)\s*(?:<[^()]*>)?\s*\(", a)
    if m and match_close(a, a.index("(", m.start())) == len(a) - 1:
        f = m.group(1)
        short = f.split("::")[-1]
        if f in DOUBLE_FUNCS or short in DOUBLE_FUNCS:
            return "d"
        if f in FLOAT_FUNCS or short in FLOAT_FUNCS:
            return "f"
        if f in WORD_FUNCS or short in WORD_FUNCS or f == "arg_u64":
            return "u64" if f == "arg_u64" else "w"
        if short in rets:
            return rets[short]
        return "?"
    m = re.fullmatch(r"(\w+)((?:\.|->)(\w+)|\[[^\]]*\])?", a)
    if m:
        t = types.get(m.group(1))
        if m.group(2) is None:
            return t if t in ("f", "d", "w", "u64") else ("w" if t in ("arr",) else "?")
        if m.group(2).startswith("[") and t in ("farr", "darr", "arr"):
            return {"farr": "f", "darr": "d", "arr": "w"}[t]
        if t == "vec" and m.group(3) in ("x", "y", "z", "w"):
            return "f"
        if t and t.startswith("s:") and m.group(3):
            k = field_kind(t[2:], m.group(3))
            if k in ("f", "d", "w", "u64"):
                return k
        return "?"
    return "?"


def placed(kinds):
    """(int words set, float registers set) by the kit's placing rules."""
    words, fprs = set(), set()
    n, nf, all_floating = 0, 0, True
    for k in kinds:
        pair = k in ("d", "u64")
        floating = k in ("f", "d")
        all_floating = all_floating and floating
        if pair and (n & 1):
            if not (all_floating and nf < 2):
                words.add(n)
            n += 1
        if all_floating and nf < 2:
            fprs.add(12 + 2 * nf)
            nf += 1
        elif pair:
            words.update((n, n + 1))
        else:
            words.add(n)
        n += 2 if pair else 1
    return words, fprs


# --- events of a body ----------------------------------------------------------------------------------------------

class Ev:
    __slots__ = ("pos", "kind", "what", "call", "scope")

    def __init__(self, pos, kind, what=None, call=None):
        self.pos, self.kind, self.what, self.call = pos, kind, what, call
        self.scope = None


class Call:
    def __init__(self, caller, callee, form, args, pos, path, text, direct=False):
        self.caller, self.callee, self.form, self.args = caller, callee, form, args
        self.pos, self.path, self.text, self.direct = pos, path, text, direct
        self.words, self.fprs, self.uncertain = set(), set(), False


READ_REG_RE = re.compile(r"\b(reg_u32|reg_s32|reg_f32_bits)\s*\(\s*\w+\s*,\s*")
ARG_READ_RE = re.compile(r"\b(arg_u32|arg_s32|arg_f32_bits)\s*\(\s*\w+\s*,\s*\w+\s*,\s*")
GETF_RE = re.compile(r"\b(get_f32|get_f64|get_f32_bits)\s*\(\s*\w+\s*,\s*(\d+)\s*\)")
SETF_RE = re.compile(r"\b(set_f32|set_f64|set_f32_bits)\s*\(\s*\w+\s*,\s*(\d+)\s*,")
SETREG_RE = re.compile(r"\bset_reg\s*\(\s*\w+\s*,\s*(?:vesk::reg::|reg::)?(\w+)\s*,")
SETARG_RE = re.compile(r"\bset_arg\s*\(\s*\w+\s*,\s*(\d+)\s*,")
CTXR_RE = re.compile(r"\bctx\s*->\s*(r|f)\s*\[\s*(?:vesk::reg::|reg::)?(\w+)\s*\]\s*(=(?!=)|[-+|&^]=)?")
RET_RE = re.compile(r"\b(ret_s32|ret_u32|ret_u32_zext|ret_u64|ret_f32|ret_f64)\s*\(")
CALLF_RE = re.compile(r"(?<![\w.>])(?:vesk::gc::)?(call|call_u32|call_s32|call_u64|call_f32|call_f64)\s*\(")
DIRECT_RE = re.compile(r"(?<![\w.>&])(" + NAME + r")\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)")
BARE_REG_RE = re.compile(r"(?<![\w.>])(?:vesk::reg::|reg::)?\b(a[0-3])\b(?!\s*::)")
STACKFRAME_RE = re.compile(r"\bStackFrame\s+\w+\s*[({]")
SP_RE = re.compile(r"\b(?:reg_u32|reg_s32)\s*\(\s*\w+\s*,\s*(?:vesk::reg::)?sp\s*\)|ctx\s*->\s*r\s*\[\s*(?:vesk::reg::)?sp\s*\]")


class Tree:
    def __init__(self):
        self.funcs = []          # every Func
        self.game = {}           # name -> Func (game functions)
        self.helpers = {}        # name -> [Func]
        self.calls = []          # every Call
        self.rets = {}           # path -> {helper name: kind}
        self.file_types = {}     # path -> {name: kind}
        self.all_rets = {}       # helper name -> result kind, over the tree
        self.texts = {}          # path -> stripped text

    def add_source(self, path, text):
        self.texts[path] = text
        funcs = find_functions(path, text)
        rets = {}
        for m in RET_TYPE_RE.finditer(text):
            rets[m.group(2)] = TYPE_WORDS.get(m.group(1), "w") if TYPE_WORDS.get(m.group(1)) in ("f", "d", "u64", "vec") else "w"
        self.rets[path] = rets
        for k, v in rets.items():
            if self.all_rets.get(k, v) != v:
                self.all_rets[k] = "?"
            else:
                self.all_rets[k] = v
        # file-scope declarations: outside every body
        bodies = sorted((f.body_start, f.body_end) for f in funcs)
        ftypes, last = {}, 0
        for b, e in bodies:
            if b < last:
                continue
            for _, n, k in declarations(text, last, b, path):
                ftypes[n] = k
            last = e + 1
        for _, n, k in declarations(text, last, len(text), path):
            ftypes[n] = k
        self.file_types[path] = ftypes
        for f in funcs:
            self.funcs.append(f)
            if f.is_game:
                if f.name in self.game:
                    other = self.game[f.name]
                    raise InputError("%s:%d: %s is also defined in %s" % (path, line_of(text, f.start), f.name, other.path))
                self.game[f.name] = f
            else:
                self.helpers.setdefault(f.name, []).append(f)

    def helper_for(self, name, path):
        cands = self.helpers.get(name.split("::")[-1], [])
        same = [h for h in cands if h.path == path]
        if len(same) == 1:
            return same[0]
        if len(cands) == 1:
            return cands[0]
        return None


def enclosing(funcs, pos):
    best = None
    for f in funcs:
        if f.body_start < pos < f.body_end and (best is None or f.body_start > best.body_start):
            best = f
    return best


def blocks_of(text, lo, hi):
    """[(open, close, exits, else_of)] brace blocks strictly inside (lo, hi)."""
    out = []
    stack = []
    for i in range(lo + 1, hi):
        c = text[i]
        if c == "{":
            stack.append(i)
        elif c == "}" and stack:
            b = stack.pop()
            inner = text[b + 1:i].strip()
            exits = bool(re.search(r"(^|[;{}])\s*(return\b[^;]*|continue|break|do_break\([^;]*\)|switch_error\([^;]*\))\s*;\s*$", inner))
            out.append([b, i, exits, None])
    out.sort()
    # an else block: follows "} else {" of an earlier block
    ends = {e: k for k, (b, e, _, _) in enumerate(out)}
    for k, (b, e, x, _) in enumerate(out):
        m = re.search(r"\}\s*else\s*(if\s*\([^{}]*\)\s*)?$", text[:b][-200:])
        if m:
            close = b - (len(text[:b][-200:]) - m.start())
            if close in ends:
                out[k][3] = ends[close]
    return out


def lambda_ranges(text, lo, hi):
    out = []
    for m in re.finditer(r"\[[^\[\]]*\]\s*(\([^()]*(\([^()]*\)[^()]*)*\))?\s*(mutable\s*)?(->\s*[\w:]+\s*)?\{", text[lo:hi]):
        b = lo + m.end() - 1
        pre = text[:lo + m.start()].rstrip()
        if pre and (pre[-1].isalnum() or pre[-1] in "_])"):
            continue  # an index, not a capture list
        e = match_close(text, b)
        if e > 0:
            out.append((b, e))
    return out


def parse_call(f, text, m):
    """(Call, position of its closing parenthesis) of the call form matched at m, or None."""
    op = text.index("(", m.start() + len(m.group(0)) - 1)
    close = match_close(text, op)
    if close < 0:
        return None
    parts = split_top(text[op + 1:close])
    if len(parts) < 3:
        return None
    c = Call(f, parts[2].strip(), m.group(1), None, m.start(), f.path, text)
    if len(parts) >= 4:
        lst = parts[3].strip()
        c.args = split_top(lst[1:-1]) if lst.startswith("{") and lst.endswith("}") and lst[1:-1].strip() else (
            [] if lst.startswith("{") and lst.endswith("}") else None)
    else:
        c.args = []
    return c, close


class Analysis:
    def __init__(self, tree):
        self.t = tree
        self.memo_events = {}
        self.reads = {}     # game name -> (words, fprs, open_words, late)
        self.results = {}   # game name -> set of result kinds
        self.findings = []

    # events of one function, helpers expanded at their call
    def events(self, f, depth=0):
        key = id(f)
        if key in self.memo_events:
            return self.memo_events[key]
        self.memo_events[key] = []  # recursion guard
        text, lo, hi = f.text, f.body_start, f.body_end
        evs = []
        local_regs = set()
        body_decls, param_decls = f.decls()
        for _, n, _k in body_decls + param_decls:
            if n in ARG_REGS:
                local_regs.add(n)
        if f.path in self.t.file_types:
            for n in self.t.file_types[f.path]:
                if n in ARG_REGS:
                    local_regs.add(n)
        # register reads through the kit
        for m in READ_REG_RE.finditer(text, lo, hi):
            close = match_close(text, m.end() - len(text[m.start():m.end()]) + text[m.start():m.end()].index("("))
            arg = text[m.end():close].strip()
            rm = re.fullmatch(r"(?:vesk::reg::|reg::)?(a[0-3])(\s*\+\s*.*)?", arg, re.S)
            if rm:
                base = ARG_REGS[rm.group(1)]
                for r in (range(base, 4) if rm.group(2) else [base]):
                    evs.append(Ev(m.start(), "read", r))
            elif re.fullmatch(r"(?:vesk::reg::|reg::)?sp", arg):
                evs.append(Ev(m.start(), "open_stack"))
        for m in ARG_READ_RE.finditer(text, lo, hi):
            close = match_close(text, text.index("(", m.start()))
            arg = text[m.end():close].strip()
            if re.fullmatch(r"\d+", arg):
                evs.append(Ev(m.start(), "read", int(arg)))
            else:
                # a loop index: for (... i < N ...) on the same line
                line_start = text.rfind("\n", 0, m.start()) + 1
                lm = re.search(r"\b" + re.escape(arg) + r"\s*<\s*(\d+)", text[line_start:m.start()])
                if re.fullmatch(r"\w+", arg) and lm:
                    for r in range(int(lm.group(1))):
                        evs.append(Ev(m.start(), "read", r))
                else:
                    evs.append(Ev(m.start(), "open_words"))
        for m in GETF_RE.finditer(text, lo, hi):
            r = int(m.group(2))
            if r in (12, 14):
                evs.append(Ev(m.start(), "fread", r))
        for m in SETF_RE.finditer(text, lo, hi):
            r = int(m.group(2))
            if r == 0:
                evs.append(Ev(m.start(), "result", "f0"))
            elif r in (12, 14):
                evs.append(Ev(m.start(), "fwrite", r))
        for m in SETREG_RE.finditer(text, lo, hi):
            r = m.group(1)
            if r in ARG_REGS:
                evs.append(Ev(m.start(), "write", ARG_REGS[r]))
            elif r in ("v0", "v1"):
                evs.append(Ev(m.start(), "result", r))
        for m in SETARG_RE.finditer(text, lo, hi):
            evs.append(Ev(m.start(), "write", int(m.group(1))))
        for m in CTXR_RE.finditer(text, lo, hi):
            bank, r, assign = m.group(1), m.group(2), m.group(3)
            if bank == "r" and r in ARG_REGS:
                evs.append(Ev(m.start(), "write" if assign == "=" else "read", ARG_REGS[r]))
            elif bank == "r" and r in ("v0", "v1") and assign:
                evs.append(Ev(m.start(), "result", r))
            elif bank == "r" and r == "sp":
                evs.append(Ev(m.start(), "open_stack"))
            elif bank == "f" and r.isdigit():
                n = int(r)
                if n == 0 and assign:
                    evs.append(Ev(m.start(), "result", "f0"))
                elif n in (12, 14):
                    evs.append(Ev(m.start(), "fwrite" if assign == "=" else "fread", n))
        for m in RET_RE.finditer(text, lo, hi):
            k = m.group(1)
            evs.append(Ev(m.start(), "result", "f0" if "f" in k[4:5] else ("v0v1" if k == "ret_u64" else "v0")))
        for m in STACKFRAME_RE.finditer(text, lo, hi):
            evs.append(Ev(m.start(), "frame"))
        # bare register names (loops over {a0, a1, a2}, tables of registers)
        for m in BARE_REG_RE.finditer(text, lo, hi):
            r = m.group(1)
            if r in local_regs:
                continue
            pre = text[max(lo, m.start() - 40):m.start()]
            if re.search(r"(reg_u32|reg_s32|reg_f32_bits|set_reg)\s*\(\s*\w+\s*,\s*(vesk::reg::|reg::)?$", pre):
                continue
            if re.search(r"ctx\s*->\s*r\s*\[\s*(vesk::reg::|reg::)?$", pre):
                continue
            evs.append(Ev(m.start(), "read", ARG_REGS[r]))
        # calls by name
        for m in CALLF_RE.finditer(text, lo, hi):
            parsed = parse_call(f, text, m)
            if parsed is None:
                continue
            c, close = parsed
            evs.append(Ev(close, "call", c.callee, c))
            if NAME_RE.match(c.callee):
                self.t.calls.append(c)
        for m in DIRECT_RE.finditer(text, lo, hi):
            pre = text[max(lo, m.start() - 30):m.start()]
            if re.search(r"(call\w*\s*\(\s*\w+\s*,\s*\w+\s*,\s*)$", pre):
                continue
            c = Call(f, m.group(1), "direct", None, m.start(), f.path, text, direct=True)
            evs.append(Ev(m.end() - 1, "direct", m.group(1), c))
            self.t.calls.append(c)
        # host helpers that take the context
        for m in re.finditer(r"(?<![\w.>])([\w:]*\w)\s*\(", text[lo:hi]):
            name = m.group(1)
            short = name.split("::")[-1]
            if short in KEYWORDS or short in CALL_FORMS or short in KIT or short.startswith(("ld_", "st_", "static_cast")) \
                    or NAME_RE.match(short):
                continue
            pos = lo + m.start()
            op = lo + m.end() - 1
            nxt = text.find(")", op)
            inner = text.find("ctx", op)
            if inner < 0 or (nxt >= 0 and inner > nxt and text.find("(", op + 1, nxt) < 0):
                continue  # no context among the arguments
            close = match_close(text, op)
            if close < 0:
                continue
            args = split_top(text[op + 1:close])
            if "ctx" not in [a.strip() for a in args] and not any(re.fullmatch(r"&?\s*ctx", a.strip()) for a in args):
                continue
            h = self.t.helper_for(short, f.path) if short in self.t.helpers else None
            if h is None:
                evs.append(Ev(close, "opaque"))
                continue
            if h is f:
                continue
            evs.append(Ev(close, "helper", h))
        evs.sort(key=lambda e: e.pos)
        blocks = blocks_of(text, lo, hi)
        lambdas = lambda_ranges(text, lo, hi)
        for e in evs:
            e.scope = (tuple(k for k, (b, x, _, _) in enumerate(blocks) if b < e.pos < x),
                       any(b < e.pos < x for b, x in lambdas))
        self.memo_events[key] = (evs, blocks)
        return self.memo_events[key]

    @staticmethod
    def reaches(blocks, a, b):
        """Whether event a (earlier) can have run before event b."""
        sa, sb = set(a.scope[0]), set(b.scope[0])
        if a.scope[1] and not b.scope[1]:
            return False  # a lambda body runs where it is called
        for k in sa - sb:
            if blocks[k][2]:
                return False
            # a and b in the two arms of one if/else
            for j in sb:
                if blocks[j][3] == k:
                    return False
        return True

    def expand(self, f, seen=None):
        """Flattened events: helper bodies inlined at their call (positions of the call)."""
        evs, blocks = self.events(f)
        seen = (seen or set()) | {id(f)}
        out = []
        for e in evs:
            if e.kind == "helper":
                h = e.what
                if id(h) in seen:
                    out.append(Ev(e.pos, "opaque"))
                    continue
                inner = self.expand(h, seen)
                for ie in inner:
                    ne = Ev(e.pos, ie.kind, ie.what, ie.call)
                    ne.scope = e.scope
                    out.append(ne)
                continue
            out.append(e)
        return out

    def flow(self, f):
        """(reads, fp reads, flags, results, tail calls [(call, regs set, clobbered, frame)])."""
        evs = self.expand(f)
        _, blocks = self.events(f)
        reads, freads, flags, results, tails = set(), set(), set(), set(), []
        for i, e in enumerate(evs):
            before = [p for p in evs[:i] if self.reaches(blocks, p, e) and p.pos <= e.pos]
            clobbered = any(p.kind in ("call", "direct", "opaque") for p in before)
            if e.kind == "read":
                written = any(p.kind == "write" and p.what == e.what for p in before)
                if not written and not clobbered:
                    reads.add(e.what)
                elif not written and clobbered and e.what < 4:
                    flags.add(("late", e.what, e.pos))
            elif e.kind == "fread":
                written = any(p.kind == "fwrite" and p.what == e.what for p in before)
                if not written and not clobbered:
                    freads.add(e.what)
            elif e.kind in ("open_words", "open_stack", "opaque"):
                if not clobbered or e.kind == "opaque":
                    flags.add(e.kind)
            elif e.kind == "result":
                results.add(e.what)
            elif e.kind == "direct":
                set_regs = {p.what for p in before if p.kind == "write"}
                set_f = {p.what for p in before if p.kind == "fwrite"}
                frame = any(p.kind == "frame" for p in before)
                tails.append((e.call, set_regs, set_f, clobbered, frame))
        # a last call, or one a return follows, hands its result on
        last = []
        for e in evs:
            if e.kind in ("call", "direct") and e.call is not None:
                end = e.pos  # the closing parenthesis of the call
                rest = f.text[end + 1:f.body_end]
                if re.fullmatch(r"[\s;]*(return\s*;)?[\s;}]*", rest) or re.match(r"[^;{}]*?\)\s*return\s*;", rest) \
                        or re.match(r"[^;{}]*;\s*return\s*;", rest):
                    last.append(e)
        return reads, freads, flags, results, tails, last

    def summarise(self):
        """Fixpoint over pass-on tail calls: what each game function reads and sets."""
        info = {}
        for name, f in self.t.game.items():
            info[name] = self.flow(f)
        reads = {n: set(i[0]) for n, i in info.items()}
        freads = {n: set(i[1]) for n, i in info.items()}
        flags = {n: set(x for x in i[2] if not isinstance(x, tuple)) for n, i in info.items()}
        results = {n: set(i[3]) for n, i in info.items()}
        changed = True
        while changed:
            changed = False
            for n, i in info.items():
                for (c, set_regs, set_f, clobbered, frame) in i[4]:
                    g = c.callee
                    if g not in reads:
                        if "unknown" not in flags[n]:
                            flags[n].add("unknown")
                            changed = True
                        continue
                    if not clobbered:
                        add = {r for r in reads[g] if r not in set_regs and (r < 4 or not frame)}
                        fadd = {r for r in freads[g] if r not in set_f}
                        if not add <= reads[n] or not fadd <= freads[n]:
                            reads[n] |= add
                            freads[n] |= fadd
                            changed = True
                        fl = flags[g] - flags[n]
                        if fl:
                            flags[n] |= fl
                            changed = True
                for last in i[5]:
                    g = last.call.callee
                    if g in results:
                        add = results[g] - results[n]
                        if add:
                            results[n] |= add
                            changed = True
        self.info, self.reads, self.freads, self.flags, self.results = info, reads, freads, flags, results

    def file_scope_calls(self):
        """Calls outside every function that takes the context (record methods, initialisers)."""
        by_path = {}
        for f in self.t.funcs:
            by_path.setdefault(f.path, (f.text, []))[1].append((f.body_start, f.body_end))
        for path, text in self.t.texts.items():
            bodies = sorted(by_path.get(path, (text, []))[1])
            scope = Func("(file scope)", path, text, 0, 0, len(text), "", False)
            k = 0
            for m in CALLF_RE.finditer(text):
                while k < len(bodies) and bodies[k][1] < m.start():
                    k += 1
                if any(b < m.start() < e for b, e in bodies[max(0, k - 1):k + 2]):
                    continue
                parsed = parse_call(scope, text, m)
                if parsed is not None and NAME_RE.match(parsed[0].callee):
                    self.t.calls.append(parsed[0])

    def check(self):
        self.summarise()
        self.file_scope_calls()
        out = []
        for c in self.t.calls:
            g = c.callee
            if g not in self.reads:
                continue  # not written yet: its weak body ends the process by name
            caller = c.caller.name if c.caller.is_game else "%s (%s)" % (c.caller.name, os.path.basename(c.path))
            where = "%s:%d" % (os.path.relpath(c.path, GAME) if os.path.isabs(c.path) else c.path, line_of(c.text, c.pos))
            reads, freads, flags = self.reads[g], self.freads[g], self.flags[g]
            if c.direct:
                continue  # pass-on calls are checked below with their caller's registers
            if c.args is None:
                continue
            types = dict(self.t.file_types.get(c.path, {}))
            if c.caller.name == "(file scope)":
                for st in FILE_STRUCTS.get(c.path, ()):  # record methods see their fields
                    types.update(all_fields(st))
            body_decls, param_decls = c.caller.decls()
            for p, n, k in body_decls:
                if p < c.pos:
                    types[n] = k
            for p, n, k in param_decls:
                types[n] = k
            rets = dict(self.t.all_rets)
            rets.update(self.t.rets.get(c.path, {}))
            if c.caller.name == "(file scope)":
                for st in FILE_STRUCTS.get(c.path, ()):
                    rets.update(all_fields(st, table=METHODS))
            kinds = [classify(a, types, rets) for a in c.args]
            words, fprs = placed(kinds)
            open_words = "open_words" in flags or "unknown" in flags or "opaque" in flags
            open_stack = open_words or "open_stack" in flags
            missing = sorted(r for r in reads if r not in words)
            fmissing = sorted(r for r in freads if r not in fprs)
            extra = [] if open_words else sorted(r for r in words if r not in reads and not (r >= 4 and open_stack))
            fextra = [] if open_words else sorted(r for r in fprs if r not in freads)
            if missing or fmissing:
                out.append((caller, g, "reads %s not passed" % names(missing, fmissing), where))
            if extra or fextra:
                out.append((caller, g, "passed %s not read" % names(extra, fextra), where))
            want = CALL_FORMS[c.form]
            if want and not self.sets(g, want):
                out.append((caller, g, "result %s not set" % want, where))
        # pass-on tail calls: registers that an earlier call left
        for n, i in self.info.items():
            for (c, set_regs, set_f, clobbered, frame) in i[4]:
                g = c.callee
                if g not in self.reads or not clobbered:
                    continue
                stale = sorted(r for r in self.reads[g] if r < 4 and r not in set_regs)
                fstale = sorted(r for r in self.freads[g] if r not in set_f)
                if stale or fstale:
                    where = "%s:%d" % (os.path.relpath(c.path, GAME) if os.path.isabs(c.path) else c.path, line_of(c.text, c.pos))
                    out.append((n, g, "reads %s left by an earlier call" % names(stale, fstale), where))
        # a register read after a call changed it
        for n, i in self.info.items():
            f = self.t.game[n]
            for x in i[2]:
                if isinstance(x, tuple) and x[0] == "late":
                    where = "%s:%d" % (os.path.relpath(f.path, GAME) if os.path.isabs(f.path) else f.path, line_of(f.text, x[2]))
                    out.append((n, n, "reads a%d after a call" % x[1], where))
        seen, uniq = set(), []
        for o in out:
            if o[:3] not in seen:
                seen.add(o[:3])
                uniq.append(o)
        return uniq

    def sets(self, g, want):
        r = self.results.get(g, set())
        if "unknown" in self.flags.get(g, ()) or "opaque" in self.flags.get(g, ()):
            return True
        if want == "v0":
            return bool(r & {"v0", "v0v1"})
        if want == "v0v1":
            return "v0v1" in r or {"v0", "v1"} <= r
        return "f0" in r


def names(words, fprs):
    parts = []
    for w in words:
        parts.append("a%d" % w if w < 4 else "sp+0x%X" % (0x10 + 4 * (w - 4)))
    for r in fprs:
        parts.append("f%d" % r)
    return ", ".join(parts)


# --- the tree ------------------------------------------------------------------------------------------------------

def game_sources(game):
    for root, dirs, files in os.walk(game):
        rel = os.path.relpath(root, game)
        top = rel.split(os.sep)[0]
        if top in ("tests", "tools", "kit"):
            dirs[:] = []
            continue
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                yield os.path.join(root, name)


def mission_frames_source(game):
    gen = os.path.join(game, "tools", "gen_mission_frames.py")
    table = os.path.join(game, "tables", "mission_frames.csv")
    if not (os.path.exists(gen) and os.path.exists(table)):
        return None
    where = importlib.util.spec_from_file_location("gen_mission_frames", gen)
    mod = importlib.util.module_from_spec(where)
    where.loader.exec_module(mod)
    lines = []
    for r in mod.read_rows(table):
        lines += mod.emit_row(r)
    return "\n".join(lines) + "\n"


def load_tree(game):
    sources = []
    for p in game_sources(game):
        with open(p, encoding="utf-8") as f:
            sources.append((os.path.relpath(p, game), f.read()))
    extra = mission_frames_source(game)
    if extra is not None:
        sources.append(("(generated) mission_frames.cpp", extra))
    return tree_of(sources)


def tree_of(sources):
    """The tree of [(path, text)]."""
    t = Tree()
    STRUCTS.clear()
    ALIASES.clear()
    METHODS.clear()
    stripped = [(p, strip_source(x)) for p, x in sources]
    FILE_ALIASES.clear()
    FILE_STRUCTS.clear()
    USER_DECL[0] = USER_DECL_RE
    for p, x in stripped:
        collect_records(p, x)
    for p, x in stripped:  # aliases of records declared later
        collect_aliases(p, x)
    names = sorted(set(STRUCTS) | set(ALIASES), key=len, reverse=True)
    if names:
        USER_DECL[0] = re.compile(r"(?<![\w:.>])(?:(?:const|constexpr|static)\s+)*((?:\w+::)*(?:%s))\s*&?\s+"
                                  r"(?=\w+\s*[={;,\[)])" % "|".join(map(re.escape, names)))
    for p, x in stripped:
        t.add_source(p, x)
    return t


def read_exceptions(path):
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        if reader.fieldnames != ["caller", "callee", "finding", "reason"]:
            raise InputError("%s: the header must be caller,callee,finding,reason" % path)
        for line, r in enumerate(reader, start=2):
            if not all(r[k] and r[k].strip() for k in reader.fieldnames):
                raise InputError("%s:%d: every column needs a value" % (path, line))
            rows.append((r["caller"].strip(), r["callee"].strip(), r["finding"].strip(), line))
    return rows


def run(game, exceptions_path, out=sys.stdout, err=sys.stderr):
    try:
        tree = load_tree(game)
        reviewed = read_exceptions(exceptions_path)
    except (InputError, OSError, UnicodeDecodeError) as e:
        print("check_call_shapes: %s" % e, file=err)
        return 2
    a = Analysis(tree)
    for f in tree.funcs:
        a.events(f)
    findings = a.check()
    keys = {(r[0], r[1], r[2]) for r in reviewed}
    bad = 0
    for caller, callee, what, where in sorted(findings, key=lambda x: (x[3], x[0])):
        if (caller, callee, what) in keys or ("*", callee, what) in keys:
            continue
        print("%s: %s -> %s: %s" % (where, caller, callee, what), file=out)
        bad += 1
    found = {(c, g, w) for c, g, w, _ in findings} | {("*", g, w) for _, g, w, _ in findings}
    for caller, callee, what, line in reviewed:
        if (caller, callee, what) not in found:
            print("%s:%d: no longer found: %s -> %s: %s" % (os.path.basename(exceptions_path), line, caller, callee, what),
                  file=out)
            bad += 1
    return 1 if bad else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--game", default=GAME, help="the game folder (default: this tool's)")
    ap.add_argument("--exceptions", default=None, help="the reviewed findings (default: tables/call_shape_exceptions.csv)")
    a = ap.parse_args()
    exc = a.exceptions or os.path.join(a.game, "tables", "call_shape_exceptions.csv")
    return run(a.game, exc)


if __name__ == "__main__":
    sys.exit(main())
