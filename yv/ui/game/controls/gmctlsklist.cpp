// The skill list control: groups of skills under one of eight sort
// methods, the menu buttons that choose the method and the view mode, the
// skill card of the selected skill and a description line.
#include "yv/ui/game/controls/gmctlsklist.h"

#include <cmath>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/controls/gmctlsklist_internal.h"
#include "yv/ui/game/controls/gmctlskstat.h"

namespace {

// ---- Services ---------------------------------------------------------------------------

constexpr uint32_t TEXT_NONE = 3;
constexpr uint32_t TEXT_NUMBER = 4;

// Until the HUD's skill answers exist: every skill is usable, types have no
// name and seconds show as a whole number.
bool DefaultIsAvailable(uint32_t) {
  return true;
}
const char16_t *DefaultTypeText(uint32_t) {
  return TextEncodeId(TEXT_NONE);
}
const char16_t *DefaultFormatSeconds(float seconds) {
  return TextEncodeIdArgs(TEXT_NUMBER, 1u, (uint32_t)std::lround(std::fmax(seconds, 0.0f)), 0u);
}

// The server sends an agent's attributes some time after the agent: until
// then it has no ranks to read.
const CharCliAttrib *AttribGetOfKnown(uint32_t agent, uint32_t attrib) {
  uint32_t cursor = 0;
  // The enumeration serves only as a test for whether the agent has any attributes yet. Callers
  // must accept the null this returns.
  if (!CharCliAttribEnum(agent, &cursor))
    return nullptr;
  return CharCliAttribGet(agent, attrib);
}

// The entries are positional, so their order must follow the fields of GmCtlSkillListServices.
const GmCtlSkillListServices DEFAULT_SERVICES = {
    DefaultIsAvailable,
    DefaultTypeText,
    DefaultFormatSeconds,
    GmCtlSkillCardProc,
    GmCtlSkillStatProc,
    GmCtlSelectionProc,
    nullptr,
    CharCliAgentGetControlled,
    CharCliHeroGetActiveByAgent,
    CharCliHeroEnumActive,
    AttribGetOfKnown,
    CharCliAgentGetPrimaryProfession,
    CharCliAgentGetSecondaryProfession,
    MissionCliGetMissionId,
    MissionCliGetPlayerId,
};
// Not null as long as GmCtlSkillListSetServices is its only writer, so the code here calls through
// it unchecked. Only optional members such as cardProc are tested.
const GmCtlSkillListServices *s_svc = &DEFAULT_SERVICES;

// ---- Grouping ---------------------------------------------------------------------------

constexpr uint32_t SKILL_FLAG_ELITE = 0x4;
constexpr uint32_t NO_RECHARGE = 0x7FFFFFFF;
constexpr uint32_t GROUP_NEITHER = CHAR_ATTRIBS;        // 51
constexpr uint32_t GROUP_TITLE_FIRST = CHAR_ATTRIBS + 1;  // 52 + title

// A valid attribute wins over a title, and a title over neither. The sort codes 0, 1 and 2 put the
// three kinds in that order; groups of one kind tie and are ordered by their text. Title 3 gets
// key 55, which cannot meet an attribute key because those stay below 51.
SkillListGrouping ByAttribute(const ConstSkill *s) {
  if (s->attribute < CHAR_ATTRIBS)
    return {s->attribute, 0, TextEncodeId(ConstAttribGetName(s->attribute))};
  if (s->title != SKILL_TITLE_NONE) {
    ASSERT_MSG(s->title < TITLES, "title < TITLES");
    return {GROUP_TITLE_FIRST + s->title, 1, TextEncodeId(ConstTitleGet(s->title)->name)};
  }
  ASSERT_MSG(s->attribute == SKILL_ATTRIBUTE_NONE, "attrib < CHAR_ATTRIBS");
  return {GROUP_NEITHER, 2, TextEncodeId(886)};
}

// The campaign index is both key and sort code, so these groups follow the campaign numbers and
// not the alphabet.
SkillListGrouping ByChapter(const ConstSkill *s) {
  uint32_t index = s->campaign;
  ASSERT_MSG(index < CHAPTER_GROUPING_CHAPTER_TERM, "groupIndex < CHAPTER_GROUPING_CHAPTER_TERM");
  return {index, index, TextEncodeId(index ? ConstChapterGetGroupName(index) : 888)};
}

// Energy is looked at first, so a skill that has both costs is grouped by energy. The high part of
// the key keeps the kinds apart and in order: no cost is 0, 4 strikes is 0x10004, 10 energy is
// 0x2000A. An energy index past the table reads entry 0.
SkillListGrouping ByCost(const ConstSkill *s) {
  uint32_t energy = *ConstSkillGetEnergy(s->energyIndex < SKILL_ENERGY_COSTS ? s->energyIndex : 0);
  if (energy) {
    uint32_t key = 0x20000 + energy;
    return {key, key, TextEncodeIdArgs(58916, 1u, energy, 0u)};
  }
  if (s->adrenaline) {
    // One strike is 25 points, rounded up: 75 gives 99 / 25 = 3 strikes, 80 gives 104 / 25 = 4.
    uint32_t strikes = (s->adrenaline + 24u) / 25u;
    uint32_t key = 0x10000 + strikes;
    return {key, key, TextEncodeIdArgs(58915, 1u, strikes, 0u)};
  }
  return {0, 0, TextEncodeId(892)};
}

SkillListGrouping ByElite(const ConstSkill *s) {
  uint32_t key = (s->flags & SKILL_FLAG_ELITE) ? 0 : 1;
  return {key, key, TextEncodeId(key ? 59870 : 59869)};
}

// The key is the profession alone, so it stays the same for every agent. The sort code and title
// depend on the relation: 0 no profession, 1 the agent's primary, 2 its secondary, 3 another, 4 no
// agent to compare with. With agent 0, all professions share code 4 and fall back to title order.
SkillListGrouping ByProfession(const ConstSkill *s, uint32_t agent) {
  static const uint32_t TEXTS[5] = {57818, 57820, 57822, 57819, 57821};
  uint32_t profession = s->profession;
  uint32_t relation = !profession                                     ? 0
                      : !agent                                         ? 4
                      : profession == s_svc->primaryProfession(agent)   ? 1
                      : profession == s_svc->secondaryProfession(agent) ? 2
                                                                       : 3;
  return {profession, relation,
          TextEncodeIdArgs(TEXTS[relation], 10u, TextEncodeId(ConstCharGetProfessionName(profession)),
                           0u)};
}

// The raw value is both key and sort code, so groups run from the shortest recharge upwards, and
// the NO_RECHARGE marker sorts after every smaller value.
SkillListGrouping ByRecharge(const ConstSkill *s) {
  uint32_t recharge = s->recharge;
  const char16_t *title = recharge == 0             ? TextEncodeId(58917)
                          : recharge == NO_RECHARGE ? TextEncodeId(58918)
                                                    : TextEncodeIdArgs(58919, 1u, recharge, 0u);
  return {recharge, recharge, title};
}

// Packs everything that separates two type groups into one key. The sort code is 0 for all, so
// these groups are ordered by title only. Type 16 shares the groups of type 10, while the special
// cases below test the skill's own type.
SkillListGrouping ByType(const ConstSkill *s) {
  uint32_t type = s->type == 16 ? 10 : s->type;
  uint32_t b = 11, c = 4, d = 0;
  if (s->type == 6) {
    d = (s->flags >> 23) & 1;
  } else if (s->type == 14) {
    c = s->uiValues[0];
    d = s->flagWords[4];
  } else if (s->type == 22) {
    b = s->profession;
  }
  // In the result b starts at bit 0, type at bit 8, d at bit 16 and c at bit 28, so only the low
  // four bits of c survive. Type 6 with flag bit 23 set gives (6 + 4 * 2^20 + 256) * 256 + 11 =
  // 1073808907.
  uint32_t key = ((type + c * (1u << 20) + d * 256) * 256) + b;
  return {key, 0, s_svc->typeText(s->id)};
}

// Whole milliseconds make an exact integer key: 0.75 s becomes 750. The title is chosen from the
// rounded number, so a time that rounds to 0 ms joins the group of skills without activation time.
SkillListGrouping ByActivation(const ConstSkill *s) {
  uint32_t ms = (uint32_t)std::lround(std::fmax(s->activation, 0.0f) * 1000.0f);
  const char16_t *title = ms ? TextEncodeIdArgs(58921, 10u, s_svc->formatSeconds(s->activation), 0u)
                             : TextEncodeId(58920);
  return {ms, ms, title};
}

// ---- Comparisons ------------------------------------------------------------------------

TArray<char16_t> Text(uint32_t frame, uint32_t msg) {
  TArray<char16_t> text;
  FrameSendMessage(frame, msg, &text, nullptr);
  // StrCmp needs a terminated string, so a frame that gives no text yields an empty string instead
  // of an empty array.
  if (!text.Count())
    text.Add(0);
  return text;
}

// True only when a belongs strictly after b; equal names return 0. AddEntry hands this to each
// group it creates, as the order of the group's entries.
uint32_t EntryAfter(uint32_t a, uint32_t b) {
  TArray<char16_t> nameA = Text(a, SKILL_LIST_ENTRY_MSG_GET_NAME);
  TArray<char16_t> nameB = Text(b, SKILL_LIST_ENTRY_MSG_GET_NAME);
  return StrCmp(nameA.Ptr(), nameB.Ptr()) > 0;
}

// Sort codes decide first, and the titles are fetched only on a tie. A grouping that returns one
// code for all its groups is therefore ordered purely by title.
uint32_t GroupAfter(uint32_t a, uint32_t b) {
  uint32_t codeA = 0, codeB = 0;
  FrameSendMessage(a, SKILL_LIST_GROUP_MSG_GET_SORT_CODE, nullptr, &codeA);
  FrameSendMessage(b, SKILL_LIST_GROUP_MSG_GET_SORT_CODE, nullptr, &codeB);
  if (codeA != codeB)
    return codeA > codeB;
  TArray<char16_t> titleA = Text(a, SKILL_LIST_GROUP_MSG_GET_TITLE);
  TArray<char16_t> titleB = Text(b, SKILL_LIST_GROUP_MSG_GET_TITLE);
  return StrCmp(titleA.Ptr(), titleB.Ptr()) > 0;
}

// ---- The list ---------------------------------------------------------------------------

enum : int32_t {
  // These codes are how Child finds a frame again and how ChildNotify tells the senders apart, so
  // both depend on Create using the same ones.
  CHILD_VIEW = 0,
  CHILD_DECK = 1,
  CHILD_SORT = 2,
  CHILD_VIEW_MODE = 3,
  CHILD_CARD = 4,
  CHILD_DESCRIPTION = 5,
};

constexpr uint32_t PREF_VALUE_SORT_METHOD = 17;
constexpr uint32_t PREF_VALUE_VIEW_MODE = 18;
constexpr uint32_t PREF_VALUE_SEALED_SEED = 34;
constexpr uint32_t PREF_VALUE_SEALED_COUNT = 35;
// The first of five consecutive flags, 73 to 77, which SealedDeckRequest reads by offset.
constexpr uint32_t PREF_FLAG_SEALED_C0 = 73;
constexpr uint32_t PREF_TYPE_NONE = GM_CTL_SKILL_LIST_PREF_TYPES;
constexpr uint32_t VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr uint32_t BUTTON_STYLE = 0x100;
constexpr uint32_t DESCRIPTION_STYLE = 0x80100;
constexpr int32_t WHEEL_STEP = 64;
constexpr float CARD_HEIGHT = 145;
constexpr float CARD_GAP = 3;
// With the card and its gap this makes 60 + 145 + 3 = 208, the least height below the buttons at
// which Layout shows the card.
constexpr float LIST_MIN_HEIGHT = 60;

enum : uint32_t {
  CARD_MSG_SET_AGENT = 70,
  CARD_MSG_SET_FLAGS = 71,
  CARD_MSG_SET_SKILL = 72,
};

// One record per list frame, made in Create and freed on FRAME_MSG_DESTROY. The sort method and
// view mode start at their counts, which are not valid choices, so the first valid call of
// SetSortMethod or SetViewMode is not taken for a repeat. m_groupingStrategy stays false until a
// sort method is set, and entries cannot be added before that.
struct SkillList {
  uint32_t m_frameId = 0;
  uint32_t agent = 0;
  uint32_t entryMask = ~0u;
  bool m_groupingStrategy = false;
  uint32_t prefType = PREF_TYPE_NONE;
  uint32_t sortMethod = SKILL_LIST_SORT_METHODS;
  uint32_t viewMode = SKILL_LIST_VIEW_MODES;
};

uint32_t Child(const SkillList *list, int32_t code) {
  return FrameGetChild(list->m_frameId, code);
}

// The groups are items of the frame list that is the view's page, not direct children of this
// control. Returns 0 when there is no view.
uint32_t Groups(const SkillList *list) {
  uint32_t view = Child(list, CHILD_VIEW);
  return view ? CtlViewGetPage(view) : 0;
}

// The next item is looked up from the code of the current one after f returns, so f must leave
// that item in the list. Regroup collects here and clears afterwards for this reason.
template <class F>
void ForEachGroup(const SkillList *list, F f) {
  uint32_t groups = Groups(list);
  uint32_t item = 0, code = 0;
  CtlFrameListGetRelativeItem(groups, CTL_FRAMELIST_FIRST, 0, &item, &code);
  while (item) {
    f(item, code);
    CtlFrameListGetRelativeItem(groups, CTL_FRAMELIST_NEXT, code, &item, &code);
  }
}

// Skill ids reach lists from the server's records (a trainer's stock, a
// capture choice): one past the table is left out, and said once.
bool CheckSkill(uint32_t skillId) {
  static bool s_logged;
  if (skillId < SKILLS)
    return true;
  if (!s_logged) {
    s_logged = true;
    LogMsgA(2, "UI: skill list given skill %u, past the skill table; left out", skillId);
  }
  return false;
}

// Skill 0 is sent when a selection is cleared. Only the low three flag bits reach the card: 0xD
// arrives as 5.
void ShowOnCard(SkillList *list, uint32_t skillId, uint32_t flags) {
  uint32_t card = Child(list, CHILD_CARD);
  if (!card || FrameTestStyles(list->m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD))
    return;
  FrameSendMessage(card, CARD_MSG_SET_SKILL, (void *)(uintptr_t)skillId, nullptr);
  FrameSendMessage(card, CARD_MSG_SET_FLAGS, (void *)(uintptr_t)(flags & 7), nullptr);
}

uint32_t GroupFrame(const SkillList *list, uint32_t key) {
  return CtlFrameListGetItemFrameId(Groups(list), key);
}

// Finds the group by computing the key again, not by searching. This works only while the groups
// were built under the current sort method, which is why a change of method has to rebuild them
// all.
uint32_t KeyOf(const SkillList *list, uint32_t skillId) {
  ASSERT_MSG(list->m_groupingStrategy, "m_groupingStrategy");
  return SkillListGroupOf(list->sortMethod, ConstSkillGet(skillId), list->agent).key;
}

// Puts the entry into the group its key names and creates that group on first use. A new group
// gets its agent, view mode and expanded state before its first entry.
void AddEntry(SkillList *list, const SkillListEntry &entry) {
  ASSERT_MSG(entry.skillId, "entry.skillId");
  ASSERT_MSG(list->m_groupingStrategy, "m_groupingStrategy");
  if (!entry.skillId || !list->m_groupingStrategy || !CheckSkill(entry.skillId))
    return;
  uint32_t groups = Groups(list);
  SkillListGrouping grouping = SkillListGroupOf(list->sortMethod, ConstSkillGet(entry.skillId), list->agent);
  uint32_t group = CtlFrameListGetItemFrameId(groups, grouping.key);
  bool wasEmpty = false;
  if (!group) {
    // Must be read before the new group goes in, as the list is not empty afterwards. It stays
    // false when the group already existed.
    wasEmpty = CtlFrameListIsEmpty(groups);
    // A local that is passed by address, so the group procedure has to take what it needs while it
    // is being created.
    SkillListGroupCreate create = {grouping.sortCode, grouping.title, EntryAfter};
    uint32_t expanded = SkillListContextIsGroupExpanded(list->agent, list->prefType,
                                                        list->sortMethod, grouping.key);
    uint32_t style = FrameTestStyles(list->m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    group = CtlFrameListAddItem(groups, style, grouping.key, GmCtlSkillListGroupProc, &create);
    FrameSendMessage(group, SKILL_LIST_GROUP_MSG_SET_AGENT, (void *)(uintptr_t)list->agent,
                     nullptr);
    FrameSendMessage(group, SKILL_LIST_GROUP_MSG_SET_VIEW_MODE, (void *)(uintptr_t)list->viewMode,
                     nullptr);
    FrameSendMessage(group, SKILL_LIST_GROUP_MSG_SET_EXPANDED, (void *)(uintptr_t)expanded,
                     nullptr);
  }
  FrameSendMessage(group, SKILL_LIST_GROUP_MSG_ADD_ENTRY, (void *)&entry, nullptr);
  // The first group of an empty list becomes the selected one, once it holds its entry. Selection
  // looks only into the list's selected group.
  if (wasEmpty)
    CtlFrameListSelectItem(groups, grouping.key);
}

// The skill's group must exist, which is asserted. A group left without entries is removed, and
// AddEntry makes it anew if it is needed again.
void RemoveSkill(SkillList *list, uint32_t skillId) {
  if (!CheckSkill(skillId) || !skillId)
    return;
  uint32_t key = KeyOf(list, skillId);
  uint32_t group = GroupFrame(list, key);
  ASSERT_MSG(group, "groupFrameId");
  FrameSendMessage(group, SKILL_LIST_GROUP_MSG_REMOVE_SKILL, (void *)(uintptr_t)skillId, nullptr);
  uint32_t empty = 0;
  FrameSendMessage(group, SKILL_LIST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
  if (empty)
    CtlFrameListRemoveItem(Groups(list), key);
}

// The selection has two levels: the list knows the selected group and that group knows its
// selected entry. If either is missing, the result keeps skill id 0.
SkillListEntry Selection(const SkillList *list) {
  SkillListEntry entry = {0, 0};
  uint32_t code = 0;
  uint32_t groups = Groups(list);
  if (CtlFrameListGetSelection(groups, &code))
    if (uint32_t group = CtlFrameListGetItemFrameId(groups, code))
      FrameSendMessage(group, SKILL_LIST_GROUP_MSG_GET_SELECTION, nullptr, &entry);
  return entry;
}

// Unlike RemoveSkill, this quietly does nothing when the skill has no group in the list.
void SelectSkill(SkillList *list, uint32_t skillId) {
  if (!skillId || !CheckSkill(skillId))
    return;
  uint32_t group = GroupFrame(list, KeyOf(list, skillId));
  if (!group)
    return;
  FrameSendMessage(group, SKILL_LIST_GROUP_MSG_SELECT_SKILL, (void *)(uintptr_t)skillId, nullptr);
  if (!FrameIsValid(list->m_frameId))
    return;
  // Read back from the group because the card also needs the entry's flags, which the caller did
  // not pass.
  SkillListEntry selection = Selection(list);
  ShowOnCard(list, selection.skillId, selection.flags);
}

// Rebuilds the groups under the current sort method and agent. Selection and entries must be taken
// before the clear, since only the group frames hold them. Every group gets the same vector, so
// each has to append to it.
void Regroup(SkillList *list) {
  SkillListEntry selected = Selection(list);
  std::vector<SkillListEntry> entries;
  ForEachGroup(list, [&entries](uint32_t group, uint32_t) {
    FrameSendMessage(group, SKILL_LIST_GROUP_MSG_GET_ENTRIES, nullptr, &entries);
  });
  CtlFrameListClear(Groups(list));
  for (const SkillListEntry &entry : entries)
    AddEntry(list, entry);
  // Adding into the cleared list selected the first group created, so the earlier skill has to be
  // selected again.
  if (selected.skillId)
    SelectSkill(list, selected.skillId);
}

// Expansion is remembered per agent, preference type, sort method and group key. When one of the
// first two changes, the groups stay and only their state is read again.
void RefreshExpanded(SkillList *list) {
  ForEachGroup(list, [list](uint32_t group, uint32_t key) {
    uint32_t expanded =
        SkillListContextIsGroupExpanded(list->agent, list->prefType, list->sortMethod, key);
    FrameSendMessage(group, SKILL_LIST_GROUP_MSG_SET_EXPANDED, (void *)(uintptr_t)expanded,
                     nullptr);
  });
}

// Runs from Create and when the preference changes; the menu button does not call it directly. A
// repeated method returns early, which saves a full rebuild.
void SetSortMethod(SkillList *list, uint32_t method) {
  ASSERT_MSG(method < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
  if (method >= SKILL_LIST_SORT_METHODS || method == list->sortMethod)
    return;
  list->sortMethod = method;
  if (uint32_t button = Child(list, CHILD_SORT))
    FrameSendMessage(button, SKILL_LIST_MENU_MSG_SET_SORT, (void *)(uintptr_t)method, nullptr);
  // The method and this flag must both be set before Regroup, because AddEntry asserts the flag
  // and groups by the stored method.
  list->m_groupingStrategy = true;
  Regroup(list);
}

// The view mode plays no part in the group keys, so the existing groups are told of it and nothing
// is rebuilt.
void SetViewMode(SkillList *list, uint32_t mode) {
  ASSERT_MSG(mode < SKILL_LIST_VIEW_MODES, "viewMode < SKILL_LIST_VIEW_MODES");
  if (mode >= SKILL_LIST_VIEW_MODES || mode == list->viewMode)
    return;
  list->viewMode = mode;
  if (uint32_t button = Child(list, CHILD_VIEW_MODE))
    FrameSendMessage(button, SKILL_LIST_MENU_MSG_SET_VIEW, (void *)(uintptr_t)mode, nullptr);
  ForEachGroup(list, [mode](uint32_t group, uint32_t) {
    FrameSendMessage(group, SKILL_LIST_GROUP_MSG_SET_VIEW_MODE, (void *)(uintptr_t)mode, nullptr);
  });
}

// Only the profession grouping depends on the agent, so other sort methods keep their groups. The
// new agent is stored first because Regroup and RefreshExpanded both read it.
void SetAgent(SkillList *list, uint32_t agent) {
  if (agent == list->agent)
    return;
  list->agent = agent;
  if (uint32_t card = Child(list, CHILD_CARD))
    FrameSendMessage(card, CARD_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
  ForEachGroup(list, [agent](uint32_t group, uint32_t) {
    FrameSendMessage(group, SKILL_LIST_GROUP_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
  });
  if (list->m_groupingStrategy && list->sortMethod == SKILL_LIST_SORT_PROFESSION)
    Regroup(list);
  RefreshExpanded(list);
}

void Create(const FrameMsgHdr *hdr) {
  SkillList *list = CtlRecordCreate<SkillList>(hdr);
  if (!list)
    return;
  uint32_t frame = hdr->frameId;
  list->m_frameId = frame;
  CtlViewPage page = {CTL_FRAMELIST_STYLE_SELECT_NEXT, CtlFrameListSelProc, nullptr};
  uint32_t view = FrameCreate(frame, VIEW_STYLE, CHILD_VIEW, UiCtlViewProc, &page, nullptr);
  CtlViewSetWheelStep(view, WHEEL_STEP);
  // Set while the list is still empty, so that every group added later is placed by it.
  CtlFrameListSetSortFunc(CtlViewGetPage(view), GroupAfter);
  FrameAddClass(view, UiCtlPanelProc, 0);
  if (ConstSealedDeckIsDeckMap(s_svc->missionId()))
    FrameCreate(frame, BUTTON_STYLE, CHILD_DECK, GmCtlSkillListMenuButtonProc,
                (void *)(uintptr_t)SKILL_LIST_MENU_DECK, nullptr);
  FrameCreate(frame, BUTTON_STYLE, CHILD_SORT, GmCtlSkillListMenuButtonProc,
              (void *)(uintptr_t)SKILL_LIST_MENU_SORT, nullptr);
  FrameCreate(frame, BUTTON_STYLE, CHILD_VIEW_MODE, GmCtlSkillListMenuButtonProc,
              (void *)(uintptr_t)SKILL_LIST_MENU_VIEW, nullptr);
  if (!(hdr->style & GM_CTL_SKILL_LIST_STYLE_NO_CARD) && s_svc->cardProc)
    FrameCreate(frame, 0, CHILD_CARD, s_svc->cardProc, nullptr, nullptr);
  FrameCreate(frame, DESCRIPTION_STYLE, CHILD_DESCRIPTION, CtlTextProc, nullptr, nullptr);
  // Comes after the buttons are created, since both setters send the choice on to them. The list
  // has no entries yet, so the regrouping here has nothing to move.
  SetSortMethod(list, PrefGetValue(PREF_VALUE_SORT_METHOD));
  SetViewMode(list, PrefGetValue(PREF_VALUE_VIEW_MODE));
  for (uint32_t msg : {(uint32_t)PREF_MSG_VALUE, (uint32_t)UI_MSG_CHAR_PROFESSIONS_SET,
                       (uint32_t)UI_MSG_SKILL_LIST_GROUP_CHANGED,
                       (uint32_t)UI_MSG_CHAR_ATTRIB_CHANGED, (uint32_t)PREF_MSG_FLAG})
    FrameRegisterMessage(frame, msg);
}

// The request is a local, so a receiver that needs it after the broadcast must copy it.
void SealedDeckRequest(uint32_t choice) {
  SkillListSealedDeckRequest request = {PrefGetValue(PREF_VALUE_SEALED_SEED),
                                        PrefGetValue(PREF_VALUE_SEALED_COUNT),
                                        {},
                                        choice};
  for (uint32_t i = 0; i < 5; ++i)
    request.chapters[i] = PrefGetFlag(PREF_FLAG_SEALED_C0 + i);
  FrameBroadcastMessage(UI_MSG_SEALED_DECK_REQUEST, &request, nullptr);
}

void GroupNotify(SkillList *list, const FrameNotifyRec *rec) {
  uint32_t frame = list->m_frameId;
  // AddEntry uses the grouping key as the item code, so the child code of a notifying group is its
  // key.
  uint32_t key = (uint32_t)rec->childCode;
  switch (rec->notifyId) {
    case SKILL_LIST_GROUP_NOTIFY_CLEARED: {
      ShowOnCard(list, 0, 0);
      SkillListEntry none = {0, 0};
      FrameNotifyParent(frame, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, &none, nullptr);
      break;
    }
    case SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE:
      FrameNotifyParent(frame, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE, rec->a, rec->b);
      break;
    case SKILL_LIST_GROUP_NOTIFY_DRAG_ALLOWED:
      FrameNotifyParent(frame, GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOWED, rec->a, rec->b);
      break;
    case SKILL_LIST_GROUP_NOTIFY_TOGGLE:
      // Only the remembered state is toggled here. The group frame itself changes when UiMessage
      // handles UI_MSG_SKILL_LIST_GROUP_CHANGED.
      SkillListContextToggleGroup(list->agent, list->prefType, list->sortMethod, key);
      break;
    case SKILL_LIST_GROUP_NOTIFY_RESORT:
      CtlFrameListResortItem(Groups(list), key);
      break;
    case SKILL_LIST_GROUP_NOTIFY_SELECTED: {
      auto *entry = (const SkillListEntry *)rec->a;
      ASSERT_MSG(entry && entry->skillId, "selection.skillId");
      if (!entry)
        break;
      ShowOnCard(list, entry->skillId, entry->flags);
      FrameNotifyParent(frame, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, (void *)entry, nullptr);
      break;
    }
    default:
      break;
  }
}

// Menu choices for sorting and view are written to the preferences and not applied here; the list
// follows when PREF_MSG_VALUE reaches UiMessage.
void ChildNotify(SkillList *list, const FrameNotifyRec *rec) {
  uint32_t choice = (uint32_t)(uintptr_t)rec->a;
  switch (rec->childCode) {
    case CHILD_VIEW:
      // The view wraps the group's own notification, so the inner record in a is the one to
      // unpack.
      if (rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && rec->a)
        GroupNotify(list, (const FrameNotifyRec *)rec->a);
      break;
    case CHILD_SORT:
      if (rec->notifyId == SKILL_LIST_MENU_NOTIFY_SORT)
        PrefSetValue(PREF_VALUE_SORT_METHOD, choice);
      break;
    case CHILD_VIEW_MODE:
      if (rec->notifyId == SKILL_LIST_MENU_NOTIFY_CHOICE)
        PrefSetValue(PREF_VALUE_VIEW_MODE, choice);
      break;
    case CHILD_DECK:
      if (rec->notifyId == SKILL_LIST_MENU_NOTIFY_CHOICE)
        SealedDeckRequest(choice);
      break;
    case CHILD_CARD:
      if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE ||
          rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOWED)
        FrameNotifyParent(list->m_frameId, rec->notifyId, rec->a, rec->b);
      break;
    default:
      break;
  }
}

// Works with two rectangles: top is used up by the buttons and the description, r is shared by the
// card and the list. With height 300 and buttons 20 high, r keeps 278, the card and gap take 148
// and the list gets 130. With height 229, only 207 - 148 = 59 would be left for the list, so the
// card is hidden.
void Layout(SkillList *list, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  if (w == 0 || h == 0)
    return;
  FrameRect r = {0, 0, w, h};
  FrameRect top = r;
  float tallest = 0;
  // Each button is placed against the right edge of what is left, so this order runs from right to
  // left. The deck button exists only on deck maps.
  for (int32_t code : {CHILD_VIEW_MODE, CHILD_SORT, CHILD_DECK}) {
    uint32_t button = Child(list, code);
    if (!button)
      continue;
    FrameMarginsParams params = {};
    FrameMarginsPlace(button, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_WIDTH,
                      &top, &params);
    tallest = std::fmax(tallest, params.outHeight);
  }
  if (uint32_t description = Child(list, CHILD_DESCRIPTION)) {
    FrameMarginsShrink(4, FRAME_MARGINS_TOP, &top);
    FrameMarginsPlace(description, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &top, nullptr);
  }
  FrameMarginsShrink(tallest + 2, FRAME_MARGINS_TOP, &r);
  uint32_t card = Child(list, CHILD_CARD);
  if (card && !FrameTestStyles(list->m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD)) {
    bool room = (r.y1 - r.y0) - CARD_HEIGHT - CARD_GAP >= LIST_MIN_HEIGHT;
    FrameShow(card, room);
    if (room) {
      FrameMarginsParams params = {FrameMarginsParams::INPUT_HEIGHT_FIXED, 0, CARD_HEIGHT,
                                   0, 0, 0, 0};
      FrameMarginsPlace(card,
                        FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                        &r, &params);
      FrameMarginsShrink(CARD_GAP, FRAME_MARGINS_BOTTOM, &r);
    }
  }
  // Placed last because it fills whatever the buttons and the card have left, including the card's
  // space when that is hidden.
  if (uint32_t view = Child(list, CHILD_VIEW))
    FrameMarginsPlace(view, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
}

void UiMessage(SkillList *list, uint32_t msgId, const void *param) {
  if (!param)
    return;
  switch (msgId) {
    case PREF_MSG_VALUE: {
      auto *rec = (const uint32_t *)param;
      if (rec[0] == PREF_VALUE_SORT_METHOD)
        SetSortMethod(list, rec[1]);
      else if (rec[0] == PREF_VALUE_VIEW_MODE)
        SetViewMode(list, rec[1]);
      break;
    }
    case UI_MSG_CHAR_PROFESSIONS_SET:
      // A change of professions alters the relation in ByProfession, and with it order and titles,
      // though no key changes. Other agents and other sort methods are not affected.
      if (*(const uint32_t *)param == list->agent && list->m_groupingStrategy &&
          list->sortMethod == SKILL_LIST_SORT_PROFESSION)
        Regroup(list);
      break;
    case UI_MSG_SKILL_LIST_GROUP_CHANGED: {
      auto *change = (const SkillListGroupChange *)param;
      // All three must match, because the same key number can mean a different group under another
      // sort method, and the remembered state is separate for each agent and preference type.
      if (change->agent != list->agent || change->prefType != list->prefType ||
          change->sortMethod != list->sortMethod)
        break;
      if (uint32_t group = GroupFrame(list, change->groupKey))
        FrameSendMessage(group, SKILL_LIST_GROUP_MSG_SET_EXPANDED,
                         (void *)(uintptr_t)change->expanded, nullptr);
      break;
    }
    default:
      break;
  }
}

// Returns 1 for a message it handled and 0 for an unknown one. Queries write their answer through
// extra, which must not be null.
int32_t Control(SkillList *list, uint32_t msgId, void *param, void *extra) {
  switch (msgId) {
    case GM_CTL_SKILL_LIST_MSG_CLEAR:
      CtlFrameListClear(Groups(list));
      return 1;
    case GM_CTL_SKILL_LIST_MSG_ADD_ENTRY: {
      auto *entry = (const SkillListEntry *)param;
      ASSERT_MSG(entry && entry->skillId, "entry.skillId");
      if (entry)
        AddEntry(list, *entry);
      return 1;
    }
    case GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL:
      RemoveSkill(list, (uint32_t)(uintptr_t)param);
      return 1;
    case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
      ASSERT_MSG(extra, "isEmpty");
      *(uint32_t *)extra = CtlFrameListIsEmpty(Groups(list)) ? 1 : 0;
      return 1;
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
      ASSERT_MSG(extra, "selection");
      *(SkillListEntry *)extra = Selection(list);
      return 1;
    case GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT: {
      auto *entry = (const SkillListEntry *)param;
      ASSERT_MSG(extra, "copyCount");
      *(uint32_t *)extra = 0;
      // The count has already been set to 0, so the caller reads a valid answer for a missing
      // entry, a bad skill or an absent group.
      if (!entry || !entry->skillId || !CheckSkill(entry->skillId))
        return 1;
      if (uint32_t group = GroupFrame(list, KeyOf(list, entry->skillId)))
        FrameSendMessage(group, SKILL_LIST_GROUP_MSG_GET_COPY_COUNT,
                         (void *)(uintptr_t)entry->skillId, extra);
      return 1;
    }
    case GM_CTL_SKILL_LIST_MSG_SELECT_SKILL:
      SelectSkill(list, (uint32_t)(uintptr_t)param);
      return 1;
    case GM_CTL_SKILL_LIST_MSG_SET_AGENT:
      SetAgent(list, (uint32_t)(uintptr_t)param);
      return 1;
    case GM_CTL_SKILL_LIST_MSG_SET_ENTRY_MASK:
      list->entryMask = (uint32_t)(uintptr_t)param;
      return 1;
    case GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE: {
      uint32_t prefType = (uint32_t)(uintptr_t)param;
      if (prefType != list->prefType) {
        list->prefType = prefType;
        RefreshExpanded(list);
      }
      return 1;
    }
    case GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION:
      if (uint32_t text = Child(list, CHILD_DESCRIPTION))
        CtlTextSetCodedText(text, (const char16_t *)param);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// The pointer is kept, not the contents, so the table must outlive its use. Null brings the
// defaults back, and the returned pointer lets a caller restore the earlier table. Members are
// read when they are needed, but cardProc only in Create, so existing lists keep their card.
const GmCtlSkillListServices *GmCtlSkillListSetServices(const GmCtlSkillListServices *services) {
  const GmCtlSkillListServices *previous = s_svc;
  s_svc = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmCtlSkillListServices *GmCtlSkillListSvc() {
  return s_svc;
}

// The group an entry belongs to follows entirely from these arguments and the current services.
// The agent matters only to the profession method. An unknown method is fatal.
SkillListGrouping SkillListGroupOf(uint32_t sortMethod, const ConstSkill *s, uint32_t agent) {
  switch (sortMethod) {
    case SKILL_LIST_SORT_ATTRIBUTE: return ByAttribute(s);
    case SKILL_LIST_SORT_CHAPTER: return ByChapter(s);
    case SKILL_LIST_SORT_COST: return ByCost(s);
    case SKILL_LIST_SORT_ELITE: return ByElite(s);
    case SKILL_LIST_SORT_PROFESSION: return ByProfession(s, agent);
    case SKILL_LIST_SORT_RECHARGE: return ByRecharge(s);
    case SKILL_LIST_SORT_TYPE: return ByType(s);
    case SKILL_LIST_SORT_ACTIVATION: return ByActivation(s);
    DEFAULT_FATAL(sortMethod);
  }
}

int32_t GmCtlSkillListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Handled before the record lookup because Create is what makes the record.
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  SkillList *list = CtlRecordGet<SkillList>(hdr);
  if (!list)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The record is gone after this, so nothing below may touch list.
      CtlRecordDestroy<SkillList>(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        ChildNotify(list, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(list, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      // The list has no size of its own and asks for all the space on offer.
      if (measure && measure->desired)
        *measure->desired = {measure->availWidth, measure->availHeight};
      return 1;
    }
    case PREF_MSG_VALUE:
    case UI_MSG_CHAR_PROFESSIONS_SET:
    case UI_MSG_SKILL_LIST_GROUP_CHANGED:
      UiMessage(list, hdr->msgId, param);
      return 1;
    // Consumed without any change to the list, so these do not reach FrameDefProc.
    case UI_MSG_CHAR_ATTRIB_CHANGED:
    case PREF_MSG_FLAG:
      return 1;
    default:
      // Relies on the control's message ids being contiguous from CLEAR to SET_DESCRIPTION; a new
      // message must lie within these bounds to reach Control.
      if (hdr->msgId >= GM_CTL_SKILL_LIST_MSG_CLEAR &&
          hdr->msgId <= GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION)
        return Control(list, hdr->msgId, param, extra);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
