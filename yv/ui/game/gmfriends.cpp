// The friends window, its list, groups, entries and status panel.
#include "yv/ui/game/gmfriends.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <tuple>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "net/gamelib/gmchattext.h"
#include "net/gamelib/gmname.h"
#include "yv/chat/chatfilter.h"
#include "yv/comm/commcli.h"
#include "yv/char/cli/charcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctledit.h"
#include "yv/ui/game/gmcharaction.h"

namespace {

// The game view hands the name to the chat window.
constexpr uint32_t UI_MSG_CHAT_WHISPER_TO = 0x10000090;


// Numbers the frames, texts and colours below share. The FLAG_ values split the flags of a
// GroupDef: the low six bits choose an entry's actions, the two above them choose which add edit
// the group gets.
enum : uint32_t {
  STYLE_CHILD = 128,
  STYLE_GROUP_LIST = 768,
  STYLE_ADD_EDIT = 0x92E000,
  STYLE_NAME_ACTIVE = 0xA0000,
  STYLE_NAME_PLAIN = 0xA0002,
  STYLE_RENAME = 48,

  FLAG_ACTIONS = 0x3F,
  FLAG_ADD_FRIEND = 0x40,
  FLAG_ADD_IGNORED = 0x80,

  // These are indexes into GROUPS and STATE_COLORS, so an entry's state is also the number of its
  // group.
  STATE_ONLINE = 0,
  STATE_OFFLINE = 1,

  TEXT_NAME = 8,
  TEXT_NAME_CHARACTER = 489,
  TEXT_STATUS_LABEL = 490,
  TEXT_SUFFIX_STATUS_3 = 495,
  TEXT_SUFFIX_STATUS_2 = 496,
  TEXT_HINT_FRIEND = 497,
  TEXT_HINT_IGNORED = 498,

  COLOR_OWN_NAME = 0xFFFFEAB8,
  COLOR_HOVER = 0xFFFFF5DF,
  COLOR_SUFFIX = 0xFFF0F0F0,
  LAYOUT_NAME = 16,

  STATUS_CHILD_NAME = 0,
  STATUS_CHILD_LABEL = 1,
  STATUS_CHILD_LIST = 2,
};

// One row per group, indexed by the result of GmFriendsGroupOf. The title is a text id, the flags
// combine the FLAG_ bits above.
struct GroupDef {
  uint32_t title;
  uint32_t flags;
};
// Group 0 has 0x6D = 0x40 + 0x2D, so it gets the add-friend edit and actions 0x2D. Group 2 has
// 0xB2 = 0x80 + 0x32, so it gets the add-ignored edit. The other three have neither bit and no
// edit. Bit 0 is set in groups 0, 3 and 4, whose entries answer a double click with a whisper.
// AddsDone names groups 0 and 2 directly, so moving an add bit to another row means changing it as
// well.
const GroupDef GROUPS[FRIENDS_GROUPS] = {
    {486, 0x6D}, {487, 0x2C}, {488, 0xB2}, {59771, 0x0B}, {59772, 0x0B},
};
// Indexed by EntryRec::state, for the name's colour while the mouse is not over the entry.
const uint32_t STATE_COLORS[FRIENDS_GROUPS] = {0xFFFFEAB8, 0xFFA0A0A0, 0xFFF0F0F0, 0xFFF0F0F0,
                                               0xFFF0F0F0};
// Drop list texts in display order; the row number is the item number that STATUS_OF_ITEM
// translates.
const uint32_t STATUS_ITEM_TEXTS[FRIENDS_STATUS_ITEMS] = {494, 491, 492, 493};
// STATUS_OF_ITEM and ITEM_OF_STATUS must stay inverses of each other: item 1 is status 3 here, and
// status 3 is item 1 there. If only one is edited, the panel preselects a different row from the
// one that sets the status.
const uint32_t STATUS_OF_ITEM[FRIENDS_STATUS_ITEMS] = {1, 3, 2, 0};
const uint32_t ITEM_OF_STATUS[FRIEND_STATUSES] = {3, 0, 2, 1};

// Survives closing the window, not the run.
uint32_t s_expanded = FRIENDS_ALL_EXPANDED;
uint32_t s_instanceCount;

// Fallback for each service. GmFriendsSetServices starts from this table and overlays the members
// it is given, so the calls through s_svc need no null checks.
const GmFriendsServices DEFAULT_SERVICES = {
    .serviceAvailable = [] { return true; },
    .reauthProc = FrameDefProc,
    .playerName = [] { return CharCliPlayerGetDisplayName(MissionCliGetPlayerId()); },
    .add = FriendAdd,
    .move = FriendMove,
    .remove = FriendRemove,
    .setMyStatus = FriendSetMyStatus,
    .whisper = GmFriendsWhisper,
    .setName = FriendSetName,
    .territory = GcGetTerritory,
    .filterText = ChatFilterText,
};
// The merged table that the frames call through. s_given is only the pointer last handed in, kept
// so that GmFriendsSetServices can return it.
GmFriendsServices s_svc = DEFAULT_SERVICES;
const GmFriendsServices *s_given = &DEFAULT_SERVICES;

// Small numbers such as ids, actions and group indexes travel in the pointer arguments of
// messages; this takes them out again. Going through uintptr_t makes the narrowing to 32 bits
// explicit.
uint32_t Value(const void *p) {
  return (uint32_t)(uintptr_t)p;
}

// The list and the group are frames around one frame list (child 0): it
// takes their whole room and gives them its size.
bool WrapChild(const FrameMsgHdr *hdr, void *param) {
  // False means nothing was done and the caller passes the message on to FrameDefProc. Everything
  // that is not a layout is treated as a measure below, so callers must send only these two
  // messages here.
  uint32_t child = FrameGetChild(hdr->frameId, 0);
  if (!child || !param)
    return false;
  if (hdr->msgId == FRAME_MSG_LAYOUT) {
    auto *rec = (const FrameLayoutRec *)param;
    FrameSetRect(child, {0, 0}, {rec->clientWidth, rec->clientHeight});
    return true;
  }
  auto *rec = (FrameMeasureRec *)param;
  if (!rec->desired)
    return false;
  FrameMeasure(rec->desired, child, {rec->availWidth, rec->availHeight});
  return true;
}

// ---- Entry -----------------------------------------------------------------------------

struct EntryRec {
  // The frame all the entry's children are created under and looked up from.
  uint32_t m_frameId;
  uint32_t state;
  uint32_t flags;
  char16_t friendName[FRIEND_NAME_CHARS + 1];  // the sort key
};

// Builds the children of an entry from the friend's data. Everything kept is copied into the
// record or handed to the children, so the record holds no pointer to the FriendEntry; a changed
// friend is shown by removing its entry and adding a new one.
void EntryCreate(EntryRec *e, const FriendEntry *entry) {
  e->state = GmFriendsGroupOf(entry->category, entry->status);
  // GmFriendsGroupOf answers FRIENDS_GROUP_NONE for a category it does not list. The state indexes
  // GROUPS and STATE_COLORS next, so it has to be brought into range first.
  if (e->state >= FRIENDS_GROUPS)
    e->state = entry->category == FRIEND_CATEGORY_FRIEND ? (uint32_t)STATE_OFFLINE : 2u;
  e->flags = GROUPS[e->state].flags;
  uint32_t suffix = entry->status == 2   ? (uint32_t)TEXT_SUFFIX_STATUS_2
                    : entry->status == 3 ? (uint32_t)TEXT_SUFFIX_STATUS_3
                                         : 0u;
  // The name arrays may fill all their units.
  char16_t friendName[FRIEND_NAME_CHARS + 1], characterName[FRIEND_NAME_CHARS + 1];
  StrCopy(friendName, entry->friendName, FRIEND_NAME_CHARS + 1);
  StrCopy(characterName, entry->characterName, FRIEND_NAME_CHARS + 1);
  StrCopy(e->friendName, friendName, FRIEND_NAME_CHARS + 1);
  // The character name is added only for online friends and groups 3 and 4, and only when it is
  // not empty and differs from the friend name. An offline friend, or one whose two names are
  // equal, shows the friend name alone.
  bool withCharacter = (e->state == STATE_ONLINE || e->state >= 3) && characterName[0] &&
                       StrCmp(friendName, characterName);
  const char16_t *name =
      withCharacter ? TextEncodeIdArgs(TEXT_NAME_CHARACTER, TEXT_PARAM_LITERAL_FIRST, friendName,
                                       TEXT_PARAM_LITERAL_FIRST + 1, characterName, 0u)
                    : TextEncodeIdArgs(TEXT_NAME, TEXT_PARAM_LITERAL_FIRST, friendName, 0u);
  // The record and the name it points to are on this stack and are valid only during the
  // FrameCreate call.
  GmCharActionCreate actions = {e->flags & FLAG_ACTIONS, friendName};
  FrameCreate(e->m_frameId, 0, FRIENDS_ENTRY_CHILD_ACTIONS, GmCharActionProc, &actions, nullptr);
  uint32_t text = FrameCreate(e->m_frameId,
                              (e->flags & 1) ? STYLE_NAME_ACTIVE : STYLE_NAME_PLAIN,
                              FRIENDS_ENTRY_CHILD_NAME, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(text, name);
  CtlTextSetColor(text, STATE_COLORS[e->state]);
  CtlTextSetLayoutParam(text, LAYOUT_NAME);
  // The suffix child exists only for statuses 2 and 3, so other code has to look it up and allow
  // for its absence, as EntryLayout does.
  if (suffix) {
    uint32_t s = FrameCreate(e->m_frameId, STYLE_NAME_ACTIVE, FRIENDS_ENTRY_CHILD_SUFFIX,
                             CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(s, TextEncodeId(suffix));
    CtlTextSetColor(s, COLOR_SUFFIX);
  }
}

// The order of placing matters: the actions take their width at the left and the suffix its width
// at the right, both out of m, and the name fills what is left. Placing the name first would leave
// the others no room.
void EntryLayout(const EntryRec *e, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  if (uint32_t a = FrameGetChild(e->m_frameId, FRIENDS_ENTRY_CHILD_ACTIONS))
    FrameMarginsPlace(a, FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_USE_WIDTH,
                      &m, nullptr);
  if (uint32_t s = FrameGetChild(e->m_frameId, FRIENDS_ENTRY_CHILD_SUFFIX))
    FrameMarginsPlace(s, FRAME_MARGINS_RIGHT | FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_USE_WIDTH,
                      &m, nullptr);
  if (uint32_t n = FrameGetChild(e->m_frameId, FRIENDS_ENTRY_CHILD_NAME))
    FrameMarginsPlace(n, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
}

}  // namespace

// Frame procedure of one friend's row. It reports both a double click and a chosen action to its
// parent as FRIENDS_ENTRY_NOTIFY_ACTION, so GroupAction handles them in one place.
int32_t GmFriendsEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    // On creation param points to the create argument, which is itself the FriendEntry pointer,
    // hence the double indirection.
    auto *entry = param ? *(const FriendEntry **)param : nullptr;
    if (EntryRec *e = CtlRecordCreate<EntryRec>(hdr)) {
      *e = {hdr->frameId, STATE_OFFLINE, 0, {}};
      if (entry)
        EntryCreate(e, entry);
    }
    return FrameDefProc(hdr, param, extra);
  }
  // No record means the entry is not created yet or already destroyed; the default procedure then
  // gets the message.
  EntryRec *e = CtlRecordGet<EntryRec>(hdr);
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<EntryRec>(hdr);
      break;
    // Hands out a pointer into the record, not a copy. It is valid only while the entry exists;
    // CompareEntries uses it at once.
    case FRIENDS_ENTRY_MSG_GET_NAME:
      if (extra)
        *(const char16_t **)extra = e->friendName;
      return 1;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 1, 0, 1};
      return 1;
    case FRAME_MSG_MOUSE_DOWN:
      // Only a double click with button 0 counts, and only in groups whose flags have bit 0 set;
      // other presses go on to the default procedure.
      if (auto *m = (const FrameMouseMsg *)param;
          m && m->button == 0 && m->doubleClick && (e->flags & 1)) {
        FrameNotifyParent(hdr->frameId, FRIENDS_ENTRY_NOTIFY_ACTION,
                          (void *)(uintptr_t)FRIENDS_ACTION_WHISPER, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_MOUSE_OVER:
      // Without param, or with the name disabled, the colour goes back to the one of the entry's
      // group, so the hover colour does not stick.
      if (uint32_t name = FrameGetChild(hdr->frameId, FRIENDS_ENTRY_CHILD_NAME))
        CtlTextSetColor(name, param && FrameIsEnabled(name) ? COLOR_HOVER
                                                            : STATE_COLORS[e->state]);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->childCode == FRIENDS_ENTRY_CHILD_ACTIONS &&
          rec->notifyId == CHAR_ACTION_NOTIFY_CHOSEN) {
        // rec->a is the chosen action and goes up unchanged; GroupAction switches on it.
        FrameNotifyParent(hdr->frameId, FRIENDS_ENTRY_NOTIFY_ACTION, rec->a, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        EntryLayout(e, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        // The row takes its size from the actions child alone. A long name does not widen it, as
        // the name is fitted into the remaining width on layout.
        FrameMeasure(rec->desired, FrameGetChild(hdr->frameId, FRIENDS_ENTRY_CHILD_ACTIONS),
                     {rec->availWidth, rec->availHeight});
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Group -------------------------------------------------------------------------------

namespace {

// State of one group frame. The expanded bit is not kept here but in s_expanded, under this
// group's number, so it outlives the frame.
struct GroupRec {
  uint32_t m_frameId;
  uint32_t group;
};

uint32_t GroupList(const GroupRec *g) {
  return FrameGetChild(g->m_frameId, 0);
}

// Gives 0 for an add edit the group was created without, which is why callers test the result
// before using it.
uint32_t GroupItem(const GroupRec *g, uint32_t code) {
  return CtlFrameListGetItemFrameId(GroupList(g), code);
}

// Entries by friend name, ignoring ASCII case.
uint32_t CompareEntries(uint32_t a, uint32_t b) {
  const char16_t *na = nullptr, *nb = nullptr;
  FrameSendMessage(a, FRIENDS_ENTRY_MSG_GET_NAME, nullptr, &na);
  FrameSendMessage(b, FRIENDS_ENTRY_MSG_GET_NAME, nullptr, &nb);
  return na && nb && StrCmpI(na, nb) > 0;
}

// A group without entries and without an enabled add edit is hidden.
void GroupSetVisibility(const GroupRec *g) {
  // The test looks at entries and at enabled edits, not at what is visible. A collapsed group
  // therefore keeps its header on screen and can be opened again.
  bool shown = !CtlFrameListIsEmpty(GroupItem(g, FRIENDS_GROUP_ITEM_ENTRIES));
  for (uint32_t code : {FRIENDS_GROUP_ITEM_ADD_FRIEND, FRIENDS_GROUP_ITEM_ADD_IGNORED})
    if (uint32_t edit = GroupItem(g, code))
      shown = shown || FrameIsEnabled(edit);
  FrameShow(g->m_frameId, shown);
}

// Brings the visible items in line with the expanded bit and the enabled state. Run it after
// anything that changes the entries, the edits' enabled state or s_expanded. With s_expanded = 5
// (binary 101), group 2 gives (5 >> 2) & 1 = 1 and is open, while group 1 gives 0 and shows only
// its header.
void GroupShowHide(const GroupRec *g) {
  uint32_t list = GroupList(g);
  bool expanded = (s_expanded >> g->group) & 1;
  for (uint32_t code : {FRIENDS_GROUP_ITEM_ADD_FRIEND, FRIENDS_GROUP_ITEM_ADD_IGNORED,
                        FRIENDS_GROUP_ITEM_ENTRIES})
    if (uint32_t item = CtlFrameListGetItemFrameId(list, code))
      CtlFrameListShowItem(list, code, expanded && FrameIsEnabled(item));
  GroupSetVisibility(g);
}

// Changes the enabled state only. The message handlers call GroupShowHide afterwards, which hides
// disabled edits and may hide the whole group.
void GroupEnableAdd(const GroupRec *g, bool enable) {
  for (uint32_t code : {FRIENDS_GROUP_ITEM_ADD_FRIEND, FRIENDS_GROUP_ITEM_ADD_IGNORED})
    if (uint32_t edit = GroupItem(g, code))
      FrameEnable(edit, enable);
}

// The group header sizes and places its parts by its form; where no form
// gives it a size, its row is as tall as its tallest part, with the expand
// button at the left and the title after it.
const int32_t HEADER_PARTS[] = {UI_GROUP_CHILD_EXPAND, UI_GROUP_CHILD_NAME};
constexpr float HEADER_PART_GAP = 4;

// Asks the procedures below HeaderFitProc what size they would give, to learn whether a form sizes
// the header. The message is a copy with its id changed, because this is also called while a
// layout message is being handled. The height stays 0 if nobody sets it.
FramePoint HeaderFormSize(const FrameMsgHdr *hdr, FramePoint avail) {
  FrameMsgHdr measure = *hdr;
  measure.msgId = FRAME_MSG_MEASURE;
  FramePoint size = {0, 0};
  FrameMeasureRec rec = {avail.x, avail.y, &size};
  FrameDefProc(&measure, &rec, nullptr);
  return size;
}

// Added on top of UiCtlGroupHeaderProc for each group header. The default procedure runs first for
// both messages, and its answer stands whenever it yields a height above 0.
int32_t HeaderFitProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (!param || (hdr->msgId != FRAME_MSG_MEASURE && hdr->msgId != FRAME_MSG_LAYOUT))
    return FrameDefProc(hdr, param, extra);
  if (hdr->msgId == FRAME_MSG_MEASURE) {
    auto *rec = (FrameMeasureRec *)param;
    int32_t result = FrameDefProc(hdr, param, extra);
    if (!rec->desired || rec->desired->y > 0)
      return result;
    FramePoint size = {0, 0};
    for (int32_t code : HEADER_PARTS) {
      uint32_t part = FrameGetChild(hdr->frameId, code);
      if (!part || !FrameIsShown(part))
        continue;
      FramePoint p = {0, 0};
      FrameMeasure(&p, part, {0, 0});
      // The gap is added only between parts. Parts of 16 x 16 and 80 x 20 give 16 + 4 + 80 = 100
      // wide and 20 high. The layout below has to use the same order and gap, or the measured
      // width would not fit.
      size.x += (size.x > 0 ? HEADER_PART_GAP : 0) + p.x;
      size.y = std::max(size.y, p.y);
    }
    *rec->desired = size;
    return 1;
  }
  auto *rec = (const FrameLayoutRec *)param;
  int32_t result = FrameDefProc(hdr, param, extra);
  // The same test as on measure, so that a header is never measured by one rule and laid out by
  // the other.
  if (HeaderFormSize(hdr, {rec->clientWidth, rec->clientHeight}).y > 0)
    return result;
  float x = 0;
  for (int32_t code : HEADER_PARTS) {
    uint32_t part = FrameGetChild(hdr->frameId, code);
    if (!part || !FrameIsShown(part))
      continue;
    FramePoint p = {0, 0};
    FrameMeasure(&p, part, {0, 0});
    // Cuts a part to the width that is left, and the inner max keeps that from going negative. In
    // a 60 wide header, a 16 wide button moves x to 20, and an 80 wide title is cut to 40.
    p.x = std::min(p.x, std::max(0.0f, rec->clientWidth - x));
    // Centres the part vertically: in a row 20 high, a part 16 high sits at 2.
    FrameSetRect(part, {x, (rec->clientHeight - p.y) / 2}, p);
    x += p.x + HEADER_PART_GAP;
  }
  return 1;
}

// Builds the group's single child, a frame list holding the header, the add edit its flags ask
// for, and a nested frame list for the entries. The list must have child code 0, because GroupList
// and WrapChild look for it there.
void GroupCreate(GroupRec *g) {
  const GroupDef &def = GROUPS[g->group];
  uint32_t list = FrameCreate(g->m_frameId, STYLE_GROUP_LIST, 0, CtlFrameListProc, nullptr,
                              nullptr);
  uint32_t header = CtlFrameListAddItem(list, 0, FRIENDS_GROUP_ITEM_HEADER, UiCtlGroupHeaderProc,
                                        (void *)TextEncodeId(def.title));
  FrameAddClass(header, HeaderFitProc, 0);
  // The header starts with the remembered state, so a reopened window shows the groups as they
  // were left.
  FrameSendMessage(header, UI_GROUP_MSG_SET_OPEN,
                   (void *)(uintptr_t)((s_expanded >> g->group) & 1), nullptr);
  for (auto [flag, code, hint] :
       {std::tuple{FLAG_ADD_FRIEND, FRIENDS_GROUP_ITEM_ADD_FRIEND, TEXT_HINT_FRIEND},
        std::tuple{FLAG_ADD_IGNORED, FRIENDS_GROUP_ITEM_ADD_IGNORED, TEXT_HINT_IGNORED}}) {
    if (!(def.flags & flag))
      continue;
    uint32_t edit = CtlFrameListAddItem(list, STYLE_ADD_EDIT, code, GmCtlEditProc, nullptr);
    // The same count as the buffers that the typed name is later read into.
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(FRIEND_NAME_CHARS + 1),
                     nullptr);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_CODED_HINT, (void *)TextEncodeId(hint), nullptr);
  }
  uint32_t entries =
      CtlFrameListAddItem(list, 0, FRIENDS_GROUP_ITEM_ENTRIES, CtlFrameListProc, nullptr);
  // Set while the list is still empty, so that entries are sorted from the first one added.
  CtlFrameListSetSortFunc(entries, CompareEntries);
  GroupShowHide(g);
}

// Carries out an action chosen on an entry. Apart from the rename dialog it only calls the
// services; the rows themselves change when GmFriendsListProc receives the matching friend
// message.
void GroupAction(const GroupRec *g, uint32_t friendId, uint32_t action) {
  FriendEntry *entry = nullptr;
  // The lookup starts the enumeration at the id itself. If the entry returned has another id, the
  // friend is no longer there and the action is dropped rather than applied to someone else.
  uint32_t cursor = friendId;
  entry = FriendEnum(&cursor);
  if (!entry || entry->friendId != friendId)
    return;
  switch (action) {
    case FRIENDS_ACTION_WHISPER: {
      char16_t name[FRIEND_NAME_CHARS + 1];
      // A whisper goes to the character name, not to the friend name shown first in the row.
      StrCopy(name, entry->characterName, FRIEND_NAME_CHARS + 1);
      s_svc.whisper(name);
      break;
    }
    case FRIENDS_ACTION_BEFRIEND:
      s_svc.move(friendId, FRIEND_CATEGORY_FRIEND);
      break;
    case FRIENDS_ACTION_REMOVE:
    case FRIENDS_ACTION_REMOVE_2:
      s_svc.remove(friendId);
      break;
    case FRIENDS_ACTION_IGNORE:
      s_svc.move(friendId, FRIEND_CATEGORY_IGNORED);
      break;
    case FRIENDS_ACTION_RENAME:
      // One rename at a time: a second asks again for the newer entry.
      if (uint32_t open = FrameGetChild(g->m_frameId, FRIENDS_GROUP_CHILD_RENAME))
        FrameDestroy(open);
      // The dialog becomes a child of the group. It copies the name and the guid out of the entry
      // when it is created and does not hold on to the pointer.
      FrameCreate(g->m_frameId, STYLE_RENAME, FRIENDS_GROUP_CHILD_RENAME, GmFriendsRenameProc,
                  entry, u"FriendRename");
      break;
    default:
      break;
  }
}

// Handles the keys of an add edit. Enter sends the name up to the list, Escape clears the text and
// gives up the focus, and Tab only gives up the focus.
void GroupEditNotify(const GroupRec *g, const FrameNotifyRec *rec) {
  switch (rec->notifyId) {
    case CTL_EDIT_NOTIFY_ENTER: {
      char16_t name[FRIEND_NAME_CHARS + 1] = {};
      CtlEditGetText(rec->childId, FRIEND_NAME_CHARS + 1, name);
      // An empty edit sends nothing and stays enabled.
      if (!name[0])
        break;
      GmNameNormalize(name);
      // The name is a stack buffer, so receivers may use it only during this call. The group does
      // not know its category; TypedName derives it from the group's item code.
      FrameNotifyParent(g->m_frameId, FRIENDS_GROUP_NOTIFY_NAME, name, nullptr);
      // The notification runs other code that may destroy the edit, so it is checked before use.
      // It is then disabled to hold back a second request until FRIENDS_GROUP_MSG_ADD_DONE enables
      // it again.
      if (FrameIsValid(rec->childId))
        FrameEnable(rec->childId, false);
      break;
    }
    case CTL_EDIT_NOTIFY_ESCAPE:
      CtlEditSetText(rec->childId, u"");
      [[fallthrough]];
    case CTL_EDIT_NOTIFY_TAB:
      if (FrameHasFocus(rec->childId))
        FrameSetFocus(0);
      break;
    default:
      break;
  }
}

// Unpacks what the group's frame list reports. The list wraps each item's notification, so rec->a
// is the item's own record. An entry sits one list deeper and is wrapped twice: entry, entries
// list, group list, group.
void GroupNotify(GroupRec *g, const FrameNotifyRec *rec) {
  if (rec->childCode != 0 || rec->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !rec->a)
    return;
  auto *item = (const FrameNotifyRec *)rec->a;
  switch (item->childCode) {
    case FRIENDS_GROUP_ITEM_HEADER:
      if (item->notifyId == UI_GROUP_NOTIFY_TOGGLED) {
        // A non-null a means open. For group 2 the bit is 1 << 2 = 4, so closing it turns a mask
        // of 31 into 27 and leaves the other groups alone.
        if (item->a)
          s_expanded |= 1u << g->group;
        else
          s_expanded &= ~(1u << g->group);
        FrameSendMessage(item->childId, UI_GROUP_MSG_SET_OPEN, item->a, nullptr);
        GroupShowHide(g);
      }
      break;
    case FRIENDS_GROUP_ITEM_ADD_FRIEND:
    case FRIENDS_GROUP_ITEM_ADD_IGNORED:
      GroupEditNotify(g, item);
      break;
    case FRIENDS_GROUP_ITEM_ENTRIES:
      // The entry list passes its items' notifications on as 6 {inner}.
      if (item->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && item->a) {
        auto *entry = (const FrameNotifyRec *)item->a;
        // The item code of an entry is its friend id, as set by FRIENDS_GROUP_MSG_ADD, so
        // childCode identifies the friend without asking the entry.
        if (entry->notifyId == FRIENDS_ENTRY_NOTIFY_ACTION)
          GroupAction(g, (uint32_t)entry->childCode, Value(entry->a));
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Frame procedure of one group. The FRIENDS_GROUP_MSG_ messages come from the list; each changes
// the items and then ends in GroupShowHide, so the group appears or disappears with its content.
int32_t GmFriendsGroupProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    // The group number itself is passed as the create argument. It is limited to the last group
    // below, because it indexes GROUPS and shifts s_expanded.
    uint32_t group = param ? Value(*(void **)param) : 0;
    ASSERT_MSG(group < FRIENDS_GROUPS, "group < FRIENDS_GROUPS");
    if (GroupRec *g = CtlRecordCreate<GroupRec>(hdr)) {
      *g = {hdr->frameId, std::min<uint32_t>(group, FRIENDS_GROUPS - 1)};
      GroupCreate(g);
    }
    return FrameDefProc(hdr, param, extra);
  }
  GroupRec *g = CtlRecordGet<GroupRec>(hdr);
  if (!g)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<GroupRec>(hdr);
      break;
    case FRIENDS_GROUP_MSG_ADD: {
      auto *entry = (const FriendEntry *)param;
      uint32_t entries = GroupItem(g, FRIENDS_GROUP_ITEM_ENTRIES);
      ASSERT_MSG(entries, "friendList");
      // The friend id becomes the item code, which removal and GroupAction rely on. The entry
      // pointer is only needed during the call, as EntryCreate copies from it.
      if (entry && entries)
        CtlFrameListAddItem(entries, 0, entry->friendId, GmFriendsEntryProc, (void *)entry);
      GroupShowHide(g);
      return 1;
    }
    case FRIENDS_GROUP_MSG_ENABLE_ADD:
      GroupEnableAdd(g, param != nullptr);
      GroupShowHide(g);
      return 1;
    case FRIENDS_GROUP_MSG_REMOVE: {
      uint32_t entries = GroupItem(g, FRIENDS_GROUP_ITEM_ENTRIES);
      // RemoveEverywhere asks every group, so most groups asked will not hold the id; that is not
      // an error.
      if (CtlFrameListGetItemFrameId(entries, Value(param)))
        CtlFrameListRemoveItem(entries, Value(param));
      GroupShowHide(g);
      return 1;
    }
    case FRIENDS_GROUP_MSG_ADD_DONE:
      GroupEnableAdd(g, true);
      // A non-null param means the request went through and the text is cleared. After a refusal
      // it is null, and the typed name stays in the edit to be corrected.
      if (param) {
        for (uint32_t code : {FRIENDS_GROUP_ITEM_ADD_FRIEND, FRIENDS_GROUP_ITEM_ADD_IGNORED})
          if (uint32_t edit = GroupItem(g, code)) {
            // The focus is read before the text is cleared and released only if this edit held it,
            // so the focus of another frame is not disturbed.
            bool focused = FrameHasFocus(edit);
            CtlEditSetText(edit, u"");
            if (focused)
              FrameSetFocus(0);
          }
      }
      GroupShowHide(g);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      // While the group is being destroyed its children may still notify; those messages are not
      // acted on, as the items may already be gone.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(hdr->frameId)) {
        GroupNotify(g, rec);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
    case FRAME_MSG_MEASURE:
      if (WrapChild(hdr, param))
        return 1;
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Rename dialog ------------------------------------------------------------------------

namespace {

enum : uint32_t {
  STYLE_RENAME_OK = 0x224000,
  STYLE_RENAME_CANCEL = 0x222000,
  STYLE_RENAME_EDIT = 0x220000,
  TEXT_RENAME_OK = 445,
  TEXT_RENAME_CANCEL = 444,
  TEXT_RENAME_CURRENT = 87531,
  TEXT_RENAME_NEW = 87532,
  TEXT_RENAME_REJECTED = 715,  // characters the territory does not allow
  TEXT_RENAME_FILTERED = 1275,
  COLOR_RENAME_ERROR = 0xFFFC423B,
  RENAME_FILTER_LEVEL = 1,  // the level for names
  RENAME_MARK = 1,
};
constexpr float RENAME_EDIT_WIDTH = 250;
constexpr float RENAME_LABEL_MAX = 125;
constexpr float RENAME_BUTTON_WIDTH = 110;
constexpr float RENAME_GAP = 10;
constexpr float RENAME_GAP_SMALL = 5;
constexpr float RENAME_ERROR_GAP = 4;
constexpr float RENAME_ERROR_HIDDEN = 15;
// 125 + 5 + 250 = 380, the width of a row without the outer gaps. The error line spans it, and the
// buttons are aligned to its right end.
constexpr float RENAME_CONTENT_WIDTH = RENAME_LABEL_MAX + RENAME_GAP_SMALL + RENAME_EDIT_WIDTH;
constexpr float RENAME_FREE = 1000;  // no bound on a child's height

// State of an open rename dialog. It keeps the guid instead of the entry pointer, because the
// entry may be removed while the dialog is open.
struct RenameRec {
  uint32_t m_frameId;
  char16_t friendName[FRIEND_NAME_CHARS + 1];
  uint8_t guid[16];
  bool errorShown;
};

uint32_t RenameChild(const RenameRec *r, int32_t code) {
  return FrameGetChild(r->m_frameId, code);
}

// Shows the coded text in the error line, or hides the line when given null. errorShown also
// decides how much height RenameLayout reserves, so the layout has to be redone each time.
void RenameShowError(RenameRec *r, const char16_t *coded) {
  uint32_t line = RenameChild(r, FRIENDS_RENAME_CHILD_ERROR);
  r->errorShown = coded != nullptr;
  if (coded)
    CtlTextSetCodedText(line, coded);
  FrameShow(line, r->errorShown);
  FrameInvalidateLayout(r->m_frameId);
}

// Builds the dialog's children. Without an entry the name stays empty and the guid stays zero, as
// the record was initialised.
void RenameCreate(RenameRec *r, const FriendEntry *entry) {
  uint32_t frame = r->m_frameId;
  if (entry) {
    StrCopy(r->friendName, entry->friendName, FRIEND_NAME_CHARS + 1);
    memcpy(r->guid, entry->guid, sizeof r->guid);
  }
  FrameSetFormName(frame, u"FriendRename");
  uint32_t ok = FrameCreate(frame, STYLE_RENAME_OK, FRIENDS_RENAME_CHILD_OK, UiCtlBtnProc, nullptr,
                            u"BtnOk");
  CtlBtnSetCodedText(ok, TextEncodeId(TEXT_RENAME_OK));
  // The new name starts empty, and RenameChanged enables the button once there is an acceptable
  // one.
  FrameEnable(ok, false);
  uint32_t cancel = FrameCreate(frame, STYLE_RENAME_CANCEL, FRIENDS_RENAME_CHILD_CANCEL,
                                UiCtlBtnProc, nullptr, u"BtnCancel");
  CtlBtnSetCodedText(cancel, TextEncodeId(TEXT_RENAME_CANCEL));
  for (auto [code, text] : {std::pair{FRIENDS_RENAME_CHILD_CURRENT_LABEL, TEXT_RENAME_CURRENT},
                            std::pair{FRIENDS_RENAME_CHILD_NEW_LABEL, TEXT_RENAME_NEW}}) {
    uint32_t label = FrameCreate(frame, 0, code, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(label, TextEncodeId(text));
  }
  uint32_t current = FrameCreate(frame, STYLE_RENAME_EDIT, FRIENDS_RENAME_CHILD_CURRENT,
                                 GmCtlEditProc, nullptr, u"EditCurrent");
  CtlEditSetText(current, r->friendName);
  FrameSendMessage(current, CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
  uint32_t edit = FrameCreate(frame, STYLE_RENAME_EDIT, FRIENDS_RENAME_CHILD_EDIT, GmCtlEditProc,
                              nullptr, u"EditName");
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(FRIEND_NAME_CHARS + 1),
                   nullptr);
  uint32_t error = FrameCreate(frame, FRAME_STYLE_HIDDEN, FRIENDS_RENAME_CHILD_ERROR, CtlTextProc,
                               nullptr, u"TxtError");
  CtlTextSetColor(error, COLOR_RENAME_ERROR);
  FrameSetFocus(edit);
  // The answer to setName arrives as this message and is handled by RenameResult.
  FrameRegisterMessage(frame, UI_MSG_FRIEND_RENAMED);
}

// The typed name goes through the chat-text check of the territory and the
// chat filter; every character either of them changed is marked.
void RenameChanged(RenameRec *r) {
  uint32_t edit = RenameChild(r, FRIENDS_RENAME_CHILD_EDIT);
  char16_t typed[FRIEND_NAME_CHARS + 1] = {}, checked[FRIEND_NAME_CHARS + 1] = {};
  CtlEditGetText(edit, FRIEND_NAME_CHARS + 1, typed);
  uint32_t failure = 0;
  bool rejected = GmChatTextValidate(checked, typed, FRIEND_NAME_CHARS + 1, s_svc.territory(),
                                     false, &failure) != 0;
  // The filter works in place on the result of the validation, so one comparison with the typed
  // text finds the changes of both.
  s_svc.filterText(checked, RENAME_FILTER_LEVEL);
  uint32_t count = StrLen(typed), checkedCount = StrLen(checked);
  uint32_t marks[FRIEND_NAME_CHARS + 1] = {};
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i) {
    // The comparison goes by position. For typed "abcd" and checked "ab*d" only index 2 is marked.
    // If a character was dropped, giving "acd", everything after it has shifted: indexes 1 and 2
    // differ, and index 3 is past the checked length, so all three are marked.
    marks[i] = i >= checkedCount || checked[i] != typed[i] ? (uint32_t)RENAME_MARK : 0u;
    changed = changed || marks[i];
  }
  // A count of 0 is sent when nothing was changed, so no marks are passed on. The marks array is
  // on this stack and is valid only during the message.
  CtlEditCharAttributes attributes = {changed ? count : 0, marks};
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_CHAR_ATTRIBUTES, &attributes, nullptr);
  uint32_t ok = RenameChild(r, FRIENDS_RENAME_CHILD_OK);
  // A name can be rejected without any character differing, so both flags are tested. When both
  // apply, the rejection text is shown.
  if (!changed && !rejected) {
    RenameShowError(r, nullptr);
    FrameEnable(ok, count != 0);
    return;
  }
  RenameShowError(r, TextEncodeIdArgs(rejected ? TEXT_RENAME_REJECTED : TEXT_RENAME_FILTERED,
                                       TEXT_PARAM_LITERAL_FIRST, typed, 0u));
  FrameEnable(ok, false);
}

void RenameConfirm(RenameRec *r) {
  // The entry may have gone while the dialog was open.
  const FriendEntry *entry = FriendFindByUserGuid(r->guid);
  if (!entry)
    return;
  uint32_t edit = RenameChild(r, FRIENDS_RENAME_CHILD_EDIT);
  char16_t typed[FRIEND_NAME_CHARS + 1] = {};
  CtlEditGetText(edit, FRIEND_NAME_CHARS + 1, typed);
  // All three controls stay disabled until RenameResult, so the name cannot be changed or sent
  // twice while the request is pending.
  FrameEnable(edit, false);
  FrameEnable(RenameChild(r, FRIENDS_RENAME_CHILD_OK), false);
  FrameEnable(RenameChild(r, FRIENDS_RENAME_CHILD_CANCEL), false);
  s_svc.setName(entry->friendId, typed);
}

// A status code of 0 is success and closes the dialog. On failure the edit and Cancel come back,
// while OK stays disabled until the text changes and RenameChanged accepts it.
void RenameResult(RenameRec *r, const FriendNoticeRename *notice) {
  if (!notice->statusCode) {
    // Destroying the frame ends the record too, so r must not be used after this.
    FrameDestroy(r->m_frameId);
    return;
  }
  FrameEnable(RenameChild(r, FRIENDS_RENAME_CHILD_EDIT), true);
  FrameEnable(RenameChild(r, FRIENDS_RENAME_CHILD_CANCEL), true);
  RenameShowError(r, TextEncodeIdArgs(CommCliGetCodeTextId(notice->statusCode),
                                      TEXT_PARAM_LITERAL_FIRST, notice->name ? notice->name : u"",
                                      0u));
}

void RenameNotify(RenameRec *r, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case FRIENDS_RENAME_CHILD_CANCEL:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameDestroy(r->m_frameId);
      break;
    case FRIENDS_RENAME_CHILD_OK:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        RenameConfirm(r);
      break;
    case FRIENDS_RENAME_CHILD_EDIT:
      if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
        RenameChanged(r);
      break;
    default:
      break;
  }
}

// A row of a label (at most 125 wide) and a 250 wide edit below *top;
// *top moves below the row.
void RenameRow(const RenameRec *r, int32_t labelCode, int32_t editCode, float *top, bool place) {
  uint32_t label = RenameChild(r, labelCode), edit = RenameChild(r, editCode);
  FramePoint labelSize = {}, editSize = {};
  FrameMeasure(&labelSize, label, {RENAME_LABEL_MAX, RENAME_FREE});
  FrameMeasure(&editSize, edit, {RENAME_EDIT_WIDTH, RENAME_FREE});
  float height = std::max(labelSize.y, editSize.y);
  *top -= height;
  if (!place)
    return;
  FrameSetRect(label, {RENAME_GAP, *top}, {std::min(labelSize.x, RENAME_LABEL_MAX), height});
  FrameSetRect(edit, {RENAME_GAP + RENAME_LABEL_MAX + RENAME_GAP_SMALL, *top},
               {RENAME_EDIT_WIDTH, height});
}

// Top to bottom (frames grow upwards): the current name, the new name, the
// error line while shown, the buttons at the right. Returns the height the
// content takes.
float RenameLayout(const RenameRec *r, float height, bool place) {
  float top = height - RENAME_GAP;
  RenameRow(r, FRIENDS_RENAME_CHILD_CURRENT_LABEL, FRIENDS_RENAME_CHILD_CURRENT, &top, place);
  top -= RENAME_GAP;
  RenameRow(r, FRIENDS_RENAME_CHILD_NEW_LABEL, FRIENDS_RENAME_CHILD_EDIT, &top, place);
  if (r->errorShown) {
    uint32_t error = RenameChild(r, FRIENDS_RENAME_CHILD_ERROR);
    FramePoint size = {};
    FrameMeasure(&size, error, {RENAME_CONTENT_WIDTH, RENAME_FREE});
    top -= RENAME_ERROR_GAP + size.y;
    if (place)
      FrameSetRect(error, {RENAME_GAP, top}, {RENAME_CONTENT_WIDTH, size.y});
  } else {
    // Without an error a fixed 15 is left between the last row and the buttons.
    top -= RENAME_ERROR_HIDDEN;
  }
  // The buttons are placed from right to left, Cancel first. The right end is 10 + 380 = 390, so
  // Cancel starts at 280 and OK at 275 - 110 = 165. Both hang from the same top edge, whatever
  // their heights.
  float buttonHeight = 0, right = RENAME_GAP + RENAME_CONTENT_WIDTH;
  for (int32_t code : {FRIENDS_RENAME_CHILD_CANCEL, FRIENDS_RENAME_CHILD_OK}) {
    uint32_t button = RenameChild(r, code);
    FramePoint size = {};
    FrameMeasure(&size, button, {RENAME_BUTTON_WIDTH, RENAME_FREE});
    buttonHeight = std::max(buttonHeight, size.y);
    right -= RENAME_BUTTON_WIDTH;
    if (place)
      FrameSetRect(button, {right, top - size.y}, {RENAME_BUTTON_WIDTH, size.y});
    right -= RENAME_GAP_SMALL;
  }
  top -= buttonHeight + RENAME_GAP;
  return height - top;
}

}  // namespace

// ---- Status panel ---------------------------------------------------------------------------

int32_t GmFriendsStatusProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      uint32_t frame = hdr->frameId;
      uint32_t name = FrameCreate(frame, STYLE_NAME_ACTIVE, STATUS_CHILD_NAME, CtlTextProc, nullptr,
                                  u"CharName");
      FrameSetTextStyle(name, 8);
      CtlTextSetLayoutParam(name, LAYOUT_NAME);
      CtlTextSetColor(name, COLOR_OWN_NAME);
      // The character client's display name is coded text (the name as
      // the argument of its own text); shown as plain text its words would
      // stand beside the name as stray characters.
      if (const char16_t *own = s_svc.playerName()) {
        if (TextValidateCoded(own))
          CtlTextSetCodedText(name, own);
        else
          CtlTextSetText(name, own);
      }
      uint32_t label =
          FrameCreate(frame, 0, STATUS_CHILD_LABEL, CtlTextProc, nullptr, u"StatusLabel");
      CtlTextSetCodedText(label, TextEncodeId(TEXT_STATUS_LABEL));
      uint32_t list =
          FrameCreate(frame, 0, STATUS_CHILD_LIST, UiCtlDropListProc, nullptr, u"StatusList");
      for (uint32_t text : STATUS_ITEM_TEXTS) {
        CtlDropListAdd add = {TextEncodeId(text), 0};
        FrameSendMessage(list, CTL_DROPLIST_MSG_ADD_ITEM, &add, nullptr);
      }
      // Read after the items were added, so there is a row to select. A status outside the table
      // leaves the selection alone.
      uint32_t status = FriendGetMyStatus();
      if (status < FRIEND_STATUSES)
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION,
                         (void *)(uintptr_t)GmFriendsItemOfStatus(status), nullptr);
      FrameSetFormName(frame, u"FriendsListStatus");
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->childCode == STATUS_CHILD_LIST && rec->notifyId == CTL_DROPLIST_NOTIFY_SELECT &&
          Value(rec->a) < FRIENDS_STATUS_ITEMS) {
        s_svc.setMyStatus(GmFriendsStatusOfItem(Value(rec->a)));
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // m shrinks with each step: the name takes the top, the label the left of the rest, then a
        // gap of 6, and the list fills what remains.
        FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
        if (uint32_t name = FrameGetChild(hdr->frameId, STATUS_CHILD_NAME))
          FrameMarginsPlace(name, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_HEIGHT,
                            &m, nullptr);
        if (uint32_t label = FrameGetChild(hdr->frameId, STATUS_CHILD_LABEL))
          FrameMarginsPlace(label, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_WIDTH,
                            &m, nullptr);
        FrameMarginsShrink(6, FRAME_MARGINS_LEFT, &m);
        if (uint32_t list = FrameGetChild(hdr->frameId, STATUS_CHILD_LIST))
          FrameMarginsPlace(list, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        FramePoint name = {0, 0}, label = {0, 0}, list = {0, 0};
        FrameMeasure(&name, FrameGetChild(hdr->frameId, STATUS_CHILD_NAME), {0, 0});
        FrameMeasure(&label, FrameGetChild(hdr->frameId, STATUS_CHILD_LABEL), {0, 0});
        FrameMeasure(&list, FrameGetChild(hdr->frameId, STATUS_CHILD_LIST), {0, 0});
        *rec->desired = {std::max(name.x, label.x + 6 + list.x),
                         name.y + std::max(label.y, list.y)};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- List -------------------------------------------------------------------------------------

namespace {

struct ListRec {
  uint32_t m_frameId;
};

uint32_t Items(const ListRec *l) {
  return FrameGetChild(l->m_frameId, 0);
}

// Groups are list items numbered upwards from FRIENDS_ITEM_GROUP_FIRST; TypedName subtracts the
// same base to get the group back.
uint32_t Group(const ListRec *l, uint32_t group) {
  return CtlFrameListGetItemFrameId(Items(l), FRIENDS_ITEM_GROUP_FIRST + group);
}

// Sends the entry to the group its category and status call for. Entries whose category has no
// group are left out of the list.
void AddEntry(const ListRec *l, const FriendEntry *entry) {
  uint32_t group = GmFriendsGroupOf(entry->category, entry->status);
  if (group >= FRIENDS_GROUPS)
    return;
  ASSERT_MSG(Items(l), "containerFrame");
  uint32_t frame = Group(l, group);
  ASSERT_MSG(frame, "groupFrame");
  FrameSendMessage(frame, FRIENDS_GROUP_MSG_ADD, (void *)entry, nullptr);
}

// Compares the two category counts with their limits and passes the result to each group that has
// an add edit. A count equal to the limit already gives false.
void ApplyLimits(const ListRec *l) {
  bool friends = FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND) < FRIENDS_MAX_FRIENDS;
  bool ignored = FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED) < FRIENDS_MAX_IGNORED;
  for (uint32_t g = 0; g < FRIENDS_GROUPS; ++g) {
    uint32_t flags = GROUPS[g].flags;
    if (flags & FLAG_ADD_FRIEND)
      FrameSendMessage(Group(l, g), FRIENDS_GROUP_MSG_ENABLE_ADD, (void *)(uintptr_t)friends,
                       nullptr);
    else if (flags & FLAG_ADD_IGNORED)
      FrameSendMessage(Group(l, g), FRIENDS_GROUP_MSG_ENABLE_ADD, (void *)(uintptr_t)ignored,
                       nullptr);
  }
}

void AddsDone(const ListRec *l, bool clear) {
  // Groups 0 and 2 are the ones with an add bit in GROUPS.
  for (uint32_t g : {0u, 2u})
    FrameSendMessage(Group(l, g), FRIENDS_GROUP_MSG_ADD_DONE, (void *)(uintptr_t)clear, nullptr);
}

// Asks all groups because the old one cannot be worked out: when a change is reported, the entry
// already carries its new category and status.
void RemoveEverywhere(const ListRec *l, uint32_t friendId) {
  for (uint32_t g = 0; g < FRIENDS_GROUPS; ++g)
    FrameSendMessage(Group(l, g), FRIENDS_GROUP_MSG_REMOVE, (void *)(uintptr_t)friendId, nullptr);
}

void ListCreate(ListRec *l) {
  uint32_t items = FrameCreate(l->m_frameId, 0, 0, CtlFrameListProc, nullptr, nullptr);
  CtlFrameListAddItem(items, 0, FRIENDS_ITEM_STATUS, GmFriendsStatusProc, nullptr);
  // The groups have to exist before the entries are added, since AddEntry looks up their frames.
  for (uint32_t g = 0; g < FRIENDS_GROUPS; ++g)
    CtlFrameListAddItem(items, 0, FRIENDS_ITEM_GROUP_FIRST + g, GmFriendsGroupProc,
                        (void *)(uintptr_t)g);
  uint32_t cursor = 0;
  while (const FriendEntry *entry = FriendEnum(&cursor))
    AddEntry(l, entry);
  ApplyLimits(l);
  for (uint32_t msg : {UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_REFUSED, UI_MSG_FRIEND_REMOVED,
                       UI_MSG_FRIEND_CHANGED})
    FrameRegisterMessage(l->m_frameId, msg);
}

// Handles a name entered in a group's add edit. The group it was typed into decides the category.
void TypedName(const ListRec *l, int32_t groupCode, const char16_t *name) {
  uint32_t category = groupCode >= (int32_t)FRIENDS_ITEM_GROUP_FIRST
                          ? GmFriendsGroupCategory((uint32_t)groupCode - FRIENDS_ITEM_GROUP_FIRST)
                          : FRIEND_CATEGORY_NONE;
  ASSERT_MSG(category != FRIEND_CATEGORY_NONE, "newCategory != FRIEND_CATEGORY_NONE");
  if (category == FRIEND_CATEGORY_NONE || !name)
    return;
  (void)l;
  // A friend already known by that name is moved to the category instead of being added a second
  // time.
  if (const FriendEntry *known = FriendFindByFriendName(name))
    s_svc.move(known->friendId, category);
  else
    s_svc.add(name, name, category);
}

}  // namespace

// Frame procedure of the list. Friend messages end in AddsDone, which frees the add edits that
// were disabled when a name was sent.
int32_t GmFriendsListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (ListRec *l = CtlRecordCreate<ListRec>(hdr)) {
      *l = {hdr->frameId};
      ListCreate(l);
    }
    return FrameDefProc(hdr, param, extra);
  }
  ListRec *l = CtlRecordGet<ListRec>(hdr);
  if (!l)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ListRec>(hdr);
      break;
    case UI_MSG_FRIEND_ADDED:
      if (auto *notice = (const FriendNoticeEntry *)param; notice && notice->entry)
        AddEntry(l, notice->entry);
      ApplyLimits(l);
      AddsDone(l, true);
      return 1;
    case UI_MSG_FRIEND_REFUSED:
      AddsDone(l, false);
      return 1;
    case UI_MSG_FRIEND_REMOVED:
      // param points to the friend id here, unlike the messages that carry a notice with an entry.
      if (param)
        RemoveEverywhere(l, *(const uint32_t *)param);
      ApplyLimits(l);
      AddsDone(l, true);
      return 1;
    case UI_MSG_FRIEND_CHANGED:
      if (auto *notice = (const FriendNoticeChange *)param; notice && notice->entry) {
        // Removing before adding lets the entry change group, name and sort position, and keeps it
        // from being listed twice.
        RemoveEverywhere(l, notice->entry->friendId);
        AddEntry(l, notice->entry);
      }
      ApplyLimits(l);
      AddsDone(l, true);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && rec->a) {
        auto *item = (const FrameNotifyRec *)rec->a;
        if (item->notifyId == FRIENDS_GROUP_NOTIFY_NAME)
          TypedName(l, item->childCode, (const char16_t *)item->a);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
    case FRAME_MSG_MEASURE:
      if (WrapChild(hdr, param))
        return 1;
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Window ------------------------------------------------------------------------------------

namespace {

// The room the window asks for when no stored placement gives it a size:
// the list scrolls, so it measures nothing of its own, and the window
// would open as bare borders.
constexpr FramePoint WINDOW_SIZE = {300, 400};

// Chooses between the list and the sign-in frame once, when the window is created; a later change
// of availability does not replace the child.
void WindowFill(uint32_t frame) {
  if (s_svc.serviceAvailable())
    FrameCreate(frame, STYLE_CHILD, FRIENDS_CHILD_LIST, GmFriendsListProc, nullptr, nullptr);
  else
    FrameCreate(frame, STYLE_CHILD, FRIENDS_CHILD_REAUTH, s_svc.reauthProc, nullptr, nullptr);
}

}  // namespace

int32_t FriendsWindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      ASSERT_MSG(!s_instanceCount++, "!s_instanceCount++");
      WindowFill(hdr->frameId);
      break;
    case FRAME_MSG_DESTROY:
      ASSERT_MSG(!--s_instanceCount, "!--s_instanceCount");
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
        // Only one of the two children exists, so whichever is found gets the whole room.
        for (uint32_t code : {FRIENDS_CHILD_LIST, FRIENDS_CHILD_REAUTH})
          if (uint32_t child = FrameGetChild(hdr->frameId, (int32_t)code))
            FrameMarginsPlace(child, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m,
                              nullptr);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (const FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = WINDOW_SIZE;
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Only friends are divided by status: offline or none gives group 1, anything else group 0. The
// other categories have one group each, whatever the status. An unlisted category gives
// FRIENDS_GROUP_NONE, which callers must check before indexing.
uint32_t GmFriendsGroupOf(uint32_t category, uint32_t status) {
  switch (category) {
    case FRIEND_CATEGORY_FRIEND:
      return status == FRIEND_STATUS_OFFLINE || status == FRIEND_STATUS_NONE ? 1 : 0;
    case FRIEND_CATEGORY_IGNORED:
      return 2;
    case FRIEND_CATEGORY_LOCAL:
      return 3;
    case FRIEND_CATEGORY_LOCAL_2:
      return 4;
    default:
      return FRIENDS_GROUP_NONE;
  }
}

// The way back from GmFriendsGroupOf. Groups 0 and 1 both give category 1, since they hold the
// same friends split by status.
uint32_t GmFriendsGroupCategory(uint32_t group) {
  static const uint32_t CATEGORIES[FRIENDS_GROUPS] = {1, 1, 2, 3, 4};
  return group < FRIENDS_GROUPS ? CATEGORIES[group] : FRIEND_CATEGORY_NONE;
}

uint32_t GmFriendsStatusOfItem(uint32_t item) {
  ASSERT(item < FRIENDS_STATUS_ITEMS);
  // The remainder keeps the index inside the table even if execution goes on after a failed
  // assertion.
  return STATUS_OF_ITEM[item % FRIENDS_STATUS_ITEMS];
}

uint32_t GmFriendsItemOfStatus(uint32_t status) {
  ASSERT(status < FRIEND_STATUSES);
  return ITEM_OF_STATUS[status % FRIEND_STATUSES];
}

uint32_t GmFriendsGetExpanded() {
  return s_expanded;
}

// Bits that belong to no group are dropped. Groups already on screen are not refreshed; they read
// the mask when created and whenever GroupShowHide runs.
void GmFriendsSetExpanded(uint32_t mask) {
  s_expanded = mask & FRIENDS_ALL_EXPANDED;
}

int32_t GmFriendsRenameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Answered before the record is looked up, as the query does not depend on one. It makes the
    // frame a modal popup on top of the dialog base procedure.
    case FRAME_MSG_CLASS_QUERY:
      if (param)
        *((FrameBaseClassQuery *)param)->style |= FRAME_STYLE_POPUP | FRAME_STYLE_MODAL;
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE: {
      // The base procedure creates its part first and RenameCreate adds the children after it; its
      // result is what creation returns.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (RenameRec *r = CtlRecordCreate<RenameRec>(hdr)) {
        *r = {hdr->frameId, {}, {}, false};
        RenameCreate(r, param ? *(const FriendEntry *const *)param : nullptr);
      }
      return result;
    }
    default:
      break;
  }
  RenameRec *r = CtlRecordGet<RenameRec>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<RenameRec>(hdr);
      break;
    case UI_MSG_FRIEND_RENAMED:
      if (param)
        RenameResult(r, (const FriendNoticeRename *)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param && !FrameIsDestroying(hdr->frameId))
        RenameNotify(r, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        RenameLayout(r, ((const FrameLayoutRec *)param)->clientHeight, true);
      return 1;
    case FRAME_MSG_MEASURE:
      FrameDefProc(hdr, param, extra);
      if (param && ((const FrameMeasureRec *)param)->desired)
        *((const FrameMeasureRec *)param)->desired = {
            // The width is 2 * 10 + 380 = 400, and the height comes from RenameLayout without
            // placing anything. It replaces whatever size the default procedure wrote just before.
            2 * RENAME_GAP + RENAME_CONTENT_WIDTH, RenameLayout(r, 0, false)};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void GmFriendsWhisper(const char16_t *characterName) {
  // Only the pointer is sent and GroupAction's name is a stack buffer, so handlers must take what
  // they need during the broadcast.
  FrameBroadcastMessage(UI_MSG_CHAT_WHISPER_TO, (void *)characterName, nullptr);
}

// Installs a set of services and returns the previous pointer, so a caller can put it back later;
// null restores the defaults. The pointer given is kept and may be handed out again, so the table
// should outlive its use.
const GmFriendsServices *GmFriendsSetServices(const GmFriendsServices *services) {
  const GmFriendsServices *previous = s_given;
  s_given = services ? services : &DEFAULT_SERVICES;
  // Starting from the defaults keeps members of the previous table from lingering where the new
  // one has null. The members are copied, so changing the caller's table afterwards has no effect
  // until it is set again.
  s_svc = DEFAULT_SERVICES;
  if (s_given->serviceAvailable)
    s_svc.serviceAvailable = s_given->serviceAvailable;
  if (s_given->reauthProc)
    s_svc.reauthProc = s_given->reauthProc;
#define KEEP(member)    \
  if (s_given->member) \
    s_svc.member = s_given->member;
  KEEP(playerName) KEEP(add) KEEP(move) KEEP(remove) KEEP(setMyStatus) KEEP(whisper)
  KEEP(setName) KEEP(territory) KEEP(filterText)
#undef KEEP
  return previous;
}
