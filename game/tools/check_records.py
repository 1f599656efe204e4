#!/usr/bin/env python3
"""Every shared record field and fixed console address has one name in one place.

Checks, over the record headers (game/records/*.h):
  * a fixed address (a named constant whose value is a literal 0x80xxxxxx) is
    declared once: not twice under one name, not under two names;
  * two scopes that describe the same record do not both give one offset a
    literal value. Two scopes describe the same record when they share a base
    address (a constant named at, pool, table or base, literal or through an
    alias), have the same name, or one defines a constant as an alias of a
    field of the other (`constexpr uint32_t hp = GameObj::hp;`). A field here
    is a literal below 0x10000 whose comment gives its width or type;
  * a struct is defined in one header only;
  * no constant names another scope's field or address again
    (`constexpr uint32_t holder = GameObj::linked;`): use the one name,
    unless the pair is in SECOND_NAMES below (with the reason).
In the modules' shared load area an address of one module's data is not the
same memory as another module's (see module_of). And over the translated game code (.cpp files under game/ outside tests/,
tools/ and kit/): no file declares a constant (constexpr or const, at any
scope) with the value of a fixed address a record header names, unless the pair is in EXCEPTIONS below (with
the reason; an entry no longer found fails, so the list stays short).

Usage: check_records.py [--root DIR] [--list]
"""
import argparse
import os
import re
import sys

# (file relative to game/, constant name, value): a local constant whose value
# equals a record address but is not that field.
EXCEPTIONS = {
}

# (header relative to game/, qualified constant): a header constant that names
# another record's field again, where the second name is needed. An entry no
# longer found fails.
SECOND_NAMES = {
    ("records/ai.h", "EscortTask::side"): "a task kind's own meaning of a word every UnitTask has",
    ("records/ai.h", "EscortTask::forward"): "a task kind's own meaning of a word every UnitTask has",
    ("records/ai.h", "EscortTask::record"): "a task kind's own meaning of a word every UnitTask has",
    ("records/ai.h", "AttackTask::aimed"): "a task kind's own meaning of a word every UnitTask has",
    ("records/ai.h", "FormationAttackTask::objective"): "a task kind's own meaning of a word every UnitTask has",
    ("records/ai.h", "FormationAttackTask::aimed"): "a task kind's own meaning of a word every UnitTask has",
    ("records/ai.h", "FormationAttackTask::entered"): "a task kind's own meaning of a word every UnitTask has",
}

# Values in the 0x80xxxxxx range a record header gives that are not addresses.
NOT_ADDRESSES = {
    0x80000000: "bit 31 flag of an update item and of a navigation cell",
}

ADDRESS_LO, ADDRESS_HI = 0x80000000, 0x81000000
# The front-end, in-game and pause-screen modules load at one address: there an
# address of one module's data is not the same memory as another module's.
MODULE_AREA = (0x8010FFE0, 0x801FD150)
HEADER_MODULE = {"records/frontend.h": "frontend", "records/pause.h": "pause"}  # others: ingame
SOURCE_MODULE = {"frontend": "frontend", "pause": "pause", "ingame": "ingame", "missions": "ingame"}


def module_of(value, path):
    """The module whose memory a constant of this file means, None for the
    main segment's memory or main-segment code (which sees whichever module is
    loaded)."""
    if not MODULE_AREA[0] <= value < MODULE_AREA[1]:
        return None
    if path.startswith("records/"):
        return HEADER_MODULE.get(path, "ingame")
    return SOURCE_MODULE.get(path.split("/", 1)[0])


BASE_NAMES = ("at", "pool", "table", "base")
WIDTH = re.compile(r"^\s*(\d+\s*x\s*)?([usf](8|16|32|64)\b|[A-Z][A-Za-z0-9]+\b)")
DECL = re.compile(r"^\s*(?:static\s+)?(?:inline\s+)?(?:constexpr|const)\s+(?:const\s+)?[A-Za-z_][\w:]*\s+(.*)$")
OPEN = re.compile(r"^\s*(namespace|struct)\s*([A-Za-z_]\w*)?\s*(?:final\s*)?(?::[^{]*)?\{")
LITERAL = re.compile(r"^(0[xX][0-9A-Fa-f]+|\d+)[uUlL]*$")
ALIAS = re.compile(r"^[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*$")


class Const:
    def __init__(self, path, line, scope, name, expr, comment):
        self.path, self.line, self.scope, self.name = path, line, scope, name
        self.expr, self.comment = expr, comment
        m = LITERAL.match(expr)
        self.literal = int(m.group(1), 0) if m else None
        self.alias = expr if (m is None and ALIAS.match(expr)) else None

    def where(self):
        return "%s:%d %s" % (self.path, self.line, self.qualified())

    def qualified(self):
        return (self.scope + "::" + self.name) if self.scope else self.name

    def is_address(self):
        return (self.literal is not None and ADDRESS_LO <= self.literal < ADDRESS_HI
                and self.literal not in NOT_ADDRESSES)

    def is_field(self):
        return self.literal is not None and self.literal < 0x10000 and WIDTH.match(self.comment or "")


def split_top(s):
    """Split a declarator list at commas outside brackets."""
    out, depth, cur = [], 0, ""
    for ch in s:
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur)
            cur = ""
        else:
            cur += ch
    out.append(cur)
    return out


STRUCTS = []  # (name, path, line) of every struct a header opens


def parse(path, shown, text=None):
    """Named constants of a file: (scope, name, expression, comment), with the
    scope path of namespaces and structs. Constants inside function bodies are
    left out."""
    if text is None:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    consts = []
    stack = []  # entries: name or None for a block that is not a scope
    in_block_comment = False
    for no, raw in enumerate(text.splitlines(), 1):
        line = raw
        if in_block_comment:
            if "*/" not in line:
                continue
            line = line.split("*/", 1)[1]
            in_block_comment = False
        if "/*" in line and "*/" not in line.split("/*", 1)[1]:
            line = line.split("/*", 1)[0]
            in_block_comment = True
        code, _, comment = line.partition("//")
        code = re.sub(r'"(\\.|[^"\\])*"', '""', code)
        scoped = all(s is not None for s in stack)
        m = DECL.match(code)
        if m and scoped:
            body = m.group(1).strip().rstrip(";").strip()
            for part in split_top(body):
                if "=" not in part:
                    continue
                name, _, expr = part.partition("=")
                name = name.strip()
                if not re.match(r"^[A-Za-z_]\w*$", name):
                    continue  # a function, an array
                consts.append(Const(shown, no, "::".join(stack), name, expr.strip(), comment.strip()))
        # Track braces.
        o = OPEN.match(code)
        rest = code
        if o:
            if o.group(1) == "struct" and o.group(2) and scoped:
                STRUCTS.append(("::".join([x for x in stack] + [o.group(2)]), shown, no))
            stack.append(o.group(2) or "")
            rest = code[o.end():]
        for ch in rest:
            if ch == "{":
                stack.append(None)
            elif ch == "}":
                if stack:
                    stack.pop()
    return consts


def resolve(table, c, seen=None):
    """The literal value a constant stands for, following aliases."""
    if c.literal is not None:
        return c.literal
    if c.alias is None:
        return None
    seen = seen or set()
    if id(c) in seen:
        return None
    seen.add(id(c))
    target = lookup(table, c.scope, c.alias)
    return resolve(table, target, seen) if target else None


def lookup(table, scope, ref):
    """A reference as C++ would find it from scope: innermost first."""
    parts = scope.split("::") if scope else []
    for i in range(len(parts), -1, -1):
        key = "::".join(parts[:i] + [ref]) if i else ref
        if key in table:
            return table[key]
    # Last component qualified through a namespace the headers do not spell.
    tail = [k for k in table if k.endswith("::" + ref)]
    return table[tail[0]] if len(tail) == 1 else None


def check_headers(consts):
    problems = []
    table = {}
    for c in consts:
        table.setdefault(c.qualified(), c)

    # Fixed addresses: one literal declaration each.
    by_value = {}
    for c in consts:
        if c.is_address():
            by_value.setdefault((c.literal, module_of(c.literal, c.path) or ""), []).append(c)
    for (v, _), cs in sorted(by_value.items()):
        if len(cs) > 1:
            names = sorted({c.qualified() for c in cs})
            kind = "under different names" if len(names) > 1 else "twice"
            problems.append("address 0x%08X declared %s: %s" % (v, kind, "; ".join(c.where() for c in cs)))

    # Same record in two scopes.
    scopes = {}
    for c in consts:
        scopes.setdefault(c.scope, []).append(c)
    same = set()
    bases = {}
    for s, cs in scopes.items():
        for c in cs:
            if c.name in BASE_NAMES:
                v = resolve(table, c)
                if v is not None and ADDRESS_LO <= v < ADDRESS_HI:
                    bases.setdefault(v, set()).add(s)
            if c.alias:
                t = lookup(table, c.scope, c.alias)
                if t is not None and t.scope != s and t.is_field():
                    same.add(tuple(sorted((s, t.scope))))
    for ss in bases.values():
        ss = sorted(ss)
        for i in range(len(ss)):
            for j in range(i + 1, len(ss)):
                same.add((ss[i], ss[j]))
    for a, b in sorted(same):
        fa = {}
        for c in scopes.get(a, []):
            if c.is_field():
                fa.setdefault(c.literal, []).append(c)
        for c in scopes.get(b, []):
            if c.is_field() and c.literal in fa:
                other = fa[c.literal][0]
                problems.append("offset 0x%X of one record named twice: %s and %s" % (
                    c.literal, other.where(), c.where()))
    # A second name for a field or an address.
    aliased = set()
    for c in consts:
        if not c.alias:
            continue
        t = lookup(table, c.scope, c.alias)
        if t is None or t.scope == c.scope:
            continue
        v = resolve(table, t)
        if v is None:
            continue
        key = (c.path, c.qualified())
        aliased.add(key)
        if key in SECOND_NAMES:
            continue
        problems.append("%s is a second name for %s: use %s" % (c.where(), t.qualified(), t.qualified()))
    for key in sorted(set(SECOND_NAMES) - aliased):
        if any(c.path == key[0] for c in consts):
            problems.append("second name no longer found, remove it: %s %s" % key)
    # The same struct or namespace in two headers: the same record.
    seen_name = {}
    for c in consts:
        if c.is_field() and c.scope:
            key = (c.scope, c.literal)
            prev = seen_name.get(key)
            if prev is not None and prev.path != c.path:
                problems.append("offset 0x%X of %s named in two headers: %s and %s" % (
                    c.literal, c.scope, prev.where(), c.where()))
            seen_name.setdefault(key, c)
    return problems


def game_sources(game):
    for d, dirs, files in os.walk(game):
        rel = os.path.relpath(d, game)
        top = rel.split(os.sep)[0]
        if top in ("tests", "tools", "kit", "records"):
            dirs[:] = []
            continue
        dirs.sort()
        for f in sorted(files):
            if f.endswith(".cpp"):
                yield os.path.join(d, f)


def local_constants(path, shown):
    """Every constant a .cpp file declares with a literal value, function
    bodies included."""
    out = []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for no, raw in enumerate(text.splitlines(), 1):
        code = raw.partition("//")[0]
        m = DECL.match(code)
        if not m:
            continue
        for part in split_top(m.group(1).strip().rstrip(";")):
            name, eq, expr = part.partition("=")
            if not eq:
                continue
            c = Const(shown, no, "", name.strip(), expr.strip(), "")
            if c.is_address():
                out.append(c)
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--root", default=os.path.dirname(here), help="the game/ directory")
    ap.add_argument("--list", action="store_true", help="print every .cpp redeclaration found")
    args = ap.parse_args(argv)
    game = args.root

    records = os.path.join(game, "records")
    del STRUCTS[:]
    consts = []
    for f in sorted(os.listdir(records)):
        if f.endswith(".h"):
            consts += parse(os.path.join(records, f), "records/" + f)
    problems = check_headers(consts)
    first = {}
    for name, path, line in STRUCTS:
        if name in first and first[name][0] != path:
            problems.append("struct %s defined in two headers: %s:%d and %s:%d" % (
                name, first[name][0], first[name][1], path, line))
        first.setdefault(name, (path, line))

    named = {}
    for c in consts:
        if c.is_address():
            named.setdefault(c.literal, []).append(c)
    found, declared = set(), set()
    for path in game_sources(game):
        shown = os.path.relpath(path, game).replace(os.sep, "/")
        for c in local_constants(path, shown):
            declared.add((shown, c.name, c.literal))
            mine = module_of(c.literal, shown)
            same = [h for h in named.get(c.literal, [])
                    if mine is None or module_of(c.literal, h.path) in (None, mine)]
            if not same:
                continue
            h = same[0]
            key = (shown, c.name, c.literal)
            found.add(key)
            if args.list:
                print("%s:%d %s = 0x%08X (%s)" % (shown, c.line, c.name, c.literal, h.where()))
            if key in EXCEPTIONS:
                continue
            problems.append("%s:%d declares %s = 0x%08X: include %s and use %s" % (
                shown, c.line, c.name, c.literal, h.path, h.qualified()))
    for key in sorted(set(EXCEPTIONS) - declared):
        if not os.path.exists(os.path.join(game, key[0])):
            continue  # another tree
        problems.append("exception no longer found, remove it: %s %s 0x%08X" % key)

    for p in problems:
        print(p)
    if problems:
        print("check_records: %d problem(s)" % len(problems))
        return 1
    print("check_records: records consistent; %d reviewed exception(s)" % len(found & set(EXCEPTIONS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
