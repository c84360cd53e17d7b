// The minion window and its roster.
#include "yv/ui/game/party/ptminion.h"

#include <tuple>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/party/ptentry.h"
#include "yv/ui/game/party/ptframe.h"
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

enum : uint32_t {
  VIEW_STYLE = 0x20380,
  LIST_STYLE = 0x300,
  HEADER_STYLE = 0x2300,
  // The low 15 bits of the roster's style go on to each entry; a style of 0x20380 would give
  // 0x380.
  ITEM_STYLE_MASK = 0x7FFF,
  MOUSE_FLAGS_ENABLED = 17,
  WINDOW_NOTIFY_CLOSE = 6,
  HEADER_OFFSET = 5,
};

// Needs an address that stays valid, because the view page carries a pointer to the index and the
// roster reads the value through it.
const uint32_t OWN_PARTY = 0;

// State of one roster frame, made on create and freed on destroy. The party is fixed at creation,
// and records for other parties are ignored.
struct Roster {
  uint32_t frame;
  uint32_t party;
  // Set when an entry comes or goes or a group is toggled, and cleared when the window asks, so
  // that it refits only after a real change.
  uint32_t changed;
};

uint32_t Child(uint32_t frame, uint32_t code) {
  return FrameGetChild(frame, (int32_t)code);
}

void SetMouse(uint32_t frame, bool enable) {
  // Enable passes child codes that may have no frame, so 0 must be accepted.
  if (!frame)
    return;
  if (enable)
    FrameSetMouseFlags(frame, MOUSE_FLAGS_ENABLED, 0);
  else
    FrameSetMouseFlags(frame, 0, ~0u);
}

// The list a minion of these class flags belongs to; 0 when it is not listed.
uint32_t ListOf(const Roster *r, uint32_t flags) {
  if (!(flags & (PT_MINION_CLASS_LISTED | PT_MINION_CLASS_SPIRIT)))
    return 0;
  // Under the monster class style a minion also needs the shown flag, spirits included.
  if (FrameTestStyles(r->frame, ROSTER_STYLE_MONSTER_CLASS) && !(flags & PT_MINION_CLASS_SHOWN))
    return 0;
  // Spirit wins when both class flags are set. Callers read 0 as "not listed", so neither list may
  // have child code 0.
  return flags & PT_MINION_CLASS_SPIRIT ? PT_MINION_CHILD_SPIRITS : PT_MINION_CHILD_LIST;
}

// Any value but the spirits list, 0 included, yields the first header, so callers must have found
// a list before asking.
uint32_t HeaderOf(uint32_t list) {
  return list == PT_MINION_CHILD_SPIRITS ? PT_MINION_CHILD_SPIRITS_HEADER
                                         : PT_MINION_CHILD_LIST_HEADER;
}

// Here rec[1] points to a minion record whose first word is the agent id, whereas Remove gets the
// id itself in rec[1]. Mixing the two up would read an id as an address.
void Add(Roster *r, const MsgFieldValue *rec) {
  if (!rec || rec[0] != r->party || !rec[1])
    return;
  uint32_t agent = *(const uint32_t *)rec[1];
  uint32_t list = ListOf(r, PtRosterSvc().minionFlags(agent));
  uint32_t listFrame = list ? Child(r->frame, list) : 0;
  if (!listFrame)
    return;
  if (CtlFrameListGetItemFrameId(listFrame, agent)) {
    // The server told the same minion twice; keep one entry.
    PtUtilSvc().log("a minion listed twice");
    return;
  }
  // The agent id is the item's key for the duplicate check and for Remove. The entry receives a
  // pointer to rec, which Build keeps on its stack, so the entry must not hold on to it after
  // creation.
  uint32_t item = CtlFrameListAddItem(listFrame, FrameTestStyles(r->frame, ITEM_STYLE_MASK), agent,
                                      PtTeamAgentEntryProc, (void *)rec);
  // Enable reaches only the entries present when it runs, so a later one takes over the roster's
  // state here.
  if (item)
    FrameEnable(item, FrameIsEnabled(r->frame));
  if (uint32_t header = Child(r->frame, HeaderOf(list)))
    FrameShow(header, true);
  r->changed = 1;
}

// Finds the list from the agent's flags at this moment, so they must still lead to the list that
// Add chose. An agent without an entry there leaves everything as it is, including the changed
// mark.
void Remove(Roster *r, const MsgFieldValue *rec) {
  if (!rec || rec[0] != r->party)
    return;
  uint32_t agent = (uint32_t)rec[1];
  uint32_t list = ListOf(r, PtRosterSvc().minionFlags(agent));
  uint32_t listFrame = list ? Child(r->frame, list) : 0;
  if (!listFrame || !CtlFrameListGetItemFrameId(listFrame, agent))
    return;
  CtlFrameListRemoveItem(listFrame, agent);
  // The header goes with the last entry: of two spirits, removing the first keeps it and removing
  // the second hides it.
  if (CtlFrameListIsEmpty(listFrame))
    if (uint32_t header = Child(r->frame, HeaderOf(list)))
      FrameShow(header, false);
  r->changed = 1;
}

// The lists must exist before the minions are added, because Add drops a minion whose list frame
// is missing. Minions already in the party come from the loop, later ones through the messages
// registered at the end.
void Build(Roster *r) {
  for (auto [list, header, text] :
       {std::tuple{PT_MINION_CHILD_LIST, PT_MINION_CHILD_LIST_HEADER, PT_MINION_TEXT_LIST},
        std::tuple{PT_MINION_CHILD_SPIRITS, PT_MINION_CHILD_SPIRITS_HEADER,
                   PT_MINION_TEXT_SPIRITS}}) {
    FrameCreate(r->frame, LIST_STYLE, (int32_t)list, CtlFrameListProc, nullptr, nullptr);
    const char16_t *name = TextEncodeId(text);
    ASSERT_MSG(name, "codedHeaderText");
    if (uint32_t h = FrameCreate(r->frame, HEADER_STYLE, (int32_t)header, UiCtlGroupHeaderProc,
                                 (void *)name, nullptr)) {
      FrameSendMessage(h, UI_GROUP_MSG_SET_OPEN, (void *)1, nullptr);
      // Hidden until Add puts in the first entry, so an empty group shows no heading.
      FrameShow(h, false);
    }
  }
  for (uint32_t i = 0, n = PartyCliGetMinionCount(r->party); i < n; ++i) {
    uint32_t *minion = PartyCliGetMinion(r->party, i);
    if (!minion)
      continue;
    // Same shape as the added message, so that Add serves both paths.
    MsgFieldValue rec[2] = {r->party, (MsgFieldValue)minion};
    Add(r, rec);
  }
  FrameRegisterMessage(r->frame, UI_MSG_PARTY_MINION_ADDED);
  FrameRegisterMessage(r->frame, UI_MSG_PARTY_MINION_REMOVED);
}

void Enable(Roster *r, bool enable) {
  SetMouse(r->frame, enable);
  for (uint32_t code = 0; code <= PT_MINION_CHILD_SPIRITS; ++code) {
    uint32_t list = Child(r->frame, code);
    SetMouse(list, enable);
    if (!list)
      continue;
    uint32_t item = 0, id = 0;
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &id);
    // Walks by id from the first entry and ends when the list hands back no item; an empty list
    // skips the loop.
    while (item) {
      FrameEnable(item, enable);
      CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, id, &item, &id);
    }
  }
}

// Starts at the full client height and subtracts each shown child's height to get its position.
// With a height of 100, a header of 20 lands at 80 and a list of 50 below it in the order at 30.
// Hidden children take no room.
void Layout(Roster *r, const FrameLayoutRec *rec) {
  float w = rec->clientWidth, v = rec->clientHeight;
  for (uint32_t code : {PT_MINION_CHILD_LIST_HEADER, PT_MINION_CHILD_LIST,
                        PT_MINION_CHILD_SPIRITS_HEADER, PT_MINION_CHILD_SPIRITS}) {
    uint32_t c = Child(r->frame, code);
    if (!c || !FrameIsShown(c))
      continue;
    FramePoint size;
    FrameMeasure(&size, c, {w, 0});
    v -= size.y;
    FrameSetRect(c, {0, v}, {w, size.y});
  }
}

// Must count the same shown children as Layout, or the stack would not fit the measured height: a
// header of 20 and a list of 50 give 70, and a hidden list gives only the header's 20.
void Measure(Roster *r, FrameMeasureRec *rec) {
  float h = 0;
  for (uint32_t code : {PT_MINION_CHILD_LIST_HEADER, PT_MINION_CHILD_LIST,
                        PT_MINION_CHILD_SPIRITS_HEADER, PT_MINION_CHILD_SPIRITS}) {
    uint32_t c = Child(r->frame, code);
    if (!c || !FrameIsShown(c))
      continue;
    FramePoint size;
    FrameMeasure(&size, c, {rec->availWidth, 0});
    h += size.y;
  }
  *rec->desired = {rec->availWidth, h};
}

}  // namespace

int32_t PtMinionRosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Handled before the record lookup because the record is made here.
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Roster *r = CtlRecordCreate<Roster>(hdr)) {
      // param points to the pointer that the view page carried, hence two steps to reach the
      // index. A null at either step means party 0.
      auto *party = param ? *(const uint32_t *const *)param : nullptr;
      *r = {hdr->frameId, party ? *party : 0, 0};
      Build(r);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Roster *r = CtlRecordGet<Roster>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    // r is gone after this; the default handling below uses only the message itself.
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Roster>(hdr);
      break;
    case FRAME_MSG_ENABLE:
      Enable(r, param != nullptr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->notifyId == UI_GROUP_NOTIFY_TOGGLED && !FrameIsDestroying(r->frame)) {
        // Maps the toggled header to its list. A notice from another child leaves this at 0 and
        // changes nothing.
        uint32_t list = 0;
        if (rec->childCode == PT_MINION_CHILD_LIST_HEADER)
          list = PT_MINION_CHILD_LIST;
        else if (rec->childCode == PT_MINION_CHILD_SPIRITS_HEADER)
          list = PT_MINION_CHILD_SPIRITS;
        if (uint32_t listFrame = list ? Child(r->frame, list) : 0) {
          FrameShow(listFrame, rec->a != nullptr);
          FrameInvalidateLayout(r->frame);
          r->changed = 1;
        }
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(r, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        Measure(r, rec);
        return 1;
      }
      break;
    // Reading resets the mark, even without an out pointer, so a second question before the next
    // change gets 0.
    case ROSTER_MSG_CHANGED:
      if (auto *out = (uint32_t *)extra)
        *out = r->changed;
      r->changed = 0;
      return 1;
    case UI_MSG_PARTY_MINION_ADDED:
      Add(r, (const MsgFieldValue *)param);
      FrameInvalidateLayout(r->frame);
      return 1;
    case UI_MSG_PARTY_MINION_REMOVED:
      Remove(r, (const MsgFieldValue *)param);
      FrameInvalidateLayout(r->frame);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Holds the roster in a scroll view at child code 0 and borrows the party window's sizing. That
// code looks for bodies at codes 1 and 2, which this window does not make, so its floors here are
// 200 wide and 50 high.
int32_t PtMinionWindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLOSE_QUERY:
      FrameNotifyParent(frame, WINDOW_NOTIFY_CLOSE, param, nullptr);
      return 1;
    case FRAME_MSG_CREATE: {
      CtlViewPage page = {0, PtMinionRosterProc, (void *)&OWN_PARTY};
      FrameCreate(frame, VIEW_STYLE, 0, UiCtlViewProc, &page, nullptr);
      PtUtilRegisterPartyChangeMsgs(frame);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->childCode == 0 && rec->notifyId == PT_VIEW_NOTIFY_PAGE &&
          !FrameIsDestroying(frame)) {
        // Page notices without a changed roster are ignored. If the refit itself causes another
        // notice, the mark is already cleared and no second refit follows.
        uint32_t changed = 0;
        FrameSendMessage(rec->childId, ROSTER_MSG_CHANGED, nullptr, &changed);
        if (changed)
          PtFrameFitToContent(frame);
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param)
        if (uint32_t view = Child(frame, 0))
          FrameSetRect(view, {0, 0}, {rec->clientWidth, rec->clientHeight});
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        // The first child found gives the size; with none, the default handling answers.
        for (uint32_t code : {0u, 1u, 2u})
          if (uint32_t c = Child(frame, code)) {
            FrameMeasure(rec->desired, c, {rec->availWidth, rec->availHeight});
            return 1;
          }
      }
      break;
    default:
      // Refits on every party change without looking at which party it concerns.
      if (PtUtilIsPartyChangeMsg(hdr->msgId)) {
        PtFrameFitToContent(frame);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
