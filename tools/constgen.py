#!/usr/bin/env python3
"""Writes the game's constant tables as C++ from the table data file.

usage: constgen.py DATA_FILE FOLDER OUTPUT.cpp
       constgen.py --txtemb TEXT_FILE OUTPUT.cpp

Only the tables of FOLDER (the folder named on their `table` line) are
written. The data file lists, per table, the rows known by value and a rule
that makes the remaining rows; made rows are placeholders until the game's
data set replaces the file, and every made text id lies at or above 900000
so that none can pass for a real one.

Data file lines:
  include HEADER [FOLDER]        header the output includes
  list TYPE NAME COUNT RULE [FOLDER]  a plain array of COUNT values made by RULE
  table TYPE NAME COUNT FOLDER   starts a table of COUNT rows
  row TOKEN...                   the next row, one token per field
  synth [upto=N] RULE...         makes the remaining rows (up to row N), one
                                 rule per field
  end                            ends the table
Tokens are C++ as it stands (no spaces inside). Rules:
  i          the row index          i+N        the row index plus N
  i/N        the row index over N
  N          the number N           hLO..HI    a fixed pseudo-random number
  [N]RULE    N values of RULE       listNAME   the list NAME (a pointer)
  anything else is copied as it stands.
"""
import re
import sys
import zlib


def made(table, row, col, k, lo, hi):
    key = f"{table}:{row}:{col}:{k}".encode()
    return lo + zlib.crc32(key) % (hi - lo + 1)


def expand(rule, table, row, col, k=""):
    m = re.fullmatch(r"\[(\d+)\](.+)", rule)
    if m:
        n = int(m.group(1))
        return "{" + ", ".join(expand(m.group(2), table, row, col, f"{k}.{j}") for j in range(n)) + "}"
    if rule == "i":
        return str(row)
    m = re.fullmatch(r"i/(\d+)", rule)
    if m:
        return str(row // int(m.group(1)))
    m = re.fullmatch(r"i\+(\d+)", rule)
    if m:
        return str(row + int(m.group(1)))
    m = re.fullmatch(r"h(-?\d+)\.\.(-?\d+)", rule)
    if m:
        return str(made(table, row, col, k, int(m.group(1)), int(m.group(2))))
    m = re.fullmatch(r"list(\w+)", rule)
    if m:
        return m.group(1)
    return rule


SCALARS = {"uint8_t", "uint16_t", "uint32_t", "int32_t", "float"}


def braced(table, fields):
    """A row's initializer: a scalar table's rows stand bare."""
    if table["type"] in SCALARS and len(fields) == 1:
        return fields[0]
    return "{" + ", ".join(fields) + "}"


# The embedded texts' languages in slot order, with the ANSI code page each
# variant must fit.
TXTEMB_LANGUAGES = [("en", "cp1252"), ("ko", "cp949"), ("fr", "cp1252"), ("de", "cp1252"),
                    ("it", "cp1252"), ("es", "cp1252"), ("zh-tw", "cp950"), ("zh-cn", "cp936"),
                    ("ja", "cp932"), ("pl", "cp1250"), ("ru", "cp1251")]
TXTEMB_COUNT = 72


def c_bytes(raw):
    """A C string literal of the bytes: printable ASCII as it stands, the
    rest as three-digit octal escapes (which never run on into a digit)."""
    out = []
    for b in raw:
        if b in (0x22, 0x5C, 0x3F):  # quote, backslash, question mark
            out.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def txtemb(data, out):
    """Writes the embedded texts: every variant in UTF-8, checked against its
    language's code page; a language without its own text shares the English
    one, and variants with the same bytes share one string."""
    codes = dict(TXTEMB_LANGUAGES)
    texts = {}
    key = None
    for number, line in enumerate(open(data, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        try:
            if line.startswith("@"):
                key = int(line[1:])
                if key in texts or not 0 <= key < TXTEMB_COUNT:
                    raise ValueError(f"key {key} repeated or out of range")
                texts[key] = {}
                continue
            lang, text = line.split(": ", 1)
            if key is None or lang not in codes or lang in texts[key]:
                raise ValueError(f"unexpected language line {lang}")
            text = re.sub(r"\\(.)", lambda m: {"n": "\n", "\\": "\\"}[m.group(1)], text)
            # Stored as UTF-8, the narrow text of this system's windows; a
            # variant must still fit its language's code page, which is what
            # lets the code page class choose it.
            text.encode(codes[lang])
            texts[key][lang] = text.encode("utf-8")
        except (ValueError, KeyError, UnicodeEncodeError) as error:
            sys.exit(f"{data}:{number}: {error}")
    missing = [k for k in range(TXTEMB_COUNT) if "en" not in texts.get(k, {})]
    if missing:
        sys.exit(f"{data}: no English text for keys {missing}")
    lines = ["// Written by tools/constgen.py from " + data.split("/")[-1] + " at build time.", "",
             '#include "yv/const/const_internal.h"', "", "namespace ConstData {", "", "namespace {", ""]
    rows = []
    for k in range(TXTEMB_COUNT):
        names = {}
        slots = []
        for lang, _ in TXTEMB_LANGUAGES:
            raw = texts[k].get(lang, texts[k]["en"])
            if raw not in names:
                names[raw] = f"s_txt{k}_{len(names)}"
                lines.append(f"const char {names[raw]}[] = {c_bytes(raw)};")
            slots.append(names[raw])
        rows.append(f"    {{{k}, {{{', '.join(slots)}}}}},")
    lines += ["", "}  // namespace", "", "extern const ConstTxtEmb s_txtEmb[TEXTEMBS] = {"]
    lines += rows + ["};", "", "}  // namespace ConstData", ""]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    if sys.argv[1] == "--txtemb":
        txtemb(sys.argv[2], sys.argv[3])
        return
    data, folder, out = sys.argv[1:4]
    lines = ["// Written by tools/constgen.py from " + data.split("/")[-1] + " at build time.", ""]
    includes, lists, tables = [], [], []
    table = None
    for number, text in enumerate(open(data, encoding="utf-8"), 1):
        words = text.split("#", 1)[0].split()
        if not words:
            continue
        what, args = words[0], words[1:]
        try:
            if what == "include":
                if (args[1] if len(args) > 1 else ".") == folder:
                    includes.append(args[0])
            elif what == "list":
                ctype, name, count, rule = args[0], args[1], int(args[2]), args[3]
                table_folder = args[4] if len(args) > 4 else "."
                if table_folder == folder:
                    values = [expand(rule, name, r, 0) for r in range(count)]
                    lists.append(f"static const {ctype} {name}[{count}] = {{{', '.join(values)}}};")
            elif what == "table":
                ctype, name, count, table_folder = args[0], args[1], int(args[2]), args[3]
                table = {"type": ctype, "name": name, "count": count, "rows": [],
                         "keep": table_folder == folder}
            elif what == "row":
                table["rows"].append(braced(table, args))
            elif what == "synth":
                upto = table["count"]
                if args[0].startswith("upto="):
                    upto, args = int(args[0][5:]), args[1:]
                for r in range(len(table["rows"]), upto):
                    table["rows"].append(
                        braced(table, [expand(rule, table["name"], r, c) for c, rule in enumerate(args)]))
            elif what == "end":
                if len(table["rows"]) != table["count"]:
                    raise ValueError(f"{table['name']} has {len(table['rows'])} rows, not {table['count']}")
                if table["keep"]:
                    tables.append(table)
                table = None
            else:
                raise ValueError("unknown line " + what)
        except (ValueError, IndexError, TypeError) as error:
            sys.exit(f"{data}:{number}: {error}")
    lines += [f'#include "{h}"' for h in includes] + [""]
    lines += ["namespace ConstData {", ""] + lists + [""]
    for t in tables:
        lines.append(f"extern const {t['type']} {t['name']}[{t['count']}] = {{")
        lines += ["    " + row + "," for row in t["rows"]]
        lines += ["};", ""]
    lines += ["}  // namespace ConstData", ""]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
