// Received guild invitations: the entries, their lists and the page.
#include "yv/ui/game/guild/guildinvite.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ostime.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctledit.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/ui/game/guild/guildwin.h"

namespace {

enum : uint32_t {
  STYLE_TEXT = 0x80000,
  STYLE_TIME = 0x88000,
  STYLE_HEADER = 0xA0000,
  STYLE_LIST = 0x18000,
  COLOR_SELECTED = 0xFFFFEAB8,
  COLOR_PLAIN = 0xFFF0F0F0,
  TEXT_GUILD = 510,
  TEXT_INVITER = 522,
  TEXT_ACCEPT = 528,
  TEXT_ACCEPT_GUEST = 518,
  TEXT_DECLINE = 529,
  TEXT_CREATE_TITLE = 526,
  TEXT_CREATE = 527,
  TIMER_GUEST = 0,
  RANK_LEADER = 5,
  WORLD_NO_TRAVEL = 1,
  SELECTION_MSG_HOVER = 70,
  SELECTION_MSG_SELECTED = 71,
};

// Guest entries show whole hours or minutes, so a tick every 30 seconds keeps the label at most
// about half a minute behind the real value.
constexpr float TIMER_GUEST_SECONDS = 30;
// Indexed by invitation kind, so the order must follow the GUILD_INVITE_KIND values.
// GuildInvitationListProc clamps the kind it stores in the record before ListCreate reads this
// table.
const uint32_t HEADER_TEXTS[GUILD_INVITE_KINDS] = {517, 530, 27727};

// The guild window's page without a guild, and its third tab with one.
struct InvitationsPageRegistration {
  // Runs during static initialisation, so the guild window reaches the page through its table of
  // procs and not by a direct call. Both entries take the same proc, which decides at creation
  // what to build from whether the player has a guild.
  InvitationsPageRegistration() {
    GuildWindowPages().unguildedInvitations = GuildInvitationsPageProc;
    GuildWindowPages().invitations = GuildInvitationsPageProc;
  }
} s_registration;

// Ids, kinds and transactions travel through message parameters cast to pointers; this turns them
// back into 32 bits.
uint32_t Value(const void *p) {
  return (uint32_t)(uintptr_t)p;
}

// ---- Entry ----------------------------------------------------------------------

struct InviteRec {
  uint32_t m_frameId;
  // Key into the guild client's invitations. The entry looks the invitation up by it each time and
  // keeps no pointer, so a removed invitation is simply not found.
  uint32_t slot;
  uint32_t pending;  // the transaction its accept or decline waits for
  // What the time label shows at the moment; ShowTime compares against it so that an unchanged
  // value sets no text.
  GuildGuestTime shown;
};

// Whole minutes since arrival are added to the minutes the server sent. With value1 at 30 and an
// arrival 150000 ms ago, 150000 / 60000 gives 2, so 32 minutes have elapsed.
GuildGuestTime GuestTime(const GuildCliInvitation &inv) {
  // The server's first value is the minutes that had passed when it was sent.
  uint32_t elapsed = inv.value1 + (TimeGetMs() - inv.arrivalMs) / 60000;
  return GuildGuestTimeLeft(elapsed);
}

// Does nothing when the invitation is gone or the entry has no time label, which is the case for
// every kind but guest. With force set the text is written even if it equals the record's value;
// creation uses that for the first text.
void ShowTime(InviteRec *r, bool force) {
  const GuildCliInvitation *inv = GuildCliGetInvitation(r->slot);
  uint32_t text = FrameGetChild(r->m_frameId, GUILD_INVITE_CHILD_TIME);
  if (!inv || !text)
    return;
  GuildGuestTime now = GuestTime(*inv);
  if (!force && now.textId == r->shown.textId && now.value == r->shown.value)
    return;
  r->shown = now;
  CtlTextSetCodedText(text, TextEncodeIdArgs(now.textId, 1u, now.value, 0u));
}

// Fills a new entry from the invitation. The record must already hold the frame id. The pointer is
// used only during this call; afterwards the entry knows the invitation by its slot.
void InviteCreate(InviteRec *r, const GuildCliInvitation *inv) {
  uint32_t frame = r->m_frameId;
  r->slot = inv->slot;
  // The names come from fixed-size fields, so each is wrapped with its maximum length. The three
  // wrappers must outlive the text encoding below, since the encoder is handed their str members.
  const GuildLiteral guildName(inv->guildName, GUILD_NAME_CHARS);
  const GuildLiteral guildTag(inv->guildTag, GUILD_TAG_CHARS);
  const GuildLiteral inviterName(inv->inviterName, GUILD_NAME_CHARS);
  const char16_t *name = guildName.str, *tag = guildTag.str, *inviter = inviterName.str;
  uint32_t guild = FrameCreate(frame, STYLE_TEXT, GUILD_INVITE_CHILD_GUILD, CtlTextProc, nullptr,
                               u"TxtGuild");
  // Arguments are pairs of a parameter code and a value, and a 0 ends the list. Leaving out the 0
  // would make the encoder read past the arguments.
  CtlTextSetCodedText(guild, TextEncodeIdArgs(TEXT_GUILD, TEXT_PARAM_LITERAL_FIRST, name,
                                              TEXT_PARAM_LITERAL_FIRST + 1, tag, 0u));
  CtlTextSetLayoutParam(guild, 16);
  CtlTextSetColor(guild, COLOR_PLAIN);
  uint32_t by = FrameCreate(frame, STYLE_TEXT, GUILD_INVITE_CHILD_INVITER, CtlTextProc, nullptr,
                            u"TxtInviter");
  FrameSetTextStyle(by, 2);
  // The second value is the packed date it was sent.
  CtlTextSetCodedText(by, TextEncodeIdArgs(TEXT_INVITER, TEXT_PARAM_LITERAL_FIRST, inviter,
                                           TEXT_PARAM_CODED_FIRST + 1,
                                           ConstTimeFormatDateNumeric(
                                               TimePackedToFileTime(inv->value2), 1),
                                           0u));
  if (inv->kind == GUILD_INVITE_KIND_GUEST) {
    uint32_t time = FrameCreate(frame, STYLE_TIME, GUILD_INVITE_CHILD_TIME, CtlTextProc, nullptr,
                                u"TxtTime");
    FrameSetTextStyle(time, 2);
    // Must come after the label is created and the slot is stored, because ShowTime finds both
    // through the record.
    ShowTime(r, true);
    // Only guest entries count down, so only they start the timer that leads back to ShowTime.
    FrameSetTimer(frame, TIMER_GUEST, TIMER_GUEST_SECONDS);
  }
  uint32_t select = FrameCreate(frame, 0, GUILD_INVITE_CHILD_SELECT, GmCtlSelectionProc, nullptr,
                                u"Select");
  FrameSetZOrder(select, -1);
  FrameSetFormName(frame, u"GuildInvitation");
}

}  // namespace

// Hours are rounded up and minutes are exact: 61 minutes remaining give (61 + 59) / 60 = 2 hours,
// 60 give 1 hour, and 59 give 59 minutes. The comparison comes before the subtraction because the
// values are unsigned; once GUILD_GUEST_MINUTES have elapsed the result stays at 0 minutes instead
// of wrapping.
GuildGuestTime GuildGuestTimeLeft(uint32_t elapsedMinutes) {
  uint32_t remaining = elapsedMinutes < GUILD_GUEST_MINUTES ? GUILD_GUEST_MINUTES - elapsedMinutes : 0;
  if (remaining >= 60)
    return {GUILD_TEXT_HOURS_LEFT, (remaining + 59) / 60};
  return {GUILD_TEXT_MINUTES_LEFT, remaining};
}

// One row of an invitation list. The list sets and reads its pending transaction by message, and
// the row reports presses and double clicks to its parent; it starts no transaction itself. Until
// the record exists, messages go straight to the default handler.
int32_t GuildInvitationProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    // The creation parameter arrives as a pointer to the value given by the creator, here the
    // invitation pointer, hence the extra indirection.
    auto *inv = param ? *(const GuildCliInvitation **)param : nullptr;
    if (InviteRec *r = CtlRecordCreate<InviteRec>(hdr)) {
      *r = {hdr->frameId, 0, 0, {0, 0}};
      // Without an invitation the record still exists, with slot 0 and no children, so later
      // messages find a valid state.
      if (inv)
        InviteCreate(r, inv);
    }
    return FrameDefProc(hdr, param, extra);
  }
  InviteRec *r = CtlRecordGet<InviteRec>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // Breaks out instead of returning, so that the default handler sees the destroy message as
      // well.
      CtlRecordDestroy<InviteRec>(hdr);
      break;
    // The list tells the entry about its selection; the guild name's colour and the selection
    // child must change together.
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT: {
      bool selected = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT;
      CtlTextSetColor(FrameGetChild(frame, GUILD_INVITE_CHILD_GUILD),
                      selected ? COLOR_SELECTED : COLOR_PLAIN);
      FrameSendMessage(FrameGetChild(frame, GUILD_INVITE_CHILD_SELECT), SELECTION_MSG_SELECTED,
                       (void *)(uintptr_t)selected, nullptr);
      return 1;
    }
    case GUILD_INVITE_MSG_SET_PENDING:
      // A value of 0 clears the mark; Result sends it that way with a null parameter.
      r->pending = Value(param);
      return 1;
    case GUILD_INVITE_MSG_GET_PENDING:
      // The answer goes through extra, which must point to a uint32_t. A null extra is accepted
      // and nothing is written.
      if (extra)
        *(uint32_t *)extra = r->pending;
      return 1;
    case FRAME_MSG_MOUSE_OVER:
      FrameSendMessage(FrameGetChild(frame, GUILD_INVITE_CHILD_SELECT), SELECTION_MSG_HOVER, param,
                       nullptr);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      // Only button 0 counts. A double click is reported instead of a press, not in addition to
      // it, and ListNotify turns it into a click on Accept.
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0) {
        FrameNotifyParent(frame, m->doubleClick ? GUILD_INVITE_NOTIFY_DOUBLE
                                                : GUILD_INVITE_NOTIFY_PRESSED,
                          nullptr, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_TIMER:
      ShowTime(r, false);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // The selection child takes the full client area before the side margins come off. The
        // time label is placed at the top right without shrinking the area, so it shares the guild
        // name's row; guild name and inviter then stack, each taking its placed height off the
        // top.
        FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
        if (uint32_t sel = FrameGetChild(frame, GUILD_INVITE_CHILD_SELECT))
          FrameSetRect(sel, {0, 0}, {rec->clientWidth, rec->clientHeight});
        FrameMarginsShrink(4, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &m);
        if (uint32_t time = FrameGetChild(frame, GUILD_INVITE_CHILD_TIME))
          FrameMarginsPlace(time, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT, &m, nullptr);
        for (uint32_t code : {GUILD_INVITE_CHILD_GUILD, GUILD_INVITE_CHILD_INVITER})
          if (uint32_t child = FrameGetChild(frame, (int32_t)code)) {
            FrameMarginsParams placed = {};
            FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &placed);
            FrameMarginsShrink(placed.outHeight, FRAME_MARGINS_TOP, &m);
          }
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        // The width is the wider of the two texts plus 8, for the side margins of 4 that the
        // layout takes. Texts of 100 by 14 and 120 by 12 ask for 128 by 30. The time label adds no
        // height because it shares the first row.
        FramePoint a = {0, 0}, b = {0, 0};
        FrameMeasure(&a, FrameGetChild(frame, GUILD_INVITE_CHILD_GUILD), {rec->availWidth, 0});
        FrameMeasure(&b, FrameGetChild(frame, GUILD_INVITE_CHILD_INVITER), {rec->availWidth, 0});
        *rec->desired = {std::max(a.x, b.x) + 8, a.y + b.y + 4};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- List -------------------------------------------------------------------------------

namespace {

// State of one list, which shows a single kind of invitation. The entries themselves hold their
// pending transactions; the list remembers only its own running accept.
struct ListRec {
  uint32_t m_frameId;
  // Nonzero while an accept started here is waiting for its result. It disables Accept for all
  // entries of the list, whichever is selected, but leaves Decline alone.
  uint32_t m_acceptTransactionId;
  // Always below GUILD_INVITE_KINDS; it picks the header text, filters the entries and decides
  // which buttons are shown.
  uint32_t kind;
};

uint32_t Child(const ListRec *l, uint32_t code) {
  return FrameGetChild(l->m_frameId, (int32_t)code);
}

uint32_t Entries(const ListRec *l) {
  return Child(l, GUILD_INVITE_LIST_CHILD_LIST);
}

// The selected entry's slot and pending transaction; false without one.
bool Selected(const ListRec *l, uint32_t *slot, uint32_t *pending) {
  // Entries are added with the slot as their item code, so the code of the selection is the slot.
  // The pending value is set to 0 before the entry is asked, so that it reads as idle if nothing
  // answers.
  uint32_t code = 0, list = Entries(l);
  if (!list || !CtlFrameListGetSelection(list, &code))
    return false;
  *slot = code;
  *pending = 0;
  FrameSendMessage(CtlFrameListGetItemFrameId(Entries(l), code), GUILD_INVITE_MSG_GET_PENDING,
                   nullptr, pending);
  return true;
}

uint32_t WorldValue() {
  return MissionCliGetWorld();
}

// Works out both buttons from scratch out of kind, rank, world, selection and pending state. It
// keeps no state of its own, so it can be called after any change and as often as needed.
void SetButtons(const ListRec *l) {
  bool accept = false, decline = false;
  switch (l->kind) {
    case GUILD_INVITE_KIND_ALLIANCE:
      // Only the leader of the guild can answer alliance invitations, so a change of rank has to
      // run this again.
      accept = decline = GuildCliGetPlayerRank() == RANK_LEADER;
      break;
    case GUILD_INVITE_KIND_GUEST:
      // Guest invitations never offer Decline, and accepting one means travelling, so the button
      // is hidden in the world value that rules travel out.
      accept = WorldValue() != WORLD_NO_TRAVEL;
      break;
    default:
      accept = decline = true;
      break;
  }
  uint32_t slot = 0, pending = 0;
  bool selected = Selected(l, &slot, &pending);
  uint32_t a = Child(l, GUILD_INVITE_LIST_CHILD_ACCEPT), d = Child(l, GUILD_INVITE_LIST_CHILD_DECLINE);
  FrameShow(a, accept);
  // Accept also depends on the list's running transaction. If one entry's accept is under way as
  // transaction 7 and another, idle entry is selected, its Accept stays disabled while its Decline
  // can still be used.
  FrameEnable(a, accept && selected && !pending && !l->m_acceptTransactionId);
  FrameShow(d, decline);
  FrameEnable(d, decline && selected && !pending);
  // The form name follows the visible buttons. Every kind that shows Decline shows Accept too, so
  // three names cover all cases.
  FrameSetFormName(l->m_frameId, decline  ? u"GuildInvitationList-AcceptDecline"
                                 : accept ? u"GuildInvitationList-Accept"
                                          : u"GuildInvitationList");
}

// Skips a null invitation, one of another kind, and one whose slot is already listed. The caller
// can therefore pass every invitation it meets, and an added message for an entry found by the
// enumeration makes no second row.
void AddInvitation(const ListRec *l, const GuildCliInvitation *inv) {
  if (inv && Entries(l) && inv->kind == l->kind && !CtlFrameListGetItemFrameId(Entries(l), inv->slot))
    CtlFrameListAddItem(Entries(l), 0, inv->slot, GuildInvitationProc, (void *)inv);
}

void SetPending(const ListRec *l, uint32_t slot, uint32_t transaction) {
  FrameSendMessage(CtlFrameListGetItemFrameId(Entries(l), slot), GUILD_INVITE_MSG_SET_PENDING,
                   (void *)(uintptr_t)transaction, nullptr);
}

// Guest invitations go to the travel service by guid and start no transaction, so nothing becomes
// pending. The other kinds start one and note its id both in the list, to block further accepts,
// and in the entry, so that Result can find it again.
void Accept(ListRec *l) {
  // Holds because SetButtons keeps Accept disabled while an accept runs, and a double click checks
  // the button first.
  ASSERT_MSG(!l->m_acceptTransactionId, "!m_acceptTransactionId");
  uint32_t slot = 0, pending = 0;
  const GuildCliInvitation *invite = Selected(l, &slot, &pending) ? GuildCliGetInvitation(slot)
                                                                   : nullptr;
  ASSERT_MSG(invite, "invite");
  if (!invite || l->m_acceptTransactionId)
    return;
  if (invite->kind == GUILD_INVITE_KIND_GUEST) {
    if (GuildUiSvc().travelGuildHall)
      GuildUiSvc().travelGuildHall(GuildCliGetInvitationGuid(slot));
  } else {
    // Guests were handled above, so the kinds left are member, with its own transaction type, and
    // alliance.
    uint32_t type = l->kind == GUILD_INVITE_KIND_MEMBER ? GUILD_TX_ACCEPT_MEMBER : GUILD_TX_ACCEPT;
    l->m_acceptTransactionId = GuildTransactionStart(type, slot, invite->guildName);
    if (FrameIsValid(l->m_frameId))
      SetPending(l, slot, l->m_acceptTransactionId);
  }
  if (FrameIsValid(l->m_frameId))
    SetButtons(l);
}

// Marks only the entry as pending and leaves m_acceptTransactionId untouched, so several declines
// can run at once and another entry can still be accepted meanwhile.
void Decline(const ListRec *l) {
  uint32_t slot = 0, pending = 0;
  const GuildCliInvitation *invite = Selected(l, &slot, &pending) ? GuildCliGetInvitation(slot)
                                                                   : nullptr;
  ASSERT_MSG(invite, "invite");
  if (!invite)
    return;
  uint32_t type = l->kind == GUILD_INVITE_KIND_MEMBER ? GUILD_TX_DECLINE_MEMBER : GUILD_TX_DECLINE;
  uint32_t id = GuildTransactionStart(type, slot, invite->guildName);
  if (!FrameIsValid(l->m_frameId))
    return;
  SetPending(l, slot, id);
  SetButtons(l);
}

// The guild client's result {transaction id, code}.
void Result(ListRec *l, const MsgFieldValue *fields) {
  // A result with code 0 changes nothing here; only nonzero codes release the waiting entry and
  // the buttons.
  if (!fields || !fields[1])
    return;
  GuildTransactionResult r = {(uint32_t)fields[0], (uint32_t)fields[1]};
  const GuildTransactionResult *result = &r;
  // The list's own lock is released only by its own accept. With a decline running as 8 and an
  // accept as 9, a refusal of 9 clears this and the accepted entry, while the other entry keeps 8.
  if (result->transactionId == l->m_acceptTransactionId)
    l->m_acceptTransactionId = 0;
  uint32_t list = Entries(l), item = 0, code = 0;
  uint32_t selected = 0, pending = 0;
  bool any = Selected(l, &selected, &pending);
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
  // The code of the current item is the starting point for the next step, so it must not be
  // changed inside the loop. The walk ends when no further item is returned.
  while (item) {
    uint32_t stored = 0;
    FrameSendMessage(item, GUILD_INVITE_MSG_GET_PENDING, nullptr, &stored);
    if (stored == result->transactionId) {
      FrameSendMessage(item, GUILD_INVITE_MSG_SET_PENDING, nullptr, nullptr);
      if (any && code == selected)
        SetButtons(l);
    }
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, code, &item, &code);
  }
  // A refused accept frees the other entries' Accept too.
  SetButtons(l);
}

// Builds the children first, because AddInvitation needs the inner list, then adds the known
// invitations and sets the buttons last, once everything they depend on exists.
void ListCreate(ListRec *l) {
  uint32_t frame = l->m_frameId;
  uint32_t header = FrameCreate(frame, STYLE_HEADER, GUILD_INVITE_LIST_CHILD_HEADER, CtlTextProc,
                                nullptr, u"TxtHeader");
  CtlTextSetCodedText(header, TextEncodeId(HEADER_TEXTS[l->kind]));
  uint32_t accept = FrameCreate(frame, UI_BTN_STYLE_SKINNED, GUILD_INVITE_LIST_CHILD_ACCEPT,
                                UiCtlBtnProc, nullptr, u"BtnAccept");
  FrameSendMessage(accept, CTL_BTN_MSG_SET_CODED_TEXT,
                   (void *)TextEncodeId(l->kind == GUILD_INVITE_KIND_GUEST ? TEXT_ACCEPT_GUEST
                                                                           : TEXT_ACCEPT),
                   nullptr);
  uint32_t decline = FrameCreate(frame, UI_BTN_STYLE_SKINNED, GUILD_INVITE_LIST_CHILD_DECLINE,
                                 UiCtlBtnProc, nullptr, u"BtnDecline");
  FrameSendMessage(decline, CTL_BTN_MSG_SET_CODED_TEXT, (void *)TextEncodeId(TEXT_DECLINE), nullptr);
  // The list sits in the page directly; it grows with its entries.
  uint32_t list = FrameCreate(frame, STYLE_LIST, GUILD_INVITE_LIST_CHILD_LIST, CtlFrameListSelProc,
                              nullptr, u"ListInvites");
  FrameAddClass(list, UiCtlListProc, 0);
  // Covers everything the list reacts to later: rank for the alliance buttons, added and removed
  // for the rows, and results for the pending marks.
  for (uint32_t msg : {UI_MSG_GUILD_RANK, UI_MSG_GUILD_INVITATION_ADDED,
                       UI_MSG_GUILD_INVITATION_REMOVED, UI_MSG_GUILD_RESULT})
    FrameRegisterMessage(frame, msg);
  // The enumeration starts from 0 and moves the cursor on itself until it returns null. It yields
  // invitations of all kinds; AddInvitation keeps those of this list.
  uint32_t cursor = 0;
  while (const GuildCliInvitation *inv = GuildCliEnumInvitations(&cursor))
    AddInvitation(l, inv);
  SetButtons(l);
}

void ListNotify(ListRec *l, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case GUILD_INVITE_LIST_CHILD_ACCEPT:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Accept(l);
      break;
    case GUILD_INVITE_LIST_CHILD_DECLINE:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Decline(l);
      break;
    case GUILD_INVITE_LIST_CHILD_LIST: {
      // The inner list wraps a notification from one of its items: the outer record carries the
      // item's own record in its first value.
      auto *inner = rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM ? (const FrameNotifyRec *)rec->a
                                                                : nullptr;
      if (inner && inner->notifyId == GUILD_INVITE_NOTIFY_DOUBLE) {
        uint32_t accept = Child(l, GUILD_INVITE_LIST_CHILD_ACCEPT);
        // A double click counts as a click on Accept only if the button could be clicked, which
        // keeps the conditions of SetButtons in force for both ways.
        if (FrameIsShown(accept) && FrameIsEnabled(accept))
          FrameSendMessage(accept, CTL_BTN_MSG_CLICK, nullptr, nullptr);
      } else {
        // Any other notification from the list, such as a changed selection, may alter what the
        // buttons allow.
        SetButtons(l);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

int32_t GuildInvitationListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    // The creator passes the kind itself cast to a pointer, not the address of a record.
    uint32_t kind = param ? Value(*(void **)param) : 0;
    ASSERT_MSG(kind < GUILD_INVITE_KINDS, "kind < GUILD_INVITE_KINDS");
    if (ListRec *l = CtlRecordCreate<ListRec>(hdr)) {
      *l = {hdr->frameId, 0, std::min<uint32_t>(kind, GUILD_INVITE_KINDS - 1)};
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
    case UI_MSG_GUILD_RANK:
      SetButtons(l);
      return 1;
    case UI_MSG_GUILD_INVITATION_ADDED:
      // The first field carries a pointer to the invitation; the removed message below carries a
      // slot there instead.
      if (param)
        AddInvitation(l, (const GuildCliInvitation *)((const MsgFieldValue *)param)[0]);
      SetButtons(l);
      return 1;
    case UI_MSG_GUILD_INVITATION_REMOVED:
      if (param) {
        uint32_t slot = (uint32_t)((const MsgFieldValue *)param)[0];
        // Each list registers for this message whatever its kind, so the slot may belong to an
        // entry in another list.
        if (CtlFrameListGetItemFrameId(Entries(l), slot))
          CtlFrameListRemoveItem(Entries(l), slot);
      }
      SetButtons(l);
      return 1;
    case UI_MSG_GUILD_RESULT:
      Result(l, (const MsgFieldValue *)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      // Children can still notify while the list is being torn down; those notifications are left
      // to the default handler so that no button logic runs on a dying frame.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(hdr->frameId)) {
        ListNotify(l, rec);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
        FrameMarginsParams placed = {};
        FrameMarginsPlace(Child(l, GUILD_INVITE_LIST_CHILD_HEADER),
                          FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &placed);
        FrameMarginsShrink(placed.outHeight + 4, FRAME_MARGINS_TOP, &m);
        float buttons = 0;
        // Decline is placed first and so ends up at the right edge, with Accept to its left. In a
        // client 400 wide, a Decline of 110 moves the right edge in by 116, so Accept ends at 284.
        // Hidden buttons take no room.
        for (uint32_t code : {GUILD_INVITE_LIST_CHILD_DECLINE, GUILD_INVITE_LIST_CHILD_ACCEPT}) {
          uint32_t b = Child(l, code);
          if (!b || !FrameIsShown(b))
            continue;
          FrameMarginsParams size = {FrameMarginsParams::INPUT_WIDTH_MIN, 110, 0, 0, 0, 0, 0};
          FrameRect row = m;
          FrameMarginsPlace(b, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_WIDTH,
                            &row, &size);
          FrameMarginsShrink(size.outWidth + 6, FRAME_MARGINS_RIGHT, &m);
          buttons = std::max(buttons, size.outHeight);
        }
        // The loop above moved the right edge in for each button; the entries below get the full
        // width again.
        m.x1 = rec->clientWidth;
        // Reserves the height of the tallest visible button plus a gap of 4, or nothing if no
        // button is shown.
        FrameMarginsShrink(buttons ? buttons + 4 : 0, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(Child(l, GUILD_INVITE_LIST_CHILD_LIST),
                          FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Page ----------------------------------------------------------------------------------

int32_t GuildInvitationsPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The page keeps no record: its children are found again by their codes, and a missing child
  // tells the layout which variant was built.
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      FrameCreate(frame, 0, GUILD_INVITE_PAGE_CHILD_GUEST, GuildInvitationListProc,
                  (void *)(uintptr_t)GUILD_INVITE_KIND_GUEST, u"InviteGuest");
      // Guild membership is read only here, at creation. With a guild the page has just the guest
      // list; without one it adds the text on creating a guild and the member invitations.
      if (GuildCliGetPlayerGuildId()) {
        FrameSetFormName(frame, u"GuildInviteIncoming-Guilded");
        break;
      }
      uint32_t title = FrameCreate(frame, STYLE_TEXT, GUILD_INVITE_PAGE_CHILD_CREATE_TITLE,
                                   CtlTextProc, nullptr, u"TxtCreateTitle");
      FrameSetTextStyle(title, 8);
      CtlTextSetColor(title, COLOR_SELECTED);
      CtlTextSetCodedText(title, TextEncodeId(TEXT_CREATE_TITLE));
      uint32_t text =
          FrameCreate(frame, 0, GUILD_INVITE_PAGE_CHILD_CREATE, CtlTextProc, nullptr, u"TxtCreate");
      CtlTextSetCodedText(text, TextEncodeId(TEXT_CREATE));
      FrameCreate(frame, 0, GUILD_INVITE_PAGE_CHILD_MEMBER, GuildInvitationListProc,
                  (void *)(uintptr_t)GUILD_INVITE_KIND_MEMBER, u"InviteMember");
      FrameSetFormName(frame, u"GuildInviteIncoming-Unguilded");
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
        // Neither text exists in the variant with a guild, so both are skipped there and the lists
        // start at the top.
        for (uint32_t code : {GUILD_INVITE_PAGE_CHILD_CREATE_TITLE, GUILD_INVITE_PAGE_CHILD_CREATE}) {
          uint32_t child = FrameGetChild(frame, (int32_t)code);
          if (!child)
            continue;
          FrameMarginsParams placed = {};
          FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &placed);
          FrameMarginsShrink(placed.outHeight + 6, FRAME_MARGINS_TOP, &m);
        }
        uint32_t member = FrameGetChild(frame, GUILD_INVITE_PAGE_CHILD_MEMBER);
        uint32_t guest = FrameGetChild(frame, GUILD_INVITE_PAGE_CHILD_GUEST);
        // With both lists the remaining height is halved: of 300, the member list gets 146 and the
        // guest list starts at 150 and gets 150, which leaves a gap of 4. A guest list on its own
        // takes everything.
        float half = member ? (m.y1 - m.y0) / 2 : m.y1 - m.y0;
        if (member) {
          FrameSetRect(member, {m.x0, m.y0}, {m.x1 - m.x0, half - 4});
          m.y0 += half;
        }
        if (guest)
          FrameSetRect(guest, {m.x0, m.y0}, {m.x1 - m.x0, m.y1 - m.y0});
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Invite editor ---------------------------------------------------------------------

namespace {

enum : uint32_t {
  // Stands for no text: a definition with it as hint sets none, and one with it as confirmation
  // sends without asking.
  TEXT_NONE = 100298,
  TEXT_YES = 25,
  TEXT_NO = 26,
  STYLE_EDIT = 0x92E000,
  STYLE_GOLD = 0x21000,
  ERROR_BOX_STYLE = 3,
};

// The row number is the invite type, which the first field repeats. Editor records and
// GuildInviteGetDef index by it, so rows must stay in type order.
const GuildInviteDef s_inviteDef[GUILD_INVITE_TYPES] = {
    {0, 1000, 28231, 32, TEXT_NONE, GUILD_TX_INVITE_GUILD, 523},
    {1, 100, 28232, 20, TEXT_NONE, GUILD_TX_INVITE_GUEST, 524},
    {2, 100, 28233, 20, TEXT_NONE, GUILD_TX_INVITE_MEMBER, 525},
};

// Where the editor reads the player's gold. It is never null, since GuildInviteSetGoldProc puts
// ItemCliGetGold in place of a null proc.
GuildGoldProc s_gold = ItemCliGetGold;

struct EditRec {
  uint32_t m_frameId;
  // Row in s_inviteDef, forced into range at creation, so the functions below index the table
  // without checking.
  uint32_t inviteType;
};

uint32_t EditChild(const EditRec *r, uint32_t code) {
  return FrameGetChild(r->m_frameId, (int32_t)code);
}

// The buffer's size is part of the parameter type, but the limit used is the definition's, plus 1
// for the terminator, so no definition may allow more than GUILD_NAME_CHARS. Ending the string
// first leaves it empty if nothing is written.
void Typed(const EditRec *r, char16_t (&name)[GUILD_NAME_CHARS + 1]) {
  const GuildInviteDef &def = s_inviteDef[r->inviteType];
  name[0] = 0;
  CtlEditGetText(EditChild(r, GUILD_INVITE_EDIT_CHILD_EDIT), def.maxNameChars + 1, name);
}

// Called directly by InviteClicked or after a Yes in the question box. It reads the name from the
// edit itself, so neither caller has to keep it.
void Send(const EditRec *r) {
  const GuildInviteDef &def = s_inviteDef[r->inviteType];
  char16_t name[GUILD_NAME_CHARS + 1];
  Typed(r, name);
  GuildTransactionStart(def.transaction, (uintptr_t)name, name);
  if (!FrameIsValid(r->m_frameId))
    return;
  // Returns the editor to its starting state, with an empty edit and a disabled button, ready for
  // the next name.
  CtlEditSetText(EditChild(r, GUILD_INVITE_EDIT_CHILD_EDIT), u"");
  FrameEnable(EditChild(r, GUILD_INVITE_EDIT_CHILD_BUTTON), false);
}

// Removes an error or question left from an earlier click first, so that two boxes never share a
// child code. Then it either reports missing gold, sends at once, or asks and leaves the sending
// to EditNotify.
void InviteClicked(const EditRec *r) {
  for (uint32_t code : {GUILD_INVITE_EDIT_CHILD_ERROR, GUILD_INVITE_EDIT_CHILD_QUESTION})
    if (uint32_t child = EditChild(r, code))
      FrameDestroy(child);
  const GuildInviteDef &def = s_inviteDef[r->inviteType];
  char16_t name[GUILD_NAME_CHARS + 1];
  Typed(r, name);
  uint32_t gold = s_gold();
  // Not enough gold is told before anything is sent.
  if (gold < def.goldCost) {
    // The message names the shortfall, not the price: with a cost of 100 and 40 gold it says 60.
    // The check before it keeps the unsigned subtraction from wrapping.
    GuildUiSvc().errorBox(r->m_frameId, GUILD_INVITE_EDIT_CHILD_ERROR,
                          TextEncodeIdArgs(def.goldShortText, TEXT_PARAM_CODED_FIRST,
                                           ItemCliFormatGold(def.goldCost - gold, 0),
                                           TEXT_PARAM_LITERAL_FIRST + 1, name, 0u),
                          false, false);
    return;
  }
  // A question is asked only if there is both a cost to confirm and a text to ask it with.
  if (!def.goldCost || def.confirmText == TEXT_NONE) {
    Send(r);
    return;
  }
  const char16_t *text =
      TextEncodeIdArgs(def.confirmText, TEXT_PARAM_CODED_FIRST, ItemCliFormatGold(def.goldCost, 0),
                       TEXT_PARAM_LITERAL_FIRST + 1, name, 0u);
  // The box answers later, as a notification under this child code; Yes leads to Send, and any
  // other answer sends nothing.
  uint32_t box = FrameCreate(r->m_frameId, DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO,
                             GUILD_INVITE_EDIT_CHILD_QUESTION, DlgMsgProc, (void *)text, nullptr);
  if (box) {
    DlgMsgSetYesText(box, TextEncodeId(TEXT_YES));
    DlgMsgSetNoText(box, TextEncodeId(TEXT_NO));
  }
}

void EditCreate(EditRec *r) {
  const GuildInviteDef &def = s_inviteDef[r->inviteType];
  uint32_t frame = r->m_frameId;
  uint32_t button = FrameCreate(frame, UI_BTN_STYLE_SKINNED, GUILD_INVITE_EDIT_CHILD_BUTTON,
                                UiCtlBtnProc, nullptr, u"BtnInvite");
  // The edit starts empty, so there is no name to send yet; EditNotify enables the button once
  // there is text.
  FrameEnable(button, false);
  uint32_t edit = FrameCreate(frame, STYLE_EDIT, GUILD_INVITE_EDIT_CHILD_EDIT, GmCtlEditProc,
                              nullptr, u"EditInvite");
  // One more than the longest name, the same size that Typed passes when it reads the text back.
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(def.maxNameChars + 1),
                   nullptr);
  if (def.hintText != TEXT_NONE)
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_CODED_HINT, (void *)TextEncodeId(def.hintText), nullptr);
  if (def.goldCost) {
    // The cost as text: the game's gold display sits in a library above this one.
    uint32_t gold = FrameCreate(frame, STYLE_GOLD, GUILD_INVITE_EDIT_CHILD_GOLD, CtlTextProc, nullptr,
                                u"Gold");
    CtlTextSetCodedText(gold, ItemCliFormatGold(def.goldCost, 0));
  }
  FrameSetFormName(frame, def.goldCost ? u"GuildInviteEdit" : u"GuildInviteEdit-NoGold");
  FrameSetMouseFlags(frame, 0, ~0u);
}

void EditNotify(const EditRec *r, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case GUILD_INVITE_EDIT_CHILD_EDIT:
      // The button is enabled exactly while the edit holds text. Enter is passed on as a click on
      // the button, so both ways arrive at InviteClicked through the button's notification.
      if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
        FrameEnable(EditChild(r, GUILD_INVITE_EDIT_CHILD_BUTTON),
                    CtlEditGetTextLength(rec->childId) != 0);
      else if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
        FrameSendMessage(EditChild(r, GUILD_INVITE_EDIT_CHILD_BUTTON), CTL_BTN_MSG_CLICK, nullptr,
                         nullptr);
      break;
    case GUILD_INVITE_EDIT_CHILD_BUTTON:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        InviteClicked(r);
      break;
    case GUILD_INVITE_EDIT_CHILD_QUESTION:
      if (rec->notifyId == DLG_MSG_NOTIFY_YES)
        Send(r);
      break;
    default:
      break;
  }
}

}  // namespace

// An invite type out of range asserts and, where execution goes on, yields row 0, so the reference
// is always to a real row.
const GuildInviteDef &GuildInviteGetDef(uint32_t inviteType) {
  ASSERT_MSG(inviteType < GUILD_INVITE_TYPES, "(unsigned)inviteType < arrsize(s_inviteDef)");
  return s_inviteDef[inviteType < GUILD_INVITE_TYPES ? inviteType : 0];
}

// Returns the proc that was in use so that a caller can put it back afterwards; null restores the
// default.
GuildGoldProc GuildInviteSetGoldProc(GuildGoldProc gold) {
  GuildGoldProc previous = s_gold;
  s_gold = gold ? gold : ItemCliGetGold;
  return previous;
}

int32_t GuildInviteEditProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    uint32_t type = param ? Value(*(void **)param) : 0;
    ASSERT_MSG(type < GUILD_INVITE_TYPES, "(unsigned)inviteType < arrsize(s_inviteDef)");
    if (EditRec *r = CtlRecordCreate<EditRec>(hdr)) {
      *r = {hdr->frameId, type < GUILD_INVITE_TYPES ? type : 0};
      EditCreate(r);
    }
    return FrameDefProc(hdr, param, extra);
  }
  EditRec *r = CtlRecordGet<EditRec>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<EditRec>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // As in the list, notifications from children are not acted on once the editor is being
      // destroyed.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(hdr->frameId)) {
        EditNotify(r, rec);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // Laid out from the right: the button, at least 90 wide, then the cost if there is one,
        // each followed by a gap of 4, and the edit gets what is left. In 300, a button of 90
        // leaves 206 for the rest.
        FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
        FrameMarginsParams size = {FrameMarginsParams::INPUT_WIDTH_MIN, 90, 0, 0, 0, 0, 0};
        FrameMarginsPlace(EditChild(r, GUILD_INVITE_EDIT_CHILD_BUTTON),
                          FRAME_MARGINS_RIGHT | FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_USE_WIDTH,
                          &m, &size);
        FrameMarginsShrink(size.outWidth + 4, FRAME_MARGINS_RIGHT, &m);
        if (uint32_t gold = EditChild(r, GUILD_INVITE_EDIT_CHILD_GOLD)) {
          FrameMarginsParams placed = {};
          FrameMarginsPlace(gold, FRAME_MARGINS_RIGHT | FRAME_MARGINS_FILL_HEIGHT, &m, &placed);
          FrameMarginsShrink(placed.outWidth + 4, FRAME_MARGINS_RIGHT, &m);
        }
        FrameMarginsPlace(EditChild(r, GUILD_INVITE_EDIT_CHILD_EDIT),
                          FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      // The row is as tall as its tallest control and takes the width given.
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        float height = 0;
        // The cost label exists only for definitions with a cost, so missing children are skipped.
        for (uint32_t code : {GUILD_INVITE_EDIT_CHILD_BUTTON, GUILD_INVITE_EDIT_CHILD_EDIT,
                              GUILD_INVITE_EDIT_CHILD_GOLD})
          if (uint32_t child = EditChild(r, code)) {
            FramePoint size = {0, 0};
            FrameMeasure(&size, child, {rec->availWidth, rec->availHeight});
            height = std::max(height, size.y);
          }
        *rec->desired = {rec->availWidth, height};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
