#!/usr/bin/env python3
"""Writes the string files the local run puts into the client's archive: the
texts of the login screen, the character list and its dialogs, in short
English words of our own. The same texts stand in every language, so the
run shows them whatever language the client picks.

    localtext.py OUTDIR

OUTDIR gets one file per language and string file that holds a text, named
after its archive file id (the language's file ids are those the client's
constant tables give). A string file holds the records of STRINGS_PER_FILE
text ids back to back, in id order: each a little-endian header (its size
in bytes with the header, the code base, the code width, a zero byte) and
its body; ids without a text get an empty record. Every text here is
written as plain UTF-16 (base 0, width 16).
"""

import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import constgen  # noqa: E402

# Text ids per file: the client's request limit when it binds the files.
STRINGS_PER_FILE = 1024
CONST_TABLES = os.path.join(HERE, "..", "yv", "const", "consttables.txt")
FILE_ID_TABLE = "s_fileId"

TEXTS = {
    # Shared buttons and boxes
    24: "Cancel",
    25: "Yes",
    26: "No",
    42: "Caps Lock is on",
    342: "Please wait...",
    # (The hide toggle's text, 50513, is left out: its frame has room for
    # the box alone, and a word would break into a column of letters.)
    # Login frame and its dialogs
    1: "Account",
    173: "Sign In",
    292: "Agreement",
    311: "Change Address",
    315: "Your account address has changed.",
    333: "Address Not Validated",
    338: "The address %str1% is not validated yet.",
    1345: "Options",
    58760: "Card Check",
    73187: "Rating notice",
    # Login dialog and its login control
    171: "Account",
    172: "Password",
    174: "Create Account",
    175: "Remember me",
    177: "Forgot Password",
    343: "Sign In Again",
    344: "Sign In",
    345: "Cancel",
    1276: "%str1% is not a valid account name.",
    47364: "Region",
    47368: "North",
    47369: "Standard",
    47759: "South",
    82770: "Network Check",
    89218: "Sign In",
    # Character list
    447: "Create",
    448: "Delete",
    449: "Account",
    450: "Log Out",
    451: "Play",
    33901: "Custom",
    33903: "By Name",
    34767: "By Kind",
    36213: "Sort",
    41843: "Characters: %num2% of %num1%",
    72992: "Away",
    72993: "Busy",
    72994: "Offline",
    72995: "Online",
    87533: "Rename",
    # Info panel; 10 and 11, the lines' suffixes, stay empty
    3: "No profession",
    8: "%str1%",
    455: "In %str1%",
    456: "Roleplaying",
    457: "Player versus player",
    458: "Level %num1%",
    460: "Details unavailable",
    511: "Guild Hall",
    767: "%str1% / %str2%",
    # Profession names, none first
    2040: "None",
    2041: "Amber",
    2042: "Birch",
    2043: "Cobalt",
    2044: "Dune",
    2045: "Ember",
    2046: "Fern",
    2047: "Garnet",
    2048: "Harbor",
    31548: "Iris",
    31549: "Juniper",
    # Chapter group names
    2153: "Prologue",
    2155: "First Tale",
    40924: "Second Tale",
    40926: "Third Tale",
    57897: "Fourth Tale",
    72578: "Fifth Tale",
    # Delete and rename dialogs
    444: "Cancel",
    445: "Rename",
    446: "New name for %str1%",
    469: "Type %str1% to delete this character.",
    87530: "Type %str1% to confirm.",
    87531: "Old name",
    87532: "New name",
    87734: "Confirmation",
    87735: "Names differ",
    87736: "Names match",
    87755: "Rename this character now?",
}


def record(text):
    body = text.encode("utf-16-le")
    return struct.pack("<HHBB", 6 + len(body), 0, 16, 0) + body


def string_file(texts, index):
    first = index * STRINGS_PER_FILE
    return b"".join(record(texts.get(text_id, ""))
                    for text_id in range(first, first + STRINGS_PER_FILE))


def language_file_ids(path=CONST_TABLES):
    """[[file id of each string file] per language], from the table the
    client's own file ids are made from."""
    rows = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "table" and words[2] == FILE_ID_TABLE:
                rows, count = [], int(words[3])
            elif rows is None:
                continue
            elif words[0] == "row":
                rows.append(words[1])
            elif words[0] == "synth":
                rules, upto = words[1:], count
                if rules[0].startswith("upto="):
                    upto, rules = int(rules[0][5:]), rules[1:]
                rows += [" ".join(constgen.expand(rule, FILE_ID_TABLE, r, c)
                                  for c, rule in enumerate(rules))
                         for r in range(len(rows), upto)]
            elif words[0] == "end":
                break
    if rows is None:
        raise ValueError("no table " + FILE_ID_TABLE)
    return [[int(n) for n in re.findall(r"\d+", row)] for row in rows]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    if any(len(record(text)) > 0xFFFF for text in TEXTS.values()):
        raise ValueError("a text is too long for its record")
    for file_ids in language_file_ids():
        for index in sorted({text_id // STRINGS_PER_FILE for text_id in TEXTS}):
            with open(os.path.join(argv[1], str(file_ids[index])), "wb") as f:
                f.write(string_file(TEXTS, index))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
