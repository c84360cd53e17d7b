// The game's fixed data: read-only tables compiled into the client, one
// unit per domain, read only through these accessors. An accessor whose
// table has a named bound asserts the index first; those without one clamp
// to a default entry, as their lines say. Every table is immutable after the
// static initialisers; any thread may read.
#pragma once

#include <cstdint>

// A table's "none" value is its count.
enum : uint32_t {
  CONST_TEXT_NONE = 100298,  // the "no text" id, also the number of string ids
  CONST_TEXT_LANGUAGES = 18,
  CONST_TEXT_FILES = 99,
  CONST_FONTS = 120,
  CONST_FONT_SCRIPTS = 13,
  CHAPTERS = 6,
  MISSION_CHAPTER_COUNT = 5,
  MISSIONS = 877,
  MISSION_WORLDS = 6,
  TEXT_STYLES = 15,
  STORE_ENTRIES = 100,
  ITEM_PVP_ITEM_COUNT = 340,
  ITEM_PVP_UNLOCK_COUNT = 390,
  ITEM_ATTRIBUTES = 549,
  ITEM_BOOKS = 33,
  ITEM_COLORS = 14,
  ITEM_MATERIALS = 50,
  ITEM_DESCRIPTIONS = 355,
  ITEM_ELEMENTS = 41,
  ITEM_FORMULAS = 1498,
  ITEM_STARTER_TYPES = 6,
  ATTRIBUTES = 51,
  TITLES = 48,
  HEROES = 38,
  WORLDS = 9,
  GLOWS = 11,
  NPC_BANGS = 8,
  EFFECTS = 2077,
  AURAS = 44,
  EULAS = 7,
  FEATS = 209,
  FEAT_DATA = 13,
  CHAR_PROFESSIONS = 11,
  COLOR_HAIR_ENTRIES = 243,
  COLOR_SKIN_ENTRIES = 161,
  COLOR_GROUPS = 4,  // the three appearance groups and a group of extras
  TEXTEMBS = 72,
  TEXTEMB_VARIANTS = 11,
};

// ---------------------------------------------------------------------------
// Texts (consttext)

// The 99 archive file ids of the string tables of a language (0..17).
const uint32_t *ConstTextGetFileIds(uint32_t language);
// One flag word per text id; *count gets CONST_TEXT_NONE.
const uint32_t *ConstTextGetStringFlags(uint32_t *count);

// ---------------------------------------------------------------------------
// Fonts (constfont)

struct ConstFont {
  uint32_t classValues[4];
  uint32_t sizes[2];
  // One archive file reference per script slot; null: no face for it.
  const char16_t *files[CONST_FONT_SCRIPTS];
};
const ConstFont *ConstFontGet(uint32_t index);
// The Unicode ranges {first, end} of the script slots, in slot order.
const uint32_t (*ConstFontGetCharRanges())[2];

// ---------------------------------------------------------------------------
// Missions (constmission)

struct ConstMissionChapterData {
  uint32_t mapIds[3];
  uint32_t count;
  const uint32_t *list;
};
// The client-side description of a map, read by the map and UI code.
struct ConstMissionClientData {
  uint32_t words[31];
};
struct ConstMissionWorldMissions {
  uint32_t count;
  const uint32_t *mapIds;
};
const ConstMissionChapterData *ConstMissionGetChapterData(uint32_t chapter);
const ConstMissionClientData *ConstMissionGetClientData(uint32_t index);
// The map ids of a world; *count gets their number.
const uint32_t *ConstMissionGetWorldMissions(uint32_t world, uint32_t *count);

// ---------------------------------------------------------------------------
// Text styles (consttxtstyle)

struct ConstTxtStyle {
  uint32_t id;
  uint32_t font;
  uint32_t flags;
  uint32_t red, green, blue;
  const char16_t *name;
};
const ConstTxtStyle *ConstTxtStyleGet(uint32_t index);

// ---------------------------------------------------------------------------
// Store (conststore)

struct ConstStore {
  uint32_t key;
  uint8_t category;
  uint8_t reserved[3];
  uint32_t words[9];
};
// The rows of one category, [first, last).
struct ConstStoreRange {
  const ConstStore *const *first;
  const ConstStore *const *last;
};
const ConstStore *ConstStoreGet(uint32_t index);
ConstStoreRange ConstStoreGetCategory(uint32_t category);
uint32_t ConstStoreGetRegionPriceClass(uint32_t kind, uint32_t language);

// ---------------------------------------------------------------------------
// Chapters (constchapter)

uint32_t ConstChapterGetContentName(uint32_t chapter);
uint32_t ConstChapterGetGroupName(uint32_t chapter);
uint32_t ConstChapterGetName(uint32_t chapter);

// ---------------------------------------------------------------------------
// PvP items and unlocks (constitempvp)

struct ConstItemPvp {
  uint32_t key;
  uint32_t name;
  uint32_t type;
  uint32_t itemClass;
  uint32_t kind;
  uint32_t value;  // 0..3
  uint32_t flags;
  uint32_t count;
  const uint32_t *list;
};
struct ConstItemPvpUnlock {
  uint32_t key;
  uint32_t name;
  uint32_t type;
  uint32_t value;  // 0..3
  uint32_t modifiers;
  uint32_t value2;  // 0..2
  uint32_t kind;
  uint32_t id;  // 10009 and up
  uint32_t valueCount;  // 0..5
  const uint32_t *values;
};
const ConstItemPvp *ConstItemPvpGet(uint32_t index);
const ConstItemPvpUnlock *ConstItemPvpGetUnlock(uint32_t unlockIndex);

// ---------------------------------------------------------------------------
// Items (constitem)

struct ConstItemBook {
  uint32_t words[7];
};
struct ConstItemElement {
  uint32_t words[3];
};
struct ConstItemFormula {
  uint32_t words[5];
};
uint32_t ConstItemGetAttribute(uint32_t attribute);
const ConstItemBook *ConstItemGetBook(uint32_t book);
// The five packed bytes of a dye's colour adjustment on a material.
const uint8_t *ConstItemGetMaterialColor(uint32_t material, uint32_t color);
uint32_t ConstItemGetColorName(uint32_t color);
uint32_t ConstItemGetDescription(uint32_t description);
const ConstItemElement *ConstItemGetElement(uint32_t element);
const ConstItemFormula *ConstItemGetFormula(uint32_t formula);
// chapter 1..MISSION_CHAPTER_COUNT; second may be null.
uint32_t ConstItemGetStarterItem(uint32_t chapter, uint32_t type, uint32_t profession,
                                 uint32_t *second);

// ---------------------------------------------------------------------------
// Attributes (constattrib)

enum : uint32_t {
  CONST_ATTRIB_FLAG_PRIMARY = 0x1,  // only the primary profession may raise it
};
struct ConstAttrib {
  uint32_t profession;
  uint32_t id;
  uint32_t name;
  uint32_t description;
  uint32_t flags;
};
uint32_t ConstAttribGetProfession(uint32_t attribute);
uint32_t ConstAttribGetFlags(uint32_t attribute);
uint32_t ConstAttribGetName(uint32_t attribute);
uint32_t ConstAttribGetDescription(uint32_t attribute);
// Walks the attributes of a profession: start with *cursor = 0 and call
// until ATTRIBUTES comes back.
uint32_t ConstAttribFindByProfession(uint32_t profession, uint32_t *cursor);

// ---------------------------------------------------------------------------
// Titles, heroes (consttitle, consthero)

struct ConstTitle {
  uint32_t id;
  uint32_t name;
};
struct ConstHero {
  uint32_t id;
  uint32_t value;
  uint32_t fileId;
  uint32_t name;
  uint32_t texts[2];
};
const ConstTitle *ConstTitleGet(uint32_t index);
const ConstHero *ConstHeroGet(uint32_t index);

// ---------------------------------------------------------------------------
// Worlds and world maps (constworld, constworldmap)

struct ConstWorldData {
  uint32_t kind;
  uint32_t chunkCX, chunkCY;
  uint32_t parchmentCX, parchmentCY;
  uint32_t chunkSize;
  uint32_t satelliteCX, satelliteCY;
  int32_t originX, originY;
  uint32_t width, height;
};
struct ConstWorldMapCell {
  uint32_t x, y;
};
const ConstWorldData *ConstWorldGet(uint32_t world);
// The file id of a world-map image cell; null for worlds without images.
const uint32_t *ConstWorldMapGetChunkFile(uint32_t world, ConstWorldMapCell chunk);
const uint32_t *ConstWorldMapGetParchmentFile(uint32_t world, ConstWorldMapCell parchment);
const uint32_t *ConstWorldMapGetSatelliteFile(uint32_t world, ConstWorldMapCell satellite);

// ---------------------------------------------------------------------------
// Glows, overhead markers, effects, auras (constglow, constnpcbang,
// consteffect, constaura)

struct ConstGlow {
  uint32_t id;
  uint32_t color;  // bytes from the lowest: red, green, blue, 0
};
struct ConstNpcBang {
  uint32_t kind;
  uint32_t files[3];
};
struct ConstEffect {
  uint32_t id;
  uint32_t fileId;
  uint32_t value;
  uint32_t scale;
};
struct ConstAura {
  uint32_t id;
  uint32_t fileId;
  uint32_t scale;
};
const ConstGlow *ConstGlowGet(uint32_t index);
const ConstNpcBang *ConstNpcBangGet(uint32_t index);
const ConstEffect *ConstEffectGet(uint32_t index);
const ConstAura *ConstAuraGet(uint32_t index);

// ---------------------------------------------------------------------------
// Manifests, licence texts, feats (constmanifest, consteula, constfeat)

// kind 0..2 (any other asserts).
void ConstManifestGetInfo(uint32_t manifest, const char16_t **prefix, uint32_t *fileId);
uint32_t ConstManifestGetFileCount();

struct ConstEula {
  uint32_t territory;
  uint32_t version;
  uint32_t texts[11];
};
const ConstEula *ConstEulaGet(uint32_t index);

struct ConstFeat {
  uint32_t key;
  uint32_t words[4];
};
struct ConstFeatData {
  uint32_t index;
  uint32_t value;
  uint32_t name;
  uint32_t points;
};
// Walks the feats with a key: start with *cursor = 0; null at the end.
const ConstFeat *ConstFeatFindNext(uint32_t key, uint32_t *cursor);
const ConstFeatData *ConstFeatGet(uint32_t index);

// ---------------------------------------------------------------------------
// Hair and skin colours (constcolorhair, constcolorskin)

// The packed colour adjustments (five bytes each) of a group and
// profession; *count gets their number. The appearance choice (group,
// local index) selects entry local.
const uint8_t *ConstColorHairGet(uint32_t group, uint32_t sex, uint32_t profession,
                                 uint32_t *count);
const uint8_t *ConstColorSkinGet(uint32_t group, uint32_t sex, uint32_t profession,
                                 uint32_t *count);
// Flag words by entry index (the position behind ConstColor*Get's pointer
// in the sex's array): bit 0, offered at character creation.
uint32_t ConstColorHairGetFlags(uint32_t index);
uint32_t ConstColorSkinGetFlags(uint32_t index);

// ---------------------------------------------------------------------------
// Embedded texts (consttxtemb): the texts shown before the data archive's
// string tables can be read (installer, download window, start-up and
// archive errors, crash report, alert boxes, video failures). Pure: any
// thread, the crash reporter included.

// Variant slots: 0 English, 1 Korean, 2 French, 3 German, 4 Italian,
// 5 Spanish, 6 traditional Chinese, 7 simplified Chinese, 8 Japanese,
// 9 Polish, 10 Russian. Texts are UTF-8, the narrow text of this system's
// windows; each fits its language's ANSI code page.
struct ConstTxtEmb {
  uint32_t key;
  const char *text[TEXTEMB_VARIANTS];
};

// Keys their users name.
enum : uint32_t {
  TEXTEMB_INSTALL_FIRST = 27,  // 27 to 41: the installer's 15 texts
  TEXTEMB_PRODUCT_NAME = 52,
  TEXTEMB_YES = 53,
  TEXTEMB_NO = 54,
  TEXTEMB_OK = 55,
};

// The text of the variant the system's code page can show in the user's
// language; some are printf formats. Terminated.
const char *ConstTxtEmbGet(uint32_t textEmb);
// The variant slot for a code page class and language (OsGetCodePageClass,
// OsGetUserLanguage): a language only where the code page can show it.
uint32_t ConstTxtEmbGetVariant(uint32_t codePageClass, uint32_t language);
