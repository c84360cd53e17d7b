#!/usr/bin/env python3
"""The friends window's texts for the local run, and those of the guild
window's invitation, status and alliance pages, in short English words of our
own.

    friendsgen.py          prints the texts, one "id<TAB>text" a line

localdata.py adds them to the string files the local run writes; a text the
shared table already has keeps its own words.
"""

import sys

TEXTS = {
    # Friends window
    1343: "Friends",
    486: "Online",
    487: "Offline",
    488: "Ignored",
    489: "%str1% (%str2%)",
    490: "Status:",
    # The player's display name, over the status list (the character
    # client's own text, the name alone)
    2729: "%str1%",
    495: "(busy)",
    496: "(away)",
    497: "Add a friend",
    498: "Ignore a player",
    59771: "Recent",
    59772: "Others",
    # Invitations
    517: "Alliance invitations",
    518: "Travel",
    519: "%num1% hours left",
    520: "%num1% minutes left",
    522: "From %str1% on %str2%",
    526: "Create a guild",
    527: "Found a guild at a guild registrar, or accept an invitation below.",
    528: "Accept",
    529: "Decline",
    530: "Guest invitations",
    27727: "Guild invitations",
    28231: "You need %str1% more to invite %str2%.",
    28232: "You need %str1% more to invite %str2% as a guest.",
    28233: "You need %str1% more to invite %str2%.",
    523: "Invite %str2% into the alliance for %str1%?",
    524: "Invite %str2% as a guest for %str1%?",
    525: "Invite %str2% into the guild for %str1%?",
    # Message of the day and history
    577: "History",
    578: "Editing",
    579: "Set by %str1%",
    580: "Message of the day",
    31279: "%str1%  %str2%",
    # Alliance
    504: "Leader",
    505: "Members",
    506: "Invited",
    507: "Remove guild",
    508: "Travel to hall",
    509: "Cancel invitation",
    565: "Leave alliance",
    597: "Leave the alliance?",
    612: "Remove %str1% from the alliance?",
    1850: "Cancel the invitation of %str1%?",
    514: "Invite a guild by name into the alliance.",
    33162: "Your guild needs a faction before it can invite guilds.",
    33164: "Only the leader of the leading guild invites guilds.",
    33165: "Guilds can be invited from guild level 20.",
    34456: "%num1% faction",
    566: "Joined %str1%",
    31678: "Invited %str1%",
    # The numeric date the pages show: day, month, year
    1630: "%num2%.%num3%.%num4%",
}


def texts():
    return dict(TEXTS)


def main(argv):
    for text_id, text in sorted(TEXTS.items()):
        sys.stdout.write("%d\t%s\n" % (text_id, text.replace("\n", "\\n")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
