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
the reason; an entry no longer found fails, so the list stays short); and no
file (nor a game header outside records/) declares a constant whose
initialiser only names a record header's or another game header's constant, directly or through the file's own constants
and scope aliases (`using O = GameObj;`): use that name, unless the constant is
in LOCAL_NAMES below (with the reason).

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

# (file relative to game/, local constant as the file scopes it): a .cpp
# constant that renames a record header's field or address, where the local
# name is kept. An entry no longer found fails.
LOCAL_NAMES = {
    ("ingame/ai_artillery.cpp", "setup_pending"): "the artillery controller's meaning of a StateController word; the kind has no header scope",
    ("ingame/ai_artillery.cpp", "setup_time"): "the artillery controller's meaning of a StateController word; the kind has no header scope",
    ("ingame/ai_base_return.cpp", "idle_until"): "the base-return controller's meaning of a StateController word; the kind has no header scope",
    ("ingame/ai_group_attack.cpp", "run_end"): "the group attack task's meaning of a word every UnitTask has; the kind has no header scope",
    ("ingame/ai_group_attack.cpp", "fire_end"): "the group attack task's meaning of a word every UnitTask has; the kind has no header scope",
    ("ingame/ai_spiral_roam.cpp", "due"): "the spiral task's meaning of a word every UnitTask has; its record is this file's alone",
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


def game_headers(game):
    """The game's headers outside records/ (a subject's own records and
    helpers, shared by its files)."""
    for d, dirs, files in os.walk(game):
        top = os.path.relpath(d, game).split(os.sep)[0]
        if top in ("tests", "tools", "kit", "records"):
            dirs[:] = []
            continue
        dirs.sort()
        for f in sorted(files):
            if f.endswith(".h"):
                yield os.path.join(d, f)


def game_header_constants(game):
    saved = list(STRUCTS)
    out = []
    for p in game_headers(game):
        out += parse(p, os.path.relpath(p, game).replace(os.sep, "/"))
    STRUCTS[:] = saved
    return out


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


CPP_DECL = re.compile(r"^(?:static\s+)?(?:inline\s+)?(?:constexpr|const)\s+(?:const\s+)?[A-Za-z_][\w:]*\s+(.*)$", re.S)
SCOPE_ALIAS = re.compile(r"^(?:using\s+([A-Za-z_]\w*)\s*=\s*(?:typename\s+)?|namespace\s+([A-Za-z_]\w*)\s*=\s*)(::)?([A-Za-z_][\w:]*)$", re.S)
OPEN_SCOPE = re.compile(r"(?:^|[\s;])(?:(namespace)\s*([A-Za-z_][\w:]*)?|(struct|class|union)\s+(?:alignas\s*\([^)]*\)\s*)?([A-Za-z_]\w*)[^;=()]*)$", re.S)


def strip_cpp(text):
    """Comments and literals blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * max(0, min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    # Preprocessor lines are no statements.
    return re.sub(r"(?m)^[ \t]*#.*$", "", "".join(out))


class Local:
    """A constant a .cpp declares as another constant's name."""

    def __init__(self, path, line, scope, name, ref):
        self.path, self.line, self.scope, self.name, self.ref = path, line, scope, name, ref

    def qualified(self):
        shown = [s for s in self.scope if s and not s.startswith("{")]
        return "::".join(shown + [self.name])


def cpp_names(text):
    """(constants, scope aliases) a .cpp declares, at any scope: constants as
    {key: (line, scope, name, initialiser)}, aliases as {key: target}. A key
    is the scope path and the name; a block that is no scope (a function body)
    is a path part of its own, so its names stay inside it."""
    code = strip_cpp(text)
    consts, aliases = {}, {}
    stack, cur, start = [], [], None  # start: line of the statement's first character
    line = 1
    blocks = 0

    def key(scope, name):
        return "::".join([s for s in scope if s] + [name])

    for ch in code:
        if ch == "\n":
            line += 1
        if ch in ";{}":
            stmt = "".join(cur).strip()
            scope = list(stack)
            if ch == ";":
                m = SCOPE_ALIAS.match(stmt)
                if m:
                    aliases[key(scope, m.group(1) or m.group(2))] = m.group(4)
                m = CPP_DECL.match(stmt)
                if m:
                    at = start + stmt[:m.start(1)].count("\n")
                    for part in split_top(m.group(1)):
                        name, eq, expr = part.partition("=")
                        # The line of the declarator's name.
                        no = at + part[:len(part) - len(part.lstrip())].count("\n")
                        at += part.count("\n")
                        name, expr = name.strip(), re.sub(r"\s+", "", expr)
                        if eq and re.match(r"^[A-Za-z_]\w*$", name) and ALIAS.match(expr.lstrip(":")):
                            consts[key(scope, name)] = (no, scope, name, expr.lstrip(":"))
            elif ch == "{":
                o = OPEN_SCOPE.search(stmt)
                if o and o.group(1):
                    stack.append(o.group(2) or "")
                elif o and o.group(3):
                    stack.append(o.group(4))
                elif re.search(r'extern\s*""\s*$', stmt):
                    stack.append("")
                else:
                    blocks += 1
                    stack.append("{%d}" % blocks)
            elif stack:
                stack.pop()
            cur, start = [], None
            continue
        if start is None and not ch.isspace():
            start = line
        cur.append(ch)
    return consts, aliases


def inner_first(scope, name):
    parts = [s for s in scope if s]
    for i in range(len(parts), -1, -1):
        yield "::".join(parts[:i] + [name])


def resolve_local(table, consts, aliases, scope, ref, depth=0):
    """The record header constant a .cpp reference names, following the
    file's own renames and scope aliases; None when it names none."""
    if depth > 20:
        return None
    head, sep, rest = ref.partition("::")
    if sep:
        for k in inner_first(scope, head):
            if k in aliases and aliases[k] != head:
                return resolve_local(table, consts, aliases, scope, aliases[k] + "::" + rest, depth + 1)
    for k in inner_first(scope, ref):
        if k in consts:
            line, s, name, expr = consts[k]
            return resolve_local(table, consts, aliases, s, expr, depth + 1)
    if ref in table:
        return table[ref]
    for k in inner_first([s for s in scope if not s.startswith("{")], ref):
        if k in table:
            return table[k]
    if sep:
        tail = [k for k in table if k.endswith("::" + ref)]
        if len(tail) == 1:
            return table[tail[0]]
    return None


def local_renames(path, shown, table):
    """Each .cpp constant whose initialiser only names a record header's
    constant (directly or through the file's own names): (Local, header Const)."""
    with open(path, encoding="utf-8") as f:
        consts, aliases = cpp_names(f.read())
    out = []
    for k, (line, scope, name, expr) in consts.items():
        t = resolve_local(table, consts, aliases, scope, expr)
        if t is not None:
            out.append((Local(shown, line, scope, name, expr), t))
    return sorted(out, key=lambda x: x[0].line)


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
    # Names a .cpp may rename: the record headers' and the other game headers'.
    table = {}
    for c in consts + game_header_constants(game):
        table.setdefault(c.qualified(), c)
    renamed = set()
    for path in list(game_sources(game)) + list(game_headers(game)):
        shown = os.path.relpath(path, game).replace(os.sep, "/")
        for loc, h in local_renames(path, shown, table):
            if h.path == shown:
                continue  # a header's own constant, named again in that header
            key = (shown, loc.qualified())
            renamed.add(key)
            if args.list:
                print("%s:%d %s = %s (%s)" % (shown, loc.line, loc.qualified(), loc.ref, h.where()))
            if key in LOCAL_NAMES:
                continue
            problems.append("%s:%d %s renames %s: use %s" % (
                shown, loc.line, loc.qualified(), h.qualified(), h.qualified()))
    for key in sorted(set(LOCAL_NAMES) - renamed):
        if not os.path.exists(os.path.join(game, key[0])):
            continue  # another tree
        problems.append("local name no longer found, remove it: %s %s" % key)
    for key in sorted(set(EXCEPTIONS) - declared):
        if not os.path.exists(os.path.join(game, key[0])):
            continue  # another tree
        problems.append("exception no longer found, remove it: %s %s 0x%08X" % key)

    for p in problems:
        print(p)
    if problems:
        print("check_records: %d problem(s)" % len(problems))
        return 1
    print("check_records: records consistent; %d reviewed exception(s)" % (
        len(found & set(EXCEPTIONS)) + len(renamed & set(LOCAL_NAMES))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
