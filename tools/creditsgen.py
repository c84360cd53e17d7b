#!/usr/bin/env python3
"""The credits: the client's table of credit blocks and the texts they
name, in words of our own (the game's data set brings its own table and
texts). Each block is {chapter, heading, sub-heading, centred names, names
in two columns} as text ids; 100298 leaves a part out. A list of names is
one text with the names separated by ";".

    creditsgen.py --table OUT   writes the table as C++ rows for the client

The local run's string files take TEXTS (tools/localdata.py); they also
name the chapters the credits window offers.
"""

import sys

NONE = 100298
FIRST_TEXT = 98800

# (chapter, heading, sub-heading, centred names, names in two columns);
# None leaves a part out. Chapters 1 and 5 have no credits.
BLOCKS = [
    (2, "The Valley Team", "Made by", "Ada Arden;Bram Stone", None),
    (2, None, "Programming", None, "Cora Hale;Dev Moss;Elin Lark;Finn Reed;Gil Wren"),
    (2, None, "Art", None, "Hana Pike"),
    (2, None, "Sound", "Ivo Frost", "Jun Bell;Kai Ross"),
    (2, "Thanks", "To everyone who played", None, None),
    (3, "The Second Journey", None, "Lia Marsh", None),
    (3, None, "Maps", None, "Milo Grey;Nora Vale;Otto Birch;Pia Dunn"),
    (3, None, "Writing", None, "Quin Shaw;;Rhea Lund;"),
    (4, "Across the Sea", "Everyone", "Sam Oake;Tess Ray;Uma Cole", None),
]

# The chapters' names, as the window's chapter selector shows them.
CHAPTER_NAMES = {40923: "Beginnings", 40925: "The Valley", 40927: "The Second Journey",
                 57898: "Across the Sea", 72579: "Beyond"}


def _tables():
    texts = {}
    rows = []
    next_id = FIRST_TEXT
    for chapter, *parts in BLOCKS:
        ids = []
        for part in parts:
            if part is None:
                ids.append(NONE)
                continue
            texts[next_id] = part
            ids.append(next_id)
            next_id += 1
        rows.append((chapter, *ids))
    texts.update(CHAPTER_NAMES)
    return texts, rows


TEXTS, ROWS = _tables()


def table_source():
    lines = ["// Written by tools/creditsgen.py.", "{"]
    lines += ["    {%d, %du, %du, %du, %du}," % row for row in ROWS]
    lines.append("}")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 3 or argv[1] != "--table":
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2], "w") as f:
        f.write(table_source())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
