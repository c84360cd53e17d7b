// The guild roster page, its member list and the member categories.
#include "yv/ui/game/guild/guildroster.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfont.h"
#include "engine/text/text.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/guild/guildctx.h"
#include "yv/ui/game/guild/guildinvite.h"
#include "yv/ui/game/guild/guildmember.h"
#include "yv/ui/uitabard.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : uint32_t {
  TEXT_EMPTY = 100298,
  TEXT_COUNT_INVITED = 33692,
  TEXT_COUNT = 35880,
  HEADER_STYLE = 0x300,
  NOTE_FORMAT = 16,
  TIMER_TICK = 0,
  LIST_FLAG_OFFICER = 0x1,
  NOTIFY_CLICKED = 6,
  // Category children; entries take ENTRY_BASE plus the member key.
  CAT_CHILD_HEADER = 0,
  CAT_CHILD_INVITE = 1,
  CAT_CHILD_NOTE = 3,
  NO_INVITE = GUILD_INVITE_TYPES,
  ENTRY_BASE = 16,
  CATEGORY_KEYS = 6,
  TABARD_STYLE = 0x6000,
};

const GuildCliMember *MemberOf(uint32_t key) {
  return GuildCliGetMemberData(key);
}

uint32_t HeaderText(uint32_t rank) {
  switch (rank) {
    case 1: return 35881;
    case 2: return 36692;
    case 3: return 36696;
    case 4: return 36699;
    case 5: return 36697;
    default: return TEXT_EMPTY;
  }
}

// The note of the invited and guests' categories; 0 for none.
uint32_t NoteText(uint32_t rank) {
  if (MissionCliIsObserver())
    return 0;
  const uint32_t player = GuildCliGetPlayerRank();
  if (rank == GUILD_RANK_INVITED)
    return player < GUILD_RANK_OFFICER ? 36693 : 516;
  if (rank == GUILD_RANK_GUEST) {
    if (player <= GUILD_RANK_MEMBER)
      return 36694;
    return GuildCliGetGuildLevel(0) < GUILD_LEVEL_HALL ? 36695 : 515;
  }
  return 0;
}

// The invite editor of the invited and guests' categories; NO_INVITE for
// none.
uint32_t InviteType(uint32_t rank) {
  if (MissionCliIsObserver())
    return NO_INVITE;
  const uint32_t player = GuildCliGetPlayerRank();
  if (rank == GUILD_RANK_INVITED && player > GUILD_RANK_MEMBER)
    return GUILD_INVITE_TYPE_MEMBER;
  if (rank == GUILD_RANK_GUEST && player >= GUILD_RANK_OFFICER &&
      GuildCliGetGuildLevel(0) >= GUILD_LEVEL_HALL)
    return GUILD_INVITE_TYPE_GUEST;
  return NO_INVITE;
}

uint32_t ShownStatus(uint32_t entry) {
  uint32_t status = 0;
  FrameSendMessage(entry, GUILD_MEMBER_MSG_STATUS, &status, nullptr);
  return status;
}

// ---- Category ---------------------------------------------------------------------

class CGuildMemberCategory : public CUiWindow {
public:
  uint32_t m_rank = 0;
  GuildCatCounts m_counts = {};
  TArray<uint32_t> m_order{8};  // member keys in shown order

  uint32_t Entry(uint32_t key) const { return FrameGetChild(m_frameId, (int32_t)(ENTRY_BASE + key)); }
  bool Collapsed() const {
    return m_rank < 32 && (GuildUiContextGet()->memberCollapsed & (1u << m_rank));
  }

  void OnCreate(void *createParam) override {
    ASSERT_MSG(createParam, "msg.createParam");
    m_rank = createParam ? *(const uint32_t *)createParam : 0;
    FrameCreate(m_frameId, HEADER_STYLE, CAT_CHILD_HEADER, UiCtlBtnProc, nullptr, nullptr);
    if (m_rank == GUILD_RANK_INVITED || m_rank == GUILD_RANK_GUEST) {
      uint32_t note = FrameCreate(m_frameId, HEADER_STYLE, CAT_CHILD_NOTE, CtlTextMlProc, nullptr,
                                  nullptr);
      CtlTextMlSetFormat(note, NOTE_FORMAT);
    }
    FrameRegisterMessage(m_frameId, UI_MSG_GUILD_RANK);
    FrameRegisterMessage(m_frameId, UI_MSG_GUILD_LEVEL);
    RefreshNote();
    RefreshHeader();
    ShowEntries();
  }

  void RefreshNote() {
    const uint32_t note = FrameGetChild(m_frameId, CAT_CHILD_NOTE);
    if (!note)
      return;
    const uint32_t text = NoteText(m_rank);
    CtlTextMlSetCodedText(note, TextEncodeId(text ? text : TEXT_EMPTY));
    FrameShow(note, text && !Collapsed());
    RefreshInvite();
  }

  void RefreshInvite() {
    uint32_t editor = FrameGetChild(m_frameId, CAT_CHILD_INVITE);
    const uint32_t type = InviteType(m_rank);
    if (type == NO_INVITE) {
      if (editor) {
        FrameDestroy(editor);
        FrameInvalidateLayout(m_frameId);
      }
      return;
    }
    if (!editor) {
      editor = FrameCreate(m_frameId, 0, CAT_CHILD_INVITE, GuildInviteEditProc,
                           (void *)(uintptr_t)type, nullptr);
      FrameInvalidateLayout(m_frameId);
    }
    FrameShow(editor, !Collapsed());
  }

  void RefreshHeader() {
    const uint32_t header = FrameGetChild(m_frameId, CAT_CHILD_HEADER);
    const char16_t *title = TextEncodeId(HeaderText(m_rank));
    const char16_t *text = title;
    if (m_rank != GUILD_RANK_LEADER && m_counts.total) {
      if (m_rank == GUILD_RANK_INVITED)
        text = TextEncodeIdArgs(TEXT_COUNT_INVITED, TEXT_PARAM_CODED_FIRST, title,
                                TEXT_PARAM_NUM_FIRST, m_counts.total, 0u);
      else
        text = TextEncodeIdArgs(TEXT_COUNT, TEXT_PARAM_CODED_FIRST, title, TEXT_PARAM_NUM_FIRST,
                                m_counts.online, TEXT_PARAM_NUM_FIRST + 1, m_counts.total, 0u);
    }
    if (header)
      CtlBtnSetCodedText(header, text);
  }

  // Counts from the entries, after server data broke them.
  void Recount(const char *why) {
    GuildCatCounts counted = {m_order.Count(), 0};
    for (uint32_t i = 0; i < m_order.Count(); ++i)
      if (ShownStatus(Entry(m_order[i])))
        ++counted.online;
    LogMsgA(2, "GuildRoster: rank %u counts %u/%u %s; counted again: %u/%u.", m_rank,
            m_counts.online, m_counts.total, why, counted.online, counted.total);
    m_counts = counted;
  }

  void Sort() {
    const uint32_t now = TimeGetMs();
    // Insertion sort: categories are small and mostly in order already.
    for (uint32_t i = 1; i < m_order.Count(); ++i) {
      const uint32_t key = m_order[i];
      uint32_t j = i;
      while (j > 0 && GuildMemberGoesAfter(MemberOf(m_order[j - 1]), MemberOf(key), now)) {
        m_order[j] = m_order[j - 1];
        --j;
      }
      m_order[j] = key;
    }
    FrameInvalidateLayout(m_frameId);
  }

  void Add(const GuildCliMember *member, bool refresh) {
    ASSERT_MSG(member, "msg.data");
    if (!member)
      return;
    if (Entry(member->slot)) {  // the server named him twice: an update
      Update(member);
      return;
    }
    const uint32_t entry = FrameCreate(m_frameId, 0, (int32_t)(ENTRY_BASE + member->slot),
                                       GuildMemberProc, (void *)&member, nullptr);
    if (!entry)
      return;
    FrameShow(entry, !Collapsed());
    m_order.Add(member->slot);
    ++m_counts.total;
    if (member->online)
      ++m_counts.online;
    Sort();
    if (refresh)
      RefreshHeader();
  }

  bool Remove(uint32_t key) {
    const uint32_t entry = Entry(key);
    if (!entry)
      return false;
    const bool wasOnline = ShownStatus(entry) != 0;
    FrameDestroy(entry);
    for (uint32_t i = 0; i < m_order.Count(); ++i)
      if (m_order[i] == key) {
        m_order.DeleteOrdered(i);
        break;
      }
    if ((wasOnline && !m_counts.online) || !m_counts.total) {
      Recount("would drop below zero");
    } else {
      m_counts.online -= wasOnline;
      --m_counts.total;
    }
    RefreshHeader();
    return true;
  }

  bool Update(const GuildCliMember *member) {
    const uint32_t entry = Entry(member->slot);
    if (!entry)
      return false;
    const bool wasOnline = ShownStatus(entry) != 0;
    FrameSendMessage(entry, GUILD_MEMBER_MSG_FILL, (void *)&member, nullptr);
    const bool nowOnline = ShownStatus(entry) != 0;
    if (wasOnline && !nowOnline) {
      if (m_counts.online)
        --m_counts.online;
      else
        Recount("would drop below zero");
    } else if (!wasOnline && nowOnline) {
      ++m_counts.online;
    }
    if (m_counts.online > m_counts.total)
      Recount("has more online than in total");
    Sort();
    RefreshHeader();
    return true;
  }

  void ShowEntries() {
    const bool shown = !Collapsed();
    for (uint32_t i = 0; i < m_order.Count(); ++i)
      FrameShow(Entry(m_order[i]), shown);
    RefreshNote();
    FrameInvalidateLayout(m_frameId);
    FrameInvalidateLayout(FrameGetParent(m_frameId));
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->childCode != (int32_t)CAT_CHILD_HEADER || n->notifyId != NOTIFY_CLICKED)
      return;
    if (m_rank < 32)
      GuildUiContextGet()->memberCollapsed ^= 1u << m_rank;
    ShowEntries();
  }

  // Frames grow upwards: the first child goes at the top of the height.
  float Stack(float width, float height, bool place) {
    const float gap = FrameGetFontHeight(m_frameId) / 2;
    float y = 0;
    auto put = [&](uint32_t child) {
      if (!child || !FrameIsShown(child))
        return;
      FramePoint size = {0, 0};
      FrameMeasure(&size, child, FramePoint{width, 0});
      if (place)
        FrameSetRect(child, FramePoint{0, height - y - size.y}, FramePoint{width, size.y});
      y += size.y + gap;
    };
    put(FrameGetChild(m_frameId, CAT_CHILD_HEADER));
    put(FrameGetChild(m_frameId, CAT_CHILD_NOTE));
    put(FrameGetChild(m_frameId, CAT_CHILD_INVITE));
    for (uint32_t i = 0; i < m_order.Count(); ++i)
      put(Entry(m_order[i]));
    return y;
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    Stack(rec->clientWidth, rec->clientHeight, true);
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {rec->availWidth, Stack(rec->availWidth, 0, false)};
  }
};

// ---- Member list ------------------------------------------------------------------

class CGuildMemberList : public CUiWindow {
public:
  uint32_t m_selected = 0;
  uint32_t m_flags = 0;

  uint32_t Category(uint32_t rank) const { return FrameGetChild(m_frameId, (int32_t)rank); }

  uint32_t EnsureCategory(uint32_t rank) {
    if (uint32_t category = Category(rank))
      return category;
    const uint32_t category =
        FrameCreate(m_frameId, 0, (int32_t)rank, GuildMemberCategoryProc, &rank, nullptr);
    FrameSetUserData(category, GuildRankCategoryKey(rank));
    FrameInvalidateLayout(m_frameId);
    return category;
  }

  bool CategoryEmpty(uint32_t category) {
    bool empty = true;
    FrameSendMessage(category, GUILD_CAT_MSG_EMPTY, &empty, nullptr);
    return empty;
  }

  bool KeepsEmpty(uint32_t rank) const {
    return (m_flags & LIST_FLAG_OFFICER) &&
           (rank == GUILD_RANK_INVITED || rank == GUILD_RANK_GUEST);
  }

  void Add(const GuildCliMember *member, uint32_t message) {
    ASSERT_MSG(member, "msg.data");
    if (member)
      FrameSendMessage(EnsureCategory(member->rank), message, (void *)member, nullptr);
  }

  void Remove(uint32_t key) {
    for (uint32_t rank = 0; rank < CATEGORY_KEYS + 2; ++rank) {
      const uint32_t category = Category(rank);
      if (!category)
        continue;
      GuildCatRemove remove = {key, false};
      FrameSendMessage(category, GUILD_CAT_MSG_REMOVE, &remove, nullptr);
      if (!remove.removed)
        continue;
      if (key == m_selected) {
        m_selected = 0;
        FrameNotifyParent(m_frameId, GUILD_LIST_NOTIFY_SELECT, nullptr, nullptr);
      }
      if (!KeepsEmpty(rank) && CategoryEmpty(category)) {
        FrameDestroy(category);
        FrameInvalidateLayout(m_frameId);
      }
      return;
    }
  }

  void Update(const GuildCliMember *member) {
    ASSERT_MSG(member, "msg.data");
    if (!member)
      return;
    if (uint32_t category = Category(member->rank)) {
      GuildCatUpdate update = {member, false};
      FrameSendMessage(category, GUILD_CAT_MSG_UPDATE, &update, nullptr);
      if (update.updated)
        return;
    }
    Remove(member->slot);
    FrameSendMessage(EnsureCategory(member->rank), GUILD_CAT_MSG_ADD, (void *)member, nullptr);
  }

  void SetOfficerView(bool on) {
    if (on) {
      m_flags |= LIST_FLAG_OFFICER;
      EnsureCategory(GUILD_RANK_INVITED);
      EnsureCategory(GUILD_RANK_GUEST);
      return;
    }
    m_flags &= ~LIST_FLAG_OFFICER;
    for (uint32_t rank : {GUILD_RANK_INVITED, GUILD_RANK_GUEST}) {
      const uint32_t category = Category(rank);
      if (category && CategoryEmpty(category))
        FrameDestroy(category);
    }
    FrameInvalidateLayout(m_frameId);
  }

  // Categories in ascending sort key.
  template <class F>
  void EachInOrder(F f) {
    for (uint32_t key = 0; key < CATEGORY_KEYS; ++key)
      for (uint32_t rank = 0; rank < CATEGORY_KEYS + 2; ++rank)
        if (uint32_t category = Category(rank); category && FrameGetUserData(category) == key)
          f(category);
  }

  float Stack(float width, float height, bool place) {
    float y = 0;
    EachInOrder([&](uint32_t category) {
      FramePoint size = {0, 0};
      FrameMeasure(&size, category, FramePoint{width, 0});
      if (place)
        FrameSetRect(category, FramePoint{0, height - y - size.y}, FramePoint{width, size.y});
      y += size.y;
    });
    return y;
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    Stack(rec->clientWidth, rec->clientHeight, true);
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {rec->availWidth, Stack(rec->availWidth, 0, false)};
  }
};

// ---- Roster page ------------------------------------------------------------------

class CGuildRosterPage : public CUiWindow {
public:
  uint32_t List() const { return FrameGetChild(m_frameId, GUILD_ROSTER_CHILD_MEMBERS); }

  // The own guild's cape, from guild level 20.
  void RefreshTabard() {
    const uint32_t tabard = FrameGetChild(m_frameId, GUILD_ROSTER_CHILD_TABARD);
    const uint32_t *cape = GuildCliGetGuildCape(0);
    UiTabardRequest request = {0, cape};
    FrameSendMessage(tabard, UI_TABARD_MSG_SET_CAPE, &request, nullptr);
    FrameShow(tabard, cape != nullptr);
  }

  void OnCreate(void *) override {
    const uint32_t tabard = FrameCreate(m_frameId, TABARD_STYLE, GUILD_ROSTER_CHILD_TABARD,
                                        UiTabardProc, nullptr, u"Tabard");
    FrameSetZOrder(tabard, -1);  // behind the list
    FrameCreate(m_frameId, 0, GUILD_ROSTER_CHILD_MEMBERS, GuildMemberListProc, nullptr,
                u"Members");
    uint32_t cursor = 0;
    while (const GuildCliMember *member = GuildCliEnumMembers(&cursor))
      FrameSendMessage(List(), GUILD_LIST_MSG_ADD_QUIET, (void *)member, nullptr);
    FrameSendMessage(List(), GUILD_LIST_MSG_HEADERS, nullptr, nullptr);
    FrameSendMessage(List(), GUILD_LIST_MSG_OFFICER, (void *)(uintptr_t)GuildRosterOfficerView(),
                     nullptr);
    RefreshTabard();
    for (uint32_t message : {UI_MSG_GUILD_MEMBER_ADDED, UI_MSG_GUILD_MEMBER_REMOVED,
                             UI_MSG_GUILD_MEMBER_UPDATED, UI_MSG_GUILD_RANK, UI_MSG_GUILD_INFO,
                             UI_MSG_GUILD_INFO_FULL})
      FrameRegisterMessage(m_frameId, message);
    FrameSetTimer(m_frameId, TIMER_TICK, (float)GUILD_ROSTER_TIMER_MS / 1000.0f);
  }
  void OnTimer(const FrameTimerMsg *) override {
    FrameSendMessage(List(), GUILD_LIST_MSG_TICK, nullptr, nullptr);
    FrameSetTimer(m_frameId, TIMER_TICK, (float)GUILD_ROSTER_TIMER_MS / 1000.0f);
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    if (uint32_t list = List())
      FrameSetRect(list, FramePoint{0, 0}, FramePoint{rec->clientWidth, rec->clientHeight});
    // The cape stands in the top right corner, behind the list.
    if (uint32_t tabard = FrameGetChild(m_frameId, GUILD_ROSTER_CHILD_TABARD)) {
      const FramePoint size = UiTabardCalcMeasure(rec->clientWidth / 4, rec->clientHeight / 3);
      FrameSetRect(tabard, FramePoint{rec->clientWidth - size.x, rec->clientHeight - size.y},
                   size);
    }
  }
};

// The first word of a UI message's payload as a pointer.
const void *Word0(const void *payload) {
  return payload ? (const void *)((const MsgFieldValue *)payload)[0] : nullptr;
}

}  // namespace

uint32_t GuildRankCategoryKey(uint32_t rank) {
  switch (rank) {
    case GUILD_RANK_LEADER: return 0;
    case GUILD_RANK_OFFICER: return 1;
    case GUILD_RANK_MEMBER: return 2;
    case GUILD_RANK_INVITED: return 3;
    case GUILD_RANK_GUEST: return 4;
    default: return 5;
  }
}

bool GuildMemberGoesAfter(const GuildCliMember *a, const GuildCliMember *b, uint32_t nowMs) {
  // A member the guild client no longer knows goes last.
  if (!a || !b)
    return !a && b;
  if ((a->online != 0) != (b->online != 0))
    return a->online == 0;
  if (!a->online) {
    if (a->lastSeenMinutes && b->lastSeenMinutes) {
      uint32_t au, ac, bu, bc;
      GuildMemberElapsed(*a, nowMs, &au, &ac);
      GuildMemberElapsed(*b, nowMs, &bu, &bc);
      if (au != bu)
        return au > bu;
      if (ac != bc)
        return ac > bc;
    } else if (a->lastSeenMinutes != 0 || b->lastSeenMinutes != 0) {
      return a->lastSeenMinutes == 0;
    }
  }
  return StrCmp(a->charName, b->charName) > 0;
}

bool GuildRosterOfficerView() {
  return !MissionCliIsObserver() && GuildCliGetPlayerRank() >= GUILD_RANK_OFFICER;
}

int32_t GuildMemberCategoryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *cat = UiCtlInstance<CGuildMemberCategory>(hdr);
    switch (hdr->msgId) {
      case GUILD_CAT_MSG_CLEAR_SEL:
        return 1;
      case GUILD_CAT_MSG_EMPTY:
        ASSERT_MSG(param, "isEmpty");
        if (param)
          *(bool *)param = cat->m_order.Count() == 0;
        return 1;
      case GUILD_CAT_MSG_ADD:
      case GUILD_CAT_MSG_ADD_QUIET:
        cat->Add((const GuildCliMember *)param, hdr->msgId == GUILD_CAT_MSG_ADD);
        return 1;
      case GUILD_CAT_MSG_HEADER:
        cat->RefreshHeader();
        return 1;
      case GUILD_CAT_MSG_REMOVE:
        if (auto *remove = (GuildCatRemove *)param)
          remove->removed = cat->Remove(remove->key);
        return 1;
      case GUILD_CAT_MSG_UPDATE:
        if (auto *update = (GuildCatUpdate *)param; update && update->member)
          update->updated = cat->Update(update->member);
        return 1;
      case GUILD_CAT_MSG_FIRST:
        if (param)
          *(uint32_t *)param = cat->m_order.Count() ? cat->m_order[0] : 0;
        return 1;
      case GUILD_CAT_MSG_TICK:
        for (uint32_t i = 0; i < cat->m_order.Count(); ++i)
          FrameSendMessage(cat->Entry(cat->m_order[i]), GUILD_MEMBER_MSG_TICK, param, nullptr);
        cat->Sort();
        return 1;
      case GUILD_CAT_MSG_COUNTS:
        if (param)
          *(GuildCatCounts *)param = cat->m_counts;
        return 1;
      case UI_MSG_GUILD_RANK:
      case UI_MSG_GUILD_LEVEL:
        cat->RefreshNote();
        break;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CGuildMemberCategory>(hdr, param, extra);
}

int32_t GuildMemberListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *list = UiCtlInstance<CGuildMemberList>(hdr);
    switch (hdr->msgId) {
      case GUILD_LIST_MSG_ADD:
        list->Add((const GuildCliMember *)param, GUILD_CAT_MSG_ADD);
        return 1;
      case GUILD_LIST_MSG_ADD_QUIET:
        list->Add((const GuildCliMember *)param, GUILD_CAT_MSG_ADD_QUIET);
        return 1;
      case GUILD_LIST_MSG_HEADERS:
        list->EachInOrder([](uint32_t c) { FrameSendMessage(c, GUILD_CAT_MSG_HEADER, nullptr, nullptr); });
        return 1;
      case GUILD_LIST_MSG_REMOVE:
        list->Remove((uint32_t)(uintptr_t)param);
        return 1;
      case GUILD_LIST_MSG_UPDATE:
        list->Update((const GuildCliMember *)param);
        return 1;
      case GUILD_LIST_MSG_CLEAR_SEL:
        list->m_selected = 0;
        return 1;
      case GUILD_LIST_MSG_OFFICER:
        list->SetOfficerView(param != nullptr);
        return 1;
      case GUILD_LIST_MSG_FIRST: {
        uint32_t key = 0;
        list->EachInOrder([&](uint32_t c) {
          if (!key)
            FrameSendMessage(c, GUILD_CAT_MSG_FIRST, &key, nullptr);
        });
        list->m_selected = key;
        if (param)
          *(uint32_t *)param = key;
        return 1;
      }
      case GUILD_LIST_MSG_TICK: {
        const uint32_t now = TimeGetMs();
        list->EachInOrder([&](uint32_t c) {
          FrameSendMessage(c, GUILD_CAT_MSG_TICK, (void *)(uintptr_t)now, nullptr);
        });
        return 1;
      }
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CGuildMemberList>(hdr, param, extra);
}

int32_t GuildRosterPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *page = UiCtlInstance<CGuildRosterPage>(hdr);
    const uint32_t list = page->List();
    switch (hdr->msgId) {
      case UI_MSG_GUILD_RANK:
        FrameSendMessage(list, GUILD_LIST_MSG_OFFICER,
                         (void *)(uintptr_t)GuildRosterOfficerView(), nullptr);
        break;
      case UI_MSG_GUILD_INFO:
      case UI_MSG_GUILD_INFO_FULL:
        if (param && (uint32_t)((const MsgFieldValue *)param)[0] == GuildCliGetPlayerGuildId())
          page->RefreshTabard();
        break;
      case UI_MSG_GUILD_MEMBER_ADDED:
        ASSERT_MSG(param, "msg.data");
        FrameSendMessage(list, GUILD_LIST_MSG_ADD, (void *)Word0(param), nullptr);
        break;
      case UI_MSG_GUILD_MEMBER_REMOVED:
        if (param)
          FrameSendMessage(list, GUILD_LIST_MSG_REMOVE, (void *)Word0(param), nullptr);
        break;
      case UI_MSG_GUILD_MEMBER_UPDATED:
        ASSERT_MSG(param, "msg.data");
        FrameSendMessage(list, GUILD_LIST_MSG_UPDATE, (void *)Word0(param), nullptr);
        break;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CGuildRosterPage>(hdr, param, extra);
}
