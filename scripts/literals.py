#!/usr/bin/env python3
"""Rewrites Qt string literals in C++ files to the tree's one form (docs/ARCHITECTURE.md, "Names and literals").

    QStringLiteral("a")              -> u"a"_s     (also multi-line and adjacent pieces: QStringLiteral("a" "b"))
    QLatin1String("a")               -> "a"_L1
    QLatin1StringView("a")           -> "a"_L1
    QByteArrayLiteral("a")           -> "a"_ba
    QLatin1Char('a')                 -> 'a'_L1

Only calls whose whole argument is string literals (or one character literal) are rewritten; a call on a
variable, an expression or a prefixed literal stays. A .cpp that gets one of the operators gets
`using namespace Qt::StringLiterals;` once, after its include block; headers are only reported, because a
using-directive at namespace scope in a header would leak into every includer. Running it again changes
nothing.

usage: scripts/literals.py [--check] PATH...
    PATH      files or folders (folders are searched for *.cpp and *.h)
    --check   change nothing; list what would change and exit 1 when anything would
"""

import argparse
import pathlib
import re
import sys

USING = "using namespace Qt::StringLiterals;"
OPERATOR_USE = re.compile(r"[\"']_(?:s|L1|ba)\b")
SUFFIXES = {".cpp", ".h", ".hpp", ".cc", ".cxx"}
HEADERS = {".h", ".hpp"}

# Calls that take string literals, and what each becomes: (prefix of the new literal, suffix).
STRING_CALLS = {
    "QStringLiteral": ("u", "_s"),
    "QLatin1String": ("", "_L1"),
    "QLatin1StringView": ("", "_L1"),
    "QByteArrayLiteral": ("", "_ba"),
}
CALL = re.compile(r"\b(QStringLiteral|QLatin1StringView|QLatin1String|QByteArrayLiteral|QLatin1Char)\s*\(")


def skip_plain(text, i):
    """Index past a string or character literal starting at text[i] (a quote), honouring escapes."""
    quote = text[i]
    i += 1
    while i < len(text):
        c = text[i]
        if c == "\\":
            i += 2
            continue
        if c == quote:
            return i + 1
        if c == "\n":
            return -1  # an unterminated literal: not ours to touch
        i += 1
    return -1


def skip_space_and_comments(text, i):
    while i < len(text):
        if text[i].isspace():
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = len(text) if end < 0 else end + 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                return len(text)
            i = end + 2
        else:
            break
    return i


def literal_pieces(text, start):
    """Parses `"a" "b" )` from start. Returns (list of piece bodies with their quotes, index past ')')
    or None when the argument is anything but unprefixed, non-raw string literals."""
    pieces = []
    i = skip_space_and_comments(text, start)
    while i < len(text) and text[i] == '"':
        end = skip_plain(text, i)
        if end < 0:
            return None
        pieces.append(text[i:end])
        i = skip_space_and_comments(text, end)
    if not pieces or i >= len(text) or text[i] != ")":
        return None
    return pieces, i + 1


def char_literal(text, start):
    """Parses `'c' )` from start; returns (the literal, index past ')') or None."""
    i = skip_space_and_comments(text, start)
    if i >= len(text) or text[i] != "'":
        return None
    end = skip_plain(text, i)
    if end < 0:
        return None
    j = skip_space_and_comments(text, end)
    if j >= len(text) or text[j] != ")":
        return None
    return text[i:end], j + 1


def word_before(text, i):
    """The identifier characters that end right before text[i]."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
        j -= 1
    return text[j:i]


def code_positions(text):
    """A mask that is True where text is code, False inside comments and literals, so that a mention of
    QStringLiteral in a comment or a string stays as it is."""
    mask = [True] * (len(text) + 1)
    i = 0
    n = len(text)

    def blank(a, b):
        mask[a:b] = [False] * (b - a)

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif c == '"' and word_before(text, i) in {"R", "u8R", "uR", "UR", "LR"}:
            m = re.match(r'"([^()\\\s]{0,16})\(', text[i:])
            if not m:
                i += 1
                continue
            close = ")" + m.group(1) + '"'
            end = text.find(close, i + m.end())
            end = n if end < 0 else end + len(close)
            blank(i, end)
            i = end
        elif c in "\"'":
            before = word_before(text, i)
            # A digit separator (1'000) is not a character literal.
            if c == "'" and before and before[0].isdigit():
                i += 1
                continue
            end = skip_plain(text, i)
            end = i + 1 if end < 0 else end
            blank(i, end)
            i = end
        else:
            i += 1
    return mask


def convert(text):
    """Returns (new text, number of calls rewritten)."""
    mask = code_positions(text)
    out = []
    last = 0
    count = 0
    for m in CALL.finditer(text):
        if m.start() < last or not mask[m.start()]:
            continue
        name = m.group(1)
        if name == "QLatin1Char":
            parsed = char_literal(text, m.end())
            if parsed is None:
                continue
            literal, end = parsed
            # The same type as before: u'a' would be a char16_t, which picks other overloads (an int).
            replacement = literal + "_L1"
        else:
            parsed = literal_pieces(text, m.end())
            if parsed is None:
                continue
            pieces, end = parsed
            prefix, suffix = STRING_CALLS[name]
            if len(pieces) == 1:
                replacement = prefix + pieces[0] + suffix
            else:
                # Adjacent pieces stay apart, with what lies between them; the suffix on the last one
                # applies to the whole concatenation, and each piece carries the prefix.
                replacement = prefixed(text[m.end() : end - 1], prefix).strip() + suffix
        out.append(text[last : m.start()])
        out.append(replacement)
        last = end
        count += 1
    out.append(text[last:])
    return "".join(out), count


def prefixed(inner, prefix):
    """Puts prefix before every string literal of inner, which holds only literals, blanks and comments."""
    result = []
    i = 0
    while i < len(inner):
        j = skip_space_and_comments(inner, i)
        result.append(inner[i:j])
        i = j
        if i < len(inner) and inner[i] == '"':
            close = skip_plain(inner, i)
            result.append(prefix + inner[i:close])
            i = close
        elif i < len(inner):
            result.append(inner[i])
            i += 1
    return "".join(result)


USING_LINE = re.compile(r"^[ \t]*using\s+namespace\s+Qt(?:::Literals)?(?:::StringLiterals)?\s*;[ \t]*$", re.M)


def first_operator_use(text):
    mask = code_positions(text)
    for m in OPERATOR_USE.finditer(text):
        # The quote before the suffix ends a literal, so the suffix itself is code.
        if mask[m.start() + 1]:
            return m.start()
    return None


def insertion_line(lines):
    """The index after the include block at the top of the file: after its last #include, or after the
    #endif closing the #if block that holds it. An #include further down (a moc file) does not count."""
    depth = 0
    at = -1
    pending = False
    in_comment = False
    for n, line in enumerate(lines):
        stripped = line.strip()
        if in_comment:
            in_comment = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_comment = "*/" not in stripped
            continue
        if not stripped or stripped.startswith("//"):
            continue
        if not stripped.startswith("#"):
            break  # the first line of code ends the block
        if re.match(r"#\s*if(?:n?def)?\b", stripped):
            depth += 1
        elif re.match(r"#\s*endif\b", stripped):
            depth -= 1
            if depth == 0 and pending:
                at = n
                pending = False
        elif re.match(r"#\s*include\b", stripped):
            if depth == 0:
                at = n
            else:
                pending = True
    return at + 1


def add_using(text):
    """Puts the using-directive after the include block when the file uses an operator and no directive
    comes before the first use. A file-scope directive further down is moved up, so there is one."""
    first = first_operator_use(text)
    if first is None:
        return text
    mask = code_positions(text)
    directives = [m for m in USING_LINE.finditer(text) if mask[m.start() + len(m.group(0)) - len(m.group(0).lstrip())]]
    if any(m.start() < first for m in directives):
        return text
    # A directive at file scope below the first use is dropped here and written at the top instead.
    for m in reversed(directives):
        if not m.group(0).startswith((" ", "\t")):
            end = m.end() + 1 if text[m.end() : m.end() + 1] == "\n" else m.end()
            text = text[: m.start()] + text[end:]
    lines = text.split("\n")
    at = insertion_line(lines)
    insert = [USING] if at == 0 else ["", USING]
    if at < len(lines) and lines[at].strip() == "":
        del lines[at]
    insert.append("")
    lines[at:at] = insert
    text = "\n".join(lines)
    return text.rstrip("\n") + "\n" if text.endswith("\n") else text


def files_under(paths):
    for p in paths:
        path = pathlib.Path(p)
        if path.is_dir():
            for f in sorted(path.rglob("*")):
                if f.is_file() and f.suffix in SUFFIXES:
                    yield f
        elif path.is_file():
            yield path
        else:
            print(f"literals.py: no such file or folder: {p}", file=sys.stderr)
            sys.exit(2)


def main():
    parser = argparse.ArgumentParser(
        description="Rewrite Qt string literals to u\"\"_s, \"\"_L1, \"\"_ba and ''_L1.",
        epilog="Headers are not rewritten: their literal calls are listed, to be moved into a .cpp by hand.",
    )
    parser.add_argument("--check", action="store_true", help="change nothing; exit 1 when anything is left to do")
    parser.add_argument("paths", nargs="+", help="files or folders (folders are searched for C++ files)")
    args = parser.parse_args()

    pending = 0
    for f in files_under(args.paths):
        old = f.read_text(encoding="utf-8")
        new, count = convert(old)
        if f.suffix in HEADERS:
            # A using-directive in a header would reach every includer, so literals there are moved by hand.
            if count:
                pending += 1
                print(f"{f}: {count} literal call(s) in a header, left for hand", file=sys.stderr)
            continue
        new = add_using(new)
        if new == old:
            continue
        pending += 1
        if args.check:
            print(f"{f}: {count} literal call(s) to rewrite" if count else f"{f}: lacks `{USING}`")
        else:
            f.write_text(new, encoding="utf-8")
            print(f"{f}: {count} literal call(s) rewritten")
    return 1 if args.check and pending else 0


if __name__ == "__main__":
    sys.exit(main())
