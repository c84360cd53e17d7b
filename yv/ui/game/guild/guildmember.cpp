// A member entry of the guild roster, its menu and its tooltip.
#include "yv/ui/game/guild/guildmember.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/guild/guildroster.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/ui/uiwindow.h"

namespace {

// Keeps only a member's slot and looks the record up again before acting, so an entry or tooltip
// whose member is gone does nothing. Filling and ticking both end in DrawStatus, which redraws
// only when the visible state differs from what was last drawn. A menu choice passes from
// OnChildNotify to Choose, which parks the code in m_pending and either starts it or opens a
// question; a yes runs StartPending, which starts the guild transaction. The free functions at the
// end hold the rules on ranks, texts and elapsed time, and need no frame. GuildMemberProc answers
// the entry's own messages before the general window handling.
enum : uint32_t {
  TEXT_EMPTY = 100298,
  TEXT_OFFLINE = 493,
  TEXT_YES = 25,
  TEXT_NO = 26,
  LABEL_STYLE = 0x80300,
  // Room to spare: the fullest list GuildMemberMenuItems builds has four items, for instance the
  // leader's on an online officer.
  MENU_MAX = 12,
  TEXT_NAME = 8,
  TEXT_TIP_ACCOUNT = 559,
  TEXT_TIP_SEEN = 38395,
  TEXT_TIP_STATUS = 557,
};

// Indexed by the online status, so the order is fixed and the length must match the bound in
// GuildMemberStatusText.
const uint32_t STATUS_TEXTS[] = {493, 494, 492, 491};

struct Question {
  uint32_t code;
  uint32_t text;
  bool named;  // takes the member's character name
};
// A code missing here has no question, so Choose starts it at once; a new request that needs
// confirming must get a row.
const Question QUESTIONS[] = {{1, 608, true},   {2, 609, true},   {3, 640, false},
                              {11, 611, true},  {13, 613, true},  {15, 614, false},
                              {16, 615, true},  {18, 616, true}};

// Goes by character name, since that is what the client knows of the player; while there is no
// player name, no member matches.
bool IsPlayer(const GuildCliMember &member) {
  const char16_t *player = GuildCliGetPlayerName();
  return player && !StrCmp(player, member.charName);
}

// Whether the alliance holds a guild other than the player's.
bool AllianceHasOthers() {
  const uint32_t own = GuildCliGetPlayerGuildId();
  // Null starts the walk and each entry leads to the next. An empty alliance, or one with just the
  // own guild, gives false.
  for (const GuildCliAllianceEntry *e = GuildCliEnumAllianceGuilds(nullptr); e;
       e = GuildCliEnumAllianceGuilds(e)) {
    if (e->guildId != own)
      return true;
  }
  return false;
}

// The member tooltip: name, account when it differs, note and the online
// state or the time since the member was last online. It follows the
// member's updates while it shows.
class GuildMemberTip : public UiTipContent {
public:
  // Holds the slot rather than a record pointer, so GetText reads the member's current data
  // whenever it runs.
  explicit GuildMemberTip(uint32_t key) : m_key(key) {}

  const char16_t *GetText() override {
    const GuildCliMember *m = GuildCliGetMemberData(m_key);
    if (!m)
      return nullptr;
    // The buffer is reused by each call, so text returned earlier is overwritten here.
    m_text.Clear();
    TextAppendIdArgs(&m_text, TEXT_NAME, TEXT_PARAM_LITERAL_FIRST, GuildLiteral(m->charName).str,
                     0u);
    // The second name gets a line only when it is set and adds something to the first.
    if (m->thirdName[0] && StrCmp(m->thirdName, m->charName))
      Line(TextEncodeIdArgs(TEXT_TIP_ACCOUNT, TEXT_PARAM_LITERAL_FIRST,
                            GuildLiteral(m->thirdName).str, 0u));
    // Invited members and guests stop at the names: no note, no online state.
    if (m->rank != GUILD_RANK_INVITED && m->rank != GUILD_RANK_GUEST) {
      if (m->note[0])
        Line(TextEncodeIdArgs(TEXT_NAME, TEXT_PARAM_LITERAL_FIRST, GuildLiteral(m->note).str, 0u));
      const char16_t *status = TextEncodeId(GuildMemberStatusText(m->online));
      // Zero means no last-online value came, so the state stands alone; otherwise state and
      // elapsed time share one line.
      if (m->lastSeenMinutes) {
        uint32_t unit, count;
        GuildMemberElapsed(*m, TimeGetMs(), &unit, &count);
        Line(TextEncodeIdArgs(TEXT_TIP_SEEN, TEXT_PARAM_CODED_FIRST, status,
                              TEXT_PARAM_CODED_FIRST + 1,
                              ConstTimeFormatElapsedDesc(ConstTimeElapsedDesc{unit, count}), 0u));
      } else {
        Line(TextEncodeIdArgs(TEXT_TIP_STATUS, TEXT_PARAM_CODED_FIRST, status, 0u));
      }
    }
    return m_text.Ptr();
  }
  // True only for an update that carries a member in this tooltip's slot; the message's first
  // field is the member pointer.
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    if (hdr->msgId != UI_MSG_GUILD_MEMBER_UPDATED || !param)
      return false;
    const auto *m = (const GuildCliMember *)((const MsgFieldValue *)param)[0];
    return m && m->slot == m_key;
  }
  void GetMessages(TArray<uint32_t> *messages) override {
    messages->Add(UI_MSG_GUILD_MEMBER_UPDATED);
  }

  // Make receives the whole block as an untyped pointer and casts it back to this type to reach
  // the key behind the base.
  struct Create {
    UiTipFactoryCreate base;
    uint32_t key;
  };
  static UiTipContent *Make(const void *block) {
    return new GuildMemberTip(((const Create *)block)->key);
  }

private:
  // Puts the line break before the text, so the first name needs none and no empty line trails at
  // the end.
  void Line(const char16_t *coded) {
    TextAppendIdArgs(&m_text, TEXT_NAME, TEXT_PARAM_LITERAL_FIRST, u"\n", 0u);
    TextAppendCoded(&m_text, coded);
  }
  uint32_t m_key;
  TextWordArray m_text;
};

class CGuildMember : public CUiWindow {
public:
  // The member's slot, the one link to the record; Fill may change it.
  uint32_t m_key = 0;
  // The elapsed time last drawn. The start values equal what GuildMemberElapsed gives without a
  // last-online value.
  uint32_t m_unit = 1, m_count = 0;
  uint32_t m_shownStatus = 0;
  // The menu code waiting for the question's answer, 0 when none waits.
  uint32_t m_pending = 0;

  // Null once the slot holds no member, so callers must check it each time and not keep the
  // pointer.
  const GuildCliMember *Member() const {
    const GuildCliMember *member = GuildCliGetMemberData(m_key);
    return member;
  }

  void OnCreate(void *createParam) override {
    ASSERT_MSG(createParam, "msg.createParam");
    // The argument points to a member pointer, not to the member itself; GUILD_MEMBER_MSG_FILL
    // uses the same form.
    const auto *member = *(const GuildCliMember *const *)createParam;
    m_key = member->slot;
    const uint32_t menu = FrameCreate(m_frameId, 0, GUILD_MEMBER_CHILD_MENU, UiCtlDropMenuProc,
                                      (void *)&s_menuCreate, nullptr);
    (void)menu;
    uint32_t name = FrameCreate(m_frameId, LABEL_STYLE, GUILD_MEMBER_CHILD_NAME, CtlTextMlProc,
                                nullptr, nullptr);
    // An invited member has no online state to show, so no status label exists and later code must
    // cope with its absence.
    if (member->rank != GUILD_RANK_INVITED) {
      CtlTextMlSetColor(name, GUILD_COLOR_ONLINE);
      uint32_t status = FrameCreate(m_frameId, LABEL_STYLE, GUILD_MEMBER_CHILD_STATUS,
                                    CtlTextMlProc, nullptr, nullptr);
      CtlTextMlSetColor(status, GUILD_COLOR_ONLINE);
    }
    Fill(*member);
    const GuildMemberTip::Create tip = {{GuildMemberTip::Make}, m_key};
    FrameSetTooltip(m_frameId, 0, UiTipFactoryProc, (void *)&tip, sizeof(tip));
    // Whether the menu opens depends on the player's own rank, so a rank change has to reach this
    // entry too; GuildMemberProc handles it.
    FrameRegisterMessage(m_frameId, UI_MSG_GUILD_RANK);
  }

  // Takes over the given member's slot along with the texts, so the same entry can be refilled.
  // The redraw is forced because the remembered state may belong to older data.
  void Fill(const GuildCliMember &member) {
    m_key = member.slot;
    CtlTextMlSetCodedText(FrameGetChild(m_frameId, GUILD_MEMBER_CHILD_NAME),
                          TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST,
                                           GuildLiteral(member.charName).str, 0u));
    FrameEnable(FrameGetChild(m_frameId, GUILD_MEMBER_CHILD_MENU), GuildMemberMenuEnabled(member));
    DrawStatus(member, TimeGetMs(), true);
  }

  void DrawStatus(const GuildCliMember &member, uint32_t nowMs, bool forced) {
    bool changed = false;
    if (forced || member.online != m_shownStatus) {
      m_shownStatus = member.online;
      changed = true;
    }
    uint32_t unit, count;
    GuildMemberElapsed(member, nowMs, &unit, &count);
    // Elapsed time is remembered for online members as well, but counts as a change only while
    // offline, where it is visible.
    if (forced || unit != m_unit || count != m_count) {
      m_unit = unit;
      m_count = count;
      if (!member.online)
        changed = true;
    }
    // Ticks mostly end here, without setting label texts again.
    if (!changed)
      return;
    const uint32_t nameLabel = FrameGetChild(m_frameId, GUILD_MEMBER_CHILD_NAME);
    const uint32_t statusLabel = FrameGetChild(m_frameId, GUILD_MEMBER_CHILD_STATUS);
    uint32_t colour = GUILD_COLOR_ONLINE;
    const char16_t *text;
    if (member.online) {
      text = TextEncodeId(GuildMemberStatusText(member.online));
    } else {
      colour = GUILD_COLOR_OFFLINE;
      // A zero count stands for no usable elapsed time, so the plain offline text is shown.
      text = count == 0 ? TextEncodeId(TEXT_OFFLINE)
                        : ConstTimeFormatElapsedDesc(ConstTimeElapsedDesc{unit, count});
    }
    if (statusLabel) {
      CtlTextMlSetCodedText(statusLabel, text);
      CtlTextMlSetColor(statusLabel, colour);
    }
    // An invited member's name keeps its default colour, as in OnCreate.
    if (member.rank != GUILD_RANK_INVITED)
      CtlTextMlSetColor(nameLabel, colour);
  }

  // Builds the items anew whenever the menu asks to be filled, so they follow the current ranks
  // and online state.
  void Fill(uint32_t menu) {
    const GuildCliMember *member = Member();
    if (!member)
      return;
    GuildMenuItem items[MENU_MAX];
    const uint32_t count = GuildMemberMenuItems(*member, items, MENU_MAX);
    uint32_t group = GUILD_MEMBER_GROUP_NONE;
    for (uint32_t i = 0; i < count; ++i) {
      // An add-item message without an entry separates two groups. An officer's menu on an online
      // guest runs group 0, then 2, giving one separator; none comes before the first item.
      if (items[i].group != group && group != GUILD_MEMBER_GROUP_NONE)
        FrameSendMessage(menu, UI_DROPMENU_MSG_ADD_ITEM, nullptr, nullptr);
      group = items[i].group;
      // Both leave items name the guild being left instead of the member.
      const bool own = items[i].code == GUILD_TX_LEAVE_AS_LEADER || items[i].code == GUILD_TX_LEAVE;
      const char16_t *coded =
          TextEncodeIdArgs(items[i].text, TEXT_PARAM_LITERAL_FIRST,
                           GuildLiteral(own ? GuildCliGetGuildName(0) : member->charName).str,
                           0u);
      UiCtlDropMenuEntry entry = {items[i].code, {nullptr, nullptr, nullptr, coded}};
      FrameSendMessage(menu,
                       items[i].enabled ? UI_DROPMENU_MSG_ADD_ENTRY
                                        : UI_DROPMENU_MSG_ADD_DISABLED_ENTRY,
                       &entry, nullptr);
    }
  }

  void Choose(uint32_t code) {
    const GuildCliMember *member = Member();
    if (!member)
      return;
    // Whispering needs no question or transaction. The online state is checked again because it
    // may have changed since the menu was filled.
    if (code == GUILD_MEMBER_ITEM_WHISPER) {
      if (member->online && GuildUiSvc().whisper)
        GuildUiSvc().whisper(member->charName);
      return;
    }
    // Set before the question opens, since the answer carries no code of its own; a later choice
    // replaces it.
    m_pending = code;
    const uint32_t question = GuildMemberQuestionText(code);
    if (!question) {
      StartPending();
      return;
    }
    // Removes a question still open from an earlier choice, so the child code is free for the new
    // one.
    FrameDestroy(FrameGetChild(m_frameId, GUILD_MEMBER_CHILD_QUESTION));
    const char16_t *text =
        TextEncodeIdArgs(question, TEXT_PARAM_LITERAL_FIRST, GuildLiteral(member->charName).str, 0u);
    uint32_t box = FrameCreate(m_frameId, DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO,
                               GUILD_MEMBER_CHILD_QUESTION, DlgMsgProc, (void *)text, nullptr);
    if (box) {
      DlgMsgSetYesText(box, TextEncodeId(TEXT_YES));
      DlgMsgSetNoText(box, TextEncodeId(TEXT_NO));
    }
  }

  void StartPending() {
    const uint32_t code = m_pending;
    // Cleared before anything starts, so a second yes finds nothing to start.
    m_pending = 0;
    const GuildCliMember *member = Member();
    // The member may have left while the question stood open; the request is then dropped.
    if (!code || !member)
      return;
    // Leaving concerns the guild, so it passes no member and gives the guild's name.
    if (code == GUILD_TX_LEAVE_AS_LEADER || code == GUILD_TX_LEAVE)
      GuildTransactionStart(code, 0, GuildCliGetGuildName(0));
    else
      GuildTransactionStart(code, (uintptr_t)member, member->charName);
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n)
      return;
    if (n->childCode == (int32_t)GUILD_MEMBER_CHILD_MENU) {
      if (n->notifyId == UI_DROPMENU_NOTIFY_FILL)
        Fill(FrameGetChild(m_frameId, GUILD_MEMBER_CHILD_MENU));
      else if (n->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
        Choose((uint32_t)(uintptr_t)n->a);
    } else if (n->childCode == (int32_t)GUILD_MEMBER_CHILD_QUESTION) {
      if (n->notifyId == DLG_MSG_NOTIFY_YES)
        StartPending();
      else if (n->notifyId == DLG_MSG_NOTIFY_NO)
        m_pending = 0;
    }
  }

  void OnMouseDown(const FrameMouseMsg *mouse) override {
    const GuildCliMember *member = Member();
    // Goes by the status drawn on the entry, which is what the player clicked on; an entry shown
    // as offline ignores the double-click.
    if (mouse && mouse->button == 0 && mouse->doubleClick && m_shownStatus && member &&
        GuildUiSvc().whisper)
      GuildUiSvc().whisper(member->charName);
  }

  void Place(int32_t code, float x, float w, float h) {
    // Skips a missing child, such as the status label of an invited member.
    if (uint32_t child = FrameGetChild(m_frameId, code))
      FrameSetRect(child, FramePoint{x, 0}, FramePoint{w, h});
  }

  void OnLayout(const FrameLayoutRec *rec) override {
    const float w = rec->clientWidth, h = rec->clientHeight;
    // A third of the width, at most 100: a width of 240 gives 80 and leaves 156 for the name,
    // while 600 gives 100.
    const float statusWidth = w / 3 < 100 ? w / 3 : 100;
    Place(GUILD_MEMBER_CHILD_MENU, 0, w, h);
    Place(GUILD_MEMBER_CHILD_STATUS, w - statusWidth, statusWidth, h);
    Place(GUILD_MEMBER_CHILD_NAME, 4, w - statusWidth - 4, h);
  }

  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {200, FrameGetFontHeight(m_frameId) + 4};
  }

  static inline UiCtlDropMenuCreate s_menuCreate = {nullptr, nullptr};
};

}  // namespace

uint32_t GuildMemberStatusText(uint32_t status) {
  // Any status past the table, such as 4, gets the empty text instead of reading beyond it.
  return status < 4 ? STATUS_TEXTS[status] : TEXT_EMPTY;
}

void GuildMemberElapsed(const GuildCliMember &member, uint32_t nowMs, uint32_t *unit,
                        uint32_t *count) {
  if (!member.lastSeenMinutes) {
    *unit = 1;
    *count = 0;
    return;
  }
  // The minutes were counted when the status arrived, so the time since then is added: 180 minutes
  // received 90 seconds ago make 10890 seconds.
  const uint32_t seconds = (nowMs - member.statusMs) / 1000 + member.lastSeenMinutes * 60;
  unsigned u = 0, c = 0;
  TimeSplitDuration(seconds, &u, &c);
  *unit = u;
  *count = c;
}

bool GuildMemberMenuEnabled(const GuildCliMember &member) {
  const uint32_t rank = GuildCliGetPlayerRank();
  // Above 3 means officer or leader. An officer (4) can open an offline guest (2) but not an
  // offline fellow officer, as 4 is not below 4.
  return member.online || (rank > 3 && member.rank < rank) || IsPlayer(member);
}

uint32_t GuildMemberQuestionText(uint32_t code) {
  for (const Question &q : QUESTIONS)
    if (q.code == code)
      return q.text;
  return 0;
}

uint32_t GuildMemberMenuItems(const GuildCliMember &member, GuildMenuItem *items, uint32_t max) {
  uint32_t n = 0;
  auto add = [&](uint32_t code, uint32_t text, uint32_t group, bool enabled) {
    // Items beyond max are dropped silently, so the count never exceeds the array.
    if (n < max)
      items[n++] = {code, text, group, enabled};
  };
  const uint32_t rank = GuildCliGetPlayerRank();
  if (IsPlayer(member)) {
    // Invited players and guests are not yet full members and have nothing to leave.
    if (rank < GUILD_RANK_MEMBER)
      return 0;
    if (rank == GUILD_RANK_LEADER) {
      // The alliance is tested first, so its text wins when other officers exist too. Both
      // hindrances still list the item, but disabled.
      if (GuildCliIsAllianceLeader() && AllianceHasOthers())
        add(GUILD_TX_LEAVE_AS_LEADER, 1852, GUILD_MEMBER_GROUP_OWN, false);
      else if (GuildCliGetOfficerCount() > 1)
        add(GUILD_TX_LEAVE_AS_LEADER, 641, GUILD_MEMBER_GROUP_OWN, false);
      else
        add(GUILD_TX_LEAVE_AS_LEADER, 567, GUILD_MEMBER_GROUP_OWN, true);
    } else {
      add(GUILD_TX_LEAVE, 564, GUILD_MEMBER_GROUP_OWN, true);
    }
    return n;
  }
  if (member.online)
    add(GUILD_MEMBER_ITEM_WHISPER, 443, GUILD_MEMBER_GROUP_WHISPER, true);
  // From here on the player is an officer or the leader.
  if (rank <= GUILD_RANK_MEMBER)
    return n;
  if (member.rank == GUILD_RANK_INVITED)
    add(GUILD_TX_NAMED_MEMBER, 548, GUILD_MEMBER_GROUP_INVITED, true);
  if (member.rank == GUILD_RANK_MEMBER)
    add(GUILD_TX_OFFICER_REQUEST_3, 568, GUILD_MEMBER_GROUP_OTHER, true);
  // Strictly lower ranks only: an officer gets this on guests and members, the leader on officers
  // too.
  if (member.rank < rank) {
    if (member.rank == GUILD_RANK_GUEST)
      add(GUILD_TX_OFFICER_REQUEST_1, 563, GUILD_MEMBER_GROUP_OTHER, true);
    else if (member.rank == GUILD_RANK_MEMBER || member.rank == GUILD_RANK_OFFICER)
      add(GUILD_TX_OFFICER_REQUEST_2, 562, GUILD_MEMBER_GROUP_OTHER, true);
  }
  // The leader's own requests come on top of the officer requests and share their group, so no
  // separator splits them.
  if (rank == GUILD_RANK_LEADER && member.rank > GUILD_RANK_GUEST) {
    add(GUILD_TX_LEADER_REQUEST_2, 561, GUILD_MEMBER_GROUP_OTHER, true);
    if (member.rank == GUILD_RANK_OFFICER)
      add(GUILD_TX_LEADER_REQUEST_1, 560, GUILD_MEMBER_GROUP_OTHER, true);
  }
  return n;
}

int32_t GuildMemberProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Before the instance exists, messages skip the switch and go straight to UiCtlInstanceProc.
  if (hdr->param && *hdr->param) {
    auto *entry = UiCtlInstance<CGuildMember>(hdr);
    switch (hdr->msgId) {
      case GUILD_MEMBER_MSG_STATUS:
        ASSERT_MSG(param, "guildStatus");
        if (param)
          *(uint32_t *)param = entry->m_shownStatus;
        return 1;
      case GUILD_MEMBER_MSG_FILL:
        ASSERT_MSG(param, "msg.data");
        if (param)
          entry->Fill(**(const GuildCliMember *const *)param);
        return 1;
      case GUILD_MEMBER_MSG_TICK:
        // The time travels in the pointer value itself, so zero is a valid time and not a missing
        // argument.
        if (const GuildCliMember *member = entry->Member())
          entry->DrawStatus(*member, (uint32_t)(uintptr_t)param, false);
        return 1;
      case UI_MSG_GUILD_RANK:
        if (const GuildCliMember *member = entry->Member())
          FrameEnable(FrameGetChild(entry->m_frameId, GUILD_MEMBER_CHILD_MENU),
                      GuildMemberMenuEnabled(*member));
        // Leaves the switch instead of returning, so the general handling sees the rank message as
        // well.
        break;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CGuildMember>(hdr, param, extra);
}
