#!/usr/bin/env python3
"""Writes the string files the local run puts into the client's archive: the
texts of the login screen, the character list and its dialogs, the error
boxes, the loading screen, the skinned controls and the game's own boxes,
and the names of the maps the local servers use, in short English words of
our own. The same texts stand in every language, so the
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
    # Login frame and its dialogs (text 1 is the blank text: an empty
    # line of the loading screen, a title left empty)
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
    # Character creation: the kind chooser, the wizard's buttons, titles,
    # state bar and pages
    27: "Back",
    28: "Next",
    379: "Create a Character",
    380: "World Character",
    382: "Player versus Player Character",
    346: "Appearance",
    347: "Body",
    348: "Chapter",
    349: "Profession",
    350: "Name",
    351: "Sex",
    360: "Choose the Appearance",
    361: "Choose the Height and Colours",
    362: "Choose a Chapter",
    364: "Choose a Profession",
    365: "Choose a Name",
    366: "Choose the Sex",
    359: "Name",
    385: "Head",
    386: "Chest",
    387: "Legs",
    388: "Hands",
    389: "Feet",
    409: "Show the helm",
    415: "Hair style",
    416: "Hair colour",
    417: "Skin",
    418: "Height",
    419: "Face",
    420: "Female",
    421: "Male",
    425: "%str1%: strikes hard up close.",
    426: "%str1%: moves unseen.",
    427: "%str1%: calls on the spirits.",
    428: "%str1%: shoots from afar.",
    429: "%str1%: heals the party.",
    430: "%str1%: commands the dead.",
    431: "%str1%: bends the mind.",
    432: "%str1%: wields the elements.",
    31546: "%str1%: fights with a spear.",
    31547: "%str1%: guards with a shield.",
    438: "Drag with the right button to turn the camera.",
    41844: "Prologue",
    41845: "First Tale",
    41846: "Second Tale",
    41847: "Third Tale",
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
    # Error boxes: the box around a text and its number, its button, the
    # server's address and territory, restrictions, and one text per error
    # code the servers and the login library give. (The servers' own codes
    # carry no meaning the client knows; their texts say what can be said.)
    23: "OK",
    1240: "%str1%\n\nError %str2%",
    1241: "%str1%\n\nServer: %str2%",
    38864: "%str1%\n\nServer: %str2%, then %str3%",
    17: "the server's address",
    1295: "Your territory is %str1%; %str2% serves another.",
    1296: "Your territory is %str1%; %str3% (%str2%) serves another.",
    1272: "That did not work. When signing in, check the account name and the password.",
    1243: "The server cannot take this request now.",
    1244: "The server refused this request.",
    1245: "This account cannot do that.",
    1246: "The server asks whether to go on. Go on?",
    1247: "The request timed out.",
    1248: "The character was not found.",
    1249: "That name is taken.",
    1250: "That name is not allowed.",
    1251: "The account has no free character slot.",
    1252: "The name was refused.",
    1253: "The login server cannot be reached. Check the network connection, or try "
          "again later.",
    1254: "This character needs a new name before it can play.",
    1255: "The account is in use elsewhere.",
    1256: "The server is full. Try again later.",
    1257: "The connection to the server was lost.",
    1258: "The login server refused the sign-in.",
    1259: "The account is not yet active.",
    1260: "The account details could not be changed.",
    1261: "The account has been closed.",
    1262: "The server could not do that.",
    1263: "The server is being updated. Try again later.",
    1264: "No login server is known. Check the client's settings.",
    1265: "The client is out of date. Start it again to update it.",
    1266: "The character is busy.",
    1267: "The character is in another game.",
    1268: "That would exceed a limit of the account.",
    1269: "The guild refused the request.",
    1270: "%str1% refused.",
    1271: "The account is suspended.",
    1273: "%str1% is not a valid name.",
    1274: "That name is too short.",
    1275: "That name is too long.",
    1277: "%str1% is not known.",
    1278: "%str1% is already there.",
    1279: "The game is not available in this region.",
    1280: "The account has no access to this game.",
    1281: "The account's payment needs attention.",
    1282: "The character cannot be played now.",
    1283: "The request was not understood.",
    1284: "The server dropped the request.",
    1288: "Too many attempts. Wait a while.",
    1289: "The account is locked.",
    1290: "The account is locked by its owner.",
    1291: "The account has been moved.",
    1297: "The character is on another server.",
    1298: "The map is not available.",
    1299: "The district is full.",
    1300: "The district is closed.",
    1302: "The character is not ready.",
    1305: "The password must change.",
    1306: "The account needs a check of its address.",
    1307: "The account is closed for good.",
    1308: "The account is closed for good.",
    1309: "The account is closed for good.",
    1310: "The account is closed for good.",
    1311: "The account is closed for good.",
    1312: "The account is closed for good.",
    1313: "The account is closed for good.",
    1314: "The account is closed for good.",
    1315: "The account is closed for good.",
    81870: "The account is closed for good.",
    81874: "The account is closed for good.",
    81875: "The account is closed for good.",
    88053: "The account is closed.",
    31412: "the account's page",
    31413: "See %str1%.",
    41983: "The store is closed.",
    47358: "The game server ended the connection.",
    59815: "The account's trial has ended.",
    61773: "The account needs a new agreement.",
    81475: "The account is not verified.",
    81862: "the account's page",
    81864: "the account's page",
    81871: "The account must be unlocked first.",
    81872: "The account is held. See %str1%.",
    81873: "The account needs a parent's consent. See %str1%.",
    81877: "for a while",
    82873: "The account is under review.",
    85985: "The account is held for %num1% hours.",
    87738: "%str1% cannot be used.",
    88054: "%str1% is taken.",
    89055: "Sign in on the account's page first.",
    99707: "The account service cannot be reached.",
    99708: "%str1%",
    79423: "The account is held %str1%: %num1% hours.",
    40825: "The store has nothing to sell.",
    41252: "The store cannot be reached.",
    # Territories
    2575: "International",
    2576: "America",
    2577: "Asia",
    2578: "Europe",
    2579: "China",
    2580: "Korea",
    2581: "Japan",
    100298: "none",
    # Game: reconnecting, the language refused, the world's own questions
    47342: "The connection to the game server was lost. Reconnect?",
    47343: "Reconnecting did not work. Try again?",
    47344: "Sign in again to go on.",
    1382: "The game server does not offer the language %str1%.",
    7: "\n",
    58772: "Go back to the character list?",
    1145: "Quit the game?",
    87737: "Log out?",
    68604: "This link leaves the game: %str1%",
    68605: "Do not ask again",
    69099: "The page is written by players.",
    31476: "You have played for %num1% minutes.",
    31477: "You have played for %num1% minutes. Time for a rest?",
    # The loading screen and the skinned controls
    680: "Loading...",
    681: "Loading: %num1% KB (%num2% KB a second)",
    682: "Loading: %num1%.%num2% MB (%num3% KB a second)",
    683: "Unpacking...",
    684: "Preparing the map...",
    685: "Almost there...",
    686: "%num1% files to go",
    1130: "%str1%:%str2%",
    # The mission status, the experience bar and the announcement
    821: "Level %num1%",
    822: "Attribute points",
    823: "Announcement",
    1210: "Enter",
    31895: "%str1%:%str2%:%str3%",
    31896: "%str2%:%str3%",
    59834: "Waiting for %str1% to start the mission",
    63139: "Tournament",
    # The party window and its buttons
    1207: "Party",
    52068: "Party (%num1% of %num2%)",
    1221: "(%num1%)",
    51862: "Pets",
    56559: "Allies",
    1209: "Remove",
    1211: "Cancel the invitation",
    1212: "Leave",
    39942: "Leave the party",
    51805: "Only the hero's owner can remove a hero",
    51806: "Only the party leader can remove members",
    1219: "Accept",
    1220: "Decline",
    61769: "Party mode on",
    64897: "Party mode off",
    57810: "Search",
    52266: "Party Search",
    # The observable games
    827: "Observe",
    # (with how long ago, in the guild texts' words of 1635 to 1642)
    829: "Started %str1%",
    831: "Choose a game to watch",
    832: "There are no games to watch right now.",
    828: "Follow",
    743: "Observer options",
    744: "Observed parties",
    1234: "Choose another team",
    50511: "Observing the next game in",
    50512: "Observe automatically",
    833: "versus",
    834: "(no opponent)",
    835: "%str1% vs. %str2%",
    2663: "Special Events",
    2664: "Guild Battles",
    2665: "Team Battles",
    2666: "Group Battles",
    2667: "Tournament Games",
    2668: "Practice Games",
    2669: "Ladder Games",
    65454: "Mixed Battles",
    69103: "Large Battles",
    69104: "Other Games",
    2670: "Event %num1%",
    # The score chart's kinds
    53736: "Overall",
    53227: "Fights",
    53228: "Objectives",
    # The party search window
    57768: "Add",
    57765: "Add",
    39926: "Whisper",
    77606: "Travel",
    53637: "Advertise",
    57316: "Description",
    52135: "Advertise your party to the others in this map",
    57318: "Only the leader (%str1%) can advertise the party",
    57782: "Group A",
    57784: "Group B",
    57785: "Group C",
    57786: "Group D",
    57833: "Group E",
    57317: "%str1% advertises the party: %str2%",
    57764: "%str1% advertises the party",
    57884: "%str1% (%num1%)",
    57885: "%str1% (%num1% of %num2%)",
    52140: "Parties",
    52139: "Heroes",
    52138: "Henchmen",
    57829: "Show parties of every language",
    57769: "Choose heroes to add to your party",
    57766: "Choose henchmen to add to your party",
    57767: "Only the leader (%str1%) can add henchmen",
    57760: "In party",
    1222: "%str1% %str2%",
    4: "%num1%",
    # The world map's title and buttons, the travel panel's
    2: " - ",
    40: "Close",
    687: "Travel",
    688: "%str1%",
    697: "Ports",
    698: "World Map",
    # The map window's title: alone, and with the map's name
    699: "Map",
    55784: "%str1% - %str2%",
    # The quest log, its groups and details, and the local world's quests
    1116: "Quests",
    1117: "Abandon",
    1118: "Abandon this quest?",
    1119: "Quests can be abandoned in an outpost only.",
    1120: "Quest Log",
    1121: "%str1% (primary)",
    1122: "Mission objectives",
    1123: "Here: %str1%",
    1124: "Primary quests",
    1125: "%str1%",
    1126: "Location: %str1%",
    1127: "Location: %str1%, %str2%",
    1128: "Quest Details",
    71288: "%str1% (story)",
    73947: "This quest cannot be abandoned.",
    99720: "Ring the Bells",
    99721: "The Lost Lamp",
    99722: "Old Town",
    99723: "By the east gate",
    99724: "The bell tower",
    # Clock and dates (day.month.year is the friends texts' 1630)
    1632: "AM",
    1633: "PM",
    1634: "%str1%:%str2% %str3%",
    100275: "%str1%:%str2%",
    61774: "%num3%/%num2%/%num4%",
    # Tournament window: list, detail and parties page
    63120: "Tournaments",
    59773: "Tournaments of the realm",
    59774: "View",
    65453: "Registered",
    61756: "%str1% - %str2%",
    62465: "When: %str1%",
    59861: "%str2% from %str1% to %str3%",
    59862: "Next round %str2% at %str1%",
    59879: "Rounds all day",
    69946: "Entry: %num1% %str1%",
    59135: "Tournament Ticket",
    59856: "Parties of %num1%, at most %num2% to an instance",
    61748: "Guild teams of %num1%, at most %num2% to a guild",
    63452: "Places that win a prize: %num1%",
    59860: "Parties",
    59858: "Registered parties",
    73505: "%str1%",
    63454: "Instance %num1%",
    63059: "Instance %num1%",
    63060: "Instance %num1% (yours)",
    64051: "By opponent",
    64053: "By rank",
    64052: "Listed by opponent",
    64054: "Listed by rank",
    59851: "No.",
    61754: "Status",
    59852: "Record",
    59853: "Rating",
    59850: "Party",
    59849: "Guild",
    61752: "Place in the instance",
    61755: "How the party stands",
    61753: "Wins, losses and draws",
    61751: "The party's rating",
    61750: "The party's name",
    61749: "The party's guild",
    73507: "Parties",
    73508: "Still competing",
    73509: "All parties",
    2654: "%str1% [%str2%]",
    61757: "%str1% (seed %num1%)",
    64873: "%str1%",
    63455: "-",
    59857: "%num1%-%num2%-%num3%",
    59855: "%num1%.%str1%",
    61760: "Waiting",
    61761: "Playing",
    61762: "Won the round",
    61763: "Bye",
    63121: "Out",
    63126: "Withdrawn",
    61764: "Eliminated",
    61765: "Champion",
    63123: "Late",
    63122: "Absent",
    63125: "Disqualified",
    63247: "Finished",
    61758: "No parties have registered.",
    61759: "No parties are left in this instance.",
    99760: "Lantern Cup",
    99761: "Harbour Open",
    99762: "Ember Trials",
    99763: "Four rounds of party battles on the lantern square.",
    99764: "Guild teams meet at the harbour all month.",
    # The local shop's products: title, subtitle and description each
    99920: "Starter Pack",
    99921: "Two skills and a travel bag",
    99922: "A bag of supplies and two skills to begin any journey.",
    99923: "Adventure Pack",
    99924: "Four more characters",
    99925: "Opens the next campaign and adds four character slots.",
    99926: "Character Slot",
    99927: "One more character",
    99928: "Lets the account hold one more character.",
    99929: "Storage Chest",
    99930: "More room for items",
    99931: "Adds a page of storage shared by every character.",
    # An item's name from its base name (str1), prefix and suffix (str2,
    # str3 in the order given), with its stack's size when counted; the
    # dyed forms read the same. The wrappers colour a name by its rarity.
    2352: "%str2% %str1%",
    2353: "%str2% %str1% %str3%",
    2354: "%str2% %str1% %str3%",
    2355: "%str1% %str2%",
    2356: "%str1% %str2%",
    2357: "%num1% %str1%",
    2358: "%num1% %str2% %str1%",
    2359: "%num1% %str2% %str1% %str3%",
    2360: "%num1% %str2% %str1% %str3%",
    2361: "%num1% %str1% %str2%",
    2362: "%num1% %str1% %str2%",
    2365: "<c=@ItemBasic>%str1%</c>",
    2367: "<c=@ItemCommon>%str1%</c>",
    2368: "<c=@ItemUncommon>%str1%</c>",
    2370: "<c=@ItemRare>%str1%</c>",
    2371: "<c=@ItemUnique>%str1%</c>",
    65820: "<c=@ItemUniquePvp>%str1%</c>",
    # The options window: its build line, tabs and buttons
    1346: "Build %num1% %str1%",
    38697: "General",
    38700: "Graphics",
    38701: "Sound",
    38699: "Keys",
    38698: "Layout",
    22: "Restore Defaults",
    30: "Revert",
    # The general page: header, lists and their items, boxes and sliders
    38702: "General Options",
    73953: "Show the age ratings",
    1377: "Text language",
    56290: "Voice language",
    56291: "Same as the text",
    71289: "%str1% (%str2%)",
    40930: "%str1% is not available yet.",
    1378: "Chat filter",
    1379: "Off",
    1380: "Mild",
    1381: "Strict",
    78873: "Clock",
    78874: "12 hours",
    78875: "24 hours",
    78876: "Off",
    1393: "Walk by clicking the ground",
    1394: "Invert the mouse",
    1415: "Run by tapping a walk key twice",
    78871: "Lock the compass",
    1392: "Act by clicking a target",
    73529: "Target foes automatically",
    73530: "Target others automatically",
    1405: "Highlight the target",
    55111: "Keep windows open on Escape",
    55110: "No tips on skill keys",
    76863: "Short skill descriptions",
    100269: "Only friends may whisper",
    100271: "Times in the chat",
    100286: "Collapse the bags",
    100287: "Show the rarity of items",
    1476: "Show the names of others",
    1478: "Show the name of the target",
    78225: "Fade names with distance",
    55297: "No tips on skill effects",
    56289: "Show the names of skills used",
    31686: "Damage text size",
    100272: "Field of view",
    100273: "Camera speed",
    # The graphics page and its advanced dialog
    1349: "Graphics Options",
    1350: "Resolution",
    1351: "Windowed",
    78864: "Borderless window",
    100267: "Full window",
    1352: "Full screen %str1%",
    1353: "Refresh rate",
    1354: "%num1% Hz",
    1355: "Default",
    1356: "The graphics mode could not be set.",
    1357: "Quality",
    1358: "Low",
    1359: "High",
    1360: "None",
    1361: "Low",
    1362: "Medium",
    1363: "High",
    100268: "Highest",
    1364: "Antialiasing",
    1395: "Interface size",
    1397: "Small",
    1396: "Normal",
    1398: "Large",
    1399: "Larger",
    1373: "Keep these graphics settings?",
    1374: "Keep",
    1366: "Advanced Graphics",
    1367: "Detect",
    1368: "Brightness",
    1369: "Wait for the screen",
    1370: "Interface: %str1%",
    1372: "OpenGL",
    1365: "Post-processing",
    73189: "Sharper textures",
    94122: "Render at screen size",
    78869: "No distant detail drop",
    1388: "Terrain",
    1389: "Low",
    1390: "Medium",
    1391: "High",
    1383: "Reflections",
    1384: "None",
    1385: "Terrain",
    1386: "Terrain and sky",
    1387: "All",
    1406: "Textures",
    1407: "Low",
    1408: "Medium",
    1409: "High",
    1400: "Shadows",
    1401: "None",
    1402: "Low",
    1403: "Medium",
    1404: "High",
    100274: "Highest",
    44168: "Shaders",
    44169: "Low",
    44170: "Medium",
    44171: "High",
    78865: "Frame rate limit",
    78866: "30 a second",
    78867: "60 a second",
    78868: "The screen's rate",
    # The sound page
    1410: "Sound Options",
    78870: "Master volume",
    1413: "Music",
    1411: "Surroundings",
    1412: "Effects",
    38705: "Voices",
    38706: "Interface",
    50543: "Mute when in the background",
    1414: "Left: faster",
    50541: "Right: clearer",
    50542: "Sound quality",
    38707: "Hardware 3D sound",
    38708: "Reverb",
    83476: "Stereo speakers",
    83470: "Output: %str1%",
    83471: "Unknown",
    83472: "Stereo",
    83473: "Headphones",
    83474: "Surround",
    83475: "Mono",
    # The languages' names in the language lists
    2563: "English",
    2564: "Korean",
    2565: "French",
    2566: "German",
    2567: "Italian",
    2568: "Spanish",
    2569: "Chinese (Traditional)",
    2570: "Chinese (Simplified)",
    57795: "Japanese",
    44179: "Polish",
    58781: "Russian",
    2572: "Other",
}
# The store's reasons for refusing a purchase, in runs of text ids: the box
# shows the reason's number beside the text.
STORE_REASON_RUNS = [  # first text id, count
    (39379, 8), (39388, 13), (38529, 1), (39401, 10), (39411, 14), (39425, 21),
    (40463, 1), (39446, 6), (38534, 2), (39452, 2), (39372, 5), (39454, 2), (39377, 1),
    (39456, 2), (39378, 1), (39458, 17), (39387, 1), (39475, 14), (40833, 1), (78168, 1),
    (77601, 2), (77643, 1), (58887, 1), (68153, 1), (81086, 11), (81326, 48),
    (81374, 12), (81386, 2), (81388, 31), (81419, 7), (81426, 25), (81451, 15),
    (81466, 7)]
# The names of the special events a game can be part of (event types 1 to
# 24), by the text ids the observer windows name them with.
EVENT_TYPE_TEXTS = [2684, 2685, 2686, 2687, 2688, 2689, 2690, 2691, 2692, 2693, 2694, 2695,
                    2696, 34457, 59961, 59960, 59959, 59958, 59957, 59966, 59965, 59964,
                    59963, 59962]
EVENT_TYPE_NAMES = ["Spring Cup", "Summer Cup", "Autumn Cup", "Winter Cup", "Harvest Games",
                    "Lantern Games", "Frost Games", "River Games", "Hill Games",
                    "Grand Melee", "Open Duels", "Midsummer Fair", "New Year Games",
                    "Founders' Day"] + ["Cup Round %d" % n for n in range(1, 11)]
TEXTS.update(zip(EVENT_TYPE_TEXTS, EVENT_TYPE_NAMES))

for first, count in STORE_REASON_RUNS:
    for k in range(count):
        TEXTS.setdefault(first + k, "The store refused the purchase.")

# Names of the maps the local run's servers use, by the name text id of
# each map's record in the client's mission table.
MAP_NAMES = {0: "Lantern Hill"}
MISSION_TABLE = "s_missionClientData"
MISSION_WORD_NAME = 29


# The countries of the store's address pages, by their two-letter codes;
# a row of the client's address table shows the name of its code.
COUNTRY_TABLE = "s_countryName"
ADDRESS_SOURCE = os.path.join(HERE, "..", "yv", "const", "programmer", "constaddress.cpp")
COUNTRY_NAMES = {
    "AD": "Andorra", "AE": "United Arab Emirates", "AF": "Afghanistan",
    "AG": "Antigua and Barbuda", "AL": "Albania", "AM": "Armenia",
    "AN": "Netherlands Antilles", "AO": "Angola", "AR": "Argentina", "AT": "Austria",
    "AU": "Australia", "AW": "Aruba", "AZ": "Azerbaijan", "BA": "Bosnia and Herzegovina",
    "BB": "Barbados", "BD": "Bangladesh", "BE": "Belgium", "BF": "Burkina Faso",
    "BG": "Bulgaria", "BH": "Bahrain", "BI": "Burundi", "BJ": "Benin", "BM": "Bermuda",
    "BN": "Brunei", "BO": "Bolivia", "BR": "Brazil", "BS": "Bahamas", "BW": "Botswana",
    "BY": "Belarus", "BZ": "Belize", "CA": "Canada", "CG": "Congo", "CH": "Switzerland",
    "CI": "Ivory Coast", "CL": "Chile", "CM": "Cameroon", "CN": "China", "CO": "Colombia",
    "CR": "Costa Rica", "CU": "Cuba", "CV": "Cape Verde", "CY": "Cyprus",
    "CZ": "Czech Republic", "DE": "Germany", "DJ": "Djibouti", "DK": "Denmark",
    "DM": "Dominica", "DO": "Dominican Republic", "DZ": "Algeria", "EC": "Ecuador",
    "EE": "Estonia", "EG": "Egypt", "ES": "Spain", "ET": "Ethiopia", "FI": "Finland",
    "FJ": "Fiji", "FK": "Falkland Islands", "FO": "Faroe Islands", "FR": "France",
    "GA": "Gabon", "GB": "United Kingdom", "GD": "Grenada", "GF": "French Guiana",
    "GH": "Ghana", "GI": "Gibraltar", "GL": "Greenland", "GM": "Gambia", "GN": "Guinea",
    "GP": "Guadeloupe", "GR": "Greece", "GT": "Guatemala", "GY": "Guyana",
    "HK": "Hong Kong", "HN": "Honduras", "HR": "Croatia", "HT": "Haiti", "HU": "Hungary",
    "ID": "Indonesia", "IE": "Ireland", "IL": "Israel", "IN": "India", "IQ": "Iraq",
    "IR": "Iran", "IS": "Iceland", "IT": "Italy", "JM": "Jamaica", "JO": "Jordan",
    "JP": "Japan", "KE": "Kenya", "KG": "Kyrgyzstan", "KH": "Cambodia",
    "KN": "Saint Kitts and Nevis", "KP": "North Korea", "KR": "South Korea",
    "KW": "Kuwait", "KY": "Cayman Islands", "KZ": "Kazakhstan", "LA": "Laos",
    "LB": "Lebanon", "LC": "Saint Lucia", "LI": "Liechtenstein", "LK": "Sri Lanka",
    "LS": "Lesotho", "LT": "Lithuania", "LU": "Luxembourg", "LV": "Latvia", "LY": "Libya",
    "MA": "Morocco", "MC": "Monaco", "MD": "Moldova", "ME": "Montenegro",
    "MG": "Madagascar", "MK": "North Macedonia", "MM": "Myanmar", "MN": "Mongolia",
    "MO": "Macau", "MQ": "Martinique", "MR": "Mauritania", "MT": "Malta",
    "MU": "Mauritius", "MV": "Maldives", "MW": "Malawi", "MX": "Mexico", "MY": "Malaysia",
    "MZ": "Mozambique", "NA": "Namibia", "NC": "New Caledonia", "NE": "Niger",
    "NG": "Nigeria", "NI": "Nicaragua", "NL": "Netherlands", "NO": "Norway", "NP": "Nepal",
    "NZ": "New Zealand", "OM": "Oman", "PA": "Panama", "PE": "Peru",
    "PF": "French Polynesia", "PG": "Papua New Guinea", "PH": "Philippines",
    "PK": "Pakistan", "PL": "Poland", "PR": "Puerto Rico", "PT": "Portugal",
    "PY": "Paraguay", "QA": "Qatar", "RO": "Romania", "RS": "Serbia", "RU": "Russia",
    "RW": "Rwanda", "SA": "Saudi Arabia", "SC": "Seychelles", "SD": "Sudan",
    "SE": "Sweden", "SG": "Singapore", "SI": "Slovenia", "SK": "Slovakia",
    "SM": "San Marino", "SN": "Senegal", "SO": "Somalia", "SR": "Suriname",
    "SV": "El Salvador", "TD": "Chad", "TG": "Togo", "TH": "Thailand", "TJ": "Tajikistan",
    "TM": "Turkmenistan", "TN": "Tunisia", "TO": "Tonga", "TR": "Turkey",
    "TT": "Trinidad and Tobago", "TV": "Tuvalu", "TW": "Taiwan", "TZ": "Tanzania",
    "UA": "Ukraine", "UG": "Uganda", "UM": "US Minor Outlying Islands",
    "US": "United States", "UY": "Uruguay", "UZ": "Uzbekistan", "VA": "Vatican City",
    "VC": "Saint Vincent", "VE": "Venezuela", "VN": "Vietnam", "VU": "Vanuatu",
    "YE": "Yemen", "YT": "Mayotte", "ZA": "South Africa", "ZM": "Zambia", "ZW": "Zimbabwe",
}


def country_codes(path=ADDRESS_SOURCE):
    """The two-letter code of each row of the client's address table."""
    with open(path, encoding="utf-8") as f:
        found = re.search(r"s_countryCode\[[^]]*\] = \{(.*?)\};", f.read(), re.S)
    if not found:
        raise ValueError("no country codes in " + path)
    return re.findall(r'u"(\w\w)"', found.group(1))


def country_name_texts(path=CONST_TABLES, source=ADDRESS_SOURCE):
    """{text id: name} of the countries, a row's text id from the client's
    country name table."""
    ids = [row[0] for row in table_rows(COUNTRY_TABLE, path)]
    codes = country_codes(source)
    if len(ids) != len(codes):
        raise ValueError("%d country names but %d codes" % (len(ids), len(codes)))
    return {text_id: COUNTRY_NAMES[code] for text_id, code in zip(ids, codes)
            if code in COUNTRY_NAMES}


def record(text):
    body = text.encode("utf-16-le")
    return struct.pack("<HHBB", 6 + len(body), 0, 16, 0) + body


def string_file(texts, index):
    first = index * STRINGS_PER_FILE
    return b"".join(record(texts.get(text_id, ""))
                    for text_id in range(first, first + STRINGS_PER_FILE))


def table_rows(table, path=CONST_TABLES):
    """[[the numbers of each row]] of one of the client's constant tables,
    its made rows made as the client's build makes them."""
    rows = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "table" and words[2] == table:
                rows, count = [], int(words[3])
            elif rows is None:
                continue
            elif words[0] == "row":
                rows.append(" ".join(words[1:]))
            elif words[0] == "synth":
                rules, upto = words[1:], count
                if rules[0].startswith("upto="):
                    upto, rules = int(rules[0][5:]), rules[1:]
                rows += [" ".join(constgen.expand(rule, table, r, c)
                                  for c, rule in enumerate(rules))
                         for r in range(len(rows), upto)]
            elif words[0] == "end":
                break
    if rows is None:
        raise ValueError("no table " + table)
    return [[int(n) for n in re.findall(r"\d+", row)] for row in rows]


def language_file_ids(path=CONST_TABLES):
    """[[file id of each string file] per language]."""
    return table_rows(FILE_ID_TABLE, path)


def map_name_texts(path=CONST_TABLES):
    """{text id: name} of MAP_NAMES."""
    rows = table_rows(MISSION_TABLE, path)
    return {rows[map_id][MISSION_WORD_NAME]: name for map_id, name in MAP_NAMES.items()}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    texts = dict(TEXTS)
    texts.update(map_name_texts())
    texts.update(country_name_texts())
    if any(len(record(text)) > 0xFFFF for text in texts.values()):
        raise ValueError("a text is too long for its record")
    file_ids = language_file_ids()
    # The client binds a language's files in order, file k holding text ids
    # from k * STRINGS_PER_FILE on; a text id past the last file has no
    # string file to go into, and the client shows it empty.
    files = min(len(ids) for ids in file_ids)
    beyond = sorted(text_id for text_id in texts if text_id // STRINGS_PER_FILE >= files)
    if beyond:
        sys.stderr.write("localtext: %d text ids lie past the %d string files of a "
                         "language (%d to %d); the client cannot show them\n"
                         % (len(beyond), files, beyond[0], beyond[-1]))
    indexes = sorted({text_id // STRINGS_PER_FILE for text_id in texts} - {
        text_id // STRINGS_PER_FILE for text_id in beyond})
    for ids in file_ids:
        for index in indexes:
            with open(os.path.join(argv[1], str(ids[index])), "wb") as f:
                f.write(string_file(texts, index))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
