/*
 * Draws a browsable list of observable games, grouped under collapsible categories, with a card
 * below for the selected one. A category holds a header and entries, and the frame codes serve as
 * keys: the category number or the game key. A click climbs from entry to category to list as
 * nested notifications; the list then drops the other categories' selections, tells the card which
 * game to show and notifies its own parent. Adding makes a category on demand and removing drops
 * it once empty. Frames keep no game pointers; sorting and the card look games up by key.
 */
#include "yv/ui/game/observe/oblist.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uimapthumb.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/observe/obgame.h"
#include "yv/ui/uitabard.h"

namespace {

enum : uint32_t {
  // Category messages and notifications.
  CAT_MSG_CLEAR_SELECTION = 70,
  CAT_MSG_ADD = 72,
  CAT_MSG_GET_KEYS = 73,
  CAT_MSG_IS_EMPTY = 74,
  CAT_MSG_REMOVE = 77,
  CAT_MSG_SELECT_FIRST = 78,
  CAT_NOTIFY_DOUBLE_CLICK = 8,
  CAT_NOTIFY_TOGGLED = 9,
  CAT_NOTIFY_RESORT = 10,
  CAT_NOTIFY_SELECTION = 11,
  CAT_CHILD_HEADER = 0,
  CAT_CHILD_ENTRIES = 1,

  CAT_MSG_GET_NAME = 75,
  CAT_MSG_GET_SELECTED = 76,

  ENTRY_CHILD_ICON = 0,
  ENTRY_CHILD_SELECT = 1,
  ENTRY_CHILD_EVENT = 2,
  ENTRY_CHILD_TITLE = 3,
  ENTRY_EVENT_FONT = 7,
  TITLE_LAYOUT = 64,
  ENTRY_ICON_ART = 158156,
  ENTRY_ICON_COUNT = 31,
  // Same number as CAT_NOTIFY_DOUBLE_CLICK but sent one level lower: CategoryNotify reads this one
  // and ListNotify the other.
  ENTRY_NOTIFY_DOUBLE = 8,

  CARD_TEAM1 = 0,
  CARD_TEAM2 = 1,
  CARD_VERSUS = 2,
  CARD_MISSION = 3,
  CARD_TIME = 4,
  CARD_TABARD1 = 5,
  CARD_TABARD2 = 6,
  CARD_IMAGE = 7,
  // One more than the last card child code; CardShow walks 0 to 7, so the codes must stay without
  // gaps.
  CARD_CHILDREN = 8,
  CARD_TEXT_STYLE = 0xa0000,
  CARD_VERSUS_STYLE = 0xa4000,
  CARD_TEAM_FONT = 8,
  CARD_MISSION_FONT = 7,
  CARD_TIMER = 0,

  TEXT_TEAMS = 835,
  TEXT_NO_TEAM = 834,
  TEXT_VERSUS = 833,
  TEXT_RUNNING = 829,
  TEXT_UNNAMED = 3,
  TEXT_SPECIAL_EVENTS = 2663,
  TEXT_EVENT_NUMBER = 2670,
  TEXT_NO_TYPE_NAME = 100298,
  MISSION_NAME_WORD = 29,

  COLOR_PLAIN = 0xFFF0F0F0,
  COLOR_SELECTED = 0xFFFFEAB8,
  NO_TEAM_COLOR = 7,
};
constexpr float ENTRY_MARGIN = 4, ENTRY_ICON = 24, CARD_TIMER_SECONDS = 30.0f;
constexpr float CARD_GAP = 4, CARD_TABARD_WIDTH = 32, CARD_IMAGE_SIDE = 48;

// The entries' icons, shared by every entry.
HFrameImageList s_imageList;

// The view's content frame holds the page, whose code is 0; that page is the list of categories.
// Gives 0 when there is no view.
uint32_t ContentOf(uint32_t view) {
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

// ---- Entry -------------------------------------------------------------------

// A side's name as the server sent it, or the blank text when it is no
// coded string: the name comes from outside and the text encoder asserts on
// a malformed argument.
const char16_t *TeamName(const MissionCliObservableGame &game, uint32_t i) {
  // An index past teamCount and a null name end in the same placeholder as a malformed one, so
  // callers may ask for either side without checking.
  const char16_t *name = i < game.teamCount ? game.teams[i].name : nullptr;
  if (name && TextValidateCoded(name))
    return name;
  ObSvc().log("a team name of an observable game is no coded text");
  return TextEncodeId(TEXT_UNNAMED);
}

// Both ends belong to the range: 1 and 24 are special, 0 and 25 are not.
bool IsSpecialEvent(uint32_t eventType) {
  return eventType >= OB_SPECIAL_EVENT_FIRST && eventType <= OB_SPECIAL_EVENT_LAST;
}

// Builds the children from the game while the create message runs. The game pointer is not kept;
// from then on the entry is known by its frame code, the game key CAT_MSG_ADD gave it.
void EntryCreate(uint32_t frame, const MissionCliObservableGame *game) {
  ASSERT_MSG(game, "msg.createParam");
  if (!game)
    return;
  const uint32_t eventType = ObGameField(*game, OB_GAME_EVENT_TYPE);
  int32_t icon = ObGameIconIndex(eventType, ObGameField(*game, OB_GAME_MAP_ID));
  // Without an icon or an image list the child is left out, but the layout still keeps its column
  // free.
  if (icon >= 0 && s_imageList) {
    CtlImageListImage image = {s_imageList, icon};
    FrameCreate(frame, 0, ENTRY_CHILD_ICON, CtlImageListProc, &image, u"Icon");
  }
  uint32_t title = FrameCreate(frame, CTLTEXT_STYLE_SINGLE_LINE, ENTRY_CHILD_TITLE, CtlTextProc,
                               nullptr, u"TxtTitle");
  CtlTextSetLayoutParam(title, TITLE_LAYOUT);
  const char16_t *coded;
  // Two sides name both, one side is paired with the no-team text, and a count of 0 or above 2
  // gets the unnamed text.
  if (game->teamCount == 2)
    coded = TextEncodeIdArgs(TEXT_TEAMS, TEXT_PARAM_CODED_FIRST, TeamName(*game, 0),
                             TEXT_PARAM_CODED_FIRST + 1, TeamName(*game, 1), 0u);
  else if (game->teamCount == 1)
    coded = TextEncodeIdArgs(TEXT_TEAMS, TEXT_PARAM_CODED_FIRST, TeamName(*game, 0),
                             TEXT_PARAM_CODED_FIRST + 1, TextEncodeId(TEXT_NO_TEAM), 0u);
  else
    coded = TextEncodeId(TEXT_UNNAMED);
  CtlTextSetCodedText(title, coded);
  CtlTextSetColor(title, COLOR_PLAIN);
  // A special event names itself beside the teams.
  const bool special = IsSpecialEvent(eventType);
  if (special) {
    uint32_t event = FrameCreate(frame, CTLTEXT_STYLE_SINGLE_LINE, ENTRY_CHILD_EVENT, CtlTextProc,
                                 nullptr, u"TxtEvent");
    FrameSetTextStyle(event, ENTRY_EVENT_FONT);
    CtlTextSetCodedText(event, TextEncodeId(ConstObserveGetTypeName(eventType)));
    CtlTextSetColor(event, COLOR_PLAIN);
  }
  // The highlight sits behind the icon and the texts.
  if (uint32_t select = FrameCreate(frame, 0, ENTRY_CHILD_SELECT, GmCtlSelectionProc, nullptr,
                                    u"Select"))
    FrameSetZOrder(select, -1);
  FrameSetFormName(frame, special ? u"ObGameEntry-SpecialEvent" : u"ObGameEntry");
}

void EntrySelectMsg(uint32_t frame, uint32_t msg, uintptr_t on) {
  if (uint32_t select = FrameGetChild(frame, ENTRY_CHILD_SELECT))
    FrameSendMessage(select, msg, (void *)on, nullptr);
}

// Handles one game's row. It does not select itself on a click but asks the frame list above it,
// whose select and deselect messages then recolour the title and set the highlight.
int32_t EntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_imageList, "!s_imageList");
      if (!s_imageList) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ENTRY_ICON_ART, path);
        s_imageList = FrameImageListCreateFromArt(19, 7, 0, Coord2u(24, 24), Coord2u(256, 128), path,
                                                  ENTRY_ICON_COUNT);
      }
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_imageList);
      // Null again, or a later class init would assert and keep a closed handle.
      s_imageList = nullptr;
      return 1;
    case FRAME_MSG_CREATE:
      // The create parameter arrives as the address of the pointer given at creation, hence the
      // second dereference.
      EntryCreate(frame, param ? *(const MissionCliObservableGame **)param : nullptr);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      // Only button 0 counts. A press with the double-click bit sends the double-click notice
      // instead of the select request, leaving the selection to the first press of the pair.
      if (auto *mouse = (const FrameMouseMsg *)param; mouse && mouse->button == 0) {
        FrameNotifyParent(frame, (mouse->doubleClick & 1) ? (uint32_t)ENTRY_NOTIFY_DOUBLE
                                                          : (uint32_t)CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME,
                          nullptr, nullptr);
        return 1;
      }
      break;
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
      CtlTextSetColor(FrameGetChild(frame, ENTRY_CHILD_TITLE),
                      hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT ? COLOR_SELECTED : COLOR_PLAIN);
      EntrySelectMsg(frame, GM_CTL_SELECTION_MSG_SET_SELECTED,
                     hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT);
      return 1;
    case FRAME_MSG_MOUSE_OVER:
      EntrySelectMsg(frame, GM_CTL_SELECTION_MSG_SET_HOVER, (uintptr_t)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        if (uint32_t icon = FrameGetChild(frame, ENTRY_CHILD_ICON))
          FrameSetRect(icon, {0, std::max(0.0f, (rec->clientHeight - ENTRY_ICON) / 2)},
                       {ENTRY_ICON, ENTRY_ICON});
        if (uint32_t select = FrameGetChild(frame, ENTRY_CHILD_SELECT))
          FrameSetRect(select, {0, 0}, {rec->clientWidth, rec->clientHeight});
        // The title starts at 28, icon side plus margin, with or without an icon, so titles line
        // up.
        FrameRect r = {ENTRY_ICON + ENTRY_MARGIN, 0, rec->clientWidth, rec->clientHeight};
        // The event name takes its width from the right first; the title fills what is left, so
        // the order matters.
        if (uint32_t event = FrameGetChild(frame, ENTRY_CHILD_EVENT)) {
          FrameMarginsPlace(event, FRAME_MARGINS_RIGHT | FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_USE_WIDTH,
                            &r, nullptr);
          FrameMarginsShrink(ENTRY_MARGIN, FRAME_MARGINS_RIGHT, &r);
        }
        if (uint32_t title = FrameGetChild(frame, ENTRY_CHILD_TITLE))
          FrameMarginsPlace(title, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
        return 1;
      }
      break;
    // The row takes all the width offered and is as high as its taller text plus 4, but at least
    // 24: a text of 16 gives 24, one of 30 gives 34.
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        FramePoint size = {0, 0}, event = {0, 0};
        // Mirrors the layout: 300 available leaves 272 beside the icon, and an event name 60 wide
        // leaves 208 for the title. Each measure clamps the room at 0 for narrow rows.
        float room = rec->availWidth - ENTRY_ICON - ENTRY_MARGIN;
        if (uint32_t text = FrameGetChild(frame, ENTRY_CHILD_EVENT)) {
          FrameMeasure(&event, text, {std::max(room, 0.0f), 0});
          room -= event.x + ENTRY_MARGIN;
        }
        if (uint32_t title = FrameGetChild(frame, ENTRY_CHILD_TITLE))
          FrameMeasure(&size, title, {std::max(room, 0.0f), 0});
        *rec->desired = {rec->availWidth,
                         std::max(std::max(size.y, event.y) + ENTRY_MARGIN, ENTRY_ICON)};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Category ---------------------------------------------------------------

struct CategoryCreate {
  uint32_t category;
  const char16_t *name;  // coded
};

// A category's own record. Open or closed is not stored here: it is read from whether the entries
// are shown.
struct Category {
  uint32_t frame = 0;
  uint32_t category = OB_CATEGORY_NONE;
};

// The frame code of an entry is its game key, so the comparison needs nothing else from the
// frames.
uint32_t GameSort(uint32_t itemA, uint32_t itemB) {
  return ObGameCompare((uint32_t)FrameGetCode(itemA), (uint32_t)FrameGetCode(itemB));
}

// Orders by category number and falls back on the names only for equal numbers. Names are decoded
// later, which is why a header's decoded notice leads to a resort.
uint32_t CategorySort(uint32_t itemA, uint32_t itemB) {
  const uint32_t a = (uint32_t)FrameGetCode(itemA), b = (uint32_t)FrameGetCode(itemB);
  if (a != b)
    return a > b;
  TArray<char16_t> nameA, nameB;
  FrameSendMessage(itemA, CAT_MSG_GET_NAME, nullptr, &nameA);
  FrameSendMessage(itemB, CAT_MSG_GET_NAME, nullptr, &nameB);
  // Makes sure both end in a zero, so that a name which has not been filled in compares as an
  // empty string.
  nameA.Add(0);
  nameB.Add(0);
  return StrCmp(nameA.Ptr(), nameB.Ptr()) > 0;
}

uint32_t Entries(uint32_t category) {
  return FrameGetChild(category, CAT_CHILD_ENTRIES);
}

bool IsOpen(uint32_t category) {
  uint32_t entries = Entries(category);
  return entries && FrameIsShown(entries);
}

// Makes the header and the entry list, then sets both to the state kept in the preferences. The
// header and the list's visibility must agree, as IsOpen reads only the latter.
void CategoryCreateChildren(Category *c, const CategoryCreate *create) {
  ASSERT_MSG(create, "msg.createParam");
  if (!create)
    return;
  c->category = create->category;
  uint32_t frame = c->frame;
  FrameCreate(frame, 0x300, CAT_CHILD_HEADER, UiCtlGroupHeaderProc, (void *)create->name, nullptr);
  uint32_t entries = FrameCreate(frame, 0x300, CAT_CHILD_ENTRIES, CtlFrameListSelProc, nullptr, nullptr);
  CtlFrameListSetSortFunc(entries, GameSort);
  uint32_t flag = ObCategoryGetPrefFlag(c->category);
  // The flag means collapsed, so a clear flag opens the category; flag 0 is no flag at all and
  // opens it too.
  bool open = !flag || !PrefGetFlag(flag);
  FrameSendMessage(FrameGetChild(frame, CAT_CHILD_HEADER), UI_GROUP_MSG_SET_OPEN,
                   (void *)(uintptr_t)open, nullptr);
  FrameShow(entries, open);
  FrameInvalidateLayout(frame);
  FrameRecalcLayout(frame);
}

void CategoryNotify(Category *c, const FrameNotifyRec *rec) {
  uint32_t frame = c->frame;
  if (rec->childCode == CAT_CHILD_HEADER && rec->notifyId == UI_GROUP_NOTIFY_TOGGLED) {
    // The header sends the new state as a null or non-null pointer; the stored flag is the
    // reverse, since it means collapsed.
    bool open = rec->a != nullptr;
    if (uint32_t flag = ObCategoryGetPrefFlag(c->category))
      PrefSetFlag(flag, !open);
    FrameSendMessage(FrameGetChild(frame, CAT_CHILD_HEADER), UI_GROUP_MSG_SET_OPEN,
                     (void *)(uintptr_t)open, nullptr);
    FrameShow(Entries(frame), open);
    FrameInvalidateLayout(frame);
    FrameRecalcLayout(frame);
    FrameNotifyParent(frame, CAT_NOTIFY_TOGGLED, (void *)(uintptr_t)open, nullptr);
  } else if (rec->childCode == CAT_CHILD_HEADER && rec->notifyId == UI_GROUP_NOTIFY_DECODED) {
    FrameNotifyParent(frame, CAT_NOTIFY_RESORT, nullptr, nullptr);
  } else if (rec->childCode == CAT_CHILD_ENTRIES) {
    // The entry's own notice comes wrapped in the frame list's item notice, so the id to test sits
    // one record deeper.
    if (rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && rec->a &&
        ((const FrameNotifyRec *)rec->a)->notifyId == ENTRY_NOTIFY_DOUBLE) {
      FrameNotifyParent(frame, CAT_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
    } else if (rec->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
      // The select request goes first: on it the list clears the other categories, and only then
      // does the game key in rec->a become the selection. A handler further up may destroy this
      // frame during the first call, hence the check before the second.
      FrameNotifyParent(frame, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
      if (FrameIsValid(frame))
        FrameNotifyParent(frame, CAT_NOTIFY_SELECTION, rec->a, nullptr);
    }
  }
}

void CategoryLayout(uint32_t frame, float w, float h) {
  // The header takes its height from the top of r and the entries get the rest, so the header must
  // be placed first.
  FrameRect r = {0, 0, w, h};
  if (uint32_t header = FrameGetChild(frame, CAT_CHILD_HEADER))
    FrameMarginsPlace(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT, &r,
                      nullptr);
  if (uint32_t entries = Entries(frame); entries && FrameIsShown(entries))
    FrameMarginsPlace(entries, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
}

// The header's height and, when open, the entries' below it.
FramePoint CategoryMeasure(uint32_t frame, float w, float h) {
  FrameRect r = {0, 0, w, h > 0 ? h : 0};
  FramePoint used = {0, 0};
  const uint32_t flags = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT;
  if (uint32_t header = FrameGetChild(frame, CAT_CHILD_HEADER))
    FrameMarginsMeasure(header, flags, &r, &used, nullptr);
  if (uint32_t entries = Entries(frame); entries && FrameIsShown(entries)) {
    FramePoint inner = {0, 0};
    // Hidden entries add nothing, so a collapsed category is only as high as its header; widths do
    // not add up but take the larger.
    FrameMarginsMeasure(entries, flags, &r, &inner, nullptr);
    used.x = std::max(used.x, inner.x);
    used.y += inner.y;
  }
  return used;
}

// Category requests return 1 and put their answer, where there is one, in extra; frame messages go
// on to the default procedure unless they are answered here.
int32_t CategoryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Category *c = CtlRecordCreate<Category>(hdr)) {
        c->frame = frame;
        CategoryCreateChildren(c, param ? *(const CategoryCreate **)param : nullptr);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Category>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (Category *c = CtlRecordGet<Category>(hdr); c && param)
        CategoryNotify(c, (const FrameNotifyRec *)param);
      break;
    case CAT_MSG_CLEAR_SELECTION:
      CtlFrameListClearSelection(Entries(frame));
      return 1;
    case CAT_MSG_ADD:
      // The game key becomes the item's code, which is how removal, selection and sorting find the
      // game again.
      if (auto *game = (const MissionCliObservableGame *)param)
        CtlFrameListAddItem(Entries(frame), 0, game->gameKey, EntryProc, (void *)game);
      return 1;
    case CAT_MSG_GET_KEYS: {
      auto *keys = (TArray<uint32_t> *)extra;
      ASSERT_MSG(keys, "gameKeys");
      uint32_t kind = (uint32_t)(uintptr_t)param;
      // Collapsed asks only closed categories and expanded only open ones; another kind gathers
      // from all. A skipped category leaves keys as it is, so the list can pass one array to each
      // in turn.
      if (!keys || (kind == OB_KEYS_COLLAPSED && IsOpen(frame)) ||
          (kind == OB_KEYS_EXPANDED && !IsOpen(frame)))
        return 1;
      uint32_t item = 0, code = 0;
      CtlFrameListGetRelativeItem(Entries(frame), CTL_FRAMELIST_FIRST, 0, &item, &code);
      while (item) {
        keys->Add(code);
        CtlFrameListGetRelativeItem(Entries(frame), CTL_FRAMELIST_NEXT, code, &item, &code);
      }
      return 1;
    }
    case CAT_MSG_IS_EMPTY:
      ASSERT_MSG(extra, "isEmpty");
      if (extra)
        *(uint32_t *)extra = CtlFrameListIsEmpty(Entries(frame));
      return 1;
    case CAT_MSG_GET_NAME:
      ASSERT_MSG(extra, "name");
      if (extra)
        FrameSendMessage(FrameGetChild(frame, CAT_CHILD_HEADER), UI_GROUP_MSG_GET_NAME, extra, nullptr);
      return 1;
    case CAT_MSG_GET_SELECTED: {
      ASSERT_MSG(extra, "selectedGameKey");
      uint32_t key = 0;
      if (!CtlFrameListGetSelection(Entries(frame), &key))
        key = 0;
      if (extra)
        *(uint32_t *)extra = key;
      return 1;
    }
    case CAT_MSG_REMOVE:
      // ListRemove asks each category, so a key that is not here is normal and must be passed
      // over.
      if (CtlFrameListGetItemFrameId(Entries(frame), (uint32_t)(uintptr_t)param))
        CtlFrameListRemoveItem(Entries(frame), (uint32_t)(uintptr_t)param);
      return 1;
    case CAT_MSG_SELECT_FIRST: {
      ASSERT_MSG(extra, "selectedGameKey");
      uint32_t item = 0, code = 0;
      CtlFrameListGetRelativeItem(Entries(frame), CTL_FRAMELIST_FIRST, 0, &item, &code);
      // An empty category selects nothing and answers 0.
      if (item)
        CtlFrameListSelectItem(Entries(frame), code);
      if (extra)
        *(uint32_t *)extra = item ? code : 0;
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        CategoryLayout(frame, rec->clientWidth, rec->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = CategoryMeasure(frame, rec->availWidth, rec->availHeight);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Card -------------------------------------------------------------------

struct Card {
  uint32_t frame = 0;
  // The running time on show, in whole minutes, and in baseTime the clock value at which it was
  // set; CardTimer moves both on together.
  uint32_t baseMinutes = 0;
  uint32_t baseTime = 0;
};

void CardSetTime(const Card &c) {
  const char16_t *elapsed = ConstTimeFormatElapsed(c.baseMinutes * 60);
  CtlTextSetCodedText(FrameGetChild(c.frame, CARD_TIME),
                      TextEncodeIdArgs(TEXT_RUNNING, TEXT_PARAM_CODED_FIRST, elapsed, 0u));
}

// A side counts as present only with a name; otherwise the no-team text stands in plain colour.
// TeamName still covers a name that is malformed, and a value of 0 keeps the plain colour.
void CardTeam(uint32_t text, const MissionCliObservableGame &game, uint32_t i) {
  if (i < game.teamCount && game.teams[i].name) {
    CtlTextSetCodedText(text, TeamName(game, i));
    uint32_t color = COLOR_PLAIN;
    if (game.teams[i].value)
      ConstColorGetTeamTextColor(&color, game.teams[i].value);
    CtlTextSetColor(text, color);
  } else {
    CtlTextSetCodedText(text, TextEncodeId(TEXT_NO_TEAM));
    CtlTextSetColor(text, COLOR_PLAIN);
  }
}

// A side with a guild cape shows it; any other side a plain cape in its
// colour, grey when it has none or is missing.
void CardTabard(uint32_t tabard, const MissionCliObservableGame &game, uint32_t i) {
  UiTabardRequest request = {NO_TEAM_COLOR, nullptr};
  if (i < game.teamCount) {
    const MissionCliObserveTeam &team = game.teams[i];
    if (team.flag1)
      request = {team.value, team.values};
    else
      request = {team.value ? team.value : (uint32_t)NO_TEAM_COLOR, nullptr};
  }
  FrameSendMessage(tabard, UI_TABARD_MSG_SET_CAPE, &request, nullptr);
}

// Switches the card to the game with this key. Key 0, or a key whose game is gone, hides all
// children and stops the timer, so a hidden card does no work.
void CardShow(Card *c, uint32_t key) {
  uint32_t frame = c->frame;
  const MissionCliObservableGame *game = key ? ObSvc().findGame(key) : nullptr;
  ASSERT_MSG(!key || game, "game");
  bool show = game != nullptr;
  for (int32_t code = 0; code < (int32_t)CARD_CHILDREN; ++code)
    FrameShow(FrameGetChild(frame, code), show);
  FrameInvalidateLayout(frame);
  FrameRecalcLayout(frame);
  if (!show) {
    FrameKillTimer(frame, CARD_TIMER);
    return;
  }
  // The game's minutes are the base; the card counts on from here by its own clock.
  c->baseMinutes = ObGameField(*game, OB_GAME_MINUTES);
  c->baseTime = ObSvc().clockMs();
  CardSetTime(*c);
  FrameSetTimer(frame, CARD_TIMER, CARD_TIMER_SECONDS);
  CardTeam(FrameGetChild(frame, CARD_TEAM1), *game, 0);
  CardTeam(FrameGetChild(frame, CARD_TEAM2), *game, 1);
  CardTabard(FrameGetChild(frame, CARD_TABARD1), *game, 0);
  CardTabard(FrameGetChild(frame, CARD_TABARD2), *game, 1);
  // The map comes from the server: one beyond the table has no name.
  uint32_t mapId = ObGameField(*game, OB_GAME_MAP_ID);
  // Both a map beyond the table and a name id of 0 end in the unnamed text.
  uint32_t nameId = mapId < MISSIONS ? ConstMissionGetClientData(mapId)->words[MISSION_NAME_WORD] : 0;
  CtlTextSetCodedText(FrameGetChild(frame, CARD_MISSION), TextEncodeId(nameId ? nameId : TEXT_UNNAMED));
  FrameSendMessage(FrameGetChild(frame, CARD_IMAGE), UI_MAP_THUMB_MSG_SET_MAP, (void *)(uintptr_t)mapId,
                   nullptr);
}

void CardTimer(Card *c) {
  uint32_t now = ObSvc().clockMs();
  // Unsigned subtraction stays right when the millisecond clock wraps round. Only whole minutes
  // count: 59000 changes nothing, 125000 adds 2.
  uint32_t elapsed = now - c->baseTime;
  if (elapsed >= 60000) {
    c->baseTime = now;
    c->baseMinutes += elapsed / 60000;
    CardSetTime(*c);
  }
  // Set again on each tick, so the next check comes 30 seconds later.
  FrameSetTimer(c->frame, CARD_TIMER, CARD_TIMER_SECONDS);
}

// A missing or hidden child counts as 0, so rows shrink to what is shown.
float ChildHeight(uint32_t frame, int32_t code, float w) {
  uint32_t child = FrameGetChild(frame, code);
  if (!child || !FrameIsShown(child))
    return 0;
  FramePoint size;
  FrameMeasure(&size, child, {w, 0});
  return size.y;
}

// Heights of the card's two rows, worked out in one place so that CardMeasure and CardLayout
// agree.
struct CardRows {
  float teams;    // team 1 over the word versus over team 2
  float mission;  // the mission's picture beside its name and time
};

CardRows CardMeasureRows(uint32_t frame, float w) {
  CardRows rows = {0, 0};
  for (int32_t code : {CARD_TEAM1, CARD_VERSUS, CARD_TEAM2})
    rows.teams += ChildHeight(frame, code, w);
  float texts = ChildHeight(frame, CARD_MISSION, w) + ChildHeight(frame, CARD_TIME, w);
  // The picture sets the least height: texts of 16 and 14 make 30, so the row is 48.
  rows.mission = std::max(texts, CARD_IMAGE_SIDE);
  return rows;
}

// CardShow switches all children together, so the first team's text speaks for the whole card.
bool CardShown(uint32_t frame) {
  uint32_t team = FrameGetChild(frame, CARD_TEAM1);
  return team && FrameIsShown(team);
}

// Places a child with a fixed width at the side named by flags and takes that strip off r, which
// the next placement then works with.
void PlaceFixed(uint32_t frame, int32_t code, uint32_t flags, float width, FrameRect *r) {
  if (uint32_t child = FrameGetChild(frame, code)) {
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED, width, 0, 0, 0, 0, 0};
    FrameMarginsPlace(child, flags | FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_USE_WIDTH, r, &params);
  }
}

// Stacks the children downward in the order given, each below the one before, as every placement
// cuts its height from the top of r.
void PlaceStacked(uint32_t frame, std::initializer_list<int32_t> codes, FrameRect *r) {
  for (int32_t code : codes)
    if (uint32_t child = FrameGetChild(frame, code))
      FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT, r,
                        nullptr);
}

// The two sides between their tabards at the top; below them the mission.
void CardLayout(uint32_t frame, float w, float h) {
  if (!CardShown(frame))
    return;
  CardRows rows = CardMeasureRows(frame, w);
  // Heights count from the bottom, so the top row ends at h. With h 130, teams 60 and mission 48
  // it spans 70 to 130, the gap ends at 66 and the mission spans 18 to 66. Where h is too small,
  // the edges are clamped at 0.
  FrameRect teams = {0, std::max(0.0f, h - rows.teams), w, h};
  // Narrower than 32 when the row is low: a row 50 high gives 25.
  float tabard = std::min(CARD_TABARD_WIDTH, rows.teams / 2);
  PlaceFixed(frame, CARD_TABARD1, FRAME_MARGINS_LEFT, tabard, &teams);
  PlaceFixed(frame, CARD_TABARD2, FRAME_MARGINS_RIGHT, tabard, &teams);
  // The gap may be wider than what is left; the clamps keep x0 from passing x1.
  teams.x0 = std::min(teams.x0 + CARD_GAP, teams.x1);
  teams.x1 = std::max(teams.x1 - CARD_GAP, teams.x0);
  PlaceStacked(frame, {CARD_TEAM1, CARD_VERSUS, CARD_TEAM2}, &teams);

  float top = std::max(0.0f, h - rows.teams - CARD_GAP);
  FrameRect mission = {0, std::max(0.0f, top - rows.mission), w, top};
  // As wide as the row is high, which makes the picture square unless the card is narrower.
  PlaceFixed(frame, CARD_IMAGE, FRAME_MARGINS_LEFT, std::min(rows.mission, w), &mission);
  mission.x0 = std::min(mission.x0 + CARD_GAP, mission.x1);
  PlaceStacked(frame, {CARD_MISSION, CARD_TIME}, &mission);
}

FramePoint CardMeasure(uint32_t frame, float w) {
  // An empty card asks for no height, so the list above it gets the room.
  if (!CardShown(frame))
    return {0, 0};
  CardRows rows = CardMeasureRows(frame, w);
  return {w, rows.teams + CARD_GAP + rows.mission};
}

// Makes all children hidden, since no game is set yet; CardShow reveals them and fills in the
// texts.
void CardCreate(Card *c, uint32_t frame) {
  c->frame = frame;
  const struct {
    int32_t code;
    const char16_t *name;
    int32_t font;  // -1: the window's
  } TEXTS[] = {{CARD_TEAM1, u"TxtTeam1", CARD_TEAM_FONT},
               {CARD_TEAM2, u"TxtTeam2", CARD_TEAM_FONT},
               {CARD_MISSION, u"TxtMission", CARD_MISSION_FONT},
               {CARD_TIME, u"TxtTime", -1}};
  for (const auto &t : TEXTS) {
    uint32_t text = FrameCreate(frame, (uint32_t)CARD_TEXT_STYLE | (uint32_t)FRAME_STYLE_HIDDEN, t.code,
                                CtlTextProc, nullptr, t.name);
    if (t.font >= 0)
      FrameSetTextStyle(text, t.font);
    CtlTextSetColor(text, COLOR_PLAIN);
  }
  uint32_t versus = FrameCreate(frame, (uint32_t)CARD_VERSUS_STYLE | (uint32_t)FRAME_STYLE_HIDDEN,
                                CARD_VERSUS, CtlTextProc, nullptr, u"TxtVersus");
  CtlTextSetCodedText(versus, TextEncodeId(TEXT_VERSUS));
  CtlTextSetLayoutParam(versus, TITLE_LAYOUT);
  CtlTextSetColor(versus, COLOR_PLAIN);
  // The tabards stay behind the texts, the first behind the second.
  for (int32_t code : {CARD_TABARD1, CARD_TABARD2}) {
    uint32_t tabard = FrameCreate(frame, FRAME_STYLE_HIDDEN, code, UiTabardProc, nullptr,
                                  code == (int32_t)CARD_TABARD1 ? u"TabardTeam1" : u"TabardTeam2");
    FrameSetZOrder(tabard, code == (int32_t)CARD_TABARD1 ? -2 : -1);
  }
  FrameCreate(frame, FRAME_STYLE_HIDDEN, CARD_IMAGE, UiMapThumbnailProc, nullptr, u"ImgMission");
  FrameSetFormName(frame, u"ObGameCard");
}

}  // namespace

int32_t ObGameCardProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Card *c = CtlRecordCreate<Card>(hdr))
        CardCreate(c, frame);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Card>(hdr);
      break;
    case OB_CARD_MSG_SHOW:
      if (Card *c = CtlRecordGet<Card>(hdr))
        CardShow(c, (uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_TIMER:
      if (Card *c = CtlRecordGet<Card>(hdr))
        CardTimer(c);
      break;
    case FRAME_MSG_LAYOUT:
      if (param) {
        CardLayout(frame, ((const FrameLayoutRec *)param)->clientWidth,
                   ((const FrameLayoutRec *)param)->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {rec->availWidth, CardMeasure(frame, rec->availWidth).y};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- List -------------------------------------------------------------------

namespace {

struct GameList {
  uint32_t frame = 0;
  // Key of the selected game, 0 for none; ListRemove compares against it to know whether the
  // selection goes.
  uint32_t selectedGame = 0;
};

uint32_t Categories(uint32_t list) {
  return ContentOf(FrameGetChild(list, OB_LIST_CHILD_VIEW));
}

// Calls f(categoryFrame, categoryCode) for every category in list order.
template <class F>
void ForEachCategory(uint32_t categories, F f) {
  uint32_t item = 0, code = 0;
  CtlFrameListGetRelativeItem(categories, CTL_FRAMELIST_FIRST, 0, &item, &code);
  while (item) {
    // The successor is fetched before f runs, so that f may remove the item it is given, as
    // ListRemove does.
    uint32_t next = 0, nextCode = 0;
    CtlFrameListGetRelativeItem(categories, CTL_FRAMELIST_NEXT, code, &next, &nextCode);
    f(item, code);
    item = next;
    code = nextCode;
  }
}

const char16_t *CategoryName(const MissionCliObservableGame &game, uint32_t category) {
  uint32_t eventType = ObGameField(game, OB_GAME_EVENT_TYPE);
  if (category == OB_CATEGORY_SPECIAL_EVENT)
    return TextEncodeId(TEXT_SPECIAL_EVENTS);
  // An event type whose name is the no-name text shows its number instead, so the heading still
  // tells which event it is.
  if (category >= CATEGORY_MAPPED_TERM && category <= OB_CATEGORY_LAST_EVENT) {
    uint32_t id = ConstObserveGetTypeName(eventType);
    if (id == TEXT_NO_TYPE_NAME)
      return TextEncodeIdArgs(TEXT_EVENT_NUMBER, TEXT_PARAM_NUM_FIRST, eventType, 0u);
    return TextEncodeId(id);
  }
  // Kinds beyond the name table are the server's own.
  uint32_t kind = ObGameField(game, OB_GAME_KIND);
  return TextEncodeId(kind < OBSERVE_CATEGORIES ? ConstObserveGetCategoryName(kind) : TEXT_UNNAMED);
}

void ListAdd(GameList *l, const MissionCliObservableGame *game) {
  uint32_t categories = Categories(l->frame);
  if (!game || !categories)
    return;
  uint32_t category = ObGameGetCategory(*game);
  uint32_t frame = CtlFrameListGetItemFrameId(categories, category);
  if (!frame) {
    // A category is made on its first game and takes its name from that game. create lives on the
    // stack, so the category must read it while it is being created, as CategoryCreateChildren
    // does.
    CategoryCreate create = {category, CategoryName(*game, category)};
    frame = CtlFrameListAddItem(categories, 0, category, CategoryProc, &create);
  }
  if (frame)
    FrameSendMessage(frame, CAT_MSG_ADD, (void *)game, nullptr);
}

// Brings the category list, the card and, if asked, the parent in line with one key. Key 0 clears.
// ListSelectFirst passes notify false, as its caller gets the key back directly.
void ListSelect(GameList *l, uint32_t category, uint32_t key, bool notify) {
  l->selectedGame = key;
  uint32_t categories = Categories(l->frame);
  if (key)
    CtlFrameListSelectItem(categories, category);
  else
    CtlFrameListClearSelection(categories);
  FrameSendMessage(FrameGetChild(l->frame, OB_LIST_CHILD_CARD), OB_CARD_MSG_SHOW,
                   (void *)(uintptr_t)key, nullptr);
  if (notify)
    FrameNotifyParent(l->frame, OB_LIST_NOTIFY_SELECTION, (void *)(uintptr_t)key, nullptr);
}

void ListRemove(GameList *l, uint32_t key) {
  uint32_t categories = Categories(l->frame);
  // The key alone does not tell its category, so all are asked. A category left empty goes too.
  ForEachCategory(categories, [&](uint32_t frame, uint32_t code) {
    FrameSendMessage(frame, CAT_MSG_REMOVE, (void *)(uintptr_t)key, nullptr);
    uint32_t empty = 0;
    FrameSendMessage(frame, CAT_MSG_IS_EMPTY, nullptr, &empty);
    if (empty)
      CtlFrameListRemoveItem(categories, code);
  });
  // Key 0 is shut out because it would match an empty selection.
  if (key && key == l->selectedGame) {
    l->selectedGame = 0;
    ForEachCategory(categories, [](uint32_t frame, uint32_t) {
      FrameSendMessage(frame, CAT_MSG_CLEAR_SELECTION, nullptr, nullptr);
    });
    ListSelect(l, 0, 0, true);
  }
}

uint32_t ListSelectFirst(GameList *l) {
  uint32_t categories = Categories(l->frame);
  uint32_t item = 0, code = 0;
  // Without a shown category both code and key stay 0, which clears the selection and the card.
  CtlFrameListGetRelativeShownItem(categories, CTL_FRAMELIST_FIRST, 0, &item, &code);
  uint32_t key = 0;
  if (item)
    FrameSendMessage(item, CAT_MSG_SELECT_FIRST, nullptr, &key);
  ListSelect(l, code, key, false);
  return key;
}

void ListNotify(GameList *l, const FrameNotifyRec *rec) {
  if (rec->childCode != OB_LIST_CHILD_VIEW || rec->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !rec->a)
    return;
  // The wrapped notice comes from a category, so its childCode is the category number.
  auto *inner = (const FrameNotifyRec *)rec->a;
  switch (inner->notifyId) {
    case CAT_NOTIFY_DOUBLE_CLICK:
      FrameNotifyParent(l->frame, OB_LIST_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
      break;
    case CAT_NOTIFY_TOGGLED:
      FrameNotifyParent(l->frame, OB_LIST_NOTIFY_TOGGLED, nullptr, nullptr);
      break;
    case CAT_NOTIFY_RESORT:
      CtlFrameListResortItem(Categories(l->frame), (uint32_t)inner->childCode);
      break;
    case CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME: {
      // Another category took the selection: the others let theirs go.
      uint32_t categories = Categories(l->frame);
      ForEachCategory(categories, [&](uint32_t frame, uint32_t code) {
        if (code != (uint32_t)inner->childCode)
          FrameSendMessage(frame, CAT_MSG_CLEAR_SELECTION, nullptr, nullptr);
      });
      break;
    }
    case CAT_NOTIFY_SELECTION:
      // The notice's a field carries the game key, passed up unchanged by CategoryNotify.
      ListSelect(l, (uint32_t)inner->childCode, (uint32_t)(uintptr_t)inner->a, true);
      break;
    default:
      break;
  }
}

// The card under the list while it takes at most half of the height.
void ListLayout(uint32_t frame, const FrameLayoutRec &rec) {
  FrameRect r = {0, 0, rec.clientWidth, rec.clientHeight};
  if (uint32_t card = FrameGetChild(frame, OB_LIST_CHILD_CARD)) {
    FramePoint size;
    FrameMeasure(&size, card, {rec.clientWidth, rec.clientHeight});
    // In a list 300 high a card of 112 stays within 150 and is shown; at 200 it exceeds 100 and
    // the view gets everything. Only the card frame is hidden, so its children keep their state
    // for when there is room again.
    bool fits = size.y <= rec.clientHeight / 2;
    FrameShow(card, fits);
    if (fits) {
      FrameMarginsParams params = {FrameMarginsParams::INPUT_HEIGHT_FIXED, 0, size.y, 0, 0, 0, 0};
      FrameMarginsPlace(card, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                        &r, &params);
    }
  }
  if (uint32_t view = FrameGetChild(frame, OB_LIST_CHILD_VIEW))
    FrameMarginsPlace(view, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
}

}  // namespace

uint32_t ObGameListGetCategories(uint32_t list) {
  return Categories(list);
}

int32_t ObGameListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (GameList *l = CtlRecordCreate<GameList>(hdr)) {
        l->frame = frame;
        uint32_t view = FrameCreate(frame, 0, OB_LIST_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
        // The categories sit on the tooltip frame's backdrop.
        FrameAddClass(view, UiCtlTipProc, 0);
        const CtlViewPage page = {0, CtlFrameListSelProc, nullptr};
        CtlViewSetPage(view, &page);
        // Must follow CtlViewSetPage, as Categories finds the page that call makes.
        CtlFrameListSetSortFunc(Categories(frame), CategorySort);
        FrameCreate(frame, 0x300, OB_LIST_CHILD_CARD, ObGameCardProc, nullptr, nullptr);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<GameList>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (GameList *l = CtlRecordGet<GameList>(hdr); l && param)
        ListNotify(l, (const FrameNotifyRec *)param);
      break;
    case OB_LIST_MSG_ADD:
      if (GameList *l = CtlRecordGet<GameList>(hdr))
        ListAdd(l, (const MissionCliObservableGame *)param);
      return 1;
    case OB_LIST_MSG_CLEAR:
      CtlFrameListClear(Categories(frame));
      return 1;
    case OB_LIST_MSG_GET_KEYS: {
      auto *keys = (TArray<uint32_t> *)extra;
      ASSERT_MSG(keys, "gameKeys");
      if (keys)
        ForEachCategory(Categories(frame), [&](uint32_t category, uint32_t) {
          // param holds which categories to ask and goes through unchanged; all add to the same
          // array.
          FrameSendMessage(category, CAT_MSG_GET_KEYS, param, keys);
        });
      return 1;
    }
    case OB_LIST_MSG_REMOVE:
      if (GameList *l = CtlRecordGet<GameList>(hdr))
        ListRemove(l, (uint32_t)(uintptr_t)param);
      return 1;
    case OB_LIST_MSG_SELECT_FIRST:
      if (GameList *l = CtlRecordGet<GameList>(hdr)) {
        uint32_t key = ListSelectFirst(l);
        if (extra)
          *(uint32_t *)extra = key;
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param) {
        ListLayout(frame, *(const FrameLayoutRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {rec->availWidth, rec->availHeight};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
