#!/usr/bin/env python3
"""The guild window's texts for the local run, in short English words of our
own: the window's title, its tabs and status line, the roster's category
headers and notes, the members' online states, the member menu with its
questions, and the lines and boxes the guild requests end with.

    guildgen.py            prints the texts, one "id<TAB>text" a line

localdata.py adds them to the string files the local run writes; a text the
shared table already has keeps its own words.
"""

import sys

TEXTS = {
    # Window, tabs and status
    1344: "Guild",
    510: "%str1% [%str2%]",
    512: "Leave Guild Hall",
    533: "Alliance",
    534: "Invitations",
    535: "Roster",
    536: "Status",
    537: "None",
    31242: "Rating %num1%   Faction %num2%   Rank %num3%\nTerritory: %str1%   Ladder: %str2%   Side: %str3%",
    # Roster categories
    36697: "Leader",
    36699: "Officers",
    36696: "Members",
    35881: "Invited",
    36692: "Guests",
    35880: "%str1% (%num1% of %num2% online)",
    33692: "%str1% (%num1%)",
    36693: "Invited characters join when they accept.",
    516: "Invite a character by name to make them a member.",
    36694: "Guests may visit the guild hall for a day.",
    36695: "Guests can be invited from guild level 40.",
    515: "Invite a character by name as a guest.",
    # Online states
    491: "Busy",
    492: "Away",
    493: "Offline",
    494: "Online",
    # How long ago a member was last online
    1635: "%num1% %str1% ago",
    1636: "seconds",
    1637: "minutes",
    1638: "hours",
    1639: "days",
    1640: "weeks",
    1641: "months",
    1642: "years",
    # Member menu and its questions
    443: "Whisper %str1%",
    548: "Cancel the invitation of %str1%",
    560: "Make %str1% leader",
    561: "Kick %str1%",
    562: "Demote %str1%",
    563: "Make %str1% a member",
    564: "Leave %str1%",
    567: "Disband %str1%",
    568: "Promote %str1%",
    641: "Promote another leader before leaving %str1%",
    1852: "Leave the alliance before disbanding %str1%",
    608: "Make %str1% the guild's leader?",
    609: "Kick %str1% from the guild?",
    611: "Make %str1% a member?",
    613: "Demote %str1%?",
    614: "Leave the guild?",
    615: "Promote %str1% to officer?",
    616: "Cancel the invitation of %str1%?",
    640: "Disband the guild?",
    # Request results
    1836: "%str1% now leads the guild.",
    1837: "%str1% was kicked from the guild.",
    1840: "%str1% was invited as a guest.",
    1841: "%str1% was invited to join.",
    1845: "You joined %str1%.",
    1846: "You accepted the invitation of %str1%.",
    1847: "%str1% is now a member.",
    1849: "%str1% was demoted.",
    1851: "%str1% was promoted.",
    27934: "The guild %str1% was disbanded.",
    27937: "You left %str1%.",
    617: "%str1% for %str2% failed (code %num1%).",
    632: "Only officers may invite %str1%.",
    634: "Only officers may change the rank of %str1%.",
    643: "%str1% cannot do that now.",
    71292: "The guild server is busy; try %str1% again later.",
}


def texts():
    return dict(TEXTS)


def main(argv):
    for text_id, text in sorted(TEXTS.items()):
        sys.stdout.write("%d\t%s\n" % (text_id, text.replace("\n", "\\n")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
