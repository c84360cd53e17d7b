// The start menu's items: what each one is, where it may be used, and the
// HUD icons the player keeps of them.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctlbtn.h"
#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccscore.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/game/gmstartmenu_internal.h"

namespace {

// Both groups share one flags word per row of ITEMS: GmStartMenuItemExists reads the ITEM_ bits
// and GmStartMenuItemIsUsable the USE_ bits. Their values interleave, so a new bit must be free in
// both groups. The rows hold plain hex, so renumbering a bit means rewriting them: 0x1200 is
// USE_NOT_FLAG_80000 plus ITEM_OUTPOST.
enum : uint32_t {
  // Where an item exists.
  ITEM_PRIVILEGED = 0x01,
  ITEM_PRIVILEGED_OR_GM = 0x02,
  ITEM_GAME_MAP = 0x10,
  ITEM_OUTPOST = 0x200,
  ITEM_OBSERVING = 0x100,
  ITEM_NOT_OBSERVING = 0x80,
  // When an existing item can be used.
  USE_OBSERVE_MISSION = 0x800,
  USE_OUTPOST = 0x400,
  USE_NOT_OBSERVING = 0x40,
  USE_NOT_TYPE_4 = 0x04,
  USE_NOT_FLAG_80000 = 0x1000,
  USE_SCORE = 0x2000,
  USE_NOT_CHAPTER_5_GAME = 0x08,

  MAP_OUTPOST = 0,
  MAP_GAME = 1,
  MISSION_FLAG_OBSERVABLE = 0x40000,
  MISSION_FLAG_NO_PARTY_SEARCH = 0x80000,
  MISSION_TYPE_4 = 4,
  ITEM_DECK_BUILDER = 2,
  ITEM_PARTY_SEARCH = 14,
  TEXT_DECK_BUILDER_CHAPTER_5 = 78943,

  // Window preference flags of an icon.
  ICON_STORED = 0x1,
  ICON_REMOVED = 0x2,
};

struct Item {
  uint32_t label;
  uint32_t key;
  uint32_t windowPref;
  uint32_t flags;
};

// The row position is the item number, which ITEM_DECK_BUILDER, ITEM_PARTY_SEARCH and the icon
// groups rely on. Rows 10 and 11 share key 194 and preference 45, and rows 13 and 14 share key 191
// and preference 47. The flags keep the two of a pair from existing together: one needs observing
// and the other its absence, one a game map and the other an outpost.
const Item ITEMS[START_MENU_ITEMS] = {
    {843, 184, 35, 0x48},   {844, 138, 36, 0x48},   {35893, 143, 37, 0x40}, {846, 135, 38, 0},
    {847, 185, 39, 0},      {848, 186, 40, 0},      {69098, 228, 41, 0},    {849, 139, 42, 0x48},
    {850, 140, 43, 0},      {851, 182, 44, 0x04},   {852, 194, 45, 0x480},  {853, 194, 45, 0x100},
    {854, 141, 46, 0},      {855, 191, 47, 0x10},   {47732, 191, 47, 0x1200}, {856, 142, 49, 0x40},
    {1151, 189, 50, 0x2000},
};

const GmStartMenuServices DEFAULT_SERVICES = {
    .mapKind = MissionCliGetMap,
    .missionType = MissionCliGetMissionType,
    .missionFlags = MissionCliGetMissionFlags,
    .isObserving = MissionCliIsObserver,
    .isPrivileged = MissionCliIsPrivileged,
    .isGameMaster = MissionCliIsGameMaster,
    .isChapter5 = MissionCliIsChapter5Mission,
    .hasScore =
        [] {
          // Cursor 0 starts the enumeration at its beginning, so one call tells whether there is a
          // score.
          uint32_t cursor = 0;
          return CharCliScoreEnum(&cursor) != 0;
        },
    .playerPartyId = PartyCliGetPlayerPartyId,
};
// The live table that the item tests call through; GmStartMenuSetServices overwrites it in place.
GmStartMenuServices s_services = DEFAULT_SERVICES;

const Item &ItemOf(uint32_t item) {
  ASSERT_MSG(item < START_MENU_ITEMS, "item < START_MENU_ITEMS");
  // If execution goes on after the assertion, a bad number reads row 0 instead of memory past the
  // table.
  return ITEMS[item < START_MENU_ITEMS ? item : 0];
}

// A game map whose mission others may watch.
bool ObservableGame() {
  return s_services.mapKind() == MAP_GAME &&
         (s_services.missionFlags() & MISSION_FLAG_OBSERVABLE);
}

void PlaceFromPref(uint32_t frame, uint32_t pref) {
  PrefWindow window = {};
  PrefGetWindow(pref, &window);
  PrefPlacement placement = {};
  PrefWindowToPlacement(&window, &placement);
  // GmStartMenuDropIcon stores left, bottom, right and top in these same four slots, so the order
  // here must match it.
  FramePosition position = {placement.flags, placement.q1, placement.q2, placement.q3,
                            placement.q4};
  FrameSetPosition(frame, &position);
}

// The anchor of one axis: the nearest of the low edge, the high edge and
// the centre; ties go to the edges in that order.
uint32_t NearestAnchor(float low, float size, float room, uint32_t lowFlag, uint32_t highFlag) {
  // With low 10, size 24 and room 400 the distances are 10, 366 and 178, so the low edge wins.
  // With low 180 they are 180, 196 and 8, which leaves the centre.
  float toLow = std::fabs(low);
  float toHigh = std::fabs(room - (low + size));
  float toCentre = std::fabs(low + size / 2 - room / 2);
  if (toLow <= toHigh && toLow <= toCentre)
    return lowFlag;
  if (toHigh <= toCentre)
    return highFlag;
  // The centre has no flag of its own: an axis without an edge flag is a centred one.
  return 0;
}

}  // namespace

// ---- Items -------------------------------------------------------------------------

uint32_t GmStartMenuItemGetWindowPref(uint32_t item) {
  return ItemOf(item).windowPref;
}

const char16_t *GmStartMenuItemGetLabel(uint32_t item) {
  uint32_t label = ItemOf(item).label;
  // Item 2 swaps its text in a chapter 5 mission; its key, preference and flags stay those of the
  // table.
  if (item == ITEM_DECK_BUILDER && s_services.isChapter5())
    label = TEXT_DECK_BUILDER_CHAPTER_5;
  return TextEncodeId(label);
}

// Each set bit is a condition that must hold, so a row without ITEM_ bits exists everywhere. USE_
// bits are ignored here: for 0x480 just the 0x80 part, not observing, is tested.
bool GmStartMenuItemExists(uint32_t item) {
  uint32_t flags = ItemOf(item).flags;
  const GmStartMenuServices &s = s_services;
  if ((flags & ITEM_PRIVILEGED) && !s.isPrivileged())
    return false;
  if ((flags & ITEM_PRIVILEGED_OR_GM) && !s.isPrivileged() && !s.isGameMaster())
    return false;
  if ((flags & ITEM_GAME_MAP) && s.mapKind() != MAP_GAME)
    return false;
  if ((flags & ITEM_OUTPOST) && s.mapKind() != MAP_OUTPOST)
    return false;
  if ((flags & ITEM_OBSERVING) && !s.isObserving())
    return false;
  if ((flags & ITEM_NOT_OBSERVING) && s.isObserving())
    return false;
  return true;
}

// Answers for the USE_ bits alone and does not ask whether the item exists; GmStartMenuItemCanRun
// joins the two. A row with 0x48 is refused while observing and on a chapter 5 game map, but
// passes in a chapter 5 outpost.
bool GmStartMenuItemIsUsable(uint32_t item) {
  uint32_t flags = ItemOf(item).flags;
  const GmStartMenuServices &s = s_services;
  if ((flags & USE_OBSERVE_MISSION) && !ObservableGame())
    return false;
  if ((flags & USE_OUTPOST) && s.mapKind() != MAP_OUTPOST)
    return false;
  if ((flags & USE_NOT_OBSERVING) && s.isObserving())
    return false;
  if ((flags & USE_NOT_TYPE_4) && s.missionType() == MISSION_TYPE_4)
    return false;
  if ((flags & USE_NOT_FLAG_80000) && (s.missionFlags() & MISSION_FLAG_NO_PARTY_SEARCH))
    return false;
  // Either source is enough: an observable game passes without a score record, and a score record
  // passes on other maps.
  if ((flags & USE_SCORE) && !ObservableGame() && !s.hasScore())
    return false;
  if ((flags & USE_NOT_CHAPTER_5_GAME) && s.mapKind() == MAP_GAME && s.isChapter5())
    return false;
  // This rule hangs on the item number, not on a flag, so it must move along if the table is
  // reordered.
  if (item == ITEM_PARTY_SEARCH && !s.playerPartyId())
    return false;
  return true;
}

bool GmStartMenuItemCanRun(uint32_t item) {
  return GmStartMenuItemExists(item) && GmStartMenuItemIsUsable(item);
}

// Either output may be null. The engine key is the first one the remap enumeration gives from
// index 0, or KEYS when it gives none.
void GmStartMenuItemGetKey(uint32_t item, uint32_t *logicalKey, uint32_t *engineKey) {
  uint32_t key = ItemOf(item).key;
  if (logicalKey)
    *logicalKey = key;
  uint32_t index = 0, osKey = 0;
  if (engineKey)
    *engineKey = FrameEnumKeyRemap(key, &index, &osKey) ? osKey : KEYS;
}

// On entry *count is the number of matches to skip, and a hit raises it by one, so repeated calls
// walk the items that share a key. For key 194 from 0 the calls return 10, then 11, then
// START_MENU_ITEMS with the count left at 2. Whether an item exists is left to the caller.
uint32_t GmStartMenuFindItemByKey(uint32_t logicalKey, uint32_t *count) {
  ASSERT_MSG(count, "count");
  uint32_t skip = count ? *count : 0;
  for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
    if (ITEMS[item].key != logicalKey)
      continue;
    if (skip) {
      --skip;
      continue;
    }
    if (count)
      ++*count;
    return item;
  }
  return START_MENU_ITEMS;
}

// ---- Icons ---------------------------------------------------------------------------

bool GmStartMenuIconIsShown(uint32_t item) {
  PrefWindow window = {};
  PrefGetWindow(GmStartMenuItemGetWindowPref(item), &window);
  // Just the removed bit hides an icon, so a preference without ICON_STORED counts as shown.
  return !(window.flags & ICON_REMOVED);
}

// The item number itself travels as the creation parameter, not a pointer to it. The stored
// preference is read and left unchanged.
uint32_t GmStartMenuCreateIcon(uint32_t item, uint32_t parent, int32_t code) {
  uint32_t pref = GmStartMenuItemGetWindowPref(item);
  uint32_t icon = FrameCreate(parent, 0, code, GmStartMenuIconProc, (void *)(uintptr_t)item,
                              u"StartMenuIcon");
  if (icon)
    PlaceFromPref(icon, pref);
  return icon;
}

uint32_t GmStartMenuDropIcon(uint32_t item, uint32_t parent, int32_t code, const FramePoint &at) {
  uint32_t pref = GmStartMenuItemGetWindowPref(item);
  // The code identifies the icon under its parent, so the old frame goes before a new one takes
  // the same code.
  if (uint32_t old = FrameGetChild(parent, code))
    FrameDestroy(old);
  uint32_t icon = FrameCreate(parent, 0, code, GmStartMenuIconProc, (void *)(uintptr_t)item,
                              u"StartMenuIcon");
  if (!icon)
    return 0;
  FramePoint size = {0, 0}, room = {0, 0};
  FrameGetDesiredSize(&size, icon);
  FrameGetPlacement(icon, nullptr, nullptr, &room, nullptr);
  // The axes are judged apart and their flags joined: near the left edge but at mid height gives
  // FRAME_ANCHOR_LEFT alone.
  uint32_t anchors =
      NearestAnchor(at.x, size.x, room.x, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT) |
      NearestAnchor(at.y, size.y, room.y, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP);
  FrameSetRectAnchored(icon, at, size, anchors);
  // The position is read back after anchoring, so that the preference holds the anchored form
  // which PlaceFromPref later restores.
  FramePosition position = {};
  FrameGetPosition(icon, &position);
  PrefPlacement placement = {position.anchorFlags, position.left, position.bottom,
                             position.right, position.top};
  PrefWindow window = {};
  PrefWindowFromPlacement(pref, &placement, &window);
  // Clearing the removed bit brings back an icon that GmStartMenuRemoveIcon had hidden.
  window.flags = (window.flags | ICON_STORED) & ~ICON_REMOVED;
  PrefSetWindow(pref, &window);
  return icon;
}

void GmStartMenuRemoveIcon(uint32_t item, uint32_t parent, int32_t code) {
  uint32_t pref = GmStartMenuItemGetWindowPref(item);
  if (uint32_t icon = FrameGetChild(parent, code))
    FrameDestroy(icon);
  // Written even when no icon frame was found, so the removal is remembered; the former place is
  // overwritten with zeros.
  const PrefWindow removed = {ICON_STORED | ICON_REMOVED, 0, 0, 0, 0};
  PrefSetWindow(pref, &removed);
}

void GmStartMenuSetTextTip(uint32_t frame, const char16_t *coded) {
  uint32_t length = 0;
  // coded must be a terminated string, not null. The size handed on is in bytes and includes the
  // terminator: 5 units make 12 bytes.
  while (coded[length])
    ++length;
  FrameSetTooltip(frame, 0, UiTipTextProc, (void *)coded, (length + 1) * sizeof(char16_t));
}

// ---- Seam ----------------------------------------------------------------------------

const GmStartMenuServices &GmStartMenuSvc() {
  return s_services;
}

void GmStartMenuSetServices(const GmStartMenuServices *services) {
  // The defaults come first, so members left null in services keep them and a null services
  // restores the whole table. services must not point at the live table, which this line has just
  // reset.
  s_services = DEFAULT_SERVICES;
  if (!services)
    return;
  // The struct is walked as an array of function pointers, so a new member must be one too. The
  // size check stops a struct whose size is not a multiple of a function pointer's.
  constexpr size_t MEMBERS = sizeof(GmStartMenuServices) / sizeof(void (*)());
  static_assert(sizeof(GmStartMenuServices) == MEMBERS * sizeof(void (*)()));
  auto *to = reinterpret_cast<void (**)()>(&s_services);
  auto *from = reinterpret_cast<void (*const *)()>(services);
  for (size_t i = 0; i < MEMBERS; ++i)
    if (from[i])
      to[i] = from[i];
}

const GmStartMenuServices *GmStartMenuDefaultServices() {
  return &DEFAULT_SERVICES;
}
