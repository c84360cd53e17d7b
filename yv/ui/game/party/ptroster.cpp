// The party roster: its lists, counts and the one selection.
#include "yv/ui/game/party/ptroster.h"

#include <algorithm>
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/party/ptentry.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Keeps players, henchmen, pets, other team agents and invitations in separate list frames, stacks
// them as one column, and holds a count for each member type and one selection across all lists.
// Build files the members already in the party through OnPartyMessage, the path that later
// messages take too. Entries ask for a selection through Notify, which hands it to
// ChangeSelection. Adding, removing or folding sets the changed flag, which the owner reads and
// clears with ROSTER_MSG_CHANGED to know when to refit.
enum : uint32_t {
  LIST_STYLE = 0x300,
  HEADER_STYLE = 0x2300,
  TITLE_STYLE = 0x2300,
  ITEM_STYLE_MASK = 0x7FFF,
  INVITE_IN_STYLE = 0x8000,
  CLASS_FLAG_SHOWN = 0x400,
  // 0x4000 | 0x100, the two flags the minion window lists by: an agent with either of them stays
  // out of the agents list here.
  CLASS_FLAGS_HIDDEN = 0x4100,
  MOUSE_FLAGS_ENABLED = 17,
  INVITE_END_REASONS = 4,
  // The lists must have the child codes 0 to 5: Notify takes a code below this for a list, and
  // Enable walks all of them.
  LISTS = 6,
};
constexpr float TITLE_INSET = 8, TITLE_GAP = 2, TITLE_FADED = 0.7f;

// The state of one roster frame. m_totalCount is the sum of m_count; pets and team agents are in
// neither, since FileTeamAgent does not count them.
struct Roster {
  uint32_t frame;
  uint32_t party;
  // Stays set until ROSTER_MSG_CHANGED reads it, so several changes between two reads count as
  // one.
  uint32_t changed;
  // All zero when nothing is selected; its id means something only together with its memberType.
  PartySelection m_selection;
  uint32_t m_count[MEMBER_TYPES];
  uint32_t m_totalCount;
};

bool DefaultIsPet(uint32_t agent) {
  CharCliPet pet;
  return CharCliPetGet(agent, &pet);
}

// Pets are numbered after the heroes, in the character client's order.
uint32_t DefaultPetNumber(uint32_t agent) {
  CharCliPet pet;
  uint32_t cursor = 0, position = 0;
  while (uint32_t found = CharCliPetEnum(&cursor, &pet)) {
    // Raised before the comparison, so numbers start at 1: with 3 active heroes the first pet gets
    // 3 + 1 = 4. That leaves 0 for an agent that is not a pet found here.
    ++position;
    if (found == agent)
      return CharCliHeroGetActiveCount() + position;
  }
  return 0;
}

// Gives 0 when the agent has no display or no class data. Such an agent is not hidden by its
// class, but a roster with ROSTER_STYLE_MONSTER_CLASS leaves it out, as 0x400 is missing.
uint32_t DefaultMinionFlags(uint32_t agent) {
  if (!CharCliAgentHasDisplay(agent))
    return 0;
  const CharCliMonsterClass *data = CharCliMinionGetClassData(agent);
  return data ? data->words[4] : 0;
}

const PtRosterServices DEFAULT_SERVICES = {DefaultIsPet, DefaultMinionFlags, DefaultPetNumber};
// The set in use, with each gap filled from the defaults. s_given is the pointer the caller handed
// in, kept only to be returned by the next PtRosterSetServices.
PtRosterServices s_svc = DEFAULT_SERVICES;
const PtRosterServices *s_given = &DEFAULT_SERVICES;

// The format may use up to two %u; a line longer than 159 characters is cut.
void Log(const char *format, uint32_t a, uint32_t b = 0) {
  char line[160];
  std::snprintf(line, sizeof(line), format, a, b);
  PtUtilSvc().log(line);
}

// Gives 0 for a child that Build did not make, such as the players list of a roster for incoming
// invitations, so callers test the result.
uint32_t Child(const Roster *r, uint32_t code) {
  return FrameGetChild(r->frame, (int32_t)code);
}

bool IncomingOnly(const Roster *r) {
  return FrameTestStyles(r->frame, ROSTER_STYLE_INCOMING_INVITES_ONLY) != 0;
}

// Entries take over the low 15 style bits of the roster. INVITE_IN_STYLE (0x8000) lies just
// outside the mask, so an entry cannot inherit it.
uint32_t ItemStyle(const Roster *r) {
  return FrameTestStyles(r->frame, ITEM_STYLE_MASK);
}

// ---- Counting ---------------------------------------------------------------

void CountAdd(Roster *r, uint32_t type) {
  ++r->m_count[type];
  // The parent is told only when the roster goes from empty to not empty, not for every member.
  if (r->m_totalCount++ == 0)
    FrameNotifyParent(r->frame, ROSTER_NOTIFY_COUNT, (void *)1, nullptr);
  r->changed = 1;
}

void CountRemove(Roster *r, uint32_t type, uint32_t count) {
  // Set even when nothing is counted off, so clearing an empty henchman list still reports a
  // change.
  r->changed = 1;
  if (!count)
    return;
  if (r->m_count[type] < count || r->m_totalCount < count) {
    // The server removed what it never added; keep the counts whole.
    Log("member type %u would count below zero (%u removed)", type, count);
    // Takes off no more than there is: with 2 of the type, 5 in total and 3 to remove, 2 go and 3
    // remain in total.
    count = std::min(r->m_count[type], r->m_totalCount);
    if (!count)
      return;
  }
  r->m_count[type] -= count;
  r->m_totalCount -= count;
  if (r->m_totalCount == 0)
    FrameNotifyParent(r->frame, ROSTER_NOTIFY_COUNT, (void *)0, nullptr);
}

// Adds an item unless the list holds it already (logged: the server sent it
// twice). True when it was added.
bool AddItem(Roster *r, uint32_t list, uint32_t id, FrameProc proc, uint32_t style,
             void *createParam) {
  uint32_t listFrame = Child(r, list);
  if (!listFrame)
    return false;
  if (CtlFrameListGetItemFrameId(listFrame, id)) {
    Log("list %u holds %u already", list, id);
    return false;
  }
  CtlFrameListAddItem(listFrame, style, id, proc, createParam);
  r->changed = 1;
  return true;
}

// Callers lower the count only when this returns true, which keeps the counts in step with the
// lists.
bool RemoveItem(Roster *r, uint32_t list, uint32_t id) {
  uint32_t listFrame = Child(r, list);
  if (!listFrame || !CtlFrameListGetItemFrameId(listFrame, id)) {
    Log("list %u has no %u to remove", list, id);
    return false;
  }
  CtlFrameListRemoveItem(listFrame, id);
  r->changed = 1;
  return true;
}

// ---- Selection --------------------------------------------------------------

uint32_t SelectionList(const PartySelection &s, uint32_t *id) {
  *id = s.id;
  switch (s.memberType) {
    case MEMBER_TYPE_HENCHMAN:
      return ROSTER_CHILD_HENCHMEN;
    case MEMBER_TYPE_HERO:
      // A hero has no item of its own; it is drawn in its owner's entry. The owner is the upper
      // half of the packed id, so 0x30014 leads to the entry of player 3.
      PtUtilUnpackHeroId(s.id, id, nullptr);
      return ROSTER_CHILD_PLAYERS;
    case MEMBER_TYPE_INVITE_IN:
      return ROSTER_CHILD_INVITES_IN;
    case MEMBER_TYPE_INVITE_OUT:
      return ROSTER_CHILD_INVITES_OUT;
    case MEMBER_TYPE_PLAYER:
      return ROSTER_CHILD_PLAYERS;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'selection.memberType'");
  }
}

// Asserts that the list and the entry exist, so a selection must be dropped or moved before its
// entry is removed. The entry gets a pointer to the caller's record, good only during the call.
void SendToEntry(Roster *r, const PartySelection &s) {
  uint32_t id = 0;
  uint32_t listFrame = Child(r, SelectionList(s, &id));
  ASSERT_MSG(listFrame, "listFrame");
  uint32_t entry = CtlFrameListGetItemFrameId(listFrame, id);
  ASSERT_MSG(entry, "childFrame");
  FrameSendMessage(entry, ENTRY_MSG_SELECTION, (void *)&s, nullptr);
}

void NotifySelection(Roster *r) {
  FrameNotifyParent(r->frame, ROSTER_NOTIFY_SELECTION, &r->m_selection, nullptr);
}

void ChangeSelection(Roster *r, const PartySelection &next) {
  // An entry that reports itself unselected matters only if it holds the selection; otherwise a
  // late report would clear another entry's selection.
  if (!next.selected && (next.memberType != r->m_selection.memberType ||
                         next.id != r->m_selection.id))
    return;
  // The old entry is switched off first, so two entries are not lit at once. Choosing the selected
  // entry again switches it off and on.
  if (r->m_selection.selected) {
    PartySelection off = r->m_selection;
    off.selected = 0;
    SendToEntry(r, off);
  }
  if (next.selected) {
    // Stored before the entry is told, so that a query during the call already finds the new
    // selection.
    r->m_selection = next;
    SendToEntry(r, next);
  } else {
    r->m_selection = {};
  }
  NotifySelection(r);
}

// Moves from a selected incoming invitation to the next one, or to the previous one at the end of
// the list; with no such selection it takes the first. With 5, 7, 9 in the list and 9 selected, it
// picks 7. Returns false when there is no other item, and then leaves the selection as it was.
bool AutoSelect(Roster *r) {
  ASSERT_MSG(IncomingOnly(r), "FrameTestStyles(ThisFrame(), ROSTER_STYLE_INCOMING_INVITES_ONLY)");
  uint32_t list = Child(r, ROSTER_CHILD_INVITES_IN);
  if (!list)
    return false;
  uint32_t item = 0, code = 0;
  if (r->m_selection.selected && r->m_selection.memberType == MEMBER_TYPE_INVITE_IN) {
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, r->m_selection.id, &item, &code);
    if (!item)
      CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_PREV, r->m_selection.id, &item, &code);
  } else {
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
  }
  if (!item)
    return false;
  ChangeSelection(r, {MEMBER_TYPE_INVITE_IN, 1, code});
  return true;
}

// Used just before the selected entry is removed, so that entry is not told. A selected incoming
// invitation passes the selection to a neighbour if there is one, and ChangeSelection has then
// notified the parent already.
void ClearSelection(Roster *r) {
  if (r->m_selection.selected && r->m_selection.memberType == MEMBER_TYPE_INVITE_IN &&
      AutoSelect(r))
    return;
  r->m_selection = {};
  NotifySelection(r);
}

bool IsSelected(const Roster *r, uint32_t type, uint32_t id) {
  return r->m_selection.selected && r->m_selection.memberType == type &&
         r->m_selection.id == id;
}

// ---- Team agents ------------------------------------------------------------

void ShowHeader(Roster *r, uint32_t header, bool show) {
  if (uint32_t frame = Child(r, header))
    FrameShow(frame, show);
}

// Picks the list by the agent's class flags and by whether it is a pet, and shows the group's
// header once an item is in. An agent that belongs in neither list is dropped without a log line.
void FileTeamAgent(Roster *r, uint32_t agent, void *record) {
  uint32_t flags = s_svc.minionFlags(agent);
  if (FrameTestStyles(r->frame, ROSTER_STYLE_MONSTER_CLASS) && !(flags & CLASS_FLAG_SHOWN))
    return;
  uint32_t list, header;
  // Asked before the hidden flags, so a pet with 0x100 is still listed here. Another agent with
  // 0x500 passes the style test above but is hidden by its 0x100.
  if (s_svc.isPet(agent)) {
    list = ROSTER_CHILD_PETS, header = ROSTER_CHILD_PETS_HEADER;
  } else if (flags & CLASS_FLAGS_HIDDEN) {
    return;
  } else {
    list = ROSTER_CHILD_AGENTS, header = ROSTER_CHILD_AGENTS_HEADER;
  }
  if (AddItem(r, list, agent, PtTeamAgentEntryProc, ItemStyle(r), record))
    ShowHeader(r, header, true);
}

// Looks in both lists, because the agent may have become a pet since it was filed. Finding it in
// neither is normal, as FileTeamAgent leaves some agents out, so nothing is logged.
void RemoveTeamAgent(Roster *r, uint32_t agent) {
  for (auto [list, header] : {std::pair{ROSTER_CHILD_AGENTS, ROSTER_CHILD_AGENTS_HEADER},
                              std::pair{ROSTER_CHILD_PETS, ROSTER_CHILD_PETS_HEADER}}) {
    uint32_t listFrame = Child(r, list);
    if (listFrame && CtlFrameListGetItemFrameId(listFrame, agent)) {
      CtlFrameListRemoveItem(listFrame, agent);
      if (CtlFrameListIsEmpty(listFrame))
        ShowHeader(r, header, false);
      r->changed = 1;
      return;
    }
  }
}

// ---- Party messages ---------------------------------------------------------

void AddInvite(Roster *r, uint32_t party, bool incoming) {
  if (!party) {
    PtUtilSvc().log("an invitation without a party");
    return;
  }
  uint32_t list = incoming ? ROSTER_CHILD_INVITES_IN : ROSTER_CHILD_INVITES_OUT;
  // The party id is both the item's id, by which EndInvite finds it, and the entry's create
  // parameter, passed as a value in the pointer.
  if (!AddItem(r, list, party, PtPartyEntryProc, incoming ? (uint32_t)INVITE_IN_STYLE : 0u,
               (void *)(uintptr_t)party))
    return;
  uint32_t type = incoming ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
  CountAdd(r, type);
  // Tested after CountAdd, so 1 means the first invitation: a roster for incoming invitations then
  // selects it by itself.
  if (incoming && r->m_count[type] == 1 && IncomingOnly(r))
    AutoSelect(r);
}

// Reasons 1 and 3 end an invitation the party sent, 0 and 2 one it received; 4 and above are
// ignored. An invitation that this roster does not list is passed over without a log line, since a
// roster lists one direction only.
void EndInvite(Roster *r, uint32_t party, uint32_t reason) {
  if (reason >= INVITE_END_REASONS)
    return;
  bool outgoing = reason == 1 || reason == 3;
  uint32_t type = outgoing ? MEMBER_TYPE_INVITE_OUT : MEMBER_TYPE_INVITE_IN;
  uint32_t list = outgoing ? ROSTER_CHILD_INVITES_OUT : ROSTER_CHILD_INVITES_IN;
  uint32_t listFrame = Child(r, list);
  if (!listFrame || !CtlFrameListGetItemFrameId(listFrame, party))
    return;
  // Has to come before the removal: AutoSelect looks for a neighbour from the position of the
  // ending item.
  if (IsSelected(r, type, party))
    ClearSelection(r);
  RemoveItem(r, list, party);
  CountRemove(r, type, 1);
}

void OnPartyMessage(Roster *r, uint32_t msgId, const MsgFieldValue *rec) {
  // Invitations name the party itself; every other record starts with the
  // party index.
  if (msgId == UI_MSG_PARTY_INVITE_RECEIVED || msgId == UI_MSG_PARTY_INVITE_SENT) {
    AddInvite(r, (uint32_t)rec[0], msgId == UI_MSG_PARTY_INVITE_RECEIVED);
    return;
  }
  if (msgId == UI_MSG_PARTY_UNLINKED) {
    EndInvite(r, (uint32_t)rec[0], (uint32_t)rec[1]);
    return;
  }
  if ((uint32_t)rec[0] != r->party)
    return;
  switch (msgId) {
    case UI_MSG_PARTY_HENCHMAN_ADDED: {
      auto *henchman = (const PartyCliHenchman *)rec[1];
      // The entry is given the whole record, not just the henchman. Build passes a record on its
      // own stack, so the pointer is good only while the entry is being created.
      if (henchman && AddItem(r, ROSTER_CHILD_HENCHMEN, henchman->agentId, PtHenchmanEntryProc,
                              ItemStyle(r), (void *)rec))
        CountAdd(r, MEMBER_TYPE_HENCHMAN);
      break;
    }
    case UI_MSG_PARTY_HENCHMAN_REMOVED: {
      uint32_t agent = (uint32_t)rec[1];
      if (IsSelected(r, MEMBER_TYPE_HENCHMAN, agent))
        ClearSelection(r);
      if (RemoveItem(r, ROSTER_CHILD_HENCHMEN, agent))
        CountRemove(r, MEMBER_TYPE_HENCHMAN, 1);
      break;
    }
    case UI_MSG_PARTY_HENCHMEN_CLEARED:
      if (uint32_t list = Child(r, ROSTER_CHILD_HENCHMEN))
        CtlFrameListClear(list);
      // The entries are gone by now, so the selection is reset directly; SendToEntry would assert
      // on the missing item.
      if (r->m_selection.selected && r->m_selection.memberType == MEMBER_TYPE_HENCHMAN) {
        r->m_selection = {};
        NotifySelection(r);
      }
      // Passing the type's full count brings it to zero while the invitations and players stay
      // counted.
      CountRemove(r, MEMBER_TYPE_HENCHMAN, r->m_count[MEMBER_TYPE_HENCHMAN]);
      break;
    case UI_MSG_PARTY_PLAYER_ADDED: {
      auto *player = (const PartyCliPlayer *)rec[1];
      if (!player) {
        PtUtilSvc().log("a player record without a member");
        break;
      }
      if (AddItem(r, ROSTER_CHILD_PLAYERS, player->playerId, PtPlayerEntryProc, ItemStyle(r),
                  (void *)rec))
        CountAdd(r, MEMBER_TYPE_PLAYER);
      break;
    }
    case UI_MSG_PARTY_PLAYER_REMOVED: {
      uint32_t player = (uint32_t)rec[1];
      if (IsSelected(r, MEMBER_TYPE_PLAYER, player))
        ClearSelection(r);
      // Heroes leave with their owner: with 0x30014 selected, removing player 3 drops the
      // selection, as 0x30014 >> 16 is 3.
      if (r->m_selection.selected && r->m_selection.memberType == MEMBER_TYPE_HERO &&
          r->m_selection.id >> 16 == player)
        ClearSelection(r);
      if (RemoveItem(r, ROSTER_CHILD_PLAYERS, player))
        CountRemove(r, MEMBER_TYPE_PLAYER, 1);
      break;
    }
    case UI_MSG_PARTY_MINION_ADDED:
      // Here the record points to the agent id, while the removed record below holds the id
      // itself.
      if (auto *agent = (const uint32_t *)rec[1])
        FileTeamAgent(r, *agent, (void *)rec);
      break;
    case UI_MSG_PARTY_MINION_REMOVED:
      RemoveTeamAgent(r, (uint32_t)rec[1]);
      break;
    default:
      break;
  }
}

// ---- Build ------------------------------------------------------------------

void CreateList(Roster *r, uint32_t code) {
  FrameCreate(r->frame, LIST_STYLE, (int32_t)code, CtlFrameListProc, nullptr, nullptr);
}

void CreateHeader(Roster *r, uint32_t code, uint32_t text) {
  const char16_t *name = TextEncodeId(text);
  ASSERT_MSG(name, "codedHeaderText");
  uint32_t header = FrameCreate(r->frame, HEADER_STYLE, (int32_t)code, UiCtlGroupHeaderProc,
                                (void *)name, nullptr);
  if (!header)
    return;
  // Starts open but hidden: FileTeamAgent shows the header with the first item, and
  // RemoveTeamAgent hides it with the last.
  FrameSendMessage(header, UI_GROUP_MSG_SET_OPEN, (void *)1, nullptr);
  FrameShow(header, false);
}

// Makes the children that the roster's styles ask for, then files what the party client knows
// already. A roster for incoming invitations gets no member lists and no member messages.
void Build(Roster *r) {
  bool incoming = IncomingOnly(r);
  if (!incoming) {
    CreateList(r, ROSTER_CHILD_PLAYERS);
    CreateList(r, ROSTER_CHILD_HENCHMEN);
    CreateList(r, ROSTER_CHILD_PETS);
    CreateHeader(r, ROSTER_CHILD_PETS_HEADER, ROSTER_TEXT_PETS);
    CreateList(r, ROSTER_CHILD_AGENTS);
    CreateHeader(r, ROSTER_CHILD_AGENTS_HEADER, ROSTER_TEXT_AGENTS);
  }
  if (FrameTestStyles(r->frame, ROSTER_STYLE_TEAM_TITLE)) {
    if (uint32_t title = FrameCreate(r->frame, TITLE_STYLE, ROSTER_CHILD_TITLE, CtlTextProc,
                                     nullptr, nullptr)) {
      CtlTextSetCodedText(title, PtUtilGetTeamTitle(r->party));
      if (FrameTestStyles(r->frame, ROSTER_STYLE_FADED_TITLE))
        FrameSetOpacity(title, TITLE_FADED);
    }
  }
  // Invitations are listed only in an outpost. Elsewhere neither their list nor their messages are
  // set up.
  if (PtUtilSvc().mapKind() == PT_MAP_OUTPOST) {
    CreateList(r, incoming ? ROSTER_CHILD_INVITES_IN : ROSTER_CHILD_INVITES_OUT);
    TArray<uint32_t> parties;
    if (incoming)
      PartyCliEnumReceivedInvites(&parties);
    else
      PartyCliEnumSentInvites(&parties);
    for (uint32_t i = 0; i < parties.Count(); ++i)
      AddInvite(r, parties[i], incoming);
    if (incoming)
      AutoSelect(r);
    FrameRegisterMessage(r->frame, incoming ? UI_MSG_PARTY_INVITE_RECEIVED
                                            : UI_MSG_PARTY_INVITE_SENT);
    FrameRegisterMessage(r->frame, UI_MSG_PARTY_UNLINKED);
  }
  if (incoming)
    return;
  // The record starts with the roster's own party, as OnPartyMessage skips any other. Duplicate
  // checks and counts thus work as for a member who joins later.
  for (uint32_t i = 0, n = PartyCliGetPlayerCount(r->party); i < n; ++i) {
    MsgFieldValue rec[2] = {r->party, (MsgFieldValue)PartyCliGetPlayer(r->party, i)};
    OnPartyMessage(r, UI_MSG_PARTY_PLAYER_ADDED, rec);
  }
  for (uint32_t i = 0, n = PartyCliGetHenchmanCount(r->party); i < n; ++i) {
    MsgFieldValue rec[2] = {r->party, (MsgFieldValue)PartyCliGetHenchman(r->party, i)};
    OnPartyMessage(r, UI_MSG_PARTY_HENCHMAN_ADDED, rec);
  }
  for (uint32_t i = 0, n = PartyCliGetMinionCount(r->party); i < n; ++i) {
    MsgFieldValue rec[2] = {r->party, (MsgFieldValue)PartyCliGetMinion(r->party, i)};
    OnPartyMessage(r, UI_MSG_PARTY_MINION_ADDED, rec);
  }
  for (uint32_t msg : {UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED,
                       UI_MSG_PARTY_HENCHMEN_CLEARED, UI_MSG_PARTY_PLAYER_ADDED,
                       UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_MINION_ADDED,
                       UI_MSG_PARTY_MINION_REMOVED})
    FrameRegisterMessage(r->frame, msg);
}

// ---- Notifications, layout --------------------------------------------------

void Notify(Roster *r, const FrameNotifyRec *rec) {
  if (rec->childCode >= 0 && rec->childCode < (int32_t)LISTS) {
    // A list wraps what its entry reports: rec->a points to the entry's own record, which holds
    // the real notification.
    if (rec->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !rec->a)
      return;
    auto *item = (const FrameNotifyRec *)rec->a;
    if (item->notifyId == ENTRY_NOTIFY_SELECT && item->a) {
      ChangeSelection(r, *(const PartySelection *)item->a);
    } else if (item->notifyId == ENTRY_NOTIFY_PET) {
      // A team agent became a pet (or stopped being one): file it again.
      uint32_t agent = (uint32_t)(uintptr_t)item->a;
      uint32_t agents = Child(r, ROSTER_CHILD_AGENTS), pets = Child(r, ROSTER_CHILD_PETS);
      if (agents && CtlFrameListGetItemFrameId(agents, agent) &&
          !(pets && CtlFrameListGetItemFrameId(pets, agent))) {
        // Removed first, because AddItem refuses an id that the list still holds, and the agent
        // may go back into the same list.
        RemoveTeamAgent(r, agent);
        // Has the shape of a minion added record, with a pointer to the id, since the new entry
        // receives it as its create parameter.
        MsgFieldValue again[2] = {r->party, (MsgFieldValue)&agent};
        FileTeamAgent(r, agent, again);
      }
    }
    return;
  }
  if ((rec->childCode == ROSTER_CHILD_AGENTS_HEADER || rec->childCode == ROSTER_CHILD_PETS_HEADER) &&
      rec->notifyId == UI_GROUP_NOTIFY_TOGGLED) {
    uint32_t list = rec->childCode == ROSTER_CHILD_AGENTS_HEADER ? ROSTER_CHILD_AGENTS
                                                                 : ROSTER_CHILD_PETS;
    if (uint32_t listFrame = Child(r, list))
      FrameShow(listFrame, rec->a != nullptr);
    // The rows below move at once; the changed flag then lets the owner fit itself to the new
    // height.
    FrameInvalidateLayout(r->frame);
    FrameRecalcLayout(r->frame);
    r->changed = 1;
  }
}

// The shown rows from the top down: the title, then each list with its
// header in front.
template <class Row>
void ForEachRow(const Roster *r, Row row) {
  // The numeric order of the list codes is the order on screen. Hidden or missing frames are
  // skipped and take no room; Layout and Measure place the title themselves.
  for (uint32_t code = ROSTER_CHILD_PLAYERS; code <= ROSTER_CHILD_INVITES_OUT; ++code) {
    uint32_t header = code == ROSTER_CHILD_PETS     ? ROSTER_CHILD_PETS_HEADER
                      : code == ROSTER_CHILD_AGENTS ? (uint32_t)ROSTER_CHILD_AGENTS_HEADER
                                                    : 0u;
    if (uint32_t frame = header ? Child(r, header) : 0; frame && FrameIsShown(frame))
      row(frame);
    if (uint32_t frame = Child(r, code); frame && FrameIsShown(frame))
      row(frame);
  }
}

// Heights count upwards, so v starts at the top and falls. In a height of 200, a title of 20 lies
// at 180, v drops to 200 - 22 = 178, and a row of 50 lies at 128.
void Layout(const Roster *r, const FrameLayoutRec *rec) {
  float w = rec->clientWidth, v = rec->clientHeight;
  if (uint32_t title = Child(r, ROSTER_CHILD_TITLE)) {
    FramePoint size;
    FrameMeasure(&size, title, {w - TITLE_INSET, 0});
    FrameSetRect(title, {0, v - size.y}, {w - TITLE_INSET, size.y});
    v -= size.y + TITLE_GAP;
  }
  ForEachRow(r, [&](uint32_t frame) {
    FramePoint size;
    FrameMeasure(&size, frame, {w, 0});
    v -= size.y;
    FrameSetRect(frame, {0, v}, {w, size.y});
  });
}

// Must use the same widths, gap and rows as Layout, or the rows would not fit the height asked
// for. A title of 20 with rows of 50 and 30 needs 20 + 2 + 50 + 30 = 102.
void Measure(const Roster *r, FrameMeasureRec *rec) {
  float h = 0;
  if (uint32_t title = Child(r, ROSTER_CHILD_TITLE)) {
    FramePoint size;
    FrameMeasure(&size, title, {rec->availWidth - TITLE_INSET, 0});
    h += size.y + TITLE_GAP;
  }
  ForEachRow(r, [&](uint32_t frame) {
    FramePoint size;
    FrameMeasure(&size, frame, {rec->availWidth, 0});
    h += size.y;
  });
  *rec->desired = {rec->availWidth, h};
}

// Applies to the roster, its lists, their items and the title. The group headers are not touched.
void Enable(const Roster *r, bool enable) {
  auto mouse = [enable](uint32_t frame) {
    if (enable)
      FrameSetMouseFlags(frame, MOUSE_FLAGS_ENABLED, 0);
    else
      FrameSetMouseFlags(frame, 0, ~0u);
  };
  mouse(r->frame);
  for (uint32_t code = 0; code < LISTS; ++code) {
    uint32_t list = Child(r, code);
    if (!list)
      continue;
    mouse(list);
    uint32_t item = 0, id = 0;
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &id);
    while (item) {
      FrameEnable(item, enable);
      // The id just returned is where the next step starts; the walk ends when no item comes back.
      CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, id, &item, &id);
    }
  }
  if (uint32_t title = Child(r, ROSTER_CHILD_TITLE)) {
    mouse(title);
    FrameEnable(title, enable);
  }
}

}  // namespace

// Null brings back the defaults, and a null field in a given set keeps its default. The functions
// are copied, so editing the struct later has no effect until it is set again. Returns the pointer
// given before, which can be passed back to restore it.
const PtRosterServices *PtRosterSetServices(const PtRosterServices *services) {
  const PtRosterServices *previous = s_given;
  s_given = services ? services : &DEFAULT_SERVICES;
  // Starts again from the defaults, so that no function of the previous set lingers in a field the
  // new one leaves null.
  s_svc = DEFAULT_SERVICES;
  if (s_given->isPet)
    s_svc.isPet = s_given->isPet;
  if (s_given->minionFlags)
    s_svc.minionFlags = s_given->minionFlags;
  if (s_given->petNumber)
    s_svc.petNumber = s_given->petNumber;
  return previous;
}

const PtRosterServices *PtRosterDefaultServices() {
  return &DEFAULT_SERVICES;
}

const PtRosterServices &PtRosterSvc() {
  return s_svc;
}

int32_t PtRosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Roster *r = CtlRecordCreate<Roster>(hdr)) {
      // The create parameter is reached through a pointer to a pointer; if either is null, the
      // roster shows party 0.
      auto *party = param ? *(const uint32_t *const *)param : nullptr;
      *r = {hdr->frameId, party ? *party : 0, 0, {}, {}, 0};
      Build(r);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Roster *r = CtlRecordGet<Roster>(hdr);
  // No record means the roster was not created or is gone already, so the message gets the default
  // handling.
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The record is not to be used after this; only the default handling follows.
      CtlRecordDestroy<Roster>(hdr);
      break;
    case FRAME_MSG_ENABLE:
      Enable(r, param != nullptr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // Children may still report while the roster is torn down; acting on that would reach for
      // lists and entries that are going away.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(hdr->frameId))
        Notify(r, rec);
      break;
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
    case ROSTER_MSG_GET_SELECTION: {
      auto *out = (PartySelection *)extra;
      ASSERT_MSG(out, "selection");
      *out = r->m_selection;
      return 1;
    }
    case ROSTER_MSG_CHANGED:
      // The flag is cleared even when the caller gives no place for it.
      if (auto *out = (uint32_t *)extra)
        *out = r->changed;
      r->changed = 0;
      return 1;
    default:
      // Party messages are taken as one range of ids, so each one that OnPartyMessage handles must
      // lie between these two. One without a record is answered but does nothing.
      if (hdr->msgId >= UI_MSG_PARTY_HENCHMAN_ADDED && hdr->msgId <= UI_MSG_PARTY_MINION_REMOVED) {
        if (param)
          OnPartyMessage(r, hdr->msgId, (const MsgFieldValue *)param);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
