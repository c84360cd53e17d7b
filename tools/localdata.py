#!/usr/bin/env python3
"""Writes the data the local run puts into the client's archive: the forms
that size the shell's frames, the skin of the game UI's controls, the
loading-screen art, the icons' overlays, the items' icons, the NPC
dialog's and the commanders' icons, the icons of the skills a local game
server puts on the bar, the map picture and the ground's footprints, the
compass's art with the local map's picture, the world map's own textures and its small
world, the font's glyph ranges, the string files of the screens' texts, a
composite data file and the models a character preview is built from.
Everything comes from the project's own generators; nothing is taken from
outside but the glyphs, rendered from a font Debian ships under a free
licence.

    localdata.py OUTDIR [FONTGEN]

FONTGEN is the build's font renderer (tools/fontgen), by default the one in
the build folder OUTDIR lies in.

OUTDIR/files holds files named after their archive file ids, for stream 0;
OUTDIR/models holds the models, ready to load, for stream 2 (tools/arcput
puts both into an archive).

Every profession of group 0 has the same pieces for either sex: a
skeleton, a face, hair and four body parts, boxes of tools/localmodels.py
with textures of their own, the body's in the colours of one of a few
palettes. The clothes a game server dresses a character in are items of
their own: each paints its cloth into the composite's armour target and is
dyed there through a mask. The pre-game scene's models and their textures
come from there too.
"""

import json
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "mdlgen"))
import compositedata  # noqa: E402
import friendsgen  # noqa: E402
import guildgen  # noqa: E402
import localmodels  # noqa: E402
import localtext  # noqa: E402
import mdlgen  # noqa: E402
import uichargen  # noqa: E402
import uichatgen  # noqa: E402
import uiicongen  # noqa: E402
import gmctlgen  # noqa: E402
import gmcompassgen  # noqa: E402
import worldmapgen  # noqa: E402
import gmstatusgen  # noqa: E402
import observegen  # noqa: E402
import gmctlcardgen  # noqa: E402
import gmskbargen  # noqa: E402
import gmskeffectgen  # noqa: E402
import gmstartmenugen  # noqa: E402
import gmsmallgen  # noqa: E402
import gmskdeckgen  # noqa: E402
import gmdollgen  # noqa: E402
import actgen  # noqa: E402
import atgen  # noqa: E402
import gmitemgen  # noqa: E402
import gmitemicongen  # noqa: E402
import gmdyegen  # noqa: E402
import partygen  # noqa: E402
import gmmissiongen  # noqa: E402
import gmgoldgen  # noqa: E402
import invwingen  # noqa: E402
import invstoragegen  # noqa: E402
import gmcmdgen  # noqa: E402
import maptaggen  # noqa: E402
import charcreategen  # noqa: E402
import charcreatepagegen  # noqa: E402
import uiloadgen  # noqa: E402
import uiskingen  # noqa: E402
import vendorgen  # noqa: E402
import vnunlockgen  # noqa: E402
import bookgen  # noqa: E402
import bookciphergen  # noqa: E402
import pregametones  # noqa: E402
import vnguildgen  # noqa: E402
import inventorygen  # noqa: E402
import invsalvagegen  # noqa: E402
import templategen  # noqa: E402
import pvpitemgen  # noqa: E402
import storebackdropgen  # noqa: E402
import storegen  # noqa: E402
import attribgen  # noqa: E402
import creditsgen  # noqa: E402
import atngen  # noqa: E402
import battleguidegen  # noqa: E402
import scorefontgen  # noqa: E402

COMPOSITE_DATA_FILE = 13290
FORMS_FILE = 96337
# The forms the shell binds: the screen holds the UI root and the root
# holds the game frame, each over the whole of its parent. The character
# list keeps its account's buttons in the header, the info panel and the
# sort order on the left, the play, create, rename and delete buttons on
# the right and the row of cards along the bottom. The loading screen
# names its map across the top and the map server's address low on the
# right, over the banner; the other screens place their own children. The
# game view (one form for each of its three sections) keeps its skill bar
# low in the middle, the weapon sets to its right and the bundle button
# above it, the health, energy and experience bars low on the left, the
# target top left, the mission status at the top and the mission's
# progress bars low on the right, and the compass in the upper right
# corner.
GM_VIEW_FORM = """DefSize=1024,768
SkillBar=320,704,384,48,B
Effects=320,660,384,40,B
SkillWarmup=392,624,240,28,B
SkillUpkeep=8,8,320,40,LT
SkillMonitor=824,280,192,220,R
Chat=8,476,440,220,LB
StartMenuBar=0,736,48,32,LB
WeaponBar=712,708,176,44,B
Bundle=452,612,120,28,B
LevelProgress=56,748,256,12,LB
MissionStatus=312,8,400,240,T
MissionProgress=744,520,272,140,RB
Compass=788,8,228,251,RT
Target=8,56,300,60,LT
StatHealth=56,704,256,18,LB
StatEnergy=56,726,256,18,LB
Book=256,139,512,490
"""
# The creation wizard (one form for each of its states): the bar of the
# states across the top with the state's title under it, the pages between,
# Back or Cancel low on the left, Next or Create low on the right.
CHAR_CREATE_FORM = """DefSize=1024,768
State=212,8,600,40,T
StateTitle=312,56,400,32,T
Chapter=0,96,1024,560,LRTB
Profession=0,96,1024,560,LRTB
Sex=0,96,1024,560,LRTB
Appearance=16,96,380,600,LTB
BodyScale=640,96,96,600,RTB
ItemColor=16,96,360,600,LTB
Name=312,650,400,56,B
CameraHelp=840,96,168,220,RT
Doll=0,0,1,1,LT
StateCancel=24,712,160,36,LB
StatePrev=24,712,160,36,LB
StateNext=840,712,160,36,RB
StateCreate=840,712,160,36,RB
"""
CHAR_CREATE_STATES = ["ChapterSelection", "Profession", "Sex", "Appearance", "Body", "Name"]
# The creation preview's download line low on the left. The creation
# wizard's dye pickers: one under another, each with its
# label above it; a picker shows the item on the left, the swatches to its
# right and, for the head, the show-helm box under the swatches. Without a
# helm dye the head picker has no swatches, and the box takes their place.
CHAR_CREATE_DYE_GROUP = """DefSize=280,640
HeadLabel=8,8,264,22,LT
Head=8,30,264,96,LT
TorsoLabel=8,132,264,22,LT
Torso=8,154,264,96,LT
LegsLabel=8,256,264,22,LT
Legs=8,278,264,96,LT
HandsLabel=8,380,264,22,LT
Hands=8,402,264,96,LT
FeetLabel=8,504,264,22,LT
Feet=8,526,264,96,LT
"""
CHAR_CREATE_DYE_FORMS = """
[CharCreate-Doll]
DefSize=1024,768
Download=16,724,420,28,LB
[CharCreate-ItemColorGroup]
""" + CHAR_CREATE_DYE_GROUP + """
[CharCreate-ItemColorGroupNoHelmColor]
""" + CHAR_CREATE_DYE_GROUP + """
[CharCreate-ItemColorPick]
DefSize=264,96
ItemIcon=4,4,56,64,LT
Colors=68,4,192,64,LT
[CharCreate-ItemColorPickHead]
DefSize=264,96
ItemIcon=4,4,56,64,LT
Colors=68,4,192,64,LT
ShowHead=68,70,192,22,LT
[CharCreate-ItemColorNoHelmColor]
DefSize=264,96
ItemIcon=4,4,56,64,LT
ShowHead=68,4,192,22,LT
"""
# The store: the logo high on the left, the top bar across the top, the
# navigation bar under it and the pages between; Back or Cancel low on the
# left, Next low on the right, the warning line between them. Each page's
# form repeats what every page shares.
STORE_SHARED = """DefSize=1024,768
Logo=16,8,256,64,LT
TopBar=0,76,1024,8,LRT
Warning=312,720,400,24,B
BtnPrev=24,712,160,36,LB
BtnCancel=24,712,160,36,LB
BtnShopPrev=24,712,160,36,LB
BtnNext=840,712,160,36,RB
"""
STORE_FORMS = {
    "Store-Base": """NavBar=0,88,1024,48,LRT
StartPage=64,152,896,540,LRTB
Promo=64,152,896,540,LRTB
Categories=64,152,200,540,LTB
Store=280,152,680,540,LRTB
Confirm=160,96,704,600,TB
""",
    "Store-Checkout": """Checkout=64,96,896,600,LRTB
CheckoutNext=840,712,160,36,RB
""",
    "Store-CreateNew": """CreateNew=160,96,704,600,TB
CreateLogin=160,96,704,600,TB
NewNext=840,712,160,36,RB
""",
    "Store-Link": """LinkExisting=260,160,504,440,TB
LoginNext=840,712,160,36,RB
""",
    "Store-PhonePay": """PhonePayment=160,96,704,600,TB
""",
}
STORE_FORM_TEXT = "".join("[%s]\n%s%s\n" % (name, STORE_SHARED, own)
                          for name, own in STORE_FORMS.items())
FORMS = """[SCREEN]
DefSize=1024,768
Root=0,0,1024,768,LRTB

[UiRoot]
DefSize=1024,768
Game=0,0,1024,768,LRTB

[UiCharSelect]
DefSize=1024,768
SlotCount=24,24,320,20,LT
EditAcct=744,18,130,28,RT
Logout=884,18,120,28,RT
Store=604,18,130,28,RT
Info=24,96,240,144,LT
Sort=24,300,240,24,LT
StatusOverride=844,392,160,24,RB
Play=844,424,160,36,RB
PlayNoChar=844,424,160,36,RB
CharCreate=844,470,160,28,RB
CharCreateNoChar=844,470,160,28,RB
CharRename=844,506,78,28,RB
CharDelete=926,506,78,28,RB
Selector=0,568,1024,200,LRB

[CharCreate-PvpPvm]
DefSize=1024,768
Title=312,96,400,32,T
Back=24,712,160,36,LB
Next=840,712,160,36,RB

""" + "".join("[CharCreate-State%s]\n%s\n" % (state, CHAR_CREATE_FORM)
              for state in CHAR_CREATE_STATES) + """[Loading]
DefSize=1024,768
Mission=212,48,600,40,LRT
ServerIp=804,716,200,20,RB

[GmView]
""" + GM_VIEW_FORM + """
[GmView-Windowed]
""" + GM_VIEW_FORM + """
[GmView-FullScreen]
""" + GM_VIEW_FORM + """
[GmCtlSkList-Description-Tag]
DefSize=300,145
ImgIcon=4,4,56,56,LT
TxtName=66,4,150,16,LRT
SkillStat2=66,24,44,18,LT
SkillStat3=114,24,44,18,LT
SkillStat4=162,24,44,18,LT
SkillStat1=210,24,44,18,LT
TxtDesc=66,46,230,95,LRTB
TxtTag=220,4,76,16,RT

[GmCtlSkList-Description-NoTag]
DefSize=300,145
ImgIcon=4,4,56,56,LT
TxtName=66,4,230,16,LRT
SkillStat2=66,24,44,18,LT
SkillStat3=114,24,44,18,LT
SkillStat4=162,24,44,18,LT
SkillStat1=210,24,44,18,LT
TxtDesc=66,46,230,95,LRTB

[UiCtlGroupHeader]
DefSize=220,24
CheckOpen=0,4,16,16,LT
TxtName=22,0,198,24,LRT
""" + CHAR_CREATE_DYE_FORMS + STORE_FORM_TEXT
# The font every text style uses: one range file per script slot the font
# table names, the range's characters rendered to its line height of 12.
FONT_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_PIXELS = 10
FONT_LINE_HEIGHT = 12
FONT_CELL_WIDTH = 16
FONT_RANGES = [  # file id, first character, the character after the last
    (130562, 0x21, 0x7F),
    (195842, 0xA1, 0xFF),
    (261122, 0x100, 0x180),
]
PROFESSIONS = range(1, 11)
SKELETON = 2305
FACE, HAIR = 2306, 2307
# The body parts' models, four per palette, by composite type.
BODY_FILES = 2308
SEX_1 = 5  # file slots of sex 1 start here
# The clothes' models, one per body part, and their composite item types:
# each replaces the body part of its component (torso 3, arms 4, legs 5,
# feet 6).
ARMOUR_FILES = 2340
ARMOUR_TYPES = (15, 14, 16, 18)
# The composite ids: the base records first (the empty one and nine per
# profession), then the four clothes of each profession.
ARMOUR_FIRST = 1 + 9 * len(PROFESSIONS)


# The skills a local game server puts on the character's bar, and their
# icons: the client's skill table gives each of its first skills the icon
# file one million above its id.
BAR_SKILLS = [1, 2, 3, 5, 6, 9]
SKILL_ICON_BASE = 1000000
# The skills the local merchant trains, and those his unlock page lists
# as still locked; their icons are made as the bar's are. None is an elite
# skill: the skill card has no elite line for their type.
TRAINER_SKILLS = [7, 8, 10]
LOCKED_SKILLS = [11, 12, 13]


def armour_ids(profession):
    """The composite ids of a profession's clothes: torso, arms, legs, feet."""
    first = ARMOUR_FIRST + len(ARMOUR_TYPES) * (profession - PROFESSIONS[0])
    return [first + k for k in range(len(ARMOUR_TYPES))]


def composite_data():
    """The data file and {model file id: description}."""
    models = {}
    lists = {}
    items = [(0, {})]

    def add(profession, type_, model):
        lists[(profession, type_)] = [len(items)]
        items.append((compositedata.word(type_, profession), {0: model, SEX_1: model}))

    for palette in range(len(localmodels.PALETTES)):
        pieces = localmodels.figure_pieces(palette)
        models.update({SKELETON: pieces[1], FACE: pieces["face"], HAIR: pieces["hair"]})
        for k, type_ in enumerate((3, 4, 5, 6)):
            models[BODY_FILES + 4 * palette + k] = pieces[type_]
    for profession in PROFESSIONS:
        # Faces and hair have a type per sex: 10 and 12 for sex 1, 11 and
        # 13 for sex 0.
        palette = (profession - 1) % len(localmodels.PALETTES)
        add(profession, 1, SKELETON)
        for k, type_ in enumerate((3, 4, 5, 6)):
            add(profession, type_, BODY_FILES + 4 * palette + k)
        for type_ in (10, 11):
            add(profession, type_, FACE)
        for type_ in (12, 13):
            add(profession, type_, HAIR)
    assert len(items) == ARMOUR_FIRST
    armour = localmodels.figure_pieces(localmodels.ARMOUR)
    for k, type_ in enumerate((3, 4, 5, 6)):
        models[ARMOUR_FILES + k] = armour[type_]
    # Each piece of clothes paints its cloth (texture slot 1) into the armour
    # target, dyed where its mask (slot 2) is opaque.
    textures = localmodels.armour_texture_ids()
    for profession in PROFESSIONS:
        assert armour_ids(profession)[0] == len(items)
        for k, type_ in enumerate(ARMOUR_TYPES):
            cloth, mask = textures[3 + k]
            files = {}
            for sex in (0, SEX_1):
                files.update({sex: ARMOUR_FILES + k, sex + 1: cloth, sex + 2: mask})
            items.append((compositedata.word(type_, profession), files))
    return compositedata.build([lists, {}, {}], items), models


def armour_files(descriptions=None):
    """{file id: bytes} of the clothes' model files as the archive's stream 0
    holds them: the model, then its UI image (chunk 4003) and the image's dye
    mask (chunk 4010), which the client unpacks for the item's icon."""
    if descriptions is None:
        descriptions = composite_data()[1]
    images = gmitemicongen.armour_images()
    out = {}
    for k, type_ in enumerate((3, 4, 5, 6)):
        data = mdlgen.bloated_file(json.loads(json.dumps(descriptions[ARMOUR_FILES + k])))
        for chunk, image in zip((4003, 4010), images[type_]):
            data += struct.pack("<II", chunk, len(image)) + image
        out[ARMOUR_FILES + k] = data
    return out


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def font_ranges(fontgen, files):
    for file_id, first, term in FONT_RANGES:
        subprocess.run([fontgen, FONT_FACE, str(FONT_PIXELS), str(FONT_LINE_HEIGHT),
                        str(FONT_CELL_WIDTH), str(first), str(term),
                        os.path.join(files, str(file_id))], check=True)


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    files = os.path.join(argv[1], "files")
    models = os.path.join(argv[1], "models")
    os.makedirs(models, exist_ok=True)
    fontgen = argv[2] if len(argv) == 3 else os.path.join(
        os.path.dirname(os.path.abspath(argv[1])), "tools", "fontgen")
    # The vendor window's texts join the local texts.
    localtext.TEXTS.update(vendorgen.TEXTS)
    # The trainer and unlock pages' words; the shared table's own stay.
    for text_id, text in vnunlockgen.TEXTS.items():
        localtext.TEXTS.setdefault(text_id, text)
    # The book reader's words; the shared table's own stay.
    for text_id, text in bookgen.TEXTS.items():
        localtext.TEXTS.setdefault(text_id, text)
    # The vendor's guild pages' words; the shared table's own stay.
    for text_id, text in vnguildgen.TEXTS.items():
        localtext.TEXTS.setdefault(text_id, text)
    # The template storage menu's words.
    for text_id, text in templategen.TEXTS.items():
        localtext.TEXTS.setdefault(text_id, text)
    # The template windows' words, and the skill templates the local run
    # puts into the player's template folder.
    for text_id, text in templategen.WINDOW_TEXTS.items():
        localtext.TEXTS.setdefault(text_id, text)
    for name, code in templategen.LOCAL_TEMPLATES.items():
        path = os.path.join(argv[1], "templates", "Skills", *name.split("\\")) + ".txt"
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write(path, code.encode("ascii"))
    # The PvP equipment window's words; the shared table's own stay.
    for text_id, text in pvpitemgen.TEXTS.items():
        localtext.TEXTS.setdefault(text_id, text)
    # The store's words.
    localtext.TEXTS.update(storegen.TEXTS)
    # The guild window's words; the shared table's own stay.
    for text_id, text in guildgen.texts().items():
        localtext.TEXTS.setdefault(text_id, text)
    # The inventory window's words.
    for text_id, text in invwingen.TEXTS.items():
        localtext.TEXTS.setdefault(text_id, text)
    # The account storage's and the marketplace dialog's words.
    for text_id, text in invstoragegen.TEXTS.items():
        localtext.TEXTS.setdefault(text_id, text)
    # The attributes window's, the attribute list's and the feat board's
    # words.
    for text_id, text in attribgen.texts().items():
        localtext.TEXTS.setdefault(text_id, text)
    # The friends window's and the guild pages' words.
    for text_id, text in friendsgen.texts().items():
        localtext.TEXTS.setdefault(text_id, text)
    # The start menu's entries.
    for text_id, text in gmstartmenugen.TEXTS.items():
        localtext.TEXTS.setdefault(text_id, text)
    # The credits' headings and names, and the chapters' names.
    for text_id, text in creditsgen.TEXTS.items():
        localtext.TEXTS.setdefault(text_id, text)
    if (uiskingen.main(["uiskingen", files]) or uiloadgen.main(["uiloadgen", files])
            or uichargen.main(["uichargen", files]) or uichatgen.main(["uichatgen", files])
            or localtext.main(["localtext", files])):
        return 1
    font_ranges(fontgen, files)
    data, descriptions = composite_data()
    write(os.path.join(files, str(COMPOSITE_DATA_FILE)), data)
    # A profile of UTF-16 text with its byte order mark.
    write(os.path.join(files, str(FORMS_FILE)), FORMS.encode("utf-16"))
    # The licence agreements of the territories; the message of the day is
    # the login server's, which sends it to the client.
    for file_id, data in actgen.agreements().items():
        write(os.path.join(files, str(file_id)), data)
    write(os.path.join(argv[1], "motd"), actgen.motd())
    descriptions.update(localmodels.scene())
    descriptions.update(localmodels.flags())
    descriptions.update(localmodels.rewards())
    # The store's five backdrop models.
    descriptions.update(storebackdropgen.models())
    # The cipher book's device.
    descriptions.update(bookciphergen.models())
    for file_id, description in descriptions.items():
        write(os.path.join(models, str(file_id)),
              mdlgen.bloated_file(json.loads(json.dumps(description))))
    # The clothes' models are whole files of the archive too (stream 0, which
    # the model loader reads only without stream 2): the creation wizard puts
    # a piece on its preview once the archive holds every file of it, and an
    # item's icon is the UI image these carry.
    for file_id, data in armour_files(descriptions).items():
        write(os.path.join(files, str(file_id)), data)
    for file_id, data in localmodels.textures().items():
        write(os.path.join(files, "%d.dds" % file_id), data)
    # The icons' overlays and the map picture, and the ground's footprints:
    # art with clear parts, kept uncompressed.
    art = dict(uiicongen.art())
    art.update(gmctlgen.art())
    # The skill stats' icons, the skill progress glows and the skill lists'
    # menu art.
    art.update(gmctlcardgen.art())
    # The skill bar's backgrounds.
    art.update(gmskbargen.art())
    # The effects strip's morale, counter and mission pictures.
    art.update(gmskeffectgen.art())
    # The start menu's button and pop-up, the deck builder's header toggle.
    art.update(gmstartmenugen.art())
    # The start menu's icon sheet and the no-drop cursor.
    art.update(gmsmallgen.art())
    art.update(gmskdeckgen.art())
    # The dolls' backdrop layers, rotate cursor and agent doll frames.
    art.update(gmdollgen.art())
    # The status dots, the ready mark and the target frame's clear button.
    art.update(gmstatusgen.art())
    # The observer windows' game icons and team button frames, and the
    # score boxes' icons.
    art.update(observegen.art())
    # The digits of damage and heal numbers, the speech bubble, the name
    # plates' marker and the party icon.
    art.update(atgen.art())
    # The item cells' sheets, marks and covers.
    art.update(gmitemgen.art())
    # The icons of the items the local game server hands out.
    art.update(gmitemicongen.art())
    # The colour swatches' frames and the weapon-set slots' background.
    art.update(gmdyegen.art())
    # The party window's mode, invite, ready and commander buttons.
    art.update(partygen.art())
    art.update(atngen.art())  # the tournament window's sort icons and row strip
    art.update(battleguidegen.art())  # the battle guide's entry icons
    art.update(scorefontgen.art())  # the score chart's label glyphs
    # The mission progress items' panel and the progress bars' strips:
    # the mission's bars and the experience bar.
    art.update(gmmissiongen.art())
    # The gold and platinum coins of the gold displays and edits.
    art.update(gmgoldgen.art())
    # The NPC dialog's line icons, the commanders' buttons and the
    # mercenary slots' frames.
    art.update(gmcmdgen.art())
    # The account screens' art: the matrix card's cells, the reconnect
    # question's icons, the account creation's marks and banner and the
    # account panels' backdrops.
    art.update(actgen.art())
    # The vendor window's bag selector and its tones.
    art.update(vendorgen.art())
    # The unlock pages' profession and item type buttons.
    art.update(vnunlockgen.art())
    # The guild pages' arrows, emblem cells and service icons.
    art.update(vnguildgen.art())
    # The attribute buttons, the faction icons and the feat board's medals.
    art.update(attribgen.art())
    vendorgen.sounds(files)
    # The books' pages, buttons, markers and turn sounds.
    art.update(bookgen.art())
    bookgen.sounds(files)
    # The cipher device's brass and the album's board and icon slots.
    art.update(bookciphergen.art())
    # The character cards' and creation pages' tones.
    pregametones.sounds(files)
    # The inventory window's doll backgrounds and visibility toggles.
    art.update(invwingen.art())
    # The account storage's tab icons and the material pane's element icons.
    art.update(invstoragegen.art())
    # The inventory's cursors, overlays, slot backgrounds, trash and tones.
    art.update(inventorygen.art())
    inventorygen.sounds(files)
    # The salvage window's icons and its choices' pictures.
    art.update(invsalvagegen.art())
    # The template storage menu's button, icons and hover light.
    art.update(templategen.art())
    # The store's logo, top bar, panels and click, the start page's banners
    # and headers, the tabs' background and the cart rows' picture.
    art.update(storegen.art())
    storegen.sounds(files)
    # The store backdrop's textures and overlay, the tab skins, the hover
    # highlight, the badge and the notice icons.
    art.update(storebackdropgen.art())
    # The world map's location tags, map cursor and tabard box.
    art.update(maptaggen.art())
    # The creation wizard's state tabs and camera help, the chooser's cards.
    art.update(charcreategen.art())
    # The creation pages' cards, icons, frames and slider.
    art.update(charcreatepagegen.art())
    # The icons of the skills on the bar, told apart by their pictures; the
    # red one is left out, as the game view's pictures look for the red of
    # the party's flag and of undyed cloth.
    art.update({SKILL_ICON_BASE + skill: uiicongen.skill_icon(1 + i % 3)
                for i, skill in enumerate(BAR_SKILLS)})
    art.update({SKILL_ICON_BASE + skill: uiicongen.skill_icon(1 + i % 3)
                for i, skill in enumerate(TRAINER_SKILLS + LOCKED_SKILLS)})
    art.update({file_id: localmodels.footprints(relief)
                for file_id, relief in zip(localmodels.FOOTPRINT_TEXTURES, (False, True))})
    for file_id, canvas in art.items():
        write(os.path.join(files, "%d.dds" % file_id), uiskingen.dds(canvas))
    # The compass's art, and the picture of the local map that it shows.
    for file_id, (_, _, data) in gmcompassgen.local_files().items():
        write(os.path.join(files, "%d.dds" % file_id), data)
    # The world map's own textures: exploration ramp, overlays, trail,
    # markers and the frontier's ribbons.
    for file_id, (_, _, make) in worldmapgen.view_files().items():
        write(os.path.join(files, "%d.dds" % file_id), make())
    # The world map's chunks and parchment: the small world repeated over
    # the world the local map lies in.
    for file_id, data in worldmapgen.local_files().items():
        write(os.path.join(files, "%d.dds" % file_id), data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
