"""The game server of the local run: it takes a character played at the
login server of localpeer.py into a small world, answering the client as it
comes, for as long as a player may sit at the client.

    localgame.py KEYS PRIVATE < settings.json

The settings are localpeer.py's (the characters, "timeout",
"connections"), with "listen": [address, port], where it listens (the
login client reaches a game server at the address the login server names
and at the port it reached its file server on), and "map_file": the file
id of the map in the client's archive, a 3,072-unit square whose middle
the character stands on. It prints "port N", or "error ..." and ends with
code 2 when that address is taken, then serves one connection after
another and prints one JSON line per event.

A connection: the connect block names the character (its id as
localpeer.py hands it out), the handshake, then the map information. Once
the client has told its languages, the map to load follows, as a load the
client reports on (it names its installation once the map is up). Then the
world: the clock, the player's record, the character's agent and control
of it, the character's clothes (the items' records, then what it wears,
each piece dyed a colour of its own), the skills it knows and its skill
bar with them, the party's flag a little ahead of it, what it has explored of its
world (worldmapgen.py's exploration of the local world), and a gatekeeper
a few steps away, dressed alike, who answers the player who talks to him with a
dialog of answer lines and a button; an answer gets a reply with a
farewell line, which closes the dialog. He is a merchant too: the line
"Show me your wares." opens his buy and sell tabs, and he answers each
purchase and sale (gold and items change hands, or a refusal when the
gold is short). The character carries a backpack with a few things to
sell and some gold. The realm's tournaments come too, the player's party
registered in one; the line "Show me the tournaments." opens the
tournament window in the gatekeeper's name, and the parties of an instance
the window asks for are answered. A second player, a fellow
of the player's guild, stands by the gatekeeper: his party asks to join the
player's (accepted or declined in the party window), an invitation to him
by agent, player or name is taken at once, he says a line in the all
channel every PEER_SAYS_SECONDS and answers a whisper. The player's own
lines come back on their channels. The guild comes with its history; its
leader buys a cape for the fee, a player may leave it, and one in no guild
registers a new one unless its name or tag is taken. Items move between
the backpack and the account storage's panes (a stack's part splits off as
a new item; a material only to its own place in the material bag); a move
the bags do not allow is not answered. An answer of the gatekeeper earns a
little experience. From then on
the world's clock goes on with a time message every tenth of a second,
as a game server keeps its clients' clocks in step: a client that hears
no time for a few seconds stops moving its agents.
A connection whose block names no character creates one, without a map
(mission message 399, so the new character is played at a connection of
its own): the client opens its creation wizard (mission message 400) and learns which agent is
the one being made; its preview requests are reported and answered, a
profession (character message 95) with the clothes of that profession
put on the preview (an inventory of its own, its equipment bag) and that
agent's professions, a dye (item message 131) of a piece the preview
wears with the piece in its new colour and its equip notice (pieces the
local world has none of get no answer), and its new character (mission message 138) is accepted
(398) and written to the settings' "created_file", which the login
server reads, or refused with code 29 when its name is taken.
Agents on a map the client could not load would break its queries: a
failed load is reported ("map_load_failed") and the player stays
connected without a world. Messages the tables below do not know are
reported once, and the rest of the connection is read to its end.
"""

import datetime
import json
import os
import select
import socket
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "mdlgen"))
import agentpeer  # noqa: E402
import charpeer  # noqa: E402
import commpeer  # noqa: E402
import gcpeer  # noqa: E402
import gmitemicongen  # noqa: E402
import guildpeer  # noqa: E402
import itempeer  # noqa: E402
import localdata  # noqa: E402
import localpeer  # noqa: E402
import missionpeer  # noqa: E402
import msgpeer  # noqa: E402
import partypeer  # noqa: E402
import worldmapgen  # noqa: E402
from msgpeer import ScriptPeer, report  # noqa: E402
from netkeys import Keys  # noqa: E402

# The moves of the played character: a direction from a point, a point to
# walk to, a turn, the position kept in step, a target chosen.
MOVE_DIRECTION = 60
MOVE_TO_POINT = 61
ROTATION = 63
CHANGE_TARGET = 65
SYNC_POSITION = 70
MOVES = {MOVE_DIRECTION: [agentpeer.XY, gcpeer.U32, agentpeer.XY, gcpeer.U32],
         MOVE_TO_POINT: [agentpeer.XY, gcpeer.U32],
         ROTATION: [gcpeer.U32, gcpeer.U32],
         CHANGE_TARGET: [gcpeer.U32],
         SYNC_POSITION: [agentpeer.XY, gcpeer.U32]}
# The player talks to the gatekeeper, answers a line of his dialog or
# presses its button.
INTERACT = 50
DIALOG_CHOICE = 58
DIALOG_BUTTON = 82
TALK = {INTERACT: [charpeer.AGENT], DIALOG_CHOICE: [gcpeer.U32], DIALOG_BUTTON: [gcpeer.U32]}
# Heard and reported only: the quest log's active quest {quest, no marker},
# a click on another player's character {player}, and a trade asked of the
# target by the HUD's trade button {partner} and its cancel.
CHALLENGE_SET_ACTIVE = 19
PLAYER_ACTION = 67
TRADE_PARTNER = 0
TRADE_CANCEL = 1
HEARD = {CHALLENGE_SET_ACTIVE: [gcpeer.U32, gcpeer.U8], PLAYER_ACTION: [gcpeer.U32],
         TRADE_PARTNER: [gcpeer.U32], TRADE_CANCEL: []}
# A purchase or sale: the kind, then each side's gold and items (with
# their counts in 76).
TRANSACT = 73
TRANSACT_COUNTS = 76
SIDE = [gcpeer.U32] + gcpeer.count_words(16)
# A trader's quote asked for (the kind, whether it is a batch of price
# checks, then the sides) and one given up.
TRANSACT_CANCEL = 74
TRANSACT_QUOTE = 75
TRADES = {TRANSACT: [gcpeer.U8] + SIDE + SIDE,
          TRANSACT_COUNTS: [gcpeer.U8] + SIDE + gcpeer.count_bytes(16) + SIDE
          + gcpeer.count_bytes(16),
          TRANSACT_CANCEL: [gcpeer.U8], TRANSACT_QUOTE: [gcpeer.U8, gcpeer.U8] + SIDE + SIDE}
# The player's own party: rebuilt with him as its only player, then named
# his own.
PARTY = 1
PARTY_OWN = 440
PARTY_PLAYER_ADDED = 465
PARTY_REBUILD_BEGIN = 472
PARTY_REBUILD_END = 473
# Character creation: the preview's profession (95) and dye (131) requests.
CHAR_CREATE_REQUEST = 95
EQUIP_COLOR = 131
NEW_CHARACTER = 138
CREATE = {CHAR_CREATE_REQUEST: [gcpeer.U8, gcpeer.U8], EQUIP_COLOR: itempeer.ITEM_RECV[EQUIP_COLOR]}
# The answers: the agent being made (integer event 64), its professions,
# and a piece's equip notice.
INT_EVENT = 160
EVENT_CREATE_AGENT = 64
PROFESSIONS = 184
ITEM_EQUIPPED = 353
CREATE_AGENT = 5
# What the preview character is given to wear: the clothes of its
# profession, each piece on the equipment slot of its dye picker (item id,
# item type, equipment slot: torso, arms as gloves, legs, feet), in the
# equipment bag of an inventory of its own.
PREVIEW_CLOTHES = [(201, 7, 2), (202, 13, 6), (203, 19, 3), (204, 4, 5)]
PREVIEW_DYE = 2
# The player lowers (13) or raises (14) an attribute {agent, sequence,
# attribute}, shows a title (87) or hides it (88); the feat board asks for
# a board's cycle (mission message 140 {board, cycle}).
ATTRIB_LOWER = 13
ATTRIB_RAISE = 14
TITLE_SHOW = 87
TITLE_HIDE = 88
FEAT_REQUEST = 140
ATTRIBS = {ATTRIB_LOWER: [charpeer.AGENT, gcpeer.U32, gcpeer.U32],
           ATTRIB_RAISE: [charpeer.AGENT, gcpeer.U32, gcpeer.U32],
           TITLE_SHOW: [gcpeer.U32], TITLE_HIDE: []}
# The book reader's requests: the book action, a page put in and a page
# taken out.
BOOK_ACTION = 100
BOOK_INSERT = 101
BOOK_REMOVE = 102
BOOKS = {m: itempeer.ITEM_RECV[m] for m in (BOOK_ACTION, BOOK_INSERT, BOOK_REMOVE)}
# An item used from the bags (a double click): the journal opens.
ITEM_USE = 125
# The guild pages' requests: a registration {fee, name, tag} and a cape
# {fee, three colours, shape, trim, emblem, flags}.
GUILD_REGISTER = 53
GUILD_TABARD = 55
GUILDS = {GUILD_REGISTER: [gcpeer.U32, gcpeer.string(32), gcpeer.string(6)],
          GUILD_TABARD: [gcpeer.U32] + [gcpeer.U8] * 5 + [gcpeer.U16, gcpeer.U8]}
# The account storage's gold moves: the carried and the stored gold the
# player asks for.
STORAGE_GOLD_MOVE = 123
STORAGE = {STORAGE_GOLD_MOVE: itempeer.ITEM_RECV[STORAGE_GOLD_MOVE]}
# Items moved between bags: a whole item or a stack's part {item, (count,)
# bag, position}.
ITEM_MOVE = 113
ITEM_MOVE_PART = 116
STORAGE.update({m: itempeer.ITEM_RECV[m] for m in (ITEM_MOVE, ITEM_MOVE_PART)})
RECV = {**gcpeer.GAME_RECV, **agentpeer.AGENT_RECV, **missionpeer.MISSION_RECV, **MOVES, **TALK,
        **TRADES, **CREATE, **ATTRIBS, **BOOKS, **GUILDS, **guildpeer.RECV, **STORAGE,
        **commpeer.COMM_RECV, **partypeer.RECV, **HEARD, ITEM_USE: itempeer.ITEM_RECV[ITEM_USE]}
# The flag of the whole party: a point and its plane.
HERO_FLAG_ALL = 103
# A hero of the player's pool (hero, level, primary and secondary
# profession, three more values, disabled), and a party advertised in the
# map (partypeer's layout: search id, district, language, members, second
# count, category, flags, description, leader, professions and level,
# order).
HERO_POOL_ADD = 115
HERO_ID = 1
PARTY_SEARCH_ENTRY = 483
# An item's record, and everything an agent wears: its nine slots' items.
ITEM_GENERAL = 354
EQUIPMENT = 110
# The skills the account has unlocked, as bits of 32-bit words, and the
# character's skill bar: a skill and its copy per slot.
SKILLS_UNLOCKED = 220
SKILL_BAR_LOAD = 219
# The character's exploration of its world: the grid and the coded map's
# size, then the coded map in pieces of at most 64 words.
EXPLORE_BEGIN = 139
EXPLORE_DATA = 138
EXPLORE_PIECE_WORDS = 64
# The gatekeeper's dialog: its text in pieces, then the speaker (which
# opens it), then its answer lines and buttons one at a time.
DIALOG_PIECE = 128
DIALOG_TEXT = 129
DIALOG_LINE = 126
# The merchant: his stock in list A, his name as the vendor, the buy
# service with its price factor, the sell service; a refused and a done
# transaction.
VENDOR_LIST = 216
VENDOR_AGENT = 197
VENDOR_VALUE = 196
VENDOR_FACTOR = 203
VENDOR_REFUSED = 199
VENDOR_DONE = 205
# The trainer's skills go as pairs (skill, top bit: offered specially) in
# list A; the skill unlock lists as lists A (unlocked) and B (locked,
# VENDOR_LIST_B below).
VENDOR_PAIRS = 204
VENDOR_SKILL_LISTS = 226
# A skill the character now holds, with its count of copies.
SKILL_COPIES = 221
# The traders: a service of two values (category, bundle), prices in list
# B, the lists closed as a trade list, and one quote.
VENDOR_LIST_B = 217
VENDOR_TWO_VALUES = 201
TRADE_LIST = 134
TRADE_VALUES = 248
# The player's inventory, its backpack, gold, items placed and taken out,
# item records with names and stacks, a stack's new quantity.
INV_CREATE = 327
INV_BAG = 322
INV_PLACE = 321
INV_GOLD_ADD = 323
INV_GOLD_TAKE = 338
STORAGE_GOLD_ADD = 324
STORAGE_GOLD_TAKE = 339
INV_TAKE_OUT = 336
ITEM_FULL = 357
ITEM_QUANTITY = 316
# The book the player carries: its page texts (315: book, page, four
# coded texts) and the server's word to open it (314: item, voice).
BOOK_PAGE = 315
BOOK_OPEN = 314
SEND = {**gcpeer.GAME_SEND, **agentpeer.AGENT_SEND, **charpeer.CHAR_SEND, **commpeer.COMM_SEND,
        **missionpeer.MISSION_SEND, **partypeer.SEND, **guildpeer.SEND,
        HERO_FLAG_ALL: [agentpeer.XYB, gcpeer.U16],
        HERO_POOL_ADD: [gcpeer.U16] + [gcpeer.U8] * 3 + [gcpeer.U32] * 2 + [gcpeer.U8] * 2,
        ITEM_GENERAL: itempeer.ITEM_SEND[ITEM_GENERAL],
        EQUIPMENT: [charpeer.AGENT] + [gcpeer.U32] * 9,
        SKILLS_UNLOCKED: gcpeer.count_words(128),
        EXPLORE_BEGIN: [gcpeer.U32] * 3, EXPLORE_DATA: gcpeer.count_words(EXPLORE_PIECE_WORDS),
        INT_EVENT: [gcpeer.U32, charpeer.AGENT, gcpeer.U32],
        PROFESSIONS: [charpeer.AGENT, gcpeer.U8, gcpeer.U8, gcpeer.U8],
        ITEM_EQUIPPED: itempeer.ITEM_SEND[ITEM_EQUIPPED],
        DIALOG_PIECE: [gcpeer.string(122)], DIALOG_TEXT: [charpeer.AGENT],
        DIALOG_LINE: [gcpeer.U8, gcpeer.string(128), gcpeer.U32, gcpeer.U32],
        VENDOR_LIST: gcpeer.count_words(8), VENDOR_AGENT: [charpeer.AGENT],
        VENDOR_VALUE: [gcpeer.U8, gcpeer.U32], VENDOR_FACTOR: [gcpeer.U8, gcpeer.U32],
        VENDOR_REFUSED: [gcpeer.U8, gcpeer.U32], VENDOR_DONE: [gcpeer.U8],
        VENDOR_LIST_B: gcpeer.count_words(4), VENDOR_TWO_VALUES: [gcpeer.U8, gcpeer.U32, gcpeer.U32],
        TRADE_LIST: [gcpeer.U8], TRADE_VALUES: [gcpeer.U32, gcpeer.U32],
        **{m: itempeer.ITEM_SEND[m] for m in (INV_CREATE, INV_BAG, INV_PLACE, INV_GOLD_ADD,
                                               INV_GOLD_TAKE, STORAGE_GOLD_ADD, STORAGE_GOLD_TAKE,
                                               INV_TAKE_OUT, ITEM_FULL,
                                               ITEM_QUANTITY, BOOK_PAGE, BOOK_OPEN)}}

SEND.update({VENDOR_PAIRS: [gcpeer.U8],
             VENDOR_SKILL_LISTS: [gcpeer.U8], SKILL_COPIES: [gcpeer.U16, gcpeer.U32]})

# The player's quests: each added (80: id, flags, name, group text,
# location, map), described (76: id, description, objectives), then the
# second made the active one (83: id, point, plane, map). Texts are the
# ids of localtext.py's quest texts; map 0 is the local map.
QUEST_ADD = 80
QUEST_DESCRIBE = 76
QUEST_SET_ACTIVE = 83
QUEST_FLAG_CURRENT_MAP = 0x10
NO_MAP = 877
QUESTS = [  # id, flags, name, group, location, map, description, objectives
    (1, QUEST_FLAG_CURRENT_MAP, 99720, 0, 99724, 0,
     "Climb the bell tower and ring the bells at dusk.",
     "{sc}Climb the tower{s}Ring the bells"),
    (2, 0, 99721, 99722, 99723, NO_MAP,
     "A lamp went missing near the east gate. Find it before nightfall.",
     "{s}Ask the gatekeeper{s}Search by the gate"),
]
ACTIVE_QUEST = 2
SEND.update({QUEST_ADD: [gcpeer.U32, gcpeer.U32, gcpeer.string(8), gcpeer.string(8),
                         gcpeer.string(8), gcpeer.U16],
             QUEST_DESCRIBE: [gcpeer.U32, gcpeer.string(128), gcpeer.string(128)],
             QUEST_SET_ACTIVE: [gcpeer.U32, agentpeer.XYB, gcpeer.U16, gcpeer.U16]})
# The running score: two entries of the score table in the centred pair of
# the mission status area (428: index, flags, limit, value text, its
# colour, name, its colour, icon kind, team; 18 is no icon), and the
# history of three teams the score chart draws (192: up to 64 words of
# samples, three words each, series by series; 194: slices, series mask).
SCORE_ENTRY = 428
SCORE_WORDS = 192
SCORE_HISTORY = 194
SCORE_NO_ICON = 18
SCORE_ENTRIES = [(4, "Red", "12", 0xFFFF6060), (5, "Blue", "9", 0xFF6080FF)]
SCORE_SLICES = 48
SCORE_SERIES_MASK = 0xE  # series 1 to 3
SEND.update({SCORE_WORDS: gcpeer.count_words(64), SCORE_HISTORY: [gcpeer.U32, gcpeer.U32]})
# The character's attributes: created with its unspent and total points,
# one attribute's rank and value, a change confirmed; the statistics (15
# words), the factions' maxima; titles, their tiers and the title shown
# over a player; an agent's notice (kind 2 opens a feat board).
ATTRIB_CONFIRM = 55
ATTRIB_CREATE = 56
ATTRIB_POINTS = 57
ATTRIB_SET = 60
STATS = 234
FACTION_MAX_FIRST = 235
TITLE_TIER = 244
PLAYER_TITLE = 245
TITLE = 247
AGENT_NOTICE = 131
NOTICE_FEAT_BOARD = 2
FEAT_ENTRY = 408
FEAT_DONE = 409
SEND.update({ATTRIB_CONFIRM: [charpeer.AGENT, gcpeer.U32],
             ATTRIB_CREATE: [charpeer.AGENT, gcpeer.U8, gcpeer.U8],
             ATTRIB_POINTS: [charpeer.AGENT, gcpeer.U8],
             ATTRIB_SET: [charpeer.AGENT, gcpeer.U8, gcpeer.U8, gcpeer.U8],
             **{FACTION_MAX_FIRST + i: [gcpeer.U32] for i in range(4)},
             TITLE_TIER: [gcpeer.U32, gcpeer.U32, gcpeer.U32, gcpeer.string(8)],
             PLAYER_TITLE: [gcpeer.U16, gcpeer.U32],
             TITLE: [gcpeer.U32] * 9 + [gcpeer.string(8), gcpeer.string(8)],
             AGENT_NOTICE: [charpeer.AGENT, gcpeer.U8, gcpeer.U32]})
# The character's unspent and total attribute points, and what a rank
# costs: the points of rank r + 1 at index r (as the client's table).
ATTRIB_POINTS_AVAIL = 12
ATTRIB_POINTS_TOTAL = 30
RANK_COSTS = [1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20]
# Experience 1,500 at level 12; standing with the four factions (current,
# earned in all) and their maxima.
STATISTICS = [1500, 1200, 3400, 300, 800, 0, 0, 0, 0, 12, 0, 2000, 5000, 4, 0]
FACTION_MAXIMA = [5000, 5000, 10000, 2500]
# Titles: id, [flags, points, tier, tier start, next tier, next threshold,
# 0, first shown tier], name and description texts; tiers: id, flags,
# rank, name text. The player shows tier 4 at first.
TITLES = [(0, [0, 60, 1, 0, 2, 100, 0, 1], 36150, 36130),
          (1, [0, 500, 4, 400, 0, 0xFFFFFFFF, 0, 4], 36150, 36130)]
TIERS = [(1, 0, 1, 36110), (2, 0, 2, 36111), (3, 0, 3, 36112), (4, 0, 1, 36120)]
SHOWN_TIER = 4
# The gatekeeper's feat board: line 4 of his dialog opens board 3 (its
# name is the table's), whose cycles list these teams: value, name,
# members.
FEATS_LINE = 4
# Line 5 opens the account storage: the agent notice of kind 0 whose value
# has bit 1 (the material pane) and bit 2 (the extra pane).
STORAGE_LINE = 5
NOTICE_STORAGE = 0
# Line 6 opens the tournament window, in his name: the agent notice of kind 1.
TOURNAMENTS_LINE = 6
NOTICE_TOURNAMENTS = 1
STORAGE_NOTICE_FLAGS = 3
FEAT_BOARD = 3
FEATS = [(9120, "The Lantern Keepers", ["Aria Vell", "Bram Holt", "Cole Dune"]),
         (8800, "Ash and Ember", ["Dara Quill"]),
         (8410, "Northwind", ["Edda Moss", "Finn Orr"]),
         (7990, "Quiet Oaks", []),
         (7005, "Harbour Watch", ["Gale Rook", "Hale Voss", "Ivo Lark", "Jun Pell"])]

# The realm's tournaments, sent as a batch on entry (373, then a 375 each,
# then 374), and the player's party registered in one of them (379: the
# tournament, the instance, the registration's state and the party's name).
# A tournament: id, type (0 parties, 1 guilds), name and description texts
# (localtext.py's; 100298 is no description), start, end and next event
# (UTC, as seconds since 2001-01-01 on the wire), schedule period (0 start
# to end, 1 next event, 5 ongoing), ticket kind, current round, instances,
# rounds, the two limits, the cost in tickets and the optional number.
TOURN_BEGIN = 373
TOURN_END = 374
TOURN = 375
TOURN_REGISTERED = 379
NO_DESCRIPTION = 100298
TOURN_EPOCH = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)
TOURNAMENTS = [
    (1, 0, 99760, 99763, (2025, 6, 14, 18), (2025, 6, 14, 22), (2025, 6, 14, 19), 0, 0, 2, 3, 4,
     4, 8, 2, 0),
    (2, 1, 99761, 99764, (2025, 6, 21, 12), (2025, 6, 30, 23), (2025, 6, 21, 12), 1, 0, 0, 1, 0,
     6, 2, 1, 0),
    (3, 0, 99762, NO_DESCRIPTION, (2025, 6, 15, 10), (2025, 6, 15, 14), (2025, 6, 15, 10), 5, 0,
     0, 2, 3, 4, 4, 3, 8),
]
# A tournament's state: 1 registering, 2 running (its first round is past).
TOURN_REGISTERING = 1
TOURN_RUNNING = 2
REGISTRATION = (1, 2, 1, "Lantern Keepers")
# The parties of an instance, asked for with mission message 149
# {tournament, instance, version} and answered with a 382 each, then 383
# {tournament, instance, version}. A party: name, tag, the index of its
# opponent (None: none), its two records (wins, losses, draws, byes, rating
# and its thousandths: the first over the whole tournament, the second this
# round), seed, whether it still competes, its number and its status. An
# instance not listed has no parties.
TOURN_PARTIES_REQUEST = 149
TOURN_PARTY = 382
TOURN_PARTIES_DONE = 383
TOURN_PARTIES_VERSION = 1
NO_OPPONENT = 0xFFFF
TOURNAMENT_PARTIES = {
    (1, 1): [("Iron Wolves", "IW", 1, (2, 0, 0, 0, 1612, 250), (1, 0, 0, 0, 1612, 250), 1, 1, 3, 2),
             ("Sun Guard", "", 0, (1, 1, 0, 0, 1544, 0), (0, 0, 0, 0, 1544, 0), 0, 1, 9, 2),
             ("Night Fox", "NF", None, (1, 0, 0, 1, 1570, 500), (0, 0, 0, 1, 1570, 500), 3, 1,
              14, 4)],
    (1, 2): [("Lantern Keepers", "LK", 1, (3, 1, 0, 0, 1540, 250), (1, 0, 0, 0, 1540, 250), 1, 1,
              12, 2),
             ("Owls of Dusk", "OWL", 0, (2, 2, 0, 0, 1490, 100), (0, 0, 0, 0, 1490, 100), 4, 1,
              7, 2),
             ("Bright Anvil", "BA", 3, (3, 0, 1, 0, 1610, 500), (0, 1, 0, 0, 1610, 500), 2, 1, 3,
              3),
             ("Crow Court", "CC", 2, (1, 2, 1, 0, 1455, 0), (1, 0, 0, 0, 1455, 0), 0, 1, 21, 3),
             ("Red Herons", "", None, (2, 1, 0, 1, 1502, 750), (0, 0, 0, 1, 1502, 750), 0, 1, 5,
              4),
             ("Grey Owls", "", None, (0, 3, 0, 0, 1390, 0), (0, 0, 0, 0, 1390, 0), 0, 0, 0, 7)],
    (2, 1): [("Harbour Watch", "HW", None, (0,) * 6, (0,) * 6, 0, 1, 0, 1),
             ("Quiet Oaks", "QO", None, (0,) * 6, (0,) * 6, 0, 1, 0, 1),
             ("Northwind", "", None, (0,) * 6, (0,) * 6, 0, 1, 0, 1)],
    (3, 1): [("Ash and Ember", "AE", None, (0,) * 6, (0,) * 6, 1, 1, 1, 1),
             ("Lantern Keepers", "LK", None, (0,) * 6, (0,) * 6, 2, 1, 2, 1)],
}

CONNECT_BYTES = 64
CONNECT_CHARACTER = 40  # the current character's id in the connect block

MAP_INFO = 415
MAPLESS_ENTRY = 399  # the player is in without a map: what it plays goes elsewhere
CHAR_CREATE_START = 400  # the client opens its creation wizard
CHAR_CREATED = 398       # {id, name, value, summary}
CHAR_CREATE_REFUSED = 401  # {code}
NAME_TAKEN = 29
CREATED_MAP = 877
MAP_LOAD = 411
MAP_LOAD_FAILED = 139
MAP_LOADED = 143  # the installation's id, sent once a load reported on is up
LANGUAGES = 144
# The world's clock: the time at entry, then the milliseconds gone by.
TIME_SET = 32
TIME_STEP = 31
TIME_AT_ENTRY = 1000
TICK_SECONDS = 0.1

MISSION = 0
# Not an outpost: there the client keeps the district's territory, and the
# local servers name none.
MAP_GAME = 1
DISTRICT = 1
MIDDLE = [1536.0, 1536.0]
FLAG_POINT = [1616.0, 1566.0]
PLAYER = 1
AGENT = 2
# A second character stands beside the player and talks: the gatekeeper.
NPC_PLAYER = 2
NPC = 3
NPC_NAME = "Gatekeeper Orrin"
# A few steps west of the player.
NPC_POINT = [1436.0, 1536.0]
# Text 8 of the local texts is "%str1%": each text is a literal in it.
LITERAL_TEXT = 8
# A second player stands by the gatekeeper: a fellow of the player's guild
# (online in its roster), who says a line in the all channel now and then,
# answers a whisper and joins the player's party when invited (by his
# agent, his player or his name). He is a player's agent, so the target
# frame shows him.
PEER_PLAYER = 3
PEER_AGENT = 4
PEER_NAME = "Fen Arden"
PEER_POINT = [1436.0, 1616.0]
PEER_LOOK = {"profession": 2, "sex": 1, "face": 1, "hair_color": 5, "hair_style": 2, "skin": 3,
             "body": 3}
PEER_LEVEL = 14
PEER_SAYS = ["Anyone for the bell tower?", "The east gate is cold tonight.",
             "Selling wool, ask me.", "Who has seen the lost lamp?"]
PEER_SAYS_SECONDS = 20.0
PEER_WHISPER_ANSWER = "Hello! Meet me by the gate."
PEER_PARTY = 2
# Chat: a line the player sends leads with its channel's sign; a whisper
# names its player before a comma. Lines in the all, party, guild, trade
# and alliance channels come back to the player as his own (94's {sender,
# channel}); a whisper's answer comes by name on the whisper channel (96).
CHAT_SEND = 99
CHAT_FRAGMENT = 93
CHAT_LINE = 94
CHAT_NAMED_LINE = 96
CHAT_PLAYER_LINE = 97
CHAT_CHANNELS = {"!": 3, "%": 0, "@": 9, "#": 11, "$": 12}
CHAT_WHISPER_SIGN = '"'
CHAT_WHISPER = 14
# Party requests: invite an agent (158), a player (159) or a name (160).
PARTY_INVITE_AGENT = 158
PARTY_INVITE_PLAYER = 159
PARTY_INVITE_NAME = 160
PARTY_INVITE_SENT = 458
PARTY_INVITE_RECEIVED = 459
PARTY_INVITE_ACCEPTED = 460
# The second player's party asks to join the player's from the start: the
# player accepts (155) or declines (157) it; the answers end the
# invitation as taken (461) or declined (462).
PARTY_ACCEPT = 155
PARTY_DECLINE = 157
PARTY_INVITE_TAKEN = 461
PARTY_INVITE_DECLINED = 462
# Experience (statistic 0) the player earns for an answer of the gatekeeper.
STAT_ADD = 239
STAT_EXPERIENCE = 0
ANSWER_EXPERIENCE = 50
SEND.update({CHAT_NAMED_LINE: [gcpeer.U8, gcpeer.string(32), gcpeer.string(6)]})
# The observable games: key, kind, event type, minutes, teams (colour, name).
OBSERVABLE_GAMES_REQUEST = 142
OBSERVABLE_GAME = 419
OBSERVABLE_GAMES_DONE = 420
OBSERVABLE_GAMES = [(501, 0, 5, 12, [(1, "Iron Wolves"), (2, "Red Herons")]),
                    (502, 2, 0, 7, [(1, "Grey Owls"), (2, "Sun Guard")]),
                    (503, 2, 0, 25, [(2, "Night Fox")])]
LINE_TALK = 1
LINE_FAREWELL = 0
LINE_BUTTON = 12
VALUE_CLOSE = 128  # a line of this value closes the dialog unanswered
GREETING = ("The gate stays shut until the bells ring. Is there something "
            "you need before then, traveller?")
ANSWER = "The bells ring at dawn. Rest by the fire until then."
CHAR_CLASS_PLAYER_BASE = 0x30000000
# The clothes the character wears: composite items, each dyed one colour
# of the dye table.
ITEM_FLAG_COMPOSITE = 0x4
ITEM_FLAG_DYED = 0x20000000
CLOTHES = [  # item id, item type, equipment slot, dye, name
    (101, 7, 2, 2, "Wool Tunic"), (102, 16, 4, 5, "Wool Sleeves"),
    (103, 19, 3, 3, "Wool Trousers"), (104, 13, 5, 7, "Wool Shoes")]
MATERIAL = 1
# The skills the character knows, on its bar in this order from the first
# slot; the last two slots stay empty. Their icons are in the local data.
BAR_SKILLS = localdata.BAR_SKILLS
BAR_SLOTS = 8
SERVER_TIME = "00" * 8
# The merchant's kinds of service, his price factor (a price is twice the
# value times it) and his stock: item id, value, name.
KIND_BUY = 1
KIND_SELL = 11
# He also registers guilds for a fee, and sells a guild's leader its cape.
# The character leads the local guild (GUILD below), so the cape is
# offered; every registration and cape is refused as not allowed.
KIND_GUILD_REGISTER = 8
KIND_GUILD_TABARD = 9
GUILD_FEE = 1000
TABARD_FEE = 5000
# The character's guild, which leads an alliance: the guilds (id, GUID,
# name, tag, level, faction, faction points), the character's rank in his
# own (5, leader), his fellow members (name, online status, minutes since
# last seen, rank), the alliance (guild, standing: 3 leads, 2 member, 1
# invited; packed date: days since 1900 in the low half) and the message of
# the day. A guild request is answered as done (result code 0).
GUILD_INFO = 291
GUILD_OWN = 283
GUILD_READY = 287
GUILD_MEMBER = 298
GUILD_ALLY = 281
GUILD_MOTD = 306
GUILD_RESULT = 309
GUILD_RANK_LEADER = 5
GUILD_LEVEL = 30
GUILD_CAPE = [1, 2, 3, 0, 1, 0, 0]
GUILDS_KNOWN = [(1, "11" * 16, "Lantern Keepers", "LK", GUILD_LEVEL, 1, 5400),
                (2, "22" * 16, "Owls of Dusk", "OWL", 45, 1, 1200),
                (3, "23" * 16, "Bright Anvil", "BA", 25, 2, 830),
                (4, "24" * 16, "Crow Court", "CC", 12, 4, 40)]
GUILD_MEMBERS = [("Osk Vale", 1, 0, 4), ("Tavi Ren", 0, 3 * 24 * 60, 4),
                 ("Brin Holt", 2, 0, 3), ("Dara Quill", 0, 5 * 60, 3), ("Edda Vey", 0, 0, 1),
                 ("Fen Arden", 1, 0, 2)]
GUILD_ALLIANCE = [(1, 3, 0), (2, 2, 42015), (3, 2, 42240), (4, 1, 42400)]
GUILD_MOTD_TEXT = "Meet at the gate at dusk."
PLAYER_GUILD = GUILDS_KNOWN[0][0]
# The guild's history, newest last: when (year, month, day, hour, minute)
# and what, packed as the client reads the date: days since 1900-01-01 in
# the low half, minutes since midnight in the high one.
GUILD_EVENT = 290
GUILD_HISTORY = [((2025, 5, 2, 18, 30), "Lantern Keepers was founded."),
                 ((2025, 5, 3, 19, 5), "Osk Vale joined the guild."),
                 ((2025, 5, 20, 20, 40), "Fen Arden joined the guild."),
                 ((2025, 6, 1, 12, 0), "The guild chose a new cape."),
                 ((2025, 6, 9, 21, 15), "Owls of Dusk joined the alliance.")]
# A guild left (186 asked, 284 told), and the guild registered in its place
# (the next id, its GUID made of it); a name or tag the realm's guilds hold
# is refused as taken.
GUILD_LEAVE = 186
GUILD_LEFT = 284
REFUSED_NAME_TAKEN = 14
NEW_GUILD_ID = 5
REFUSED_NOT_ALLOWED = 1
REFUSED_GOLD = 7
PRICE_FACTOR = 1.0
STOCK = [(161, 100, "Iron Sword"), (162, 25, "Healing Herb"), (163, 250, "Wool Cape")]
# He trains skills and unlocks them for the account too: the trainer's
# skills (the first offered specially), the skills already unlocked and the
# ones still locked; dialogue choices name what the player picked.
KIND_LEARN_SKILL = 10
KIND_UNLOCK_SKILL = 16
TRAINER_SKILLS = localdata.TRAINER_SKILLS
UNLOCKED_SKILLS = BAR_SKILLS[:2]
LOCKED_SKILLS = localdata.LOCKED_SKILLS
CHOICE_LEARN = 0x0A000000
CHOICE_UNLOCK = 0x10000000
# He crafts too, and trades: what he makes (item id, value, name, formula
# of the game's table), what he trades in (item id, value, name) and the
# kind of goods he takes (item type 31), one at a time. A trader's price is
# twice the value, quoted when asked.
KIND_CRAFT = 3
KIND_TRADE_BUY = 12
KIND_TRADE_SELL = 13
CRAFTS = [(164, 60, "Copper Ring", 289), (165, 90, "Hunting Knife", 357)]
TRADER_STOCK = [(166, 20, "Bundle of Wool"), (167, 35, "Lump of Charcoal")]
TRADER_CATEGORY = 31
TRADE_GOODS_TYPE = 31
WARES_LINE = 3
# What the character carries: inventory 1, a backpack (bag 10, item 150)
# in carried slot 0, gold, and things to sell: id, value, stack, name.
INVENTORY = 1
BACKPACK = (0, 10, 150, 20)  # slot, bag id, bag item, size
CARRIED_GOLD = 2400
# What the character wears lies in the inventory's equipment bag (kind 2),
# one position per equipment slot: bag id and size.
ITEM_BAG_EQUIPMENT = 2
EQUIPMENT_BAG = (11, 9)
# The account storage: three panes (bag id, size) from storage bag slot 7,
# a few things in the first, the material bag of bag slot 5 with a stack
# per element at the element's position (item, element, stack, name), and
# the gold kept there.
ITEM_BAG_STORAGE = 4
ITEM_BAG_MATERIALS = 5
STORAGE_SLOT_FIRST = 7
MATERIAL_SLOT = 5
STORAGE_PANES = [(20, 20), (21, 20), (22, 20)]
STORED = [(600, 60, 1, "Silver Mirror"), (601, 5, 30, "Candle"), (602, 80, 1, "Old Map")]
MATERIAL_BAG = (23, 41)
MATERIALS = [(605, 0, 120, "Bolt of Cloth"), (606, 3, 42, "Iron Ingot"),
             (607, 11, 250, "Wood Plank"), (608, 17, 6, "Glittering Dust")]
MOD_ELEMENT = 592
STORAGE_GOLD = 35000
CARRIED_GOLD_MAX = 100000
STORAGE_GOLD_MAX = 1000000
CARRIED = [(151, 3, 120, "Iron Ore"), (152, 40, 1, "Old Boots"), (153, 12, 1, "Feather")]
# Goods the trader takes: id, value, stack, name.
TRADE_GOODS = [(154, 15, 6, "Wolf Pelt")]
ITEM_TYPE = 30
# A book: a double click in the bags uses it.
ITEM_TYPE_BOOK = 43
ITEM_FLAG_STACKS = 0x80000
# An item a double click in the bags uses.
ITEM_FLAG_USABLE = 0x1000000
FIRST_BOUGHT = 170
# A journal of four pages (book 0 of the client's table, whose pages are
# the items of definitions 7100 to 7103): pages 1 and 3 are in it, page 2
# lies in the backpack, page 4 is still to be found. Its book and page
# modifiers are item code words (id << 20 | value). Page texts are
# localdata's: title, title while missing, body, description.
BOOK_ITEM = 190
BOOK_ID = 0
BOOK_NAME = "Traveller's Journal"
BOOK_PAGE_DEF = 7100
BOOK_PAGES = 4
BOOK_MASK = 0b0101
BOOK_CARRIED_PAGE = 2
BOOK_PAGE_ITEM = 191
MOD_BOOK, MOD_BOOK_PAGES = 647, 648
BOOK_TEXTS = [(71990 + page, 71995, 71996 + page, 0) for page in range(BOOK_PAGES)]


def as_bytes(field):
    """A counted run as the peer reads it: its bytes, in hex."""
    return bytes.fromhex(field) if isinstance(field, str) else bytes(field)


def as_words(field):
    data = as_bytes(field)
    return list(struct.unpack("<%dI" % (len(data) // 4), data))


def as_float(word):
    return struct.unpack("<f", struct.pack("<I", word))[0]


def character_of(block, characters):
    """The played character's settings, by the id localpeer.py gave it."""
    if block[CONNECT_CHARACTER:CONNECT_CHARACTER + 16] == bytes(16):
        return None
    for index, c in enumerate(characters):
        if block[CONNECT_CHARACTER:CONNECT_CHARACTER + 16] == localpeer.character_id(index):
            return c
    return None


class GameServer(localpeer.Conversation):
    def __init__(self, peer, settings):
        self.peer = peer
        self.settings = settings
        self.characters = settings.get("characters", [])
        self.map_file = settings["map_file"]
        self.character = None
        self.clock = None  # when the last time message left, once in the world
        self.worn = [0] * 9  # the played character's clothes

    def send(self, mid, fields):
        self.peer.send_message(mid, fields)

    def map_fields(self):
        return [PLAYER, MISSION, MAP_GAME, DISTRICT, 0, 0]

    def enter(self):
        """The world around the played character."""
        c = self.character
        self.send(TIME_SET, [TIME_AT_ENTRY])
        self.clock = time.monotonic()
        self.send(89, [PLAYER, AGENT, localpeer.appearance(c), c.get("level", 1), 0, 0,
                       c["name"]])
        # At the map's middle, facing east, 100 units a second at most.
        self.send(33, [AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER, 1, 0, MIDDLE, 0, [1.0, 0.0],
                       1, 100.0, 1.0, 20.0, 0, 0.0, 0, 0, 1000, 0, [0.0, 0.0], [0.0, 0.0], 0, 0,
                       [0.0, 0.0], 0])
        # Control of the character, then the fresh map state: the game
        # view comes up with the latter and shows the skill bar of the
        # character controlled by then.
        self.send(35, [AGENT, 1])
        self.send(35, [AGENT, 3])
        self.dress(c)
        self.equip_skills()
        # A party of one, led by the player: the party window lists him.
        self.send(PARTY_REBUILD_BEGIN, [PARTY])
        self.send(PARTY_PLAYER_ADDED, [PARTY, PLAYER, 1])
        self.send(PARTY_REBUILD_END, [PARTY])
        self.send(PARTY_OWN, [PARTY, 1])
        # A hero to add and a party to ask: the party search lists both.
        self.send(HERO_POOL_ADD, [HERO_ID, 20, 2, 0, 0, 0, 0, 0])
        self.send(PARTY_SEARCH_ENTRY, [2, DISTRICT, 0, 2, 0, 1, 0, "Looking for a healer",
                                       "Mira Fen", 3, 0, 20, 1])
        # The party's flag stands a little ahead of the character.
        self.send(HERO_FLAG_ALL, [FLAG_POINT, 0])
        self.add_gatekeeper(c)
        self.add_fellow(c)
        self.fill_pack()
        self.give_book()
        self.send_exploration()
        self.add_quests()
        self.show_scores()
        self.grant_attributes(c)
        self.grant_titles()
        self.join_guild(c)
        self.send_tournaments()
        report(entered=c["name"])

    def send_tournaments(self):
        """The realm's tournaments as one batch, then the player's party's
        registration in one of them."""
        def seconds(when):
            moment = datetime.datetime(*when, tzinfo=datetime.timezone.utc)
            return int((moment - TOURN_EPOCH).total_seconds())
        self.send(TOURN_BEGIN, [])
        for (tid, type_, name, description, start, end, next_event, period, ticket, current,
             instances, rounds, limit_a, limit_b, cost, extra) in TOURNAMENTS:
            state = TOURN_RUNNING if current else TOURN_REGISTERING
            # The client reads the server's clock after the three times.
            # The two bytes after the optional number repeat the ticket kind
            # and the cost, as the battle guide reads them.
            self.send(TOURN, [tid, type_, name, description, seconds(start), seconds(end),
                              seconds(next_event), seconds(start), period, ticket, current,
                              instances, rounds, 0, 0, limit_a, limit_b, cost, extra, ticket,
                              cost, 0, state])
        self.send(TOURN_END, [])
        self.send(TOURN_REGISTERED, list(REGISTRATION))
        report(tournaments=[t[0] for t in TOURNAMENTS])

    def send_tournament_parties(self, tid, instance, version):
        """An instance's parties: every party's record, then the listing
        closed for that tournament and instance."""
        parties = TOURNAMENT_PARTIES.get((tid, instance), [])
        for index, (name, tag, opponent, whole, this_round, seed, active, number,
                    status) in enumerate(parties):
            records = []
            for wins, losses, draws, byes, rating, thousandths in (whole, this_round):
                # The rating goes before its thousandths.
                records += [wins, losses, draws, byes, rating, thousandths]
            self.send(TOURN_PARTY, [index, name, tag,
                                    NO_OPPONENT if opponent is None else opponent] + records +
                      [seed, active, number, status])
        self.send(TOURN_PARTIES_DONE, [tid, instance, TOURN_PARTIES_VERSION])
        report(tournament_parties=[tid, instance, version], parties=len(parties))

    def join_guild(self, c):
        """The character's guild, its members and its alliance."""
        for gid, guid, name, tag, level, faction, points in GUILDS_KNOWN:
            self.send(GUILD_INFO, [gid, guid, name, tag, level] + GUILD_CAPE +
                      [faction, points, 0])
        own = GUILDS_KNOWN[0]
        self.send(GUILD_OWN, [own[0], own[1], GUILD_RANK_LEADER])
        for name, online, minutes, rank in [(c["name"], 1, 0, GUILD_RANK_LEADER)] + GUILD_MEMBERS:
            self.send(GUILD_MEMBER, [name, name, name, "", 0, minutes, 0, online, rank])
        guids = {g[0]: g[1] for g in GUILDS_KNOWN}
        for gid, kind, date in GUILD_ALLIANCE:
            self.send(GUILD_ALLY, [gid, guids[gid], kind, date])
        self.send(GUILD_MOTD, [GUILD_MOTD_TEXT, GUILD_MEMBERS[0][0]])
        for when, text in GUILD_HISTORY:
            self.guild_event(when, text)
        self.send(GUILD_READY, [])
        self.guild = own[0]
        report(guild=own[2], members=len(GUILD_MEMBERS) + 1, alliance=len(GUILD_ALLIANCE),
               history=len(GUILD_HISTORY))

    def guild_event(self, when, text):
        moment = datetime.datetime(*when)
        days = (moment.date() - datetime.date(1900, 1, 1)).days
        minutes = moment.hour * 60 + moment.minute
        self.send(GUILD_EVENT, [days | minutes << 16, {"coded": [[LITERAL_TEXT, [[7, text]]]]}])

    def leave_guild(self, tx):
        """The player leaves his guild: done, and the guild is gone from
        him; its alliance and roster go with it."""
        self.send(GUILD_RESULT, [tx, 0])
        if self.guild:
            self.guild = 0
            self.send(GUILD_LEFT, [])
        report(guild_left=True)

    def register_guild(self, fee, name, tag):
        """A new guild for a player in none, for the fee: refused while he
        is in one, when the gold is short, or when a guild of the realm
        holds the name or the tag; else his own, him its leader."""
        taken = {g[2].lower() for g in GUILDS_KNOWN} | {g[3].lower() for g in GUILDS_KNOWN}
        code = None
        if self.guild:
            code = REFUSED_NOT_ALLOWED
        elif fee != GUILD_FEE or fee > self.gold:
            code = REFUSED_GOLD
        elif not name.strip() or name.lower() in taken or tag.lower() in taken:
            code = REFUSED_NAME_TAKEN
        if code is not None:
            report(guild_register_refused=name, code=code)
            self.send(VENDOR_REFUSED, [KIND_GUILD_REGISTER, code])
            return
        self.take_gold(fee)
        guid = ("%02x" % NEW_GUILD_ID) * 16
        self.cape = list(GUILD_CAPE)
        self.send(GUILD_INFO, [NEW_GUILD_ID, guid, name, tag, 0] + self.cape + [0, 0, 0])
        self.send(GUILD_OWN, [NEW_GUILD_ID, guid, GUILD_RANK_LEADER])
        player = self.character["name"]
        self.send(GUILD_MEMBER, [player, player, player, "", 0, 0, 0, 1, GUILD_RANK_LEADER])
        self.guild_event((2025, 6, 14, 12, 0), "%s was founded." % name)
        self.send(GUILD_READY, [])
        self.guild = NEW_GUILD_ID
        self.guild_named = (guid, name, tag)
        self.send(VENDOR_DONE, [KIND_GUILD_REGISTER])
        report(guild_registered=name, tag=tag)

    def buy_cape(self, fee, cape):
        """The leader's new cape for the fee: his guild shows it."""
        if not self.guild or fee != TABARD_FEE or fee > self.gold:
            code = REFUSED_NOT_ALLOWED if not self.guild else REFUSED_GOLD
            report(guild_tabard_refused=code)
            self.send(VENDOR_REFUSED, [KIND_GUILD_TABARD, code])
            return
        self.take_gold(fee)
        self.cape = list(cape)
        if self.guild == NEW_GUILD_ID:
            guid, name, tag = self.guild_named
            level, faction, points = 0, 0, 0
        else:
            _, guid, name, tag, level, faction, points = [
                g for g in GUILDS_KNOWN if g[0] == self.guild][0]
        self.send(GUILD_INFO, [self.guild, guid, name, tag, level] + self.cape +
                  [faction, points, 0])
        self.send(VENDOR_DONE, [KIND_GUILD_TABARD])
        report(guild_tabard=self.cape)

    def add_fellow(self, c):
        """The second player by the gatekeeper, dressed as the player, in a
        party of his own."""
        self.send(89, [PEER_PLAYER, PEER_AGENT, localpeer.appearance(PEER_LOOK), PEER_LEVEL, 0, 0,
                       PEER_NAME])
        self.send(33, [PEER_AGENT, CHAR_CLASS_PLAYER_BASE + PEER_PLAYER, 1, 0, PEER_POINT, 0,
                       [1.0, 0.0], 1, 100.0, 1.0, 20.0, 0, 0.0, 0, 0, 1000, 0, [0.0, 0.0],
                       [0.0, 0.0], 0, 0, [0.0, 0.0], 0])
        self.send(EQUIPMENT, [PEER_AGENT] + self.worn)
        self.send(PROFESSIONS, [PEER_AGENT, PEER_LOOK["profession"], 0, 0])
        self.party_players = [PLAYER]
        self.send(PARTY_REBUILD_BEGIN, [PEER_PARTY])
        self.send(PARTY_PLAYER_ADDED, [PEER_PARTY, PEER_PLAYER, 1])
        self.send(PARTY_REBUILD_END, [PEER_PARTY])
        self.send(PARTY_INVITE_RECEIVED, [PEER_PARTY])
        self.peer_asking = True
        self.peer_says = 0
        self.peer_says_at = time.monotonic() + PEER_SAYS_SECONDS / 4
        report(fellow=PEER_NAME)

    def speak(self, sender, channel, text):
        """A player's line: its coded text in fragments, then its sender
        and channel."""
        segments = [[LITERAL_TEXT, [[7, text]]]]
        self.fragments(segments)
        self.send(CHAT_PLAYER_LINE, [sender, channel])

    def fragments(self, segments):
        words = len(charpeer.coded_words(segments)) - 1
        for first in range(0, max(words, 1), 120):
            self.send(CHAT_FRAGMENT, [{"coded": segments, "from": first, "to": first + 120}])

    def chatter(self):
        """The second player's next line in the all channel, when due."""
        if time.monotonic() < self.peer_says_at:
            return
        self.peer_says_at += PEER_SAYS_SECONDS
        self.speak(PEER_PLAYER, CHAT_CHANNELS["!"], PEER_SAYS[self.peer_says % len(PEER_SAYS)])
        self.peer_says += 1

    def chat(self, line):
        """A line the player sent: back to him on its channel, or, as a
        whisper to the second player, his answer; a whisper to anyone else
        and a command go nowhere."""
        if not line:
            return
        sign, rest = line[0], line[1:]
        if sign in CHAT_CHANNELS and rest.strip():
            report(chat=CHAT_CHANNELS[sign], text=rest)
            self.speak(PLAYER, CHAT_CHANNELS[sign], rest)
        elif sign == CHAT_WHISPER_SIGN and "," in rest:
            name, text = rest.split(",", 1)
            report(whisper=name, text=text)
            if name.strip().lower() == PEER_NAME.lower():
                self.fragments([[LITERAL_TEXT, [[7, PEER_WHISPER_ANSWER]]]])
                self.send(CHAT_NAMED_LINE, [CHAT_WHISPER, PEER_NAME, ""])
        else:
            report(chat_ignored=line)

    def invite(self, mid, fields):
        """An invitation to the second player (by agent, player or name):
        his party is invited, and he accepts at once, joining the player's
        party. Anyone else, or one already in the party, is not answered."""
        whom = fields[0]
        meant = ((mid == PARTY_INVITE_AGENT and whom == PEER_AGENT)
                 or (mid == PARTY_INVITE_PLAYER and whom == PEER_PLAYER)
                 or (mid == PARTY_INVITE_NAME and whom.strip().lower() == PEER_NAME.lower()))
        joins = meant and PEER_PLAYER not in self.party_players
        report(party_invite=whom, accepted=joins)
        if not joins:
            return
        if self.peer_asking:
            self.peer_asking = False
            self.send(PARTY_INVITE_TAKEN, [PEER_PARTY])
        else:
            self.send(PARTY_INVITE_SENT, [PEER_PARTY])
            self.send(PARTY_INVITE_ACCEPTED, [PEER_PARTY])
        self.fellow_joins()

    def answer_fellow(self, mid, party):
        """The player takes or declines the second player's asking to join;
        a party not asking is not answered."""
        report(party_answer=mid, party=party, asking=self.peer_asking)
        if party != PEER_PARTY or not self.peer_asking:
            return
        self.peer_asking = False
        if mid == PARTY_DECLINE:
            self.send(PARTY_INVITE_DECLINED, [PEER_PARTY])
            return
        self.send(PARTY_INVITE_TAKEN, [PEER_PARTY])
        self.fellow_joins()

    def fellow_joins(self):
        """The player's party rebuilt with the second player in it."""
        self.party_players.append(PEER_PLAYER)
        self.send(PARTY_REBUILD_BEGIN, [PARTY])
        for player in self.party_players:
            self.send(PARTY_PLAYER_ADDED, [PARTY, player, 1])
        self.send(PARTY_REBUILD_END, [PARTY])
        self.send(PARTY_OWN, [PARTY, 1])

    def grant_attributes(self, c):
        """The character's professions, attribute points to spend and its
        statistics: the attributes window and the deck builder's list show
        them."""
        self.send(PROFESSIONS, [AGENT, c.get("profession", 1), 0, 0])
        self.ranks = {}
        self.points = ATTRIB_POINTS_AVAIL
        self.send(ATTRIB_CREATE, [AGENT, self.points, ATTRIB_POINTS_TOTAL])
        self.send(STATS, STATISTICS)
        for i, maximum in enumerate(FACTION_MAXIMA):
            self.send(FACTION_MAX_FIRST + i, [maximum])

    def grant_titles(self):
        for tier, flags, rank, text in TIERS:
            self.send(TITLE_TIER, [tier, flags, rank, {"coded": [[text, []]]}])
        for title, words, name, description in TITLES:
            self.send(TITLE, [title] + words + [{"coded": [[name, []]]},
                                                {"coded": [[description, []]]}])
        self.send(PLAYER_TITLE, [PLAYER, SHOWN_TIER])

    def change_attribute(self, mid, fields):
        """A raise or lower: the new rank and the points left, then the
        change confirmed; one the points or ranks do not allow is confirmed
        unchanged, which puts the client's own guess back."""
        agent, sequence, attrib = fields
        rank = self.ranks.get(attrib, 0)
        if mid == ATTRIB_RAISE and rank < len(RANK_COSTS) and self.points >= RANK_COSTS[rank]:
            self.points -= RANK_COSTS[rank]
            rank += 1
        elif mid == ATTRIB_LOWER and rank > 0:
            rank -= 1
            self.points += RANK_COSTS[rank]
        self.ranks[attrib] = rank
        report(attribute=attrib, rank=rank, points=self.points)
        self.send(ATTRIB_SET, [AGENT, attrib, rank, rank])
        self.send(ATTRIB_POINTS, [AGENT, self.points])
        self.send(ATTRIB_CONFIRM, [AGENT, sequence])

    def feat_list(self, board, cycle):
        """A board's cycle: the same teams every cycle, the ones with
        members carrying their details."""
        for rank, (value, name, members) in enumerate(FEATS):
            self.send(FEAT_ENTRY, [board, 1 if members else 0, cycle, rank, value,
                                   {"coded": [[LITERAL_TEXT, [[7, name]]]]},
                                   [[member] for member in members]])
        self.send(FEAT_DONE, [board, cycle])

    def send_exploration(self):
        """What the character has explored of its world, which the world
        map shows."""
        width, height, data = worldmapgen.local_explore_map()
        self.send(EXPLORE_BEGIN, [width, height, len(data)])
        data += bytes(-len(data) % 4)
        words = list(struct.unpack("<%dI" % (len(data) // 4), data))
        for first in range(0, len(words), EXPLORE_PIECE_WORDS):
            piece = words[first:first + EXPLORE_PIECE_WORDS]
            self.send(EXPLORE_DATA, [len(piece), piece])
        report(explored=sum(worldmapgen.local_explored(x, y)
                            for y in range(height) for x in range(width)))

    def add_gatekeeper(self, c):
        """A character a few steps from the player, dressed as it is, who
        talks when the player talks to him."""
        self.send(89, [NPC_PLAYER, NPC, localpeer.appearance(c), 1, 0, 0, NPC_NAME])
        self.send(33, [NPC, CHAR_CLASS_PLAYER_BASE + NPC_PLAYER, 1, 0, NPC_POINT, 0, [1.0, 0.0],
                       1, 100.0, 1.0, 20.0, 0, 0.0, 0, 0, 1000, 0, [0.0, 0.0], [0.0, 0.0], 0, 0,
                       [0.0, 0.0], 0])
        self.send(EQUIPMENT, [NPC] + self.worn)

    def item(self, item, value, quantity, name, flags=0, type_=ITEM_TYPE, formula=None,
             definition=0, code=(), file_id=None, dye=0):
        """An item's record with its name and stack, and its modifier words;
        a crafted item names its formula (argument 1). Its icon is the file
        the local data made for its name, unless a file is named. charpeer's
        encoder takes no words in the code group: a record with them goes
        through msgpeer's own, with the name coded beforehand."""
        made = [formula + 1, 1] if formula is not None else [0, 0]
        if file_id is None:
            file_id = gmitemicongen.file_id(name)
        if not code:
            self.send(ITEM_FULL, [item, file_id, type_, MATERIAL, dye] + made +
                      [flags, value, definition, quantity,
                       {"coded": [[LITERAL_TEXT, [[7, name]]]]}, [], 0])
            return
        coded = "".join(chr(w) for w in charpeer.coded_words([[LITERAL_TEXT, [[7, name]]]])[:-1])
        fields = [item, file_id, type_, MATERIAL, dye] + made + [flags, value, definition,
                                                                  quantity, coded,
                                                                  [[word] for word in code]]
        self.peer.send(ITEM_FULL.to_bytes(2, "little") +
                       msgpeer.encode_fields(SEND[ITEM_FULL], fields))

    def book_item(self):
        self.item(BOOK_ITEM, 1, 1, BOOK_NAME, ITEM_FLAG_USABLE, ITEM_TYPE_BOOK,
                  code=[MOD_BOOK << 20 | BOOK_ID, MOD_BOOK_PAGES << 20 | self.book_mask])

    def give_book(self):
        """The journal and one of its pages in the backpack, with its page
        texts; using it opens it."""
        _, bag, _, _ = BACKPACK
        self.book_mask = BOOK_MASK
        for page, texts in enumerate(BOOK_TEXTS):
            self.send(BOOK_PAGE, [BOOK_ID, page] +
                      [{"coded": [[t, []]]} if t else "" for t in texts])
        self.book_item()
        self.place(BOOK_ITEM, bag, self.free_position(bag))
        self.add_book_page(BOOK_PAGE_ITEM, BOOK_CARRIED_PAGE)
        report(book=BOOK_ITEM, pages=BOOK_MASK)

    def add_book_page(self, item, page):
        _, bag, _, _ = BACKPACK
        self.item(item, 1, 1, "Journal page %d" % page, definition=BOOK_PAGE_DEF + page - 1)
        self.place(item, bag, self.free_position(bag))

    def book_request(self, mid, fields):
        """A page put in (the page item leaves the bags) or taken out (a new
        page item comes back); the journal's new mask follows."""
        report(book_request=mid, fields=fields)
        if mid == BOOK_INSERT and fields[0] == BOOK_ITEM and fields[2] < BOOK_PAGES:
            self.book_mask |= 1 << fields[2]
            self.take_out(fields[1])
            self.book_item()
        elif mid == BOOK_REMOVE and fields[0] == BOOK_ITEM and fields[1] < BOOK_PAGES:
            self.book_mask &= ~(1 << fields[1])
            self.add_book_page(self.next_item, fields[1] + 1)
            self.next_item += 1
            self.book_item()

    def place(self, item, bag, position):
        """An item put at a bag's position, where the server keeps it."""
        self.send(INV_PLACE, [INVENTORY, item, bag, position])
        self.where[item] = (bag, position)

    def take_out(self, item):
        self.send(INV_TAKE_OUT, [INVENTORY, item])
        self.where.pop(item, None)

    def holder(self, bag, position):
        """The item at a bag's position, or None."""
        for item, at in self.where.items():
            if at == (bag, position):
                return item
        return None

    def free_position(self, bag):
        """The bag's first empty position; a full bag gives the one past its
        end, which the client refuses as it would any."""
        taken = {p for b, p in self.where.values() if b == bag}
        return next(p for p in range(self.bags[bag] + 1) if p not in taken)

    def fits(self, item, bag, position):
        """Whether an item may lie at a bag's position: one of the backpack
        and storage panes, or its own element's place in the material bag;
        what is worn stays worn."""
        if bag not in self.bags or position >= self.bags[bag]:
            return False
        if bag == MATERIAL_BAG[0]:
            return any(m == item and element == position for m, element, _, _ in MATERIALS)
        return True

    def move_item(self, mid, fields):
        """A move between the backpack and the storage (or inside them): the
        whole item onto an empty place or swapped with the one there, or a
        stack's part split off onto an empty place as a new item. A move the
        bags do not allow is not answered, and the item stays."""
        if mid == ITEM_MOVE:
            item, bag, position = fields
            count = None
        else:
            item, count, bag, position = fields
        source = self.where.get(item)
        other = self.holder(bag, position)
        record = self.pack.get(item) or self.kept.get(item)
        allowed = (source is not None and source[0] in self.bags and self.fits(item, bag, position)
                   and other != item)
        if allowed and count is not None:
            allowed = record is not None and 0 < count < record[1] and other is None
        if allowed and other is not None:
            allowed = self.fits(other, *source)
        report(item_move=item, bag=bag, position=position, count=count, moved=allowed)
        if not allowed:
            return
        if count is not None:
            value, _, name = record
            record[1] -= count
            self.send(ITEM_QUANTITY, [item, record[1]])
            new = self.next_item
            self.next_item += 1
            self.item(new, value, count, name, ITEM_FLAG_STACKS)
            self.place(new, bag, position)
            self.file_record(new, [value, count, name])
            return
        self.place(item, bag, position)
        self.file_record(item, self.pack.pop(item, None) or self.kept.pop(item, None))
        if other is not None:
            self.place(other, *source)
            self.file_record(other, self.pack.pop(other, None) or self.kept.pop(other, None))

    def file_record(self, item, record):
        """An item's value, count and name with what the backpack holds (for
        sale) or with what lies elsewhere."""
        if record is not None:
            _, backpack, _, _ = BACKPACK
            (self.pack if self.where[item][0] == backpack else self.kept)[item] = record

    def fill_pack(self):
        """The player's inventory: the clothes worn, a backpack with things
        to sell, and gold."""
        slot, bag, bag_item, size = BACKPACK
        self.where = {}
        self.kept = {}
        self.bags = {bag: size}
        self.send(INV_CREATE, [INVENTORY, 0])
        equip_bag, equip_size = EQUIPMENT_BAG
        self.send(INV_BAG, [INVENTORY, ITEM_BAG_EQUIPMENT, 0, equip_bag, equip_size, 0])
        for equip_slot, worn in enumerate(self.worn):
            if worn:
                self.place(worn, equip_bag, equip_slot)
        self.item(bag_item, 0, 1, "Backpack")
        self.send(INV_BAG, [INVENTORY, 1, slot, bag, size, bag_item])
        self.pack = {}
        for position, (item, value, quantity, name) in enumerate(CARRIED):
            self.item(item, value, quantity, name, ITEM_FLAG_STACKS if quantity > 1 else 0)
            self.place(item, bag, position)
            self.pack[item] = [value, quantity, name]
        for item, value, quantity, name in TRADE_GOODS:
            self.item(item, value, quantity, name, ITEM_FLAG_STACKS, TRADE_GOODS_TYPE)
            self.place(item, bag, len(self.pack))
            self.pack[item] = [value, quantity, name]
        self.gold = CARRIED_GOLD
        self.send(INV_GOLD_ADD, [INVENTORY, self.gold])
        self.fill_storage()
        self.next_item = FIRST_BOUGHT

    def fill_storage(self):
        """The account storage: panes of storage bags with a few things in
        the first, the material bag with stacks at their elements'
        positions, and the gold kept there."""
        for pane, (bag, size) in enumerate(STORAGE_PANES):
            self.bags[bag] = size
            self.send(INV_BAG, [INVENTORY, ITEM_BAG_STORAGE, STORAGE_SLOT_FIRST + pane, bag, size,
                                0])
        first_pane = STORAGE_PANES[0][0]
        for position, (item, value, quantity, name) in enumerate(STORED):
            self.item(item, value, quantity, name, ITEM_FLAG_STACKS if quantity > 1 else 0)
            self.place(item, first_pane, position)
            self.kept[item] = [value, quantity, name]
        bag, size = MATERIAL_BAG
        self.bags[bag] = size
        self.send(INV_BAG, [INVENTORY, ITEM_BAG_MATERIALS, MATERIAL_SLOT, bag, size, 0])
        for item, element, quantity, name in MATERIALS:
            self.item(item, 2, quantity, name, ITEM_FLAG_STACKS,
                      code=[MOD_ELEMENT << 20 | element << 8])
            self.place(item, bag, element)
            self.kept[item] = [2, quantity, name]
        self.storage_gold = STORAGE_GOLD
        self.send(STORAGE_GOLD_ADD, [INVENTORY, self.storage_gold])

    def move_storage_gold(self, carried, stored):
        """The gold the player moved between purse and storage, when the
        sum stays and both limits hold; else both counters as they are."""
        if (carried + stored != self.gold + self.storage_gold or carried > CARRIED_GOLD_MAX
                or stored > STORAGE_GOLD_MAX):
            carried, stored = self.gold, self.storage_gold
        for have, want, add, take in ((self.gold, carried, INV_GOLD_ADD, INV_GOLD_TAKE),
                                      (self.storage_gold, stored, STORAGE_GOLD_ADD,
                                       STORAGE_GOLD_TAKE)):
            if want > have:
                self.send(add, [INVENTORY, want - have])
            elif want < have:
                self.send(take, [INVENTORY, have - want])
        self.gold, self.storage_gold = carried, stored

    def add_quests(self):
        """Two quests in two groups of the quest log, the second active."""
        def coded(text_id):
            return {"coded": [[text_id, []]]} if text_id else ""
        for quest, flags, name, group, location, map_id, description, objectives in QUESTS:
            self.send(QUEST_ADD, [quest, flags, coded(name), coded(group), coded(location),
                                  map_id])
            self.send(QUEST_DESCRIBE, [quest, {"coded": [[LITERAL_TEXT, [[7, description]]]]},
                                       {"coded": [[LITERAL_TEXT, [[7, objectives]]]]}])
        self.send(QUEST_SET_ACTIVE, [ACTIVE_QUEST, FLAG_POINT, 0, 0])

    def show_scores(self):
        """Two score boxes and three teams' score histories."""
        def literal(text):
            return {"coded": [[LITERAL_TEXT, [[7, text]]]]}
        for index, name, value, colour in SCORE_ENTRIES:
            self.send(SCORE_ENTRY, [index, 0, 0, literal(value), colour, literal(name),
                                    0xFFFFFFFF, SCORE_NO_ICON, 1])
        words = []
        for series in (1, 2, 3):
            for t in range(SCORE_SLICES):
                words += [t * series, min(255, 20 + t * series * 2 + (t * 7 * series) % 40), 0]
        for at in range(0, len(words), 64):
            chunk = words[at:at + 64]
            self.send(SCORE_WORDS, [len(chunk), chunk])
        self.send(SCORE_HISTORY, [SCORE_SLICES, SCORE_SERIES_MASK])

    def open_wares(self):
        """The merchant's tabs: buy from his stock, sell from the pack,
        crafting, trading, the skill trainer and the skill unlocks."""
        for item, value, name in STOCK:
            self.item(item, value, 1, name)
        self.send(VENDOR_LIST, [len(STOCK), [item for item, _, _ in STOCK]])
        self.send(VENDOR_AGENT, [NPC])
        self.send(VENDOR_FACTOR, [KIND_BUY, struct.unpack("<I", struct.pack("<f", PRICE_FACTOR))[0]])
        self.send(VENDOR_VALUE, [KIND_SELL, 0])
        for item, value, name, formula in CRAFTS:
            self.item(item, value, 1, name, 0, ITEM_TYPE, formula)
        self.send(VENDOR_LIST, [len(CRAFTS), [item for item, _, _, _ in CRAFTS]])
        self.send(VENDOR_FACTOR, [KIND_CRAFT, struct.unpack("<I", struct.pack("<f", 1.0))[0]])
        for item, value, name in TRADER_STOCK:
            self.item(item, value, 1, name, ITEM_FLAG_STACKS)
        self.send(VENDOR_TWO_VALUES, [KIND_TRADE_BUY, 0, 1])
        self.send(VENDOR_TWO_VALUES, [KIND_TRADE_SELL, TRADER_CATEGORY, 1])
        # The stock's prices are not known until asked.
        self.trade_list(KIND_TRADE_BUY, [item for item, _, _ in TRADER_STOCK],
                        [0] * len(TRADER_STOCK))
        self.send(VENDOR_VALUE, [KIND_GUILD_REGISTER, GUILD_FEE])
        if PLAYER_GUILD:
            self.send(VENDOR_VALUE, [KIND_GUILD_TABARD, TABARD_FEE])
        report(wares=[item for item, _, _ in STOCK])
        self.send(VENDOR_LIST, [len(TRAINER_SKILLS),
                                [skill | (0x80000000 if i == 0 else 0) for i, skill in enumerate(TRAINER_SKILLS)]])
        self.send(VENDOR_PAIRS, [KIND_LEARN_SKILL])
        self.send(VENDOR_VALUE, [KIND_UNLOCK_SKILL, 0])
        self.unlocked_skills = list(UNLOCKED_SKILLS)

    def skill_choice(self, choice):
        """A skill learned from the trainer joins the known skills; a
        profession picked on the unlock page gets its two lists, and an
        unlocked skill moves to the first and is confirmed."""
        report(skill_choice=choice)
        if choice >> 24 == CHOICE_LEARN >> 24:
            self.send(SKILL_COPIES, [choice & 0xFFFF, 1])
            return
        if choice & 0xFFFF:
            skill = choice & 0xFFFF
            if skill not in self.unlocked_skills:
                self.unlocked_skills.append(skill)
            self.send(VENDOR_DONE, [KIND_UNLOCK_SKILL])
        locked = [skill for skill in LOCKED_SKILLS if skill not in self.unlocked_skills]
        self.send(VENDOR_LIST, [len(self.unlocked_skills), self.unlocked_skills])
        self.send(VENDOR_LIST_B, [len(locked), locked])
        self.send(VENDOR_SKILL_LISTS, [KIND_UNLOCK_SKILL])

    def trade_list(self, kind, items, prices):
        """Items and their prices in lists A and B, closed for a trader."""
        for i in range(0, len(items), 8):
            self.send(VENDOR_LIST, [len(items[i:i + 8]), items[i:i + 8]])
        for i in range(0, len(prices), 4):
            self.send(VENDOR_LIST_B, [len(prices[i:i + 4]), prices[i:i + 4]])
        self.send(TRADE_LIST, [kind])

    def trade_price(self, item):
        values = {i: v for i, v, _ in TRADER_STOCK}
        values.update({i: v for i, (v, _, _) in self.pack.items()})
        return 2 * values[item] if item in values else 0

    def quote(self, fields):
        """A trader's price checks (a batch of the player's goods) or a
        binding quote for one item."""
        kind, batch, _, _, give, _, _, recv = fields
        give, recv = as_words(give), as_words(recv)
        report(quote=kind, batch=batch, gave=give, asked=recv)
        if kind == KIND_TRADE_SELL and batch:
            self.trade_list(KIND_TRADE_SELL, give, [self.trade_price(i) for i in give])
        elif kind in (KIND_TRADE_BUY, KIND_TRADE_SELL):
            side = recv if kind == KIND_TRADE_BUY else give
            item = side[0] if side else 0
            if self.trade_price(item):
                self.send(TRADE_VALUES, [item, self.trade_price(item)])
            else:
                self.send(VENDOR_REFUSED, [kind, 10])

    def place_new(self, value, n, name, formula=None):
        """A new item of the player's, placed in the backpack."""
        _, bag, _, _ = BACKPACK
        new = self.next_item
        self.next_item += 1
        self.item(new, value, n, name, ITEM_FLAG_STACKS if n > 1 else 0)
        self.place(new, bag, self.free_position(bag))
        self.pack[new] = [value, n, name]

    def transact(self, mid, fields):
        """A purchase or sale as the client sends it; counts travel only
        in 76 (otherwise one of each bought, the whole stack sold)."""
        if mid == TRANSACT:
            kind, give_gold, _, give, recv_gold, _, recv = fields
            give_counts = recv_counts = None
        else:
            kind, give_gold, _, give, _, give_counts, recv_gold, _, recv, _, recv_counts = fields
            give_counts, recv_counts = list(as_bytes(give_counts)), list(as_bytes(recv_counts))
        give, recv = as_words(give), as_words(recv)
        report(transaction=kind, gave=[give_gold, give, give_counts],
               asked=[recv_gold, recv, recv_counts])
        _, bag, _, _ = BACKPACK
        if kind == KIND_BUY:
            prices = {item: 2 * value for item, value, _ in STOCK}
            counts = recv_counts or [1] * len(recv)
            total = sum(prices.get(item, 0) * n for item, n in zip(recv, counts))
            if total > self.gold or any(item not in prices for item in recv):
                self.send(VENDOR_REFUSED, [KIND_BUY, REFUSED_GOLD])
                return
            self.gold -= total
            self.send(INV_GOLD_TAKE, [INVENTORY, total])
            for item, n in zip(recv, counts):
                value, name = [(v, nm) for i, v, nm in STOCK if i == item][0]
                new = self.next_item
                self.next_item += 1
                self.item(new, value, n, name, ITEM_FLAG_STACKS if n > 1 else 0)
                self.place(new, bag, self.free_position(bag))
                self.pack[new] = [value, n, name]
            self.send(VENDOR_DONE, [KIND_BUY])
        elif kind == KIND_SELL:
            counts = give_counts or [self.pack.get(item, [0, 0])[1] for item in give]
            if any(item not in self.pack or n > self.pack[item][1] for item, n in zip(give, counts)):
                self.send(VENDOR_REFUSED, [KIND_SELL, 3])
                return
            total = 0
            for item, n in zip(give, counts):
                total += self.pack[item][0] * n
                self.take_from_pack(item, n)
            self.add_gold(total)
            self.send(VENDOR_DONE, [KIND_SELL])
        elif kind == KIND_CRAFT:
            # Gold for the made things; the materials given go.
            made = {item: (value, name) for item, value, name, _ in CRAFTS}
            counts = recv_counts or [1] * len(recv)
            if give_gold > self.gold or any(item not in made for item in recv):
                self.send(VENDOR_REFUSED, [KIND_CRAFT, REFUSED_GOLD])
                return
            self.take_gold(give_gold)
            for item in give:
                if item in self.pack:
                    del self.pack[item]
                    self.take_out(item)
            for item, n in zip(recv, counts):
                self.place_new(made[item][0], n, made[item][1])
            self.send(VENDOR_DONE, [KIND_CRAFT])
        elif kind == KIND_TRADE_BUY:
            price = sum(self.trade_price(item) for item in recv)
            if not recv or give_gold != price or price > self.gold:
                self.send(VENDOR_REFUSED, [kind, REFUSED_GOLD if price > self.gold else 10])
                return
            self.take_gold(price)
            for item in recv:
                value, name = [(v, nm) for i, v, nm in TRADER_STOCK if i == item][0]
                self.place_new(value, 1, name)
            self.send(VENDOR_DONE, [kind])
        elif kind == KIND_TRADE_SELL:
            if len(give) != 1 or give[0] not in self.pack or recv_gold != self.trade_price(give[0]):
                self.send(VENDOR_REFUSED, [kind, 3])
                return
            self.take_from_pack(give[0], 1)
            self.add_gold(recv_gold)
            self.send(VENDOR_DONE, [kind])
        else:
            self.send(VENDOR_REFUSED, [kind, 0])

    def take_gold(self, amount):
        if amount:
            self.gold -= amount
            self.send(INV_GOLD_TAKE, [INVENTORY, amount])

    def add_gold(self, amount):
        self.gold += amount
        self.send(INV_GOLD_ADD, [INVENTORY, amount])

    def take_from_pack(self, item, n):
        """Take n of an item from the pack; the last one takes the item out."""
        self.pack[item][1] -= n
        if self.pack[item][1]:
            self.send(ITEM_QUANTITY, [item, self.pack[item][1]])
        else:
            del self.pack[item]
            self.take_out(item)

    def say(self, text, lines):
        """The gatekeeper's dialog: the text, then each line in turn
        (type, label, value)."""
        self.send(DIALOG_PIECE, [{"coded": [[LITERAL_TEXT, [[7, text]]]]}])
        self.send(DIALOG_TEXT, [NPC])
        for type_, label, value in lines:
            self.send(DIALOG_LINE, [type_, {"coded": [[LITERAL_TEXT, [[7, label]]]]}, value, 0])

    def greet(self):
        self.say(GREETING, [(LINE_TALK, "When do the bells ring?", 1),
                            (LINE_TALK, "Show me your wares.", WARES_LINE),
                            (LINE_TALK, "Who leads the feats?", FEATS_LINE),
                            (LINE_TALK, "Open my storage.", STORAGE_LINE),
                            (LINE_TALK, "Show me the tournaments.", TOURNAMENTS_LINE),
                            (LINE_FAREWELL, "Farewell.", VALUE_CLOSE),
                            (LINE_BUTTON, "Accept", 2)])

    def dress(self, c):
        """The clothes of the character's profession, each dyed and named:
        the merchant's sell page lists them with their names."""
        worn = [0] * 9
        for (item, type_, slot, dye, name), composite in zip(
                CLOTHES, localdata.armour_ids(c.get("profession", 1))):
            self.item(item, 0, 1, name, ITEM_FLAG_COMPOSITE | ITEM_FLAG_DYED, type_,
                      file_id=composite, dye=dye)
            worn[slot] = item
        self.worn = worn
        self.send(EQUIPMENT, [AGENT] + worn)

    def equip_skills(self):
        """The skills the character knows, then its bar with them."""
        words = [0] * (max(BAR_SKILLS) // 32 + 1)
        for skill in BAR_SKILLS:
            words[skill // 32] |= 1 << (skill % 32)
        self.send(SKILLS_UNLOCKED, [len(words), words])
        skills = BAR_SKILLS + [0] * (BAR_SLOTS - len(BAR_SKILLS))
        self.send(SKILL_BAR_LOAD, [AGENT, BAR_SLOTS, skills, BAR_SLOTS, [0] * BAR_SLOTS, 1])

    def send_observable_games(self):
        """Three running games to watch, in two categories: a special
        event and two team battles, one of them with a single team."""
        def team(colour, name):
            return [0, colour, 0, 0, 0, 0, 0, 0, 0,
                    {"coded": [[LITERAL_TEXT, [[7, name]]]]}]
        for key, kind, event, minutes, teams in OBSERVABLE_GAMES:
            self.send(OBSERVABLE_GAME, [key, MISSION, minutes, kind, event, 0,
                                        [team(c, n) for c, n in teams]])
        self.send(OBSERVABLE_GAMES_DONE, [])

    def tick(self):
        """The milliseconds gone by since the last time message, once a
        tick has passed; the fraction of a millisecond left over stays for
        the next one, so the client's clock keeps in step with this one."""
        elapsed = int((time.monotonic() - self.clock) * 1000)
        if elapsed >= TICK_SECONDS * 1000:
            self.send(TIME_STEP, [elapsed])
            self.clock += elapsed / 1000.0
            self.chatter()

    def wait_for_client(self):
        """Until the client's next message has begun to arrive, the clock
        ticks; a client quiet for the connection's timeout is given up."""
        stream = self.peer.stream
        quiet_since = time.monotonic()
        while len(stream.buffer) < 2:
            if self.clock is None:
                return
            self.tick()
            wait = max(0.0, self.clock + TICK_SECONDS - time.monotonic())
            if select.select([self.peer.conn], [], [], wait)[0]:
                return
            if time.monotonic() - quiet_since > self.peer.timeout:
                raise socket.timeout("the client was quiet for %g s" % self.peer.timeout)

    def create(self):
        """A connection without a character creates one: the client opens its
        wizard, asks for previews (reported; the preview is dressed in its
        profession's clothes) and sends the new character, which is accepted unless an existing
        character has its name. The login server lists and plays it from
        then on."""
        report(connected=True, character=None, creating=True)
        self.peer.step({"op": "handshake"})
        self.send(MAPLESS_ENTRY, [])
        self.send(CHAR_CREATE_START, [])
        self.send(INT_EVENT, [EVENT_CREATE_AGENT, CREATE_AGENT, 0])
        profession = 1
        self.preview_dyes = {}
        self.preview_dressed = False
        while True:
            mid, fields = self.peer.recv_message()
            if mid == NEW_CHARACTER:
                name, value = fields[0], bytes.fromhex(fields[1])
                word = int.from_bytes(value[:4], "little")
                names = [c["name"] for c in localpeer.all_characters(self.settings)]
                if name in names or not self.settings.get("created_file"):
                    report(create_refused=name)
                    self.send(CHAR_CREATE_REFUSED, [NAME_TAKEN])
                    continue
                c = {"name": name, "level": 1, "chapter": 1}
                for field, (shift, bits) in localpeer.APPEARANCE.items():
                    c[field] = (word >> shift) & ((1 << bits) - 1)
                with open(self.settings["created_file"], "a") as f:
                    f.write(json.dumps(c) + "\n")
                index = len(names)
                data = localpeer.summary(c)
                report(created=name, appearance=word)
                # The value is the map the new character enters, as a
                # character played from the list does.
                self.send(CHAR_CREATED, [localpeer.character_id(index).hex(), name, CREATED_MAP,
                                         len(data), data.hex()])
            elif mid == CHAR_CREATE_REQUEST:
                report(preview=mid, fields=fields)
                profession = fields[1]
                self.dress_preview(profession)
                self.send(PROFESSIONS, [CREATE_AGENT, profession, 0, 0])
            elif mid == EQUIP_COLOR:
                report(preview=mid, fields=fields)
                self.preview_dyes[fields[0]] = fields[1]
                self.dye_preview(profession, fields[0], fields[1])
            else:
                report(id=mid, fields=fields)

    def dress_preview(self, profession):
        """The preview's clothes of a profession, in the dyes chosen so far,
        put on before the profession is confirmed: the client dresses the
        preview from the inventory's equipment bag as the notice comes."""
        equip_bag, equip_size = EQUIPMENT_BAG
        if not self.preview_dressed:
            self.send(INV_CREATE, [INVENTORY, 0])
            self.send(INV_BAG, [INVENTORY, ITEM_BAG_EQUIPMENT, 0, equip_bag, equip_size, 0])
        for (item, type_, slot), composite in zip(PREVIEW_CLOTHES,
                                                  localdata.armour_ids(profession)):
            self.send(ITEM_GENERAL, [item, composite, type_, MATERIAL,
                                     self.preview_dyes.get(slot, PREVIEW_DYE), 0, 0,
                                     ITEM_FLAG_COMPOSITE | ITEM_FLAG_DYED, 0])
            if not self.preview_dressed:
                self.send(INV_PLACE, [INVENTORY, item, equip_bag, slot])
        self.preview_dressed = True
        report(preview_dressed=profession)

    def dye_preview(self, profession, slot, dye):
        """The piece of the profession's clothes on an equip slot in a new
        colour, and its equip notice; a bare slot gets no answer."""
        if not self.preview_dressed:
            return
        for (item, type_, worn_slot), composite in zip(PREVIEW_CLOTHES,
                                                       localdata.armour_ids(profession)):
            if worn_slot == slot:
                self.send(ITEM_GENERAL, [item, composite, type_, MATERIAL, dye, 0, 0,
                                         ITEM_FLAG_COMPOSITE | ITEM_FLAG_DYED, 0])
                self.send(ITEM_EQUIPPED, [item, 0])
                return

    def talk(self):
        block = self.peer.stream.take(CONNECT_BYTES)
        self.characters = localpeer.all_characters(self.settings)
        self.character = character_of(block, self.characters)
        if block[CONNECT_CHARACTER:CONNECT_CHARACTER + 16] == bytes(16):
            self.create()
            return
        if not self.character:
            report(connected=True, character=None)
            return
        report(connected=True, character=self.character["name"])
        self.peer.step({"op": "handshake"})
        self.send(MAP_INFO, self.map_fields())
        while True:
            self.wait_for_client()
            stream = self.peer.stream
            stream.need(2)
            mid = int.from_bytes(stream.buffer[:2], "little") & 0x7FFF
            if mid not in RECV:
                # Without its layout the rest of the stream cannot be read.
                report(unknown=mid)
                while self.peer.conn.recv(65536):
                    pass
                report(closed=True)
                return
            mid, fields = self.peer.recv_message()
            if self.clock is not None:
                self.tick()
            if mid == LANGUAGES:
                report(languages=fields)
                self.send(MAP_LOAD, [self.map_file, MIDDLE, 0, 0, 0, SERVER_TIME])
            elif mid == MAP_LOADED:
                self.enter()
            elif mid == MAP_LOAD_FAILED:
                report(map_load_failed=True)
            elif mid == INTERACT and fields[0] == NPC:
                report(talked=NPC_NAME)
                self.greet()
            elif mid == DIALOG_CHOICE and fields[0] == WARES_LINE:
                report(answered=fields[0])
                self.open_wares()
            elif mid == DIALOG_CHOICE and fields[0] == STORAGE_LINE:
                report(answered=fields[0])
                self.send(AGENT_NOTICE, [NPC, NOTICE_STORAGE, STORAGE_NOTICE_FLAGS])
            elif mid == DIALOG_CHOICE and fields[0] == TOURNAMENTS_LINE:
                report(answered=fields[0])
                self.send(AGENT_NOTICE, [NPC, NOTICE_TOURNAMENTS, 0])
            elif mid == TOURN_PARTIES_REQUEST:
                self.send_tournament_parties(*fields)
            elif mid == STORAGE_GOLD_MOVE:
                report(storage_gold=fields)
                self.move_storage_gold(fields[0], fields[1])
            elif mid == DIALOG_CHOICE and fields[0] == FEATS_LINE:
                report(answered=fields[0])
                self.send(AGENT_NOTICE, [NPC, NOTICE_FEAT_BOARD, FEAT_BOARD])
            elif mid == FEAT_REQUEST:
                report(feat_board=fields[0], cycle=fields[1])
                self.feat_list(fields[0], fields[1])
            elif mid in (ATTRIB_RAISE, ATTRIB_LOWER):
                self.change_attribute(mid, fields)
            elif mid in (TITLE_SHOW, TITLE_HIDE):
                # The tier of the title now shown over the player; 0: none.
                shown = fields[0] if fields and fields[0] < len(TITLES) else None
                report(title=shown)
                self.send(PLAYER_TITLE, [PLAYER, TITLES[shown][1][2] if shown is not None else 0])
            elif mid in (TRANSACT, TRANSACT_COUNTS):
                self.transact(mid, fields)
            elif mid == DIALOG_CHOICE and fields[0] >> 24 in (CHOICE_LEARN >> 24, CHOICE_UNLOCK >> 24):
                self.skill_choice(fields[0])
            elif mid == TRANSACT_QUOTE:
                self.quote(fields)
            elif mid == TRANSACT_CANCEL:
                report(quote_cancelled=fields[0])
            elif mid in BOOKS:
                self.book_request(mid, fields)
            elif mid == ITEM_USE:
                report(used=fields[0])
                if fields[0] == BOOK_ITEM:
                    self.send(BOOK_OPEN, [BOOK_ITEM, 0])
            elif mid == GUILD_REGISTER:
                report(guild_register=fields)
                self.register_guild(*fields)
            elif mid == GUILD_TABARD:
                report(guild_tabard_asked=fields)
                self.buy_cape(fields[0], fields[1:])
            elif mid == GUILD_LEAVE:
                self.leave_guild(fields[0])
            elif mid == CHAT_SEND:
                self.chat(fields[1])
            elif mid in (PARTY_INVITE_AGENT, PARTY_INVITE_PLAYER, PARTY_INVITE_NAME):
                self.invite(mid, fields)
            elif mid in (PARTY_ACCEPT, PARTY_DECLINE):
                self.answer_fellow(mid, fields[0])
            elif mid in (ITEM_MOVE, ITEM_MOVE_PART):
                self.move_item(mid, fields)
            elif mid in guildpeer.RECV:
                report(guild_request=mid, fields=fields)
                self.send(GUILD_RESULT, [fields[0], 0])
            elif mid == OBSERVABLE_GAMES_REQUEST:
                self.send_observable_games()
            elif mid in (DIALOG_CHOICE, DIALOG_BUTTON):
                report(answered=fields[0], experience=ANSWER_EXPERIENCE)
                self.say(ANSWER, [(LINE_FAREWELL, "Farewell.", VALUE_CLOSE)])
                self.send(STAT_ADD, [STAT_EXPERIENCE, ANSWER_EXPERIENCE])
            elif mid in (MOVE_DIRECTION, MOVE_TO_POINT, SYNC_POSITION):
                report(moved=mid, point=[round(as_float(v), 1) for v in fields[0]],
                       plane=fields[1])
            else:
                report(id=mid, fields=fields)


def main():
    settings = json.load(sys.stdin)
    try:
        peer = ScriptPeer(Keys(sys.argv[1], sys.argv[2]), RECV, SEND,
                          timeout=float(settings.get("timeout", 3600)),
                          encode=charpeer.encode_fields,
                          address=tuple(settings.get("listen", ["127.0.0.1", 0])))
    except OSError as error:
        print("error %s" % error, flush=True)
        return 2
    return localpeer.serve_connections(peer, GameServer(peer, settings), settings)


if __name__ == "__main__":
    sys.exit(main())
