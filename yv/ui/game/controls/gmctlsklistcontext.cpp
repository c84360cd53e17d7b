// The skill list context: which groups of which kinds of skill list are
// expanded, for the controlled character and each hero, for the whole run.
// Attribute groups of the deck builder follow the character's ranks.
#include <cstdint>
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/cchero.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/controls/gmctlsklist_internal.h"

namespace {

constexpr uint32_t PREF_TYPE_NONE = GM_CTL_SKILL_LIST_PREF_TYPES;
// The kind of list whose attribute groups follow the ranks (the deck
// builder's).
constexpr uint32_t PREF_TYPE_RANKED = 1;
constexpr uint32_t NO_USER = SKILL_LIST_USERS;

struct SkillListUser {
  // Group states by {pref type, sort method, group key}.
  std::unordered_map<uint64_t, uint32_t> groups;
  // Bit a: attribute a counts as ranked.
  uint64_t attributes = 0;
};
static_assert(CHAR_ATTRIBS <= 64);

struct SkillListContext {
  SkillListUser users[SKILL_LIST_USERS];
};
SkillListContext s_context;

uint64_t GroupKey(uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
  ASSERT_MSG(prefType < GM_CTL_SKILL_LIST_PREF_TYPES, "m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
  ASSERT_MSG(sortMethod < SKILL_LIST_SORT_METHODS, "m_sortMethod < SKILL_LIST_SORT_METHODS");
  return ((uint64_t)prefType << 40) | ((uint64_t)sortMethod << 32) | groupKey;
}

uint32_t DefaultExpanded(uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
  return prefType == PREF_TYPE_RANKED && sortMethod == SKILL_LIST_SORT_ATTRIBUTE &&
                 groupKey < CHAR_ATTRIBS
             ? 0
             : 1;
}

// User 0 is the controlled character, user h + 1 the active hero h; any
// other agent is NO_USER.
uint32_t UserOf(uint32_t agent) {
  const GmCtlSkillListServices *svc = GmCtlSkillListSvc();
  if (agent && agent == svc->controlledAgent())
    return 0;
  const CharCliHero *hero = svc->activeHeroByAgent(agent);
  if (!hero || hero->hero + 1 >= SKILL_LIST_USERS)
    return NO_USER;
  return hero->hero + 1;
}

uint32_t NeedUser(uint32_t agent) {
  uint32_t user = UserOf(agent);
  ASSERT_MSG(user < SKILL_LIST_USERS, "skillListUser < SkillListContext::SKILL_LIST_USERS");
  return user;
}

void Broadcast(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey,
               uint32_t expanded) {
  SkillListGroupChange change = {agent, prefType, sortMethod, groupKey, expanded};
  FrameBroadcastMessage(UI_MSG_SKILL_LIST_GROUP_CHANGED, &change, nullptr);
}

void SetGroup(uint32_t user, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey,
              uint32_t expanded, uint32_t agent) {
  auto &groups = s_context.users[user].groups;
  uint64_t key = GroupKey(prefType, sortMethod, groupKey);
  auto it = groups.find(key);
  if (it == groups.end()) {
    uint32_t initial = DefaultExpanded(prefType, sortMethod, groupKey);
    if (initial == expanded)
      return;
    it = groups.emplace(key, initial).first;
  }
  if (it->second == expanded)
    return;
  it->second = expanded;
  Broadcast(agent, prefType, sortMethod, groupKey, expanded);
}

}  // namespace

uint32_t SkillListContextIsGroupExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod,
                                         uint32_t groupKey) {
  if (!agent || prefType == PREF_TYPE_NONE)
    return 1;
  uint32_t user = NeedUser(agent);
  const auto &groups = s_context.users[user].groups;
  auto it = groups.find(GroupKey(prefType, sortMethod, groupKey));
  return it != groups.end() ? it->second : DefaultExpanded(prefType, sortMethod, groupKey);
}

void SkillListContextToggleGroup(uint32_t agent, uint32_t prefType, uint32_t sortMethod,
                                 uint32_t groupKey) {
  // Lists without an agent or a kind are always expanded: there is no
  // state to keep, and storing one would fail the key checks.
  if (!agent || prefType == PREF_TYPE_NONE)
    return;
  uint32_t user = NeedUser(agent);
  auto &groups = s_context.users[user].groups;
  uint64_t key = GroupKey(prefType, sortMethod, groupKey);
  auto it = groups.find(key);
  if (it == groups.end())
    it = groups.emplace(key, DefaultExpanded(prefType, sortMethod, groupKey)).first;
  it->second = !it->second;
  Broadcast(agent, prefType, sortMethod, groupKey, it->second);
}

void SkillListContextSyncAttribute(uint32_t agent, uint32_t attribute) {
  // Agents and attributes come from the server's records: ones that are
  // not followed are ignored, not asserted.
  uint32_t user = agent ? UserOf(agent) : NO_USER;
  if (user >= SKILL_LIST_USERS || attribute >= CHAR_ATTRIBS)
    return;
  const CharCliAttrib *attrib = GmCtlSkillListSvc()->attribGet(agent, attribute);
  bool ranked = attrib && attrib->baseValue != 0;
  uint64_t &bits = s_context.users[user].attributes;
  uint64_t bit = (uint64_t)1 << attribute;
  if (((bits & bit) != 0) == ranked)
    return;
  bits = ranked ? (bits | bit) : (bits & ~bit);
  SetGroup(user, PREF_TYPE_RANKED, SKILL_LIST_SORT_ATTRIBUTE, attribute, ranked ? 1 : 0, agent);
}

void SkillListContextSyncAgent(uint32_t agent) {
  for (uint32_t attribute = CHAR_ATTRIBS; attribute-- > 0;)
    SkillListContextSyncAttribute(agent, attribute);
}

void GmCtlSkillListSyncAll() {
  const GmCtlSkillListServices *svc = GmCtlSkillListSvc();
  if (uint32_t controlled = svc->controlledAgent())
    SkillListContextSyncAgent(controlled);
  uint32_t cursor = 0;
  while (const CharCliHero *hero = svc->enumActiveHeroes(&cursor))
    if (hero->agent)
      SkillListContextSyncAgent(hero->agent);
}

void GmCtlSkillListSyncAgentRecord(const GmCtlSkillListAgentRecord *record) {
  if (record && record->agent && record->playerId == GmCtlSkillListSvc()->playerId())
    SkillListContextSyncAgent(record->agent);
}

void GmCtlSkillListResetContext() {
  for (SkillListUser &user : s_context.users) {
    user.groups.clear();
    user.attributes = 0;
  }
}
