#!/usr/bin/env python3
"""Lists C++ functions longer than a limit (default 100 lines).

Usage: scripts/long-functions.py [--max N] [--all] [PATH...]
PATHs are files or folders (searched for .cpp, .cc, .cxx, .h, .hpp); default: engine,
app and demo of this tree, named from its top. A function's length runs from the first line of its
declaration (return type, template head) to its closing brace. Prints one line a
function, "file:line: name: N lines", longest first; exits 1 when any is over the
limit (--all lists every function, without failing).

It reads the source text, not the compiler's view: comments, strings, character
literals and preprocessor lines are blanked first, then braces are matched. A brace
opens a function body at namespace or class scope when what comes before it ends in
a parameter list (with any const, noexcept, override, final, -> type or constructor
initialiser list after it); lambdas and blocks inside a function count as its lines.
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hpp")
TRAILING_WORDS = {"const", "noexcept", "override", "final", "volatile", "mutable", "try"}


def blank(text):
    """The text with comments, literals and preprocessor lines turned to spaces,
    newlines kept, so that offsets and line numbers stay those of the file."""
    out = list(text)
    i, n = 0, len(text)
    line_start = True

    def wipe(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n and text[j] != "\n":
                if text[j] == "\\" and j + 1 < n and text[j + 1] == "\n":
                    j += 1
                j += 1
            wipe(i, j)
            i = j
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            wipe(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            wipe(i, j)
            i = j
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\\s]{0,16})\(', text[i:])
            if not m:
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i + m.end())
            end = n if end < 0 else end + len(m.group(1)) + 2
            wipe(i + 1, end)
            i = end
        elif c in "\"'":
            # A digit separator (1'000) is not a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            wipe(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    return "".join(out)


def strip_trailing(head):
    """head without what may follow a parameter list: specifiers, a trailing return
    type, a constructor's initialiser list. Returns (rest, had_initialisers)."""
    h = head.rstrip()
    # Constructor initialiser list: ") : member(x), other{y}" -> ")".
    depth = 0
    for k in range(len(h) - 1, -1, -1):
        ch = h[k]
        if ch in ")]}>":
            depth += 1
        elif ch in "([{<":
            depth -= 1
        elif ch == ":" and depth == 0:
            if (k > 0 and h[k - 1] == ":") or (k + 1 < len(h) and h[k + 1] == ":"):
                continue
            before = h[:k].rstrip()
            before_words = re.sub(r"(\b(%s)\b\s*)+$" % "|".join(TRAILING_WORDS), "", before).rstrip()
            if before_words.endswith(")"):
                return before_words, True
    changed = True
    while changed:
        changed = False
        m = re.search(r"(\b(%s)\b|&&|&)\s*$" % "|".join(TRAILING_WORDS), h)
        if m:
            h = h[: m.start()].rstrip()
            changed = True
        m = re.search(r"\bnoexcept\s*\([^()]*\)\s*$", h)
        if m:
            h = h[: m.start()].rstrip()
            changed = True
        m = re.search(r"->\s*[\w:<>,\s*&]+$", h)
        if m:
            h = h[: m.start()].rstrip()
            changed = True
    return h, False


def function_name(head):
    """The name before the parameter list that ends head (which ends with ')')."""
    depth = 0
    for k in range(len(head) - 1, -1, -1):
        if head[k] == ")":
            depth += 1
        elif head[k] == "(":
            depth -= 1
            if depth == 0:
                before = head[:k].rstrip()
                m = re.search(r"(operator\s*(\(\)|[^\w\s(]+|\w[\w\s:*&<>]*)|[~\w:<>]+)$", before)
                if m:
                    name = re.sub(r"\s+", " ", m.group(1)).strip()
                    return name or "?"
                return "(lambda)" if before.endswith("]") else "?"
    return "?"


def functions(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    code = blank(text)
    line_of = []
    line = 1
    for ch in code:
        line_of.append(line)
        if ch == "\n":
            line += 1
    stack = []          # kinds: "scope" (namespace, class, extern), "func", "block"
    head_start = 0      # where the text before the next brace at this level begins
    found = []
    i, n = 0, len(code)
    while i < n:
        ch = code[i]
        if ch == "{":
            inside_function = any(kind[0] == "func" for kind in stack)
            kind = ("block",)
            if not inside_function:
                head = code[head_start:i]
                flat = re.sub(r"\s+", " ", head).strip()
                flat = re.sub(r"^(template\s*<.*?>\s*)+", "", flat)
                rest, initialisers = strip_trailing(flat)
                previous = code[:i].rstrip()[-1:] if code[:i].rstrip() else ""
                if re.match(r"^(inline\s+)?namespace\b|^extern\s+\"", flat):
                    kind = ("scope",)
                elif initialisers and previous not in (")", "}"):
                    kind = ("init",)       # a member's brace initialiser in the list
                elif rest.endswith(")") and not re.search(r"(^|[^=!<>])=\s*$", rest):
                    m = re.search(r"\S", head)
                    start = head_start + (m.start() if m else 0)
                    kind = ("func", start, function_name(rest))
                elif re.search(r"\b(class|struct|union|enum)\b", flat) and "=" not in flat.split("{")[0]:
                    kind = ("scope",)
            stack.append(kind)
            if kind[0] != "init":
                head_start = i + 1
        elif ch == "}":
            kind = stack.pop() if stack else ("block",)
            if kind[0] == "func":
                first, last = line_of[kind[1]], line_of[i]
                found.append((last - first + 1, path, first, kind[2]))
            if kind[0] != "init":
                head_start = i + 1
        elif ch == ";" and not any(kind[0] in ("func", "init") for kind in stack):
            head_start = i + 1
        i += 1
    return found


def sources(paths):
    for p in paths:
        if os.path.isfile(p):
            yield p
        elif os.path.isdir(p):
            for root, dirs, files in os.walk(p):
                dirs.sort()
                for name in sorted(files):
                    if name.endswith(SOURCE_SUFFIXES):
                        yield os.path.join(root, name)
        else:
            print(f"long-functions.py: {p}: no such file or folder", file=sys.stderr)
            sys.exit(2)


def main():
    parser = argparse.ArgumentParser(description="Lists C++ functions longer than a limit.")
    parser.add_argument("--max", type=int, default=100, help="longest allowed function, lines (default 100)")
    parser.add_argument("--all", action="store_true", help="list every function, longest first; never fail")
    parser.add_argument("paths", nargs="*", help="files or folders (default: engine app demo)")
    args = parser.parse_args()
    paths = args.paths
    if not paths:
        # The tree's own folders, named from its top wherever the script is run from.
        os.chdir(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        paths = ["engine", "app", "demo"]
    everything = []
    for path in sources(paths):
        everything.extend(functions(path))
    everything.sort(key=lambda f: (-f[0], f[1], f[2]))
    over = [f for f in everything if f[0] > args.max]
    for length, path, first, name in everything if args.all else over:
        print(f"{path}:{first}: {name}: {length} lines")
    if not args.all and over:
        print(f"{len(over)} function(s) over {args.max} lines", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
