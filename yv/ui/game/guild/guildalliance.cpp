// The alliance page.
#include "yv/ui/game/guild/guildalliance.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/guild/guildinvite.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/ui/uitabard.h"
#include "yv/ui/game/guild/guildwin.h"

namespace {

// Shows the alliance page, lets the player act on the guild selected in its list, and keeps both
// in step with the guild client. The page procedure creates a record and the child frames, then
// turns guild messages and child notifications into changes of that record. Changes to the
// selection or the pending request lead to a recomputation of the buttons from one state snapshot.
// A request takes two steps: a button click opens a question, and Yes starts a transaction. The
// transaction's id stays in the record and blocks further requests until the result with the same
// id arrives.
enum : uint32_t {
  RANK_LEADER = 5,
  LEVEL_TRAVEL = 40,
  MISSION_TYPE_GUILD_HALL = 4,
  WORLD_NO_TRAVEL = 1,
  STYLE_LIST = 256,
  STYLE_TABARD = 0x6100,
  TEXT_YES = 25,
  TEXT_NO = 26,
};
constexpr float BUTTON_WIDTH = 150;

// The code serves both as the child code of the button frame and as the index into the shown and
// enabled arrays, so it must stay below GUILD_ALLIANCE_BUTTONS.
struct ButtonDef {
  uint32_t code, text, style;
};
// This table decides creation, captions and refreshing, while BUTTON_ORDER decides placement. A
// new button needs a row in both, or it is created but never given a rectangle.
const ButtonDef BUTTONS[] = {
    {GUILD_ALLIANCE_CHILD_CANCEL, 509, 0x20100}, {GUILD_ALLIANCE_CHILD_KICK, 507, 0},
    {GUILD_ALLIANCE_CHILD_LEAVE, 565, 0},        {GUILD_ALLIANCE_CHILD_LEAVE_HALL, 512, 0},
    {GUILD_ALLIANCE_CHILD_TRAVEL, 508, 0},
};
// Laid out in this order.
const uint32_t BUTTON_ORDER[] = {GUILD_ALLIANCE_CHILD_TRAVEL, GUILD_ALLIANCE_CHILD_LEAVE_HALL,
                                 GUILD_ALLIANCE_CHILD_LEAVE, GUILD_ALLIANCE_CHILD_KICK,
                                 GUILD_ALLIANCE_CHILD_CANCEL};

// The alliance's guild entries by id; null when it is not in the alliance.
const GuildCliAllianceEntry *Entry(uint32_t guildId) {
  // Id 0 stands for no selection, so the walk is skipped.
  if (!guildId)
    return nullptr;
  // The enumeration takes the previous entry and returns the next one; null starts it and null
  // ends it.
  for (const GuildCliAllianceEntry *e = GuildCliEnumAllianceGuilds(nullptr); e;
       e = GuildCliEnumAllianceGuilds(e))
    if (e->guildId == guildId)
      return e;
  return nullptr;
}

// The page's own state, attached to its frame from the create message to the destroy message.
struct AllianceRec {
  uint32_t m_frameId;
  // 0 while nothing is selected. It follows the list's notifications, except when the alliance is
  // cleared, where the page resets it itself.
  uint32_t m_selectedGuildId;
  // 0 while no request is pending; otherwise the id that the result message must carry to release
  // the buttons.
  uint32_t m_transactionId;
};

uint32_t Child(const AllianceRec *r, uint32_t code) {
  return FrameGetChild(r->m_frameId, (int32_t)code);
}

void SetButtons(AllianceRec *r) {
  // The entry is looked up afresh on each call, so a selected id that has left the alliance gives
  // null here and leaves every button disabled.
  const GuildCliAllianceEntry *selected = Entry(r->m_selectedGuildId);
  GuildAllianceState state = {};
  state.leader = GuildCliIsAllianceLeader();
  state.own = selected && r->m_selectedGuildId == GuildCliGetPlayerGuildId();
  // Create decides once whether this button exists, and its presence later serves as the record of
  // that decision.
  state.leaveHallExists = Child(r, GUILD_ALLIANCE_CHILD_LEAVE_HALL) != 0;
  state.active = selected && !r->m_transactionId;
  // Kind 0 matches none of the standings. For an alliance leader with nothing selected, kick is
  // therefore shown (not own, not invited) but disabled, because active is false.
  state.kind = selected ? selected->kind : 0;
  state.level = selected ? GuildCliGetGuildLevel(r->m_selectedGuildId) : 0;
  state.rank = GuildCliGetPlayerRank();
  GuildAllianceButtons b = GuildAllianceGetButtons(state);
  // Buttons that Create left out have no frame and are skipped, whatever the computed arrays say
  // about them.
  for (const ButtonDef &def : BUTTONS)
    if (uint32_t button = Child(r, def.code)) {
      FrameShow(button, b.shown[def.code]);
      FrameEnable(button, b.enabled[def.code]);
    }
  FrameInvalidateLayout(r->m_frameId);
}

uint32_t List(const AllianceRec *r) {
  return Child(r, GUILD_ALLIANCE_CHILD_LIST);
}

// The leader of the alliance sees its invited guilds even when there are
// none, with the invite editor.
void SetGuildView(const AllianceRec *r) {
  const bool on = !MissionCliIsObserver() && GuildCliIsAllianceLeader();
  // The flag travels as the pointer itself: the list tests it for non-null and never reads through
  // it.
  FrameSendMessage(List(r), GUILD_ALLIANCE_LIST_MSG_GUILD_VIEW, (void *)(uintptr_t)on, nullptr);
}

// The incoming alliance invitations get their list while there are any.
void MatchInvitations(const AllianceRec *r) {
  uint32_t invites = Child(r, GUILD_ALLIANCE_CHILD_INVITES);
  bool any = GuildCliGetInvitationCount(GUILD_INVITE_KIND_ALLIANCE) != 0;
  // Acts only when the presence of the list and of invitations differ, so repeated calls with the
  // same count change nothing and an existing list is kept.
  if (any && !invites) {
    FrameCreate(r->m_frameId, 0, GUILD_ALLIANCE_CHILD_INVITES, GuildInvitationListProc,
                (void *)(uintptr_t)GUILD_INVITE_KIND_ALLIANCE, u"InviteList");
    FrameSetFormName(r->m_frameId, u"GuildAlliance-IncomingInvites");
  } else if (!any && invites) {
    FrameDestroy(invites);
    FrameSetFormName(r->m_frameId, u"GuildAlliance");
  }
}

// The cape of the alliance's leading guild, while it has one.
void SetTabard(const AllianceRec *r) {
  uint32_t tabard = Child(r, GUILD_ALLIANCE_CHILD_TABARD);
  const uint32_t leader = GuildCliGetAllianceLeaderGuildId();
  // Without a leading guild the cape is null, which also hides the tabard below; Layout then gives
  // its width to the list.
  const uint32_t *cape = leader ? GuildCliGetGuildCape(leader) : nullptr;
  UiTabardRequest request = {0, cape};
  FrameSendMessage(tabard, UI_TABARD_MSG_SET_CAPE, &request, nullptr);
  FrameShow(tabard, cape != nullptr);
  FrameInvalidateLayout(r->m_frameId);
}

void Select(AllianceRec *r, uint32_t guildId) {
  // An unchanged selection skips the refresh. Create relies on its own SetButtons call for this
  // reason, since selecting 0 on a new record does nothing here.
  if (guildId == r->m_selectedGuildId)
    return;
  r->m_selectedGuildId = guildId;
  SetButtons(r);
}

// Opens the yes or no question for a request. Nothing is sent yet: Notify calls Start when the
// answer is Yes.
void Ask(AllianceRec *r, uint32_t type) {
  ASSERT_MSG(r->m_selectedGuildId, "m_selectedGuildId");
  ASSERT_MSG(!r->m_transactionId, "!m_transactionId");
  if (!r->m_selectedGuildId || r->m_transactionId)
    return;
  // The name pointer below points into this object, so it has to live until the text has been
  // encoded.
  const GuildLiteral literal(GuildCliGetGuildName(r->m_selectedGuildId), GUILD_NAME_CHARS);
  const char16_t *name = literal.str;
  uint32_t text = type == GUILD_TX_ALLIANCE_VALUE ? 612u
                  : type == GUILD_TX_LEAVE_ALLIANCE ? 597u
                                                    : 1850u;
  // The leave question is encoded without an argument, and so is any question when the guild's
  // name is empty.
  const char16_t *coded = name[0] && type != GUILD_TX_LEAVE_ALLIANCE
                              ? TextEncodeIdArgs(text, TEXT_PARAM_LITERAL_FIRST, name, 0u)
                              : TextEncodeId(text);
  // The question has a single child code, so an earlier box is removed before a new one takes the
  // code.
  FrameDestroy(Child(r, GUILD_ALLIANCE_CHILD_QUESTION));
  uint32_t box = FrameCreate(r->m_frameId, DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO,
                             GUILD_ALLIANCE_CHILD_QUESTION, DlgMsgProc, (void *)coded, nullptr);
  if (box) {
    DlgMsgSetYesText(box, TextEncodeId(TEXT_YES));
    DlgMsgSetNoText(box, TextEncodeId(TEXT_NO));
    // The box carries the request type as user data, and Notify reads it back from the box on Yes,
    // so the record needs no field for it.
    FrameSetUserData(box, type);
  }
}

void Start(AllianceRec *r, uint32_t type) {
  ASSERT_MSG(!r->m_transactionId, "!m_transactionId");
  uint32_t guild = r->m_selectedGuildId;
  if (!guild || r->m_transactionId)
    return;
  // Zeroed first, so a guild without a known name gives an empty string. The extra character holds
  // the terminator.
  char16_t name[GUILD_NAME_CHARS + 1] = {};
  // Leaving names the alliance's leading guild, while the other two requests name the selected
  // guild.
  uint32_t named = type == GUILD_TX_LEAVE_ALLIANCE ? GuildCliGetAllianceLeaderGuildId() : guild;
  if (const char16_t *n = GuildCliGetGuildName(named))
    StrCopy(name, n, GUILD_NAME_CHARS + 1);
  uint32_t id = 0;
  // The second argument differs by type: a guild id, 0, or the address of the name buffer.
  switch (type) {
    case GUILD_TX_ALLIANCE_VALUE:
      id = GuildTransactionStart(type, guild, name);
      break;
    case GUILD_TX_LEAVE_ALLIANCE:
      id = GuildTransactionStart(type, 0, name);
      break;
    case GUILD_TX_NAMED_GUILD:
      id = GuildTransactionStart(type, (uintptr_t)name, name);
      break;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'transaction'");
      return;
  }
  if (!FrameIsValid(r->m_frameId))
    return;
  r->m_transactionId = id;
  SetButtons(r);
}

// A double click goes where the player can travel: out of the hall he
// stands in, else to the guild's hall.
void Activate(const AllianceRec *r) {
  // The order matters: the button for leaving the hall is tried first. GuildAllianceGetButtons
  // hides travel when the own guild is selected and the leave button exists, so one selection
  // leads to one action.
  for (uint32_t code : {GUILD_ALLIANCE_CHILD_LEAVE_HALL, GUILD_ALLIANCE_CHILD_TRAVEL}) {
    const uint32_t button = Child(r, code);
    if (button && FrameIsShown(button)) {
      // Sending the button a click keeps the hall calls in one place, in Notify.
      FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
      return;
    }
  }
}

void Notify(AllianceRec *r, const FrameNotifyRec *rec) {
  // Dispatch goes by child first, because notification ids have a meaning only together with the
  // control that sent them.
  switch (rec->childCode) {
    case GUILD_ALLIANCE_CHILD_LIST:
      if (rec->notifyId == GUILD_ALLIANCE_LIST_NOTIFY_SELECT)
        Select(r, (uint32_t)(uintptr_t)rec->a);
      else if (rec->notifyId == GUILD_ALLIANCE_LIST_NOTIFY_ACTIVATE)
        Activate(r);
      break;
    case GUILD_ALLIANCE_CHILD_KICK:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Ask(r, GUILD_TX_ALLIANCE_VALUE);
      break;
    case GUILD_ALLIANCE_CHILD_LEAVE:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Ask(r, GUILD_TX_LEAVE_ALLIANCE);
      break;
    case GUILD_ALLIANCE_CHILD_CANCEL:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Ask(r, GUILD_TX_NAMED_GUILD);
      break;
    case GUILD_ALLIANCE_CHILD_LEAVE_HALL:
      // The hall services are function pointers that may be unset, so each is tested before the
      // call.
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK && GuildUiSvc().leaveGuildHall)
        GuildUiSvc().leaveGuildHall();
      break;
    case GUILD_ALLIANCE_CHILD_TRAVEL:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK) {
        ASSERT_MSG(r->m_selectedGuildId, "m_selectedGuildId");
        // Travel is addressed by the guild's guid, not by the id used elsewhere on this page.
        const uint8_t *guid = GuildCliGetAllianceMemberGuid(r->m_selectedGuildId);
        ASSERT_MSG(guid, "guildGuid");
        if (guid && GuildUiSvc().travelGuildHall)
          GuildUiSvc().travelGuildHall(guid);
      }
      break;
    case GUILD_ALLIANCE_CHILD_QUESTION:
      if (rec->notifyId == DLG_MSG_NOTIFY_YES)
        Start(r, FrameGetUserData(rec->childId));
      break;
    default:
      break;
  }
}

// Builds the children, fills them from the guild client's present state, and registers for changes
// last.
void Create(AllianceRec *r) {
  uint32_t frame = r->m_frameId;
  FrameCreate(frame, STYLE_LIST, GUILD_ALLIANCE_CHILD_LIST, GuildAllianceListProc, nullptr,
              u"List");
  uint32_t tabard =
      FrameCreate(frame, STYLE_TABARD, GUILD_ALLIANCE_CHILD_TABARD, UiTabardProc, nullptr, nullptr);
  FrameSetZOrder(tabard, -1);
  FrameShow(tabard, false);
  for (const ButtonDef &def : BUTTONS) {
    // Made only in a guild hall mission while the player's guild is not marked. The test is not
    // repeated during the page's life.
    if (def.code == GUILD_ALLIANCE_CHILD_LEAVE_HALL &&
        !(MissionCliGetMissionType() == MISSION_TYPE_GUILD_HALL &&
          !GuildCliIsGuildMarked(GuildCliGetPlayerGuildId())))
      continue;
    if (def.code == GUILD_ALLIANCE_CHILD_TRAVEL && MissionCliGetWorld() == WORLD_NO_TRAVEL)
      continue;
    uint32_t button = FrameCreate(frame, UI_BTN_STYLE_SKINNED | def.style, (int32_t)def.code,
                                  UiCtlBtnProc, nullptr, nullptr);
    FrameSendMessage(button, CTL_BTN_MSG_SET_CODED_TEXT, (void *)TextEncodeId(def.text), nullptr);
  }
  // Entries that already exist are fetched here; later ones arrive through the messages registered
  // at the end.
  for (const GuildCliAllianceEntry *e = GuildCliEnumAllianceGuilds(nullptr); e;
       e = GuildCliEnumAllianceGuilds(e))
    FrameSendMessage(List(r), GUILD_ALLIANCE_LIST_MSG_ADD, (void *)e, nullptr);
  SetGuildView(r);
  FrameSetFormName(frame, u"GuildAlliance");
  SetButtons(r);
  MatchInvitations(r);
  // The list selects its first guild in an expanded category and writes the id here; it stays 0
  // when there is none.
  uint32_t first = 0;
  FrameSendMessage(List(r), GUILD_ALLIANCE_LIST_MSG_FIRST, &first, nullptr);
  Select(r, first);
  SetTabard(r);
  // Each message registered here has its case in GuildAlliancePageProc; the two have to be changed
  // together.
  for (uint32_t msg : {UI_MSG_GUILD_ALLIANCE_ADDED, UI_MSG_GUILD_ALLIANCE_REMOVED,
                       UI_MSG_GUILD_ALLIANCE_CLEARED, UI_MSG_GUILD_RANK, UI_MSG_GUILD_INFO,
                       UI_MSG_GUILD_INFO_FULL,
                       UI_MSG_GUILD_INVITATION_ADDED, UI_MSG_GUILD_INVITATION_REMOVED,
                       UI_MSG_GUILD_RESULT})
    FrameRegisterMessage(frame, msg);
}

void Layout(const AllianceRec *r, const FrameLayoutRec *rec) {
  // The free area, with y growing upwards. Buttons take the bottom, invitations the top third, the
  // cape the right side, and the list gets the rest, so the order of these steps decides the
  // sizes.
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  float x = 0, height = 0;
  for (uint32_t code : BUTTON_ORDER) {
    uint32_t b = Child(r, code);
    if (!b || !FrameIsShown(b))
      continue;
    FramePoint size = {0, 0};
    FrameMeasure(&size, b, {BUTTON_WIDTH, 0});
    FrameSetRect(b, {x, 0}, {BUTTON_WIDTH, size.y});  // along the bottom
    x += BUTTON_WIDTH + 4;
    // The tallest shown button sets the height of the whole row.
    height = std::max(height, size.y);
  }
  FrameMarginsShrink(height ? height + 6 : 0, FRAME_MARGINS_BOTTOM, &m);
  if (uint32_t invites = Child(r, GUILD_ALLIANCE_CHILD_INVITES)) {
    // With a height of 330 and buttons 24 high, the row takes 30 and leaves 300: the invitations
    // get the top 100, and the list ends at 330 - 100 - 6 = 224.
    float h = (m.y1 - m.y0) / 3;
    FrameSetRect(invites, {m.x0, m.y1 - h}, {m.x1 - m.x0, h});
    m.y1 -= h + 6;
  }
  // The leading guild's cape beside the list, at the top.
  uint32_t tabard = Child(r, GUILD_ALLIANCE_CHILD_TABARD);
  if (tabard && FrameIsShown(tabard)) {
    const FramePoint size = UiTabardCalcMeasure((m.x1 - m.x0) / 4, (m.y1 - m.y0) / 3);
    FrameSetRect(tabard, {m.x1 - size.x, m.y1 - size.y}, size);
    m.x1 -= size.x + 6;
  }
  // Clamped at 0, so a very small window does not give the list a negative size.
  FrameSetRect(Child(r, GUILD_ALLIANCE_CHILD_LIST), {m.x0, m.y0},
               {std::max(m.x1 - m.x0, 0.0f), std::max(m.y1 - m.y0, 0.0f)});
}

const MsgFieldValue *Words(const void *payload) {
  return (const MsgFieldValue *)payload;
}

}  // namespace

// Decides the buttons from the state alone, without touching frames or the guild client. Codes
// that are not buttons stay false.
GuildAllianceButtons GuildAllianceGetButtons(const GuildAllianceState &s) {
  GuildAllianceButtons b = {};
  bool ownHall = s.own && s.leaveHallExists;
  b.shown[GUILD_ALLIANCE_CHILD_TRAVEL] = !ownHall;
  // A guild of level 39 leaves travel shown but disabled; level 40 enables it unless the guild is
  // merely invited.
  b.enabled[GUILD_ALLIANCE_CHILD_TRAVEL] =
      s.active && !ownHall && s.level >= LEVEL_TRAVEL && s.kind != GUILD_ALLIANCE_KIND_INVITED;
  b.shown[GUILD_ALLIANCE_CHILD_KICK] = s.leader && !s.own && s.kind != GUILD_ALLIANCE_KIND_INVITED;
  b.enabled[GUILD_ALLIANCE_CHILD_KICK] = s.active && b.shown[GUILD_ALLIANCE_CHILD_KICK];
  b.shown[GUILD_ALLIANCE_CHILD_LEAVE] = s.own && s.rank == RANK_LEADER;
  // The leader of the leading guild sees the button but cannot press it.
  b.enabled[GUILD_ALLIANCE_CHILD_LEAVE] =
      s.active && b.shown[GUILD_ALLIANCE_CHILD_LEAVE] && s.kind != GUILD_ALLIANCE_KIND_LEADER;
  b.shown[GUILD_ALLIANCE_CHILD_LEAVE_HALL] = s.own;
  b.enabled[GUILD_ALLIANCE_CHILD_LEAVE_HALL] = s.active && s.own;
  // Requires the invited standing that kick excludes, so the two are never shown together.
  b.shown[GUILD_ALLIANCE_CHILD_CANCEL] = s.leader && s.kind == GUILD_ALLIANCE_KIND_INVITED;
  b.enabled[GUILD_ALLIANCE_CHILD_CANCEL] = s.active && b.shown[GUILD_ALLIANCE_CHILD_CANCEL];
  return b;
}

int32_t GuildAlliancePageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Handled before the record is fetched, because no record exists yet.
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (AllianceRec *r = CtlRecordCreate<AllianceRec>(hdr)) {
      *r = {hdr->frameId, 0, 0};
      Create(r);
    }
    return FrameDefProc(hdr, param, extra);
  }
  AllianceRec *r = CtlRecordGet<AllianceRec>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The record is gone after this call; the path from here to the default procedure must not
      // use it.
      CtlRecordDestroy<AllianceRec>(hdr);
      break;
    case UI_MSG_GUILD_ALLIANCE_ADDED:
      ASSERT_MSG(param, "msg.data");
      if (param) {
        auto *entry = (const GuildCliAllianceEntry *)Words(param)[0];
        FrameSendMessage(List(r), GUILD_ALLIANCE_LIST_MSG_ADD, (void *)entry, nullptr);
        // The own guild's entry can change whether the player leads the alliance, and with it the
        // invited view.
        if (entry && entry->guildId == GuildCliGetPlayerGuildId())
          SetGuildView(r);
        if (entry && entry->kind == GUILD_ALLIANCE_KIND_LEADER)
          SetTabard(r);
      }
      SetButtons(r);
      return 1;
    case UI_MSG_GUILD_ALLIANCE_REMOVED:
      // The list tells the page when the selected guild went.
      if (param)
        FrameSendMessage(List(r), GUILD_ALLIANCE_LIST_MSG_REMOVE,
                         (void *)(uintptr_t)(uint32_t)Words(param)[0], nullptr);
      return 1;
    case UI_MSG_GUILD_ALLIANCE_CLEARED:
      // The guild client forgot the whole alliance: so does the list, or
      // guilds that left would stay listed.
      r->m_selectedGuildId = 0;
      // Clearing does not notify the page, hence the reset above. It also destroys the invited
      // category, so SetGuildView has to come after it to bring the category back for a leader.
      FrameSendMessage(List(r), GUILD_ALLIANCE_LIST_MSG_CLEAR, nullptr, nullptr);
      SetGuildView(r);
      SetButtons(r);
      return 1;
    case UI_MSG_GUILD_RANK:
      SetGuildView(r);
      SetButtons(r);
      return 1;
    case UI_MSG_GUILD_INFO:
    case UI_MSG_GUILD_INFO_FULL:
      if (param && (uint32_t)Words(param)[0] == GuildCliGetAllianceLeaderGuildId())
        SetTabard(r);
      return 1;
    case UI_MSG_GUILD_INVITATION_ADDED:
    case UI_MSG_GUILD_INVITATION_REMOVED:
      // Any change of the count is matched, not only the first and last.
      MatchInvitations(r);
      return 1;
    case UI_MSG_GUILD_RESULT:
      // The second test keeps a result with id 0 from matching the state in which nothing is
      // pending.
      if (param && (uint32_t)Words(param)[0] == r->m_transactionId && r->m_transactionId) {
        r->m_transactionId = 0;
        SetButtons(r);
      }
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications that arrive while the page is being destroyed go to the default procedure
      // instead of changing the page.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(hdr->frameId)) {
        Notify(r, rec);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(r, (const FrameLayoutRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The guild window's fourth tab.
namespace {
// The constructor of the static object below puts the page into the window's table during static
// initialisation, so no explicit call is needed.
struct AlliancePageRegistration {
  AlliancePageRegistration() { GuildWindowPages().alliance = GuildAlliancePageProc; }
} s_registration;
}  // namespace
