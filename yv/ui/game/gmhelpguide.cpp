// The help guide dialog, its link groups and the recent missions and skills
// it lists.
#include "yv/ui/game/gmhelpguide.h"

#include <cstring>
#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccskill.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uilink.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/uiapi.h"

namespace {

// The MISSION_WORD_ values are indices into a mission's client data and must stay below
// MISSION_WORDS. TEXT_MISSING stands in where no proper text is found.
enum : uint32_t {
  MAP_KINDS = 2,
  SKILL_BAR_SLOTS = 8,
  TEXT_MISSING = 3,
  TEXT_LITERAL = 8,  // shows its literal parameter
  TEXT_MISSION_LINK = 70139,
  TEXT_PROFESSION_LINK = 70157,
  TEXT_SEARCH = 70138,
  TEXT_TOPICS_HEADING = 69096,
  TEXT_GROUPS_HEADING = 70163,
  URL_ID_SEARCH_HOME = 20,
  MISSION_WORD_TYPE = 3,
  MISSION_WORD_NAME = 29,
  MISSION_WORDS = 31,

  STYLE_SEARCH_BUTTON = 0x20100,
  STYLE_SEARCH_LINE = 256,
  STYLE_SEPARATOR = 8448,
  STYLE_VIEW = 0x20100,
  STYLE_HEADING = 0x80300,
  STYLE_HEADER = 768,
  STYLE_LIST = 768,
  STYLE_LINK = 4096,
  HEADING_TEXT_STYLE = 8,
  GUILD_NAMES_MAX = 256,
};
constexpr float SEARCH_BUTTON_MIN_WIDTH = 100;
constexpr float SEARCH_GAP = 3;
constexpr float PAGE_GAP = 12;
constexpr float DIALOG_WIDTH = 320;
constexpr float DIALOG_HEIGHT = 420;

// ---- Context -----------------------------------------------------------------------------

// Newest first. Small enough that moving entries beats linking nodes.
struct HelpGuideContext {
  HelpGuideMission missions[HELP_GUIDE_RECENT_MISSIONS];
  // Entries at or past the count are stale, since HelpGuideReset clears the counts and leaves the
  // arrays as they are.
  uint32_t missionCount;
  uint32_t skills[HELP_GUIDE_RECENT_SKILLS];
  uint32_t skillCount;
};
// Null before HelpGuideCreate and after HelpGuideDestroy. The getters treat null as empty lists,
// while the two add functions go through Context and assert.
HelpGuideContext *s_context;

// The game UI's context brings this one with it.
struct HelpGuideRegistration {
  // Runs during static initialization, so it does nothing but hand over three function pointers;
  // the context itself is allocated when HelpGuideCreate is called.
  HelpGuideRegistration() {
    GmContextSetSibling(GM_SIBLING_HELP_GUIDE, {HelpGuideCreate, HelpGuideDestroy, HelpGuideReset});
  }
} s_registration;

HelpGuideContext *Context() {
  ASSERT_MSG(s_context, "HelpGuide::s_context");
  return s_context;
}

// Brings value to the front of list; false when it was there already.
template <class T, uint32_t N>
bool MoveToFront(T (&list)[N], uint32_t *count, const T &value) {
  // Entries are compared byte for byte, so T must have no padding and must be trivially copyable.
  // value must not refer to an element of list, because memmove shifts the elements before value
  // is read. The false result covers a value already at the front; one found further back still
  // moves and returns true.
  uint32_t at = 0;
  while (at < *count && memcmp(&list[at], &value, sizeof value) != 0)
    ++at;
  if (at == 0 && *count)
    return false;
  // at ends up as the slot to be overwritten. With A, B, C in a list of three, adding C gives at 2
  // and the order C, A, B; adding D also gives at 2, so C is lost and the order is D, A, B.
  if (at == *count)
    at = *count < N ? (*count)++ : N - 1;  // a full list drops its oldest
  memmove(&list[1], &list[0], at * sizeof(T));
  list[0] = value;
  return true;
}

// ---- Services ----------------------------------------------------------------------------

uint32_t AllianceGuildNames(const char16_t **names, uint32_t max) {
  // A guild without a name is skipped and takes no room, so the result may be smaller than the
  // number of allied guilds.
  uint32_t count = 0;
  for (const GuildCliAllianceEntry *e = GuildCliEnumAllianceGuilds(nullptr); e && count < max;
       e = GuildCliEnumAllianceGuilds(e))
    if (const char16_t *name = GuildCliGetGuildName(e->guildId))
      names[count++] = name;
  return count;
}

const GmHelpGuideServices DEFAULT_SERVICES = {
    .challengeEnum = CharCliChallengeEnum,
    .challengeName =
        [](uint32_t id) {
          CharCliChallengeText text = {};
          CharCliChallengeGetText(id, &text);
          return text.name;
        },
    .questInfoEnum = CharCliQuestInfoEnum,
    .missionId = MissionCliGetMissionId,
    .mapKind = MissionCliGetMap,
    .allianceGuildNames = AllianceGuildNames,
    // The guild client keeps no table of other guilds' names yet.
    .tableGuildNames = [](const char16_t **, uint32_t) { return 0u; },
    .controlledAgent = AvGetControlledAgent,
    .skillBarSkill =
        [](uint32_t agent, uint32_t slot) {
          // Starting from SKILLS, which is out of range, means that a slot yielding no skill is
          // dropped by the range check in AddSkillLink.
          uint32_t skill = SKILLS, copy = 0;
          CharCliSkillBarGetSlot(agent, slot, &skill, &copy);
          return skill;
        },
    .primaryProfession = CharCliAgentGetPrimaryProfession,
    .secondaryProfession = CharCliAgentGetSecondaryProfession,
    .missionWord =
        [](uint32_t mission, uint32_t word) {
          return mission < MISSIONS && word < MISSION_WORDS
                     ? ConstMissionGetClientData(mission)->words[word]
                     : 0u;
        },
    .skillNameText =
        [](uint32_t skill) {
          const ConstSkill *s = skill < SKILLS ? ConstSkillGet(skill) : nullptr;
          return s ? s->name : (uint32_t)TEXT_MISSING;
        },
    .professionNameText = ConstCharGetProfessionName,
};
GmHelpGuideServices s_services = DEFAULT_SERVICES;

const GmHelpGuideServices &Svc() {
  return s_services;
}

// Reads the 32-bit word at index from a message's payload, by memcpy so that param needs no
// alignment. A null payload reads as 0. The caller must know that the payload holds at least index
// + 1 words.
uint32_t Word(const void *param, uint32_t index) {
  uint32_t value = 0;
  if (param)
    memcpy(&value, (const uint8_t *)param + 4 * index, sizeof value);
  return value;
}

// ---- Mission type texts --------------------------------------------------------------------

struct TypeText {
  uint32_t type;
  uint32_t text[MAP_KINDS];  // outpost, game map; 0: none
};
// The types need not be contiguous, since HelpGuideMissionTypeText searches by type: 14 and 17
// have no row. On the game map, type 20 gives 3, the same text as TEXT_MISSING, but through the
// table and so without a log line.
const TypeText TYPE_TEXTS[] = {
    {0, {70144, 70143}}, {1, {70151, 70150}},  {2, {0, 70145}},      {3, {0, 70146}},
    {4, {70147, 0}},     {5, {70149, 70148}},  {6, {70149, 70148}},  {7, {70149, 70148}},
    {8, {70149, 70148}}, {9, {70149, 70148}},  {10, {70152, 0}},     {11, {70154, 70153}},
    {12, {70151, 70150}}, {13, {70155, 0}},    {15, {70142, 0}},     {16, {70141, 70140}},
    {18, {0, 71286}},    {19, {77604, 0}},     {20, {0, 3}},
};

// ---- Groups ------------------------------------------------------------------------------

struct GroupType {
  uint32_t title;
  // Sorted groups order their links by label; the others keep the order in which the fill function
  // adds them.
  bool sorted;
  // Messages that make the group fill itself again. Unused places are 0 and are skipped by
  // CreateGroup and OnGroupUiMessage.
  uint32_t messages[8];
};
// Indexed by group type, so the rows must follow the order of the HELP_GROUP_ values. Recent
// skills also listens for skill bar changes, because skills on the bar are left out of that list.
const GroupType GROUP_TYPES[HELP_ENTRY_GROUP_TYPES] = {
    {69095, true, {0x10000149, 0x1000014d, 0x10000155}},
    {70159,
     true,
     {0x100000c6, 0x100000c7, 0x100000c8, 0x100000c9, 0x100000ca, 0x100000cc, 0x100000d3,
      0x100000d4}},
    {70160, false, {HELP_GUIDE_MSG_RECENT_MISSIONS}},
    {70161, false, {HELP_GUIDE_MSG_RECENT_SKILLS, UI_MSG_CHAR_SKILL_BAR}},
    {70162, false, {0x1000004e, UI_MSG_CHAR_SKILL_BAR}},
    {69096, false, {}},
};

struct HelpTopic {
  uint32_t text;
  uint32_t urlId;
};
const HelpTopic HELP_TOPICS[] = {{69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};

// The groups the player has opened, for the whole run: one bit per group
// type in words that grow as needed.
TArray<uint32_t> *sm_groupTypeOpenBits;

bool GroupIsOpen(uint32_t type) {
  // Type 37 would be bit 5 of word 1. A word beyond the end of the array counts as closed, which
  // lets SetGroupOpen drop trailing zero words.
  uint32_t word = type / 32;
  return sm_groupTypeOpenBits && word < sm_groupTypeOpenBits->Count() &&
         ((*sm_groupTypeOpenBits)[word] & (1u << (type % 32)));
}

void SetGroupOpen(uint32_t type, bool open) {
  if (!sm_groupTypeOpenBits)
    return;
  TArray<uint32_t> &bits = *sm_groupTypeOpenBits;
  uint32_t word = type / 32;
  while (bits.Count() <= word)
    bits.Add(0);
  if (open)
    bits[word] |= 1u << (type % 32);
  else
    bits[word] &= ~(1u << (type % 32));
  // Trim trailing zero words, so the last word kept has a bit set. Closing the last open group
  // leaves an empty array.
  uint32_t count = bits.Count();
  while (count && bits[count - 1] == 0)
    --count;
  bits.Trunc(count);
}

struct HelpGroup {
  uint32_t frame = 0;
  uint32_t m_groupType = HELP_ENTRY_GROUP_TYPES;
  // Code for the next link. Refill does not reset it, so new links get codes different from the
  // old ones and a late notification cannot name the wrong link.
  uint32_t nextCode = 0;
  // Number of links counted as having a page. It must match the links shown in the list, so
  // changes in visibility go together with CountUp or CountDown.
  uint32_t m_availablePageCount = 0;
};

uint32_t Links(const HelpGroup *g) {
  return FrameGetChild(g->frame, HELP_GROUP_CHILD_LINKS);
}

// The parent hears of the step from 0 to 1 here and of the step back to 0 in CountDown: it is told
// whether the group has anything to show, not how much.
void CountUp(HelpGroup *g) {
  if (++g->m_availablePageCount == 1)
    FrameNotifyParent(g->frame, HELP_GROUP_NOTIFY_AVAILABLE, (void *)1, nullptr);
}

void CountDown(HelpGroup *g) {
  // Below 0 the unsigned count would wrap round to a huge value, so after the assert the function
  // still returns early.
  ASSERT_MSG(g->m_availablePageCount > 0, "m_availablePageCount > 0");
  if (!g->m_availablePageCount)
    return;
  if (--g->m_availablePageCount == 0)
    FrameNotifyParent(g->frame, HELP_GROUP_NOTIFY_AVAILABLE, (void *)0, nullptr);
}

bool LinkAvailable(uint32_t link) {
  uint32_t available = 0;
  FrameSendMessage(link, UI_LINK_MSG_GET_AVAILABLE, &available, nullptr);
  return available != 0;
}

// Common end of the fill functions. msg tells the link which kind of target it gets, and target is
// either a pointer or an id packed into one, depending on msg.
void AddLink(HelpGroup *g, const char16_t *label, uint32_t msg, void *target) {
  uint32_t list = Links(g);
  if (!list)
    return;
  uint32_t code = g->nextCode++;
  uint32_t link = CtlFrameListAddItem(list, STYLE_LINK, code, UiCtlWebLinkProc, nullptr);
  if (!link)
    return;
  // Visibility and count are settled before the target is set. A change of availability caused by
  // the target then reaches OnGroupNotify, which compares it with the state recorded here.
  bool available = LinkAvailable(link);
  CtlFrameListShowItem(list, code, available);
  if (available)
    CountUp(g);
  FrameSendMessage(link, UI_LINK_MSG_SET_TEXT, (void *)label, nullptr);
  FrameSendMessage(link, msg, target, nullptr);
}

void AddMissionLink(HelpGroup *g, uint32_t mission, uint32_t map) {
  // Both come from the server; the link's page needs them in range.
  if (mission >= MISSIONS || map >= MAP_KINDS) {
    LogMsgA(2, "help guide: no mission link for mission %u, map %u", mission, map);
    return;
  }
  uint32_t type = Svc().missionWord(mission, MISSION_WORD_TYPE);
  uint32_t name = Svc().missionWord(mission, MISSION_WORD_NAME);
  const char16_t *label =
      TextEncodeIdArgs(TEXT_MISSION_LINK, TEXT_PARAM_CODED_FIRST, TextEncodeId(name),
                       TEXT_PARAM_CODED_FIRST + 1,
                       TextEncodeId(HelpGuideMissionTypeText(mission, type, map)), 0u);
  UiCtlWebLinkMap target = {mission, map};
  AddLink(g, label, UI_LINK_MSG_SET_MAP, &target);
}

void AddSkillLink(HelpGroup *g, uint32_t skill) {
  if (skill >= SKILLS)
    return;
  AddLink(g, TextEncodeId(Svc().skillNameText(skill)), UI_LINK_MSG_SET_SKILL,
          (void *)(uintptr_t)skill);
}

// Without an agent nothing counts as being on the bar, so the recent skills group then leaves no
// skill out.
bool OnSkillBar(uint32_t agent, uint32_t skill) {
  if (!agent)
    return false;
  for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot)
    if (Svc().skillBarSkill(agent, slot) == skill)
      return true;
  return false;
}

void FillQuests(HelpGroup *g) {
  uint32_t cursor = 0;
  for (uint32_t id = Svc().challengeEnum(&cursor); id != CHAR_CHALLENGE_NONE;
       id = Svc().challengeEnum(&cursor))
    if (id < UI_LINK_CHALLENGES)
      AddLink(g, Svc().challengeName(id), UI_LINK_MSG_SET_QUEST, (void *)(uintptr_t)id);
  // The second enumeration is a plain test: one quest info entry is enough for a link to the
  // current mission, and further entries add nothing.
  cursor = 0;
  if (Svc().questInfoEnum(&cursor) != CHAR_CHALLENGE_NONE)
    AddMissionLink(g, Svc().missionId(), Svc().mapKind());
}

// A name from the server as a label: control characters, which a coded
// text cannot hold, become spaces.
const char16_t *LiteralLabel(const char16_t *name) {
  // A tab, for example, has a value below the space and is replaced. The closing 0 is added by
  // hand, because the loop stops before the terminator and the text is passed on as a plain
  // pointer.
  TArray<char16_t> text;
  for (const char16_t *c = name; *c; ++c)
    text.Add(*c < u' ' ? u' ' : *c);
  text.Add(0);
  return TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, text.Ptr(), 0u);
}

// Each name once: alliance guilds first, then the name table.
void FillGuilds(HelpGroup *g) {
  const char16_t *names[GUILD_NAMES_MAX];
  // The table names go behind the alliance names in the same array and get the room that is left:
  // 10 alliance names leave 246 places.
  uint32_t count = Svc().allianceGuildNames(names, GUILD_NAMES_MAX);
  count += Svc().tableGuildNames(names + count, GUILD_NAMES_MAX - count);
  TArray<const char16_t *> listed;
  for (uint32_t i = 0; i < count; ++i) {
    const char16_t *name = names[i];
    if (!name || !name[0])
      continue;
    bool seen = false;
    // Linear search over the names listed so far, bounded by GUILD_NAMES_MAX. It compares text and
    // not pointers, as both sources may name the same guild.
    for (uint32_t j = 0; j < listed.Count() && !seen; ++j)
      seen = StrCmp(listed[j], name) == 0;
    if (seen)
      continue;
    listed.Add(name);
    AddLink(g, LiteralLabel(name), UI_LINK_MSG_SET_GUILD, (void *)name);
  }
}

void FillRecentMissions(HelpGroup *g) {
  HelpGuideMission missions[HELP_GUIDE_RECENT_MISSIONS];
  uint32_t count = HelpGuideGetRecentMissions(missions, HELP_GUIDE_RECENT_MISSIONS);
  for (uint32_t i = 0; i < count; ++i)
    AddMissionLink(g, missions[i].missionId, missions[i].missionMap);
}

void FillRecentSkills(HelpGroup *g) {
  uint32_t skills[HELP_GUIDE_RECENT_SKILLS];
  uint32_t count = HelpGuideGetRecentSkills(skills, HELP_GUIDE_RECENT_SKILLS);
  uint32_t agent = Svc().controlledAgent();
  uint32_t listed = 0;
  // Skills on the bar do not use up the limit. If the newest recent skill is on the bar, the loop
  // passes over it and goes on to older ones until HELP_GUIDE_SKILL_LINKS are listed or the
  // history ends.
  for (uint32_t i = 0; i < count && listed < HELP_GUIDE_SKILL_LINKS; ++i) {
    if (OnSkillBar(agent, skills[i]))
      continue;
    AddSkillLink(g, skills[i]);
    ++listed;
  }
}

void FillMyCharacter(HelpGroup *g) {
  uint32_t agent = Svc().controlledAgent();
  if (!agent)
    return;  // no character in play yet
  // The primary profession comes first; 0 counts as none and gets no link.
  for (uint32_t profession : {Svc().primaryProfession(agent), Svc().secondaryProfession(agent)}) {
    if (!profession || profession >= CHAR_PROFESSIONS)
      continue;
    const char16_t *label =
        TextEncodeIdArgs(TEXT_PROFESSION_LINK, TEXT_PARAM_CODED_FIRST,
                         TextEncodeId(Svc().professionNameText(profession)), 0u);
    AddLink(g, label, UI_LINK_MSG_SET_PROFESSION, (void *)(uintptr_t)profession);
  }
  for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot)
    AddSkillLink(g, Svc().skillBarSkill(agent, slot));
}

void FillHelpTopics(HelpGroup *g) {
  for (const HelpTopic &topic : HELP_TOPICS)
    AddLink(g, TextEncodeId(topic.text), UI_LINK_MSG_SET_URL_ID, (void *)(uintptr_t)topic.urlId);
}

void Refill(HelpGroup *g) {
  uint32_t list = Links(g);
  if (!list)
    return;
  // The old links are counted down before they are cleared. That brings the count to 0 and, if
  // there were any, tells the parent that the group is empty; the first available link added below
  // reports it back.
  for (uint32_t link = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); link;
       link = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, link))
    if (FrameIsShown(link) && LinkAvailable(link))
      CountDown(g);
  CtlFrameListClear(list);
  // A remainder here means that the count and the shown links have drifted apart; the reset keeps
  // that from being carried into the new list.
  ASSERT_MSG(!g->m_availablePageCount, "!m_availablePageCount");
  g->m_availablePageCount = 0;
  switch (g->m_groupType) {
    case HELP_GROUP_QUESTS:
      FillQuests(g);
      break;
    case HELP_GROUP_GUILDS:
      FillGuilds(g);
      break;
    case HELP_GROUP_RECENT_MISSIONS:
      FillRecentMissions(g);
      break;
    case HELP_GROUP_RECENT_SKILLS:
      FillRecentSkills(g);
      break;
    case HELP_GROUP_MY_CHARACTER:
      FillMyCharacter(g);
      break;
    case HELP_GROUP_HELP_TOPICS:
      FillHelpTopics(g);
      break;
  }
}

// Sort callback: 1 when a belongs after b. A link whose text has not arrived compares as an empty
// string, and UI_LINK_NOTIFY_DECODED later has it placed again.
uint32_t LinkTextsAfter(uint32_t a, uint32_t b) {
  TArray<char16_t> ta, tb;
  FrameSendMessage(a, UI_LINK_MSG_GET_TEXT, &ta, nullptr);
  FrameSendMessage(b, UI_LINK_MSG_GET_TEXT, &tb, nullptr);
  return CtlTextSelCompare(ta.Count() ? ta.Ptr() : u"", tb.Count() ? tb.Ptr() : u"") > 0;
}

// type indexes GROUP_TYPES and must be below HELP_ENTRY_GROUP_TYPES, which the caller checks.
void CreateGroup(HelpGroup *g, uint32_t type, bool header) {
  g->m_groupType = type;
  bool open = GroupIsOpen(type);
  if (header) {
    uint32_t h = FrameCreate(g->frame, STYLE_HEADER, HELP_GROUP_CHILD_HEADER,
                             UiCtlGroupHeaderProc, (void *)TextEncodeId(TEXT_MISSING), nullptr);
    FrameSendMessage(h, UI_GROUP_MSG_SET_OPEN, (void *)(uintptr_t)open, nullptr);
    FrameSendMessage(h, UI_GROUP_MSG_SET_NAME, (void *)TextEncodeId(TEXT_MISSING), nullptr);
  }
  uint32_t list =
      FrameCreate(g->frame, STYLE_LIST, HELP_GROUP_CHILD_LINKS, CtlFrameListProc, nullptr, nullptr);
  if (list) {
    // A group without a header has no button to open it, so its links are shown whatever the saved
    // state says.
    FrameShow(list, open || !header);
    if (GROUP_TYPES[type].sorted)
      FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_SORT_FUNC, (void *)LinkTextsAfter, nullptr);
  }
  Refill(g);
  if (uint32_t h = FrameGetChild(g->frame, HELP_GROUP_CHILD_HEADER))
    FrameSendMessage(h, UI_GROUP_MSG_SET_NAME, (void *)TextEncodeId(GROUP_TYPES[type].title),
                     nullptr);
  for (uint32_t msg : GROUP_TYPES[type].messages)
    if (msg)
      FrameRegisterMessage(g->frame, msg);
}

void OnGroupNotify(HelpGroup *g, const FrameNotifyRec *n) {
  if (n->childCode == HELP_GROUP_CHILD_HEADER && n->notifyId == UI_GROUP_NOTIFY_TOGGLED) {
    // For a toggle, a is a flag and not a pointer to data: null means closed. The state goes into
    // the shared bits, so the next group of this type starts the same way.
    bool open = n->a != nullptr;
    if (uint32_t list = Links(g))
      FrameShow(list, open);
    SetGroupOpen(g->m_groupType, open);
    FrameRecalcLayout(g->frame);
    FrameInvalidateLayout(g->frame);
    return;
  }
  if (n->childCode != HELP_GROUP_CHILD_LINKS || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->a)
    return;
  // The list wraps its items' notifications: the outer record comes from the list and a points to
  // the link's own record.
  auto *item = (const FrameNotifyRec *)n->a;
  // A link's text arrived: a sorted group puts it in its place.
  if (item->notifyId == UI_LINK_NOTIFY_DECODED) {
    if (GROUP_TYPES[g->m_groupType].sorted)
      FrameSendMessage(Links(g), CTL_FRAMELIST_MSG_RESORT_ITEM,
                       (void *)(uintptr_t)(uint32_t)item->childCode, nullptr);
    return;
  }
  // A link's page came or went.
  if (item->notifyId != HELP_GROUP_NOTIFY_AVAILABLE)
    return;
  bool available = item->a != nullptr;
  // A repeated notice that agrees with what is shown must not be counted, or m_availablePageCount
  // would no longer match the links.
  if (FrameIsShown(item->childId) == available)
    return;
  CtlFrameListShowItem(Links(g), (uint32_t)item->childCode, available);
  if (available)
    CountUp(g);
  else
    CountDown(g);
}

bool OnGroupUiMessage(HelpGroup *g, uint32_t msgId, const void *param) {
  uint32_t type = g->m_groupType;
  bool known = false;
  for (uint32_t msg : GROUP_TYPES[type].messages)
    known = known || (msg && msg == msgId);
  if (!known)
    return false;
  // These two messages carry an agent in their first word. One about another agent counts as
  // handled but causes no refill.
  if ((msgId == 0x1000004e || msgId == UI_MSG_CHAR_SKILL_BAR) &&
      Word(param, 0) != Svc().controlledAgent())
    return true;
  Refill(g);
  FrameRecalcLayout(g->frame);
  return true;
}

// ---- Page and dialog ---------------------------------------------------------------------

// A child's height in a stack. The group header lays out by its form; where
// the form gives it no size, its row is as tall as its tallest part.
float ChildHeight(uint32_t child, float width) {
  FramePoint size = {0, 0};
  FrameMeasure(&size, child, {width, 0});
  if (size.y > 0 || !FrameHasClass(child, UiCtlGroupHeaderProc))
    return size.y;
  for (int32_t part : {UI_GROUP_CHILD_EXPAND, UI_GROUP_CHILD_NAME})
    if (uint32_t p = FrameGetChild(child, part)) {
      FramePoint ps = {0, 0};
      FrameMeasure(&ps, p, {width, 0});
      size.y = size.y > ps.y ? size.y : ps.y;
    }
  return size.y;
}

// Without its form the header leaves its parts where they were made: the
// expand button goes to the left, the name after it.
void PlaceHeaderParts(uint32_t header, float height) {
  FramePoint size = {0, 0};
  FrameMeasure(&size, header, {0, 0});
  // The same test as in ChildHeight decides whether the form has given the header a size, so the
  // two must be kept in step.
  if (size.y > 0 || !FrameHasClass(header, UiCtlGroupHeaderProc))
    return;
  float x = 0;
  for (int32_t part : {UI_GROUP_CHILD_EXPAND, UI_GROUP_CHILD_NAME}) {
    uint32_t p = FrameGetChild(header, part);
    if (!p || !FrameIsShown(p))
      continue;
    FramePoint ps = {0, 0};
    FrameMeasure(&ps, p, {0, 0});
    // Centred in the row: a part 16 high in a row of 20 sits at y 2. If it is 16 wide, the next
    // part starts at x 20.
    FrameSetRect(p, {x, (height - ps.y) / 2}, ps);
    x += ps.x + 4;
  }
}

void StackFromTop(uint32_t frame, const FrameLayoutRec *layout, const int32_t *codes,
                  uint32_t count, float gapAfter, int32_t gapCode) {
  // y grows upwards, so the stack starts at the client height and works down. In a frame 100 high,
  // a first child 30 high gets y 70; with a gap of 12 behind it, the next child's upper edge is at
  // 58.
  float top = layout->clientHeight;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t child = FrameGetChild(frame, codes[i]);
    if (!child || !FrameIsShown(child))
      continue;
    float height = ChildHeight(child, layout->clientWidth);
    top -= height;
    FrameSetRect(child, {0, top}, {layout->clientWidth, height});
    PlaceHeaderParts(child, height);
    if (codes[i] == gapCode)
      top -= gapAfter;
  }
}

float StackHeight(uint32_t frame, float width, const int32_t *codes, uint32_t count, float gap) {
  float height = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t child = FrameGetChild(frame, codes[i]);
    if (!child || !FrameIsShown(child))
      continue;
    height += ChildHeight(child, width);
  }
  return height + gap;
}

// Measures or lays out the children of codes stacked from the top, gap
// below gapCode's child.
void Stack(const FrameMsgHdr *hdr, void *param, const int32_t *codes, uint32_t count, float gap,
           int32_t gapCode) {
  if (!param)
    return;
  if (hdr->msgId == FRAME_MSG_LAYOUT) {
    StackFromTop(hdr->frameId, (const FrameLayoutRec *)param, codes, count, gap, gapCode);
    return;
  }
  auto *measure = (FrameMeasureRec *)param;
  if (!measure->desired)
    return;
  // Without a width to fit into, the dialog's own width of 320 is assumed.
  float width = measure->availWidth > 0 ? measure->availWidth : DIALOG_WIDTH;
  *measure->desired = {width, StackHeight(hdr->frameId, width, codes, count, gap)};
}

// These arrays decide the order on screen, whatever the order of creation. The procs pass their
// lengths to Stack as the literals 4 and 2, which must change with them.
const int32_t PAGE_ORDER[] = {HELP_PAGE_CHILD_TOPICS_HEADING, HELP_PAGE_CHILD_TOPICS,
                              HELP_PAGE_CHILD_GROUPS_HEADING, HELP_PAGE_CHILD_GROUPS};
const int32_t GROUP_ORDER[] = {HELP_GROUP_CHILD_HEADER, HELP_GROUP_CHILD_LINKS};
const uint32_t PAGE_GROUPS[] = {HELP_GROUP_QUESTS, HELP_GROUP_MY_CHARACTER,
                                HELP_GROUP_RECENT_SKILLS, HELP_GROUP_RECENT_MISSIONS,
                                HELP_GROUP_GUILDS};

void AddGroup(uint32_t list, uint32_t code, uint32_t type) {
  // The style asks the group to make a header, and the type travels in the create pointer itself.
  // The group fills itself while it is being created, so its state is asked for afterwards instead
  // of relying on a notice sent in the meantime.
  uint32_t group = CtlFrameListAddItem(list, HELP_GUIDE_STYLE_GROUP_HEADER, code,
                                       GmHelpGuideGroupProc, (void *)(uintptr_t)type);
  if (!group)
    return;
  uint32_t available = 0;
  FrameSendMessage(group, HELP_GROUP_MSG_PAGES_AVAILABLE, nullptr, &available);
  CtlFrameListShowItem(list, code, available != 0);
}

void CreatePage(uint32_t page) {
  uint32_t topics =
      FrameCreate(page, STYLE_LIST, HELP_PAGE_CHILD_TOPICS, CtlFrameListProc, nullptr, nullptr);
  uint32_t groups =
      FrameCreate(page, STYLE_LIST, HELP_PAGE_CHILD_GROUPS, CtlFrameListProc, nullptr, nullptr);
  for (auto [code, text] : {std::pair{HELP_PAGE_CHILD_TOPICS_HEADING, TEXT_TOPICS_HEADING},
                            std::pair{HELP_PAGE_CHILD_GROUPS_HEADING, TEXT_GROUPS_HEADING}}) {
    uint32_t heading = FrameCreate(page, STYLE_HEADING, code, CtlTextProc,
                                   (void *)TextEncodeId(text), nullptr);
    if (heading)
      FrameSetTextStyle(heading, HEADING_TEXT_STYLE);
  }
  if (topics)
    AddGroup(topics, 0, HELP_GROUP_HELP_TOPICS);
  if (groups)
    for (uint32_t i = 0; i < sizeof PAGE_GROUPS / sizeof *PAGE_GROUPS; ++i)
      AddGroup(groups, i, PAGE_GROUPS[i]);
}

void Search(uint32_t dialog) {
  uint32_t line = FrameGetChild(dialog, HELP_GUIDE_CHILD_SEARCH_LINE);
  char url[URL_CHARS];
  // A missing or empty search line leads to the search home page.
  uint32_t length = line ? CtlEditGetTextLength(line) : 0;
  if (length) {
    TArray<char16_t> text;
    text.SetCount(length + 1);
    CtlEditGetText(line, length + 1, text.Ptr());
    UrlGetSearch(text.Ptr(), sizeof url, url);
  } else {
    UrlGet(URL_ID_SEARCH_HOME, sizeof url, url);
  }
  if (url[0])
    UiOpenUrlA(url);
}

void CreateDialog(uint32_t dialog) {
  if (uint32_t button = FrameCreate(dialog, STYLE_SEARCH_BUTTON, HELP_GUIDE_CHILD_SEARCH_BUTTON,
                                    UiCtlBtnProc, nullptr, u"BtnSearch")) {
    FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_MIN_100, 0);
    CtlBtnSetCodedText(button, TextEncodeId(TEXT_SEARCH));
  }
  FrameCreate(dialog, STYLE_SEARCH_LINE, HELP_GUIDE_CHILD_SEARCH_LINE, UiCtlEditProc, nullptr,
              u"EditSearch");
  FrameCreate(dialog, STYLE_SEPARATOR, HELP_GUIDE_CHILD_SEPARATOR, UiCtlDividerProc, nullptr,
              nullptr);
  if (uint32_t view = FrameCreate(dialog, STYLE_VIEW, HELP_GUIDE_CHILD_VIEW, UiCtlViewProc,
                                  nullptr, u"View")) {
    CtlViewPage page = {0, GmHelpGuidePageProc, nullptr};
    FrameSendMessage(view, CTL_VIEW_MSG_SET_PAGE, &page, nullptr);
  }
}

// The search row at the bottom (button at the right), the separator above
// it, and the view over the rest.
void LayoutDialog(uint32_t dialog, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  uint32_t button = FrameGetChild(dialog, HELP_GUIDE_CHILD_SEARCH_BUTTON);
  uint32_t line = FrameGetChild(dialog, HELP_GUIDE_CHILD_SEARCH_LINE);
  uint32_t separator = FrameGetChild(dialog, HELP_GUIDE_CHILD_SEPARATOR);
  uint32_t view = FrameGetChild(dialog, HELP_GUIDE_CHILD_VIEW);
  FramePoint btn = {0, 0}, edit = {0, 0}, sep = {0, 0};
  if (button)
    FrameGetDesiredSize(&btn, button);
  // The minimum also applies when there is no button, so the line is laid out as if one were
  // there.
  if (btn.x < SEARCH_BUTTON_MIN_WIDTH)
    btn.x = SEARCH_BUTTON_MIN_WIDTH;
  if (button)
    FrameSetRect(button, {w - btn.x, 0}, btn);
  if (line) {
    FrameGetDesiredSize(&edit, line);
    float width = w - btn.x - SEARCH_GAP;
    FrameSetRect(line, {0, (btn.y - edit.y) / 2}, {width > 0 ? width : 0, edit.y});
  }
  float row = btn.y > edit.y ? btn.y : edit.y;
  if (separator) {
    FrameGetDesiredSize(&sep, separator);
    FrameSetRect(separator, {0, row}, {w, sep.y});
  }
  if (view) {
    // With the row at 24 and a separator 4 high, the view starts at 28 and gets 392 of a height of
    // 420. In a dialog too low for that, its height is 0 rather than negative.
    float bottom = row + sep.y;
    FrameSetRect(view, {0, bottom}, {w, h > bottom ? h - bottom : 0});
  }
}

}  // namespace

// ---- Context -----------------------------------------------------------------------------

void HelpGuideCreate() {
  // A second call keeps the existing lists instead of replacing them.
  ASSERT_MSG(!s_context, "!HelpGuide::s_context");
  if (s_context)
    return;
  s_context = new HelpGuideContext{};
}

void HelpGuideDestroy() {
  delete s_context;
  s_context = nullptr;
}

// Empties both lists but keeps the allocation. It broadcasts nothing; groups on screen change at
// their next refill.
void HelpGuideReset() {
  if (!s_context)
    return;
  s_context->missionCount = 0;
  s_context->skillCount = 0;
}

void HelpGuideAddRecentMission(uint32_t missionId, uint32_t missionMap) {
  if (missionId >= MISSIONS || missionMap >= MAP_KINDS) {
    LogMsgA(2, "help guide: recent mission %u, map %u out of range", missionId, missionMap);
    return;
  }
  HelpGuideContext *c = Context();
  // Adding the mission that is already newest changes nothing, so no message goes out. Otherwise
  // the broadcast reaches the recent missions groups, which answer it with Refill.
  if (!c || !MoveToFront(c->missions, &c->missionCount, HelpGuideMission{missionId, missionMap}))
    return;
  FrameBroadcastMessage(HELP_GUIDE_MSG_RECENT_MISSIONS, nullptr, nullptr);
}

void HelpGuideAddRecentSkill(uint32_t skillId) {
  if (skillId >= SKILLS) {
    LogMsgA(2, "help guide: recent skill %u out of range", skillId);
    return;
  }
  HelpGuideContext *c = Context();
  if (!c || !MoveToFront(c->skills, &c->skillCount, skillId))
    return;
  FrameBroadcastMessage(HELP_GUIDE_MSG_RECENT_SKILLS, nullptr, nullptr);
}

// Copies at most max entries, newest first, and returns how many were written. Without a context
// that is 0 and out is not touched.
uint32_t HelpGuideGetRecentMissions(HelpGuideMission *out, uint32_t max) {
  const HelpGuideContext *c = s_context;
  uint32_t count = c ? (c->missionCount < max ? c->missionCount : max) : 0;
  for (uint32_t i = 0; i < count; ++i)
    out[i] = c->missions[i];
  return count;
}

uint32_t HelpGuideGetRecentSkills(uint32_t *out, uint32_t max) {
  const HelpGuideContext *c = s_context;
  uint32_t count = c ? (c->skillCount < max ? c->skillCount : max) : 0;
  for (uint32_t i = 0; i < count; ++i)
    out[i] = c->skills[i];
  return count;
}

// Type 0 in an outpost gives 70144. Type 2 has text 0 for an outpost, which counts as no match, so
// the search ends in the log line and TEXT_MISSING.
uint32_t HelpGuideMissionTypeText(uint32_t missionId, uint32_t missionType, uint32_t missionMap) {
  if (missionMap < MAP_KINDS)
    for (const TypeText &row : TYPE_TEXTS)
      if (row.type == missionType && row.text[missionMap])
        return row.text[missionMap];
  LogMsgA(2,
          "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for "
          "missionId %u and missionMap (%u)",
          missionId, missionMap);
  return TEXT_MISSING;
}

// ---- Dialog ------------------------------------------------------------------------------

int32_t GmHelpGuideProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      CreateDialog(frame);
      break;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        *measure->desired = {DIALOG_WIDTH, DIALOG_HEIGHT};
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        LayoutDialog(frame, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      if (!n || FrameIsDestroying(frame))
        break;
      if (n->childCode == HELP_GUIDE_CHILD_SEARCH_BUTTON && n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        Search(frame);
        return 1;
      }
      if (n->childCode == HELP_GUIDE_CHILD_SEARCH_LINE && n->notifyId == CTL_EDIT_NOTIFY_ENTER) {
        // Enter is turned into a click on the button, so that both ways of searching run through
        // the button's branch above.
        if (uint32_t button = FrameGetChild(frame, HELP_GUIDE_CHILD_SEARCH_BUTTON))
          CtlBtnClick(button);
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmHelpGuidePageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      CreatePage(frame);
      break;
    case FRAME_MSG_MEASURE:
    case FRAME_MSG_LAYOUT:
      Stack(hdr, param, PAGE_ORDER, 4, PAGE_GAP, HELP_PAGE_CHILD_TOPICS);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      // A group's first page came or its last went: its item follows.
      auto *n = (const FrameNotifyRec *)param;
      if (!n || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->a || FrameIsDestroying(frame))
        break;
      auto *item = (const FrameNotifyRec *)n->a;
      // The notice comes from a group by way of its list and is applied if the list already finds
      // the item by its code. AddGroup settles the visibility of a new group itself.
      if (item->notifyId == HELP_GROUP_NOTIFY_AVAILABLE &&
          FrameGetChild(n->childId, item->childCode))
        CtlFrameListShowItem(n->childId, (uint32_t)item->childCode, item->a != nullptr);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmHelpGuideGroupProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!sm_groupTypeOpenBits, "!sm_groupTypeOpenBits");
      sm_groupTypeOpenBits = new TArray<uint32_t>;
      // Sets one bit per group type, so every group starts open: six types give 0x3f. The shift
      // needs HELP_ENTRY_GROUP_TYPES to stay below 32 for this single word.
      sm_groupTypeOpenBits->Add((1u << HELP_ENTRY_GROUP_TYPES) - 1);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(sm_groupTypeOpenBits, "sm_groupTypeOpenBits");
      delete sm_groupTypeOpenBits;
      sm_groupTypeOpenBits = nullptr;
      return 1;
    case FRAME_MSG_CREATE: {
      // param points at the create argument, and the argument is the type itself cast to a
      // pointer, as AddGroup passes it.
      uint32_t type = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
      ASSERT_MSG(type < HELP_ENTRY_GROUP_TYPES, "m_groupType < HELP_ENTRY_GROUP_TYPES");
      HelpGroup *g = CtlRecordCreate<HelpGroup>(hdr);
      if (!g || type >= HELP_ENTRY_GROUP_TYPES)
        break;
      // The frame id has to be in the record before CreateGroup runs, because the functions it
      // calls find their children through it.
      g->frame = frame;
      CreateGroup(g, type, FrameTestStyles(frame, HELP_GUIDE_STYLE_GROUP_HEADER) != 0);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<HelpGroup>(hdr);
      break;
    case FRAME_MSG_MEASURE:
    case FRAME_MSG_LAYOUT:
      Stack(hdr, param, GROUP_ORDER, 2, 0, -1);
      return 1;
    case HELP_GROUP_MSG_PAGES_AVAILABLE: {
      HelpGroup *g = CtlRecordGet<HelpGroup>(hdr);
      // The answer goes to extra as 1 or 0; a group without a record reports 0.
      if (extra)
        *(uint32_t *)extra = g && g->m_availablePageCount ? 1 : 0;
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      HelpGroup *g = CtlRecordGet<HelpGroup>(hdr);
      auto *n = (const FrameNotifyRec *)param;
      if (!g || !n || FrameIsDestroying(frame))
        break;
      if (n->notifyId == FRAME_NOTIFY_CHILD_DESTROYING && n->childCode == HELP_GROUP_CHILD_LINKS)
        break;
      OnGroupNotify(g, n);
      break;
    }
    default:
      // Lower message numbers skip the record lookup. What OnGroupUiMessage does not know falls
      // through to the default handling.
      if (hdr->msgId >= 0x10000000)
        if (HelpGroup *g = CtlRecordGet<HelpGroup>(hdr); g && OnGroupUiMessage(g, hdr->msgId, param))
          return 1;
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Seam --------------------------------------------------------------------------------

const GmHelpGuideServices &GmHelpGuideSvc() {
  return s_services;
}

void GmHelpGuideSetServices(const GmHelpGuideServices *services) {
  // The defaults are restored first. A null argument therefore removes an override, and a null
  // member keeps its default. services must not be the table GmHelpGuideSvc returns, as it would
  // be overwritten here before being read.
  s_services = DEFAULT_SERVICES;
  if (!services)
    return;
  // The struct is copied as an array of function pointers, so every member must be one. The
  // static_assert catches a size that is not a multiple, but a data member of pointer size would
  // pass it.
  constexpr size_t MEMBERS = sizeof(GmHelpGuideServices) / sizeof(void (*)());
  static_assert(sizeof(GmHelpGuideServices) == MEMBERS * sizeof(void (*)()));
  auto *to = reinterpret_cast<void (**)()>(&s_services);
  auto *from = reinterpret_cast<void (*const *)()>(services);
  for (size_t i = 0; i < MEMBERS; ++i)
    if (from[i])
      to[i] = from[i];
}

// Overrides do not change this table, so a replacement can still call through to a default.
const GmHelpGuideServices *GmHelpGuideDefaultServices() {
  return &DEFAULT_SERVICES;
}
