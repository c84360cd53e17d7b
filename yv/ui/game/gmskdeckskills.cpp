// The deck builder's skills pane: the header toggle, the text view of the
// eight bar skills, the one-row skill bar and the list of skills the agent
// may take.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/cchero.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/gmskdeck_internal.h"
#include "yv/ui/game/gmskhelpers.h"

namespace {

// Both window procs below receive these messages. Where the notes list fields, the parameter
// points at packed 32-bit words that Word() reads. The seed message is the exception: its
// parameter is the value itself.
enum : uint32_t {
  MSG_ATTRIB_VALUES = 0x10000030,    // {agent, ...}
  MSG_PROFESSIONS_SET = 0x1000004e,  // {agent, primary, secondary}
  MSG_SKILL_COPIES = 0x10000051,     // {skill, ...}
  MSG_SKILL_BAR = 0x1000005e,        // {agent}
  MSG_SKILL_UNLOCKED = 0x1000005f,
  MSG_SKILL_LOCKED = 0x10000060,     // {skill, copy}
  MSG_SEALED_SEED = 0x10000061,      // the seed itself
  MSG_TITLES = 0x10000065,
  MSG_ACCOUNT_UNLOCK = 0x100000c1,   // {skill, 0}
  MSG_ACCOUNT_UNLOCKS = 0x100000c2,

  SHY_WATCH_BAR = 2,
  NOTIFY_CLICKED = 6,
  LINK_CLICKED = 7,

  // Preference numbers. PREF_LIST_VIEW is the single switch between the pane's two views: 0 shows
  // the text view, any other value the bar and list.
  PREF_LIST_VIEW = 12,
  PREF_CONCISE = 50,
  PREF_SEALED_SEED = 34,
  PREF_SEALED_COUNT = 35,
  // First of five consecutive flags, 73 to 77, one for each entry of the sealed deck's options.
  PREF_SEALED_OPTION_FIRST = 73,
  // Used when only a seed arrives, since MSG_SEALED_SEED carries no count.
  SEALED_DEFAULT_COUNT = 20,
  LIST_KIND_DECK = 1,
  CHAT_CHANNEL = 10,

  STYLE_SECTION = 0x20000,
  STYLE_BAR = 0x11100,
  STYLE_LIST = 0x1100,
  STYLE_NOTICE = 0x24100,
  STYLE_IMAGE = 0x300,

  TEXT_NONE = 3,
  TEXT_LITERAL = 8,
  TEXT_LIST_TITLE = 44160,
  TEXT_SEALED_NOTICE = 82871,
  TEXT_MAP_HINT = 43669,
  TEXT_MAP_HINT_CHAPTER_5 = 78941,
  TEXT_EMPTY_LIST = 43670,
  TEXT_SLOT = 58889,
  TEXT_SLOT_EMPTY = 58888,
  TEXT_SLOT_EMPTY_CHAPTER_5 = 78940,

  HEADER_ART = 0x01043F9F,
  HEADER_PICTURES = 4,
  HEADER_LAYER = 5,
  HEADER_STYLE = 0x18000,
};
constexpr float HEADER_WIDTH = 64.0f;
constexpr float HEADER_HEIGHT = 12.0f;
// Taken off the top of the header's picture when it is drawn, not off its measured size, so a
// 12-unit header paints 7 units.
constexpr float HEADER_SHORTEN = 5.0f;
constexpr float SECTION_GAP = 2.0f;

const GmDeckServices &Svc() {
  return GmDeckSvc();
}

// Sends a plain number in the pointer parameter. A frame of 0 is skipped, so callers can pass the
// result of a child lookup without checking it.
void Send(uint32_t frame, uint32_t msg, uintptr_t value) {
  if (frame)
    FrameSendMessage(frame, msg, (void *)value, nullptr);
}

// Reads the 32-bit word at the given index, so index 1 is bytes 4 to 7. Copying the bytes avoids
// any demand on the alignment or type of param. Callers must check param for null first.
uint32_t Word(const void *param, uint32_t index) {
  uint32_t value;
  memcpy(&value, (const uint8_t *)param + 4 * index, sizeof value);
  return value;
}

// True for an agent with an active hero record that is not the agent the player controls. Agent 0
// is never a hero.
bool IsHero(uint32_t agent) {
  return agent && agent != Svc().controlledAgent() && Svc().activeHeroByAgent(agent);
}

bool InOutpost() {
  return Svc().mapKind() == GM_DECK_MAP_OUTPOST;
}

// ---- Skills pane -------------------------------------------------------------------

struct Skills {
  // State of one skills pane, kept in the frame's control record. The child windows are not stored
  // here; they are looked up by child code each time, so a child that was not created or has been
  // destroyed reads as 0.
  uint32_t m_frameId;
  // The agent whose skills are shown; 0 until the first GM_DECK_MSG_SET_AGENT.
  uint32_t agent;
  // Settings of the sealed deck, handed to GmDeckFillSkills on every refill. They outlive a change
  // of agent; only creation and the two sealed deck messages write them.
  GmDeckSealedDeck sealed;
  bool filling;  // the list's own clearing must not count as the player's choice
};

uint32_t Child(const Skills *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

// The text view is two frames deep: the section is a plain container, and its child 0 runs
// GmDeckBarListProc. Messages for the text view must go to that inner frame.
uint32_t SectionContent(const Skills *p) {
  uint32_t section = Child(p, GM_DECK_SKILLS_CHILD_SECTION);
  return section ? FrameGetChild(section, 0) : 0;
}

// Points into the game context at the remembered list selection of this agent. The result is null
// when the agent has no deck state slot, so every caller has to test it.
uint32_t *SavedPosition(uint32_t agent) {
  GmContext *context = GmContextGet();
  ASSERT_MSG(context, "gameContext");
  int32_t slot = GmDeckStateSlot(agent);
  return context && slot >= 0 ? &context->deckState[slot] : nullptr;
}

// Stores the id of the selected skill rather than a row number, so the position can be found again
// after the list is refilled in another order. It files under p->agent, so it must run before that
// field changes.
void SavePosition(const Skills *p) {
  uint32_t list = Child(p, GM_DECK_SKILLS_CHILD_LIST);
  uint32_t *saved = SavedPosition(p->agent);
  if (!list || !saved)
    return;
  // Starts at 0, so a list that reports no selection clears the remembered position.
  SkillListEntry selection = {0, 0};
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
  *saved = selection.skillId;
}

// Derives the visibility of each child from the preference and from whether the empty notice
// exists. It keeps no state, so it has to be called again whenever either changes or a child is
// created.
void ApplyVisibility(Skills *p) {
  bool listView = Svc().prefFlag(PREF_LIST_VIEW) != 0;
  uint32_t notice = Child(p, GM_DECK_SKILLS_CHILD_EMPTY);
  auto show = [&](int32_t code, bool on) {
    if (uint32_t child = Child(p, code))
      FrameShow(child, on);
  };
  show(GM_DECK_SKILLS_CHILD_HEADER, true);
  show(GM_DECK_SKILLS_CHILD_SECTION, !listView);
  show(GM_DECK_SKILLS_CHILD_MAP_HINT, listView);
  show(GM_DECK_SKILLS_CHILD_BAR, listView);
  show(GM_DECK_SKILLS_CHILD_EMPTY, listView);
  // The list and the empty notice occupy the same rectangle, so the list gives way as soon as the
  // notice exists. With list view on and a notice present, the bar, map hint and notice show and
  // the list is hidden.
  show(GM_DECK_SKILLS_CHILD_LIST, listView && !notice);
}

// Creates or destroys the notice so that it exists exactly while the list is empty, then refreshes
// visibility and layout. Call it after each change to the list's entries; the add and remove
// messages do not do this by themselves.
void UpdateEmptyNotice(Skills *p) {
  uint32_t list = Child(p, GM_DECK_SKILLS_CHILD_LIST);
  // Assume empty, so that a pane without a list gets the notice.
  uint32_t empty = 1;
  if (list)
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
  uint32_t notice = Child(p, GM_DECK_SKILLS_CHILD_EMPTY);
  if (empty && !notice) {
    notice = FrameCreate(p->m_frameId, STYLE_NOTICE, GM_DECK_SKILLS_CHILD_EMPTY, CtlTextProc,
                         (void *)TextEncodeId(TEXT_EMPTY_LIST), nullptr);
    if (notice) {
      FrameAddClass(notice, UiCtlTipProc, 0);
      FrameSetZOrder(notice, 1);
    }
  } else if (!empty && notice) {
    FrameDestroy(notice);
  }
  // Must follow the creation or destruction above, because it looks the notice up again to decide
  // whether the list may show.
  ApplyVisibility(p);
  FrameInvalidateLayout(p->m_frameId);
}

// Adds one skill with copy 0. Skill 0 and ids from SKILLS upwards are dropped, so callers may pass
// the result of a failed lookup.
void AddSkill(uint32_t list, uint32_t skill) {
  if (!skill || skill >= SKILLS)
    return;
  SkillListEntry entry = {skill, 0};
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
}

// Rebuilds the whole list for the current agent and sealed deck while keeping the selection.
// SetAgent, creation and most of the game messages end up here.
void FillList(Skills *p) {
  uint32_t list = Child(p, GM_DECK_SKILLS_CHILD_LIST);
  if (!list)
    return;
  // Read the remembered skill before clearing. The order and the filling flag both protect it: a
  // selection notice sent during the clear would otherwise overwrite it with 0.
  uint32_t *saved = SavedPosition(p->agent);
  uint32_t position = saved ? *saved : 0;
  p->filling = true;
  Send(list, GM_CTL_SKILL_LIST_MSG_CLEAR, 0);
  TArray<uint32_t> skills(64);
  GmDeckFillSkills(p->agent, p->sealed, &skills);
  for (uint32_t i = 0; i < skills.Count(); ++i)
    AddSkill(list, skills[i]);
  p->filling = false;
  // The notice is settled before the selection is restored, so the list already has its final
  // visibility when it is told which skill to select.
  UpdateEmptyNotice(p);
  if (position)
    Send(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, position);
}

// Moves the pane to another agent and passes the agent on to the text view, the bar and the list.
// Setting the same agent again does nothing.
void SetAgent(Skills *p, uint32_t agent) {
  if (agent == p->agent)
    return;
  // The selection belongs to the old agent, so it is saved before p->agent is replaced.
  SavePosition(p);
  p->agent = agent;
  Send(SectionContent(p), GM_DECK_MSG_SET_AGENT, agent);
  Send(Child(p, GM_DECK_SKILLS_CHILD_BAR), SKILLBAR_MSG_SET_AGENT, agent);
  uint32_t list = Child(p, GM_DECK_SKILLS_CHILD_LIST);
  // The list learns its agent before FillList adds entries below.
  Send(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, agent);
  if (list) {
    const char16_t *name = agent ? Svc().agentName(agent) : nullptr;
    // With no agent, or an agent without a name, the title falls back to TEXT_NONE instead of
    // formatting a null name.
    const char16_t *title =
        name ? TextEncodeIdArgs(TEXT_LIST_TITLE, TEXT_PARAM_CODED_FIRST, name, 0u)
             : TextEncodeId(TEXT_NONE);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION, (void *)title, nullptr);
  }
  FillList(p);
}

// Builds the children, reads the sealed deck settings, fills the list and only then registers for
// messages. The first fill runs with agent 0; the real agent follows by GM_DECK_MSG_SET_AGENT,
// which fills the list again.
void SkillsCreate(Skills *p) {
  const GmDeckServices &svc = Svc();
  uint32_t frame = p->m_frameId;
  bool listView = svc.prefFlag(PREF_LIST_VIEW) != 0;
  if (uint32_t header = FrameCreate(frame, 0, GM_DECK_SKILLS_CHILD_HEADER, GmDeckHeaderProc,
                                    nullptr, nullptr)) {
    FrameSetZOrder(header, 1);
    // A checked header means the text view, so it is the inverse of the list view preference.
    CtlBtnSetChecked(header, !listView);
  }
  if (uint32_t section = FrameCreate(frame, STYLE_SECTION, GM_DECK_SKILLS_CHILD_SECTION,
                                     FrameDefProc, nullptr, nullptr))
    FrameCreate(section, FRAME_STYLE_FILL_PARENT, 0, GmDeckBarListProc, nullptr, nullptr);
  // The bar's proc comes from a table and may be null. The pane then works without a bar, and the
  // lookups elsewhere find 0.
  if (FrameProc bar = GmDeckControls().skillBar)
    FrameCreate(frame, STYLE_BAR, GM_DECK_SKILLS_CHILD_BAR, bar, nullptr, nullptr);
  uint32_t list = FrameCreate(frame, STYLE_LIST, GM_DECK_SKILLS_CHILD_LIST, GmCtlSkillListProc,
                              nullptr, nullptr);
  Send(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, LIST_KIND_DECK);
  // Reset first, so that on a map without a sealed deck the seed stays 0 and the chat notice is
  // skipped. The settings have to be in place before FillList, which passes them on.
  p->sealed = {};
  if (svc.isSealedDeckMap(svc.missionId())) {
    p->sealed.seed = svc.prefValue(PREF_SEALED_SEED);
    p->sealed.count = svc.prefValue(PREF_SEALED_COUNT);
    for (uint32_t i = 0; i < 5; ++i)
      p->sealed.options[i] = svc.prefFlag(PREF_SEALED_OPTION_FIRST + i);
  }
  if (p->sealed.seed)
    svc.displayCodedText(CHAT_CHANNEL, TextEncodeId(TEXT_SEALED_NOTICE));
  FillList(p);
  // Outposts get no hint, and everywhere else it is created once, with a text that depends on the
  // mission's chapter.
  if (!InOutpost()) {
    uint32_t text = svc.isChapter5Mission() ? TEXT_MAP_HINT_CHAPTER_5 : TEXT_MAP_HINT;
    if (uint32_t hint = FrameCreate(frame, STYLE_NOTICE, GM_DECK_SKILLS_CHILD_MAP_HINT,
                                    UiCtlTextShyProc, (void *)TextEncodeId(text), nullptr)) {
      FrameAddClass(hint, UiCtlTipProc, 0);
      FrameSetZOrder(hint, 1);
      // The watched value is a child code: SHY_WATCH_BAR names the sibling that the hint has to
      // keep clear of.
      FrameSendMessage(hint, UI_SHY_MSG_WATCH, (void *)(intptr_t)SHY_WATCH_BAR, nullptr);
    }
  }
  // Needed again although FillList has already done it, because the map hint did not exist then
  // and must be hidden in the text view.
  ApplyVisibility(p);
  for (uint32_t msg : std::initializer_list<uint32_t>{MSG_PROFESSIONS_SET, MSG_SKILL_COPIES, MSG_SKILL_BAR, MSG_SKILL_UNLOCKED,
                       MSG_SKILL_LOCKED, MSG_ACCOUNT_UNLOCK, MSG_ACCOUNT_UNLOCKS,
                       (uint32_t)PREF_MSG_FLAG, MSG_SEALED_SEED, (uint32_t)UI_MSG_SEALED_DECK_REQUEST})
    FrameRegisterMessage(frame, msg);
}

// Handles what the header and the list report. Notices from other children are ignored.
void SkillsNotify(Skills *p, const FrameNotifyRec *rec) {
  if (rec->childCode == GM_DECK_SKILLS_CHILD_HEADER) {
    // A click changes only the preference. The pane switches when PREF_MSG_FLAG comes back to
    // SkillsUiMessage, so a change made elsewhere, such as a link in the text view, takes the same
    // path.
    if (rec->notifyId == NOTIFY_CLICKED)
      Svc().prefSetFlag(PREF_LIST_VIEW, Svc().prefFlag(PREF_LIST_VIEW) ? 0 : 1);
    return;
  }
  if (rec->childCode != GM_DECK_SKILLS_CHILD_LIST)
    return;
  switch (rec->notifyId) {
    case GM_CTL_SKILL_LIST_NOTIFY_SELECTION:
      // Changes of selection caused by FillList's own clearing and adding are not remembered.
      if (!p->filling)
        SavePosition(p);
      break;
    // The bar writes its icon size straight into the list's buffer, so a dragged skill matches the
    // bar's slots. Without a bar the buffer is left as it was.
    case GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE: {
      ASSERT_MSG(rec->b, "dragModelDims");
      uint32_t bar = Child(p, GM_DECK_SKILLS_CHILD_BAR);
      if (rec->b && bar)
        FrameSendMessage(bar, SKILLBAR_MSG_GET_ICON_DIMS, rec->b, nullptr);
      break;
    }
    case GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOWED:
      // Only ever grants: outside an outpost the value is not written, and the list's own default
      // stands.
      if (rec->b && InOutpost())
        *(uint32_t *)rec->b = 1;
      break;
    default:
      break;
  }
}

// Updates the list after game, account and preference messages. Single skills are added or removed
// in place; whatever may change the whole set leads to FillList. Many cases are limited to either
// the controlled agent or a hero, as the two learn of new skills by different messages.
void SkillsUiMessage(Skills *p, uint32_t msgId, const void *param) {
  const GmDeckServices &svc = Svc();
  uint32_t list = Child(p, GM_DECK_SKILLS_CHILD_LIST);
  bool controlled = p->agent && p->agent == svc.controlledAgent();
  switch (msgId) {
    case MSG_PROFESSIONS_SET:
      if (param && IsHero(p->agent) && Word(param, 0) == p->agent)
        FillList(p);
      break;
    case MSG_ACCOUNT_UNLOCKS:
      if (IsHero(p->agent))
        FillList(p);
      break;
    case MSG_SKILL_COPIES:
    case MSG_ACCOUNT_UNLOCK:
      // MSG_SKILL_COPIES counts for the controlled agent and MSG_ACCOUNT_UNLOCK for heroes; each
      // is ignored in the opposite case.
      if (param && list && (msgId == MSG_SKILL_COPIES ? controlled : IsHero(p->agent))) {
        // An id outside the skill table becomes 0 before the lookup, and AddSkill drops a result
        // of 0.
        AddSkill(list, GmDeckListedSkill(Word(param, 0) < SKILLS ? Word(param, 0) : 0));
        UpdateEmptyNotice(p);
      }
      break;
    case MSG_SKILL_LOCKED:
      if (param && list && controlled) {
        Send(list, GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL, Word(param, 0));
        UpdateEmptyNotice(p);
      }
      break;
    case MSG_SKILL_BAR:
      // The contents of the bar affect the list only in chapter 5 missions; elsewhere a bar change
      // needs no refill.
      if (param && svc.isChapter5Mission() && Word(param, 0) == p->agent)
        FillList(p);
      break;
    case MSG_SKILL_UNLOCKED:
      if (controlled)
        FillList(p);
      break;
    case MSG_SEALED_SEED:
      // The parameter is the seed, not a pointer, so it must not be tested for null or
      // dereferenced. Everything the message does not carry is set to its widest choice: 20 as
      // count, all options on and showAll set.
      p->sealed.seed = (uint32_t)(uintptr_t)param;
      p->sealed.count = SEALED_DEFAULT_COUNT;
      for (uint32_t &option : p->sealed.options)
        option = 1;
      p->sealed.showAll = 1;
      FillList(p);
      break;
    case UI_MSG_SEALED_DECK_REQUEST:
      if (param) {
        auto *rec = (const SkillListSealedDeckRequest *)param;
        p->sealed.seed = rec->seed;
        p->sealed.count = rec->count;
        // Copies as many bytes as the pane's own options take, so the request's chapters array has
        // to keep the same size and order.
        memcpy(p->sealed.options, rec->chapters, sizeof p->sealed.options);
        p->sealed.showAll = rec->choice;
        FillList(p);
      }
      break;
    case PREF_MSG_FLAG:
      // Word 0 is the preference and word 1 its new value. A value of 0 selects the text view and
      // therefore checks the header.
      if (param && Word(param, 0) == PREF_LIST_VIEW) {
        CtlBtnSetChecked(Child(p, GM_DECK_SKILLS_CHILD_HEADER), Word(param, 1) == 0);
        ApplyVisibility(p);
        FrameInvalidateLayout(p->m_frameId);
      }
      break;
    default:
      break;
  }
}

// The header at the top, the text view 2 units below it; in the list view
// the bar at its measured height with the map hint beside it and the list
// or the empty notice below.
void SkillsLayout(const Skills *p, const FrameLayoutRec *layout) {
  // Heights count upwards from the bottom, so r.y1 is the top edge and each placed part lowers it.
  // With a height of 400, a header of 12 leaves 388, the gap leaves 386, and a bar of 50 leaves
  // 336 for the list.
  float w = layout->clientWidth, h = layout->clientHeight;
  FrameRect r = {0, 0, w, h};
  if (uint32_t header = Child(p, GM_DECK_SKILLS_CHILD_HEADER)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, header, {w, h});
    FrameSetRect(header, {r.x0, r.y1 - size.y}, size);
    r.y1 -= size.y;
  }
  FrameMarginsShrink(SECTION_GAP, FRAME_MARGINS_TOP, &r);
  // The section takes everything below the header, overlapping the bar and list. That is fine
  // because ApplyVisibility never shows both views at once.
  if (uint32_t section = Child(p, GM_DECK_SKILLS_CHILD_SECTION))
    FrameSetRect(section, {r.x0, r.y0}, {r.x1 - r.x0, std::max(r.y1 - r.y0, 0.0f)});
  uint32_t bar = Child(p, GM_DECK_SKILLS_CHILD_BAR);
  float barHeight = 0;
  if (bar) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, bar, {w, r.y1 - r.y0});
    barHeight = size.y;
    // Centred across the pane: a bar 240 wide in a pane of 300 starts at x 30.
    FrameSetRect(bar, {r.x0 + (w - size.x) / 2, r.y1 - size.y}, size);
  }
  if (uint32_t hint = Child(p, GM_DECK_SKILLS_CHILD_MAP_HINT)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, hint, {w, r.y1 - r.y0});
    // The bar and the hint share one row, so the taller of the two decides how much the list
    // loses.
    barHeight = std::max(barHeight, size.y);
    FrameSetRect(hint, {r.x1 - size.x, r.y1 - size.y}, size);
  }
  // In a pane too low for the row the list shrinks to height 0 rather than getting a negative one.
  r.y1 = std::max(r.y0, r.y1 - barHeight);
  for (int32_t code : {GM_DECK_SKILLS_CHILD_LIST, GM_DECK_SKILLS_CHILD_EMPTY})
    if (uint32_t child = Child(p, code))
      FrameSetRect(child, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
}

// ---- Bar-skills section ----------------------------------------------------------------

struct BarList {
  // State of the text view. The agent is kept apart from the pane's own copy and follows it by
  // GM_DECK_MSG_SET_AGENT; 0 shows eight empty slots.
  uint32_t m_frameId;
  uint32_t agent;
};

// Builds the coded text of one slot: the skill's name in the label colour followed by its
// description, or the empty slot text, all wrapped in grey. The result belongs to out, so out must
// outlive its use.
const char16_t *SlotText(TextWordArray *out, uint32_t agent, uint32_t skill) {
  TextWordArray name, body;
  const char16_t *inner;
  if (skill) {
    const ConstSkill *s = ConstSkillGet(skill);
    TextAppendIdArgs(&name, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"<c=@Label>", 0u);
    TextAppendId(&name, s->name);
    const char16_t *coded = TextAppendIdArgs(&name, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u);
    // With an agent the description shows the numbers for that agent's rank; without one it shows
    // the range over the ranks.
    const char16_t *description =
        agent ? GmSkillGetDescriptionAtRank(skill, GmSkillGetAgentRank(skill, agent))
              : GmSkillGetDescriptionRange(skill);
    inner = TextEncodeIdArgsInto(&body, TEXT_SLOT, TEXT_PARAM_CODED_FIRST, coded,
                                 TEXT_PARAM_CODED_FIRST + 1, description, 0u);
  } else {
    inner = TextEncodeIdInto(&body, Svc().isChapter5Mission() ? TEXT_SLOT_EMPTY_CHAPTER_5
                                                              : TEXT_SLOT_EMPTY);
  }
  // The pieces are appended to out while name and body still exist, since both are local and inner
  // was built in body.
  out->Clear();
  TextAppendIdArgs(out, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"<c=#B0B0B0>", 0u);
  TextAppendCoded(out, inner);
  return TextAppendIdArgs(out, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u);
}

// Reads every slot again and updates its image and text. It ends with a new layout because a
// changed description can change the height of its row.
void BarListRefresh(BarList *b) {
  // The decrement happens in the test, so the loop runs from the last slot down to 0 without the
  // unsigned counter wrapping inside the body.
  for (uint32_t slot = CHAR_SKILL_HOTKEYS; slot-- > 0;) {
    uint32_t skill = 0, copy = 0;
    if (b->agent)
      Svc().barSlot(b->agent, slot, &skill, &copy);
    // An id beyond the table is shown as an empty slot, which keeps it away from ConstSkillGet in
    // SlotText.
    if (skill >= SKILLS)
      skill = 0;
    uint32_t image = FrameGetChild(b->m_frameId, GM_DECK_BAR_CHILD_IMAGE_FIRST + (int32_t)slot);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, b->agent);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
    // Declared outside the condition so that the text is still alive while the label handles the
    // message.
    TextWordArray text;
    if (uint32_t label = FrameGetChild(b->m_frameId, GM_DECK_BAR_CHILD_TEXT_FIRST + (int32_t)slot))
      FrameSendMessage(label, CTLML_MSG_SET_CODED_TEXT, (void *)SlotText(&text, b->agent, skill),
                       nullptr);
  }
  FrameInvalidateLayout(b->m_frameId);
}

struct BarMetrics {
  float icon, gap, rowGap;
};

// All sizes follow the frame's font. A font height of 12 gives icons of 40, a gap of 3 beside them
// and 12 between rows.
BarMetrics Metrics(uint32_t frame) {
  float font = FrameGetFontHeight(frame);
  return {3 * font + 4, font / 4, font};
}

// The rows' heights for width w; returns their sum with the gaps.
float BarRows(uint32_t frame, float w, float heights[CHAR_SKILL_HOTKEYS]) {
  // Each row is as tall as its icon or its wrapped text, whichever is more. For a width of 300 and
  // a font of 12 the text gets 257; eight rows of 40 with seven gaps of 12 add up to 404.
  BarMetrics m = Metrics(frame);
  float textWidth = std::max(w - m.icon - m.gap, 0.0f);
  float total = 0;
  for (uint32_t slot = 0; slot < CHAR_SKILL_HOTKEYS; ++slot) {
    FramePoint size = {0, 0};
    if (uint32_t label = FrameGetChild(frame, GM_DECK_BAR_CHILD_TEXT_FIRST + (int32_t)slot))
      FrameMeasure(&size, label, {textWidth, 0});
    heights[slot] = std::max(m.icon, size.y);
    total += heights[slot] + (slot ? m.rowGap : 0);
  }
  return total;
}

// Places the rows from the top down, using the same BarRows as the measure step so that the two
// agree. In a frame 404 high with rows of 40 and gaps of 12, row 0 spans 364 to 404 and row 7 ends
// at 0.
void BarListLayout(uint32_t frame, const FrameLayoutRec *layout) {
  BarMetrics m = Metrics(frame);
  float heights[CHAR_SKILL_HOTKEYS];
  BarRows(frame, layout->clientWidth, heights);
  float top = layout->clientHeight;
  float textWidth = std::max(layout->clientWidth - m.icon - m.gap, 0.0f);
  for (uint32_t slot = 0; slot < CHAR_SKILL_HOTKEYS; ++slot) {
    float rowTop = top;
    if (uint32_t image = FrameGetChild(frame, GM_DECK_BAR_CHILD_IMAGE_FIRST + (int32_t)slot))
      FrameSetRect(image, {0, rowTop - m.icon}, {m.icon, m.icon});
    if (uint32_t label = FrameGetChild(frame, GM_DECK_BAR_CHILD_TEXT_FIRST + (int32_t)slot))
      FrameSetRect(label, {m.icon + m.gap, rowTop - heights[slot]}, {textWidth, heights[slot]});
    top -= heights[slot] + m.rowGap;
  }
}

// ---- Header toggle ---------------------------------------------------------------------

HFrameImageList s_imageList;

}  // namespace

// Window proc of the pane. Creation makes the record and lets the default proc run before the
// children are built; later messages are routed by the record, and without one they fall back to
// the default proc.
int32_t GmDeckSkillsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
    Skills *p = CtlRecordCreate<Skills>(hdr);
    int32_t result = FrameDefProc(hdr, param, extra);
    if (p) {
      *p = {frame, 0, {}, false};
      SkillsCreate(p);
    }
    return result;
  }
  Skills *p = CtlRecordGet<Skills>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    // The record is freed here, so p must not be used afterwards; the default proc still gets the
    // message below.
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Skills>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        SkillsNotify(p, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        SkillsLayout(p, (const FrameLayoutRec *)param);
      return 1;
    case GM_DECK_MSG_SET_AGENT:
      SetAgent(p, (uint32_t)(uintptr_t)param);
      return 1;
    case MSG_PROFESSIONS_SET:
    case MSG_SKILL_COPIES:
    case MSG_SKILL_BAR:
    case MSG_SKILL_UNLOCKED:
    case MSG_SKILL_LOCKED:
    case MSG_ACCOUNT_UNLOCK:
    case MSG_ACCOUNT_UNLOCKS:
    case PREF_MSG_FLAG:
    case MSG_SEALED_SEED:
    case UI_MSG_SEALED_DECK_REQUEST:
      SkillsUiMessage(p, hdr->msgId, param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Window proc of the text view. It holds one image and one text child for each slot and rebuilds
// all of them when the agent, its attributes, bar or titles, or the concise preference change.
int32_t GmDeckBarListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
    BarList *b = CtlRecordCreate<BarList>(hdr);
    int32_t result = FrameDefProc(hdr, param, extra);
    if (!b)
      return result;
    *b = {frame, 0};
    for (uint32_t slot = 0; slot < CHAR_SKILL_HOTKEYS; ++slot) {
      FrameCreate(frame, STYLE_IMAGE, GM_DECK_BAR_CHILD_IMAGE_FIRST + (int32_t)slot,
                  GmCtlSkillImageProc, nullptr, nullptr);
      FrameCreate(frame, 0, GM_DECK_BAR_CHILD_TEXT_FIRST + (int32_t)slot, CtlTextMlProc, nullptr,
                  nullptr);
    }
    for (uint32_t msg : std::initializer_list<uint32_t>{MSG_ATTRIB_VALUES, MSG_SKILL_BAR, MSG_TITLES, (uint32_t)PREF_MSG_FLAG})
      FrameRegisterMessage(frame, msg);
    // Fills the slots at once with agent 0, so they show the empty text until an agent is set.
    BarListRefresh(b);
    return result;
  }
  BarList *b = CtlRecordGet<BarList>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<BarList>(hdr);
      break;
    case GM_DECK_MSG_SET_AGENT:
      b->agent = (uint32_t)(uintptr_t)param;
      BarListRefresh(b);
      return 1;
    case MSG_ATTRIB_VALUES:
    case MSG_SKILL_BAR:
      // These messages name their agent in word 0. MSG_TITLES below is not matched against an
      // agent and always refreshes.
      if (param && Word(param, 0) == b->agent)
        BarListRefresh(b);
      return 1;
    case MSG_TITLES:
      BarListRefresh(b);
      return 1;
    case PREF_MSG_FLAG:
      if (param && Word(param, 0) == PREF_CONCISE)
        BarListRefresh(b);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // Link 1 in any slot's text opens the list view. Setting the preference is enough, since the
      // pane listens for the change.
      if (rec && rec->childCode >= GM_DECK_BAR_CHILD_TEXT_FIRST &&
          rec->notifyId == LINK_CLICKED && (uintptr_t)rec->a == 1)
        Svc().prefSetFlag(PREF_LIST_VIEW, 1);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        BarListLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    // Accepts the width offered and asks for the height the rows need at that width, so the text
    // must be measured before the height is known.
    case FRAME_MSG_MEASURE: {
      auto *measure = (const FrameMeasureRec *)param;
      if (measure && measure->desired) {
        float heights[CHAR_SKILL_HOTKEYS];
        *measure->desired = {measure->availWidth, BarRows(frame, measure->availWidth, heights)};
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// A button with its own pictures: it builds on UiCtlBtnProc, which keeps the checked state, and
// replaces the size and the drawing.
int32_t GmDeckHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      if (query->style)
        *query->style |= HEADER_STYLE;
      return CtlClassQuery(hdr, param, extra, UiCtlBtnProc);
    }
    // The image list belongs to the window class and is shared by all headers. It is made once
    // here and released at class shutdown, where the handle is cleared so that a later init passes
    // its assertion.
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_imageList, "!s_imageList");
      s_imageList = UiCtlCreateImageList(2, UI_CTL_TEX_OP, 18, Coord2u(64, 12), Coord2u(64, 64),
                                         HEADER_ART, HEADER_PICTURES);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(s_imageList, "s_imageList");
      HandleCloseSafe(s_imageList);
      s_imageList = nullptr;
      break;
    case FRAME_MSG_CONTENT_REQUEST:
    case FRAME_MSG_GET_INSETS:
      return 1;
    // The picture depends on the mouse, so it has to be drawn again when the mouse enters or
    // leaves.
    case FRAME_MSG_MOUSE_OVER:
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & (1u << HEADER_LAYER)) && s_imageList) {
        // Pictures 0 and 1 are unchecked, 2 and 3 checked, and the odd one of each pair is for the
        // mouse over it. Checked without the mouse gives 3 - 1 - 0 = 2; unchecked with it gives 3
        // - 0 - 2 = 1.
        uint32_t picture = 3 - (FrameIsMouseOver(frame) ? 0 : 1) -
                           (CtlBtnIsChecked(frame) ? 0 : 2);
        FrameRect rect = draw->frameRect;
        rect.y1 = std::max(rect.y0, rect.y1 - HEADER_SHORTEN);
        FrameContentAddImage(frame, rect, s_imageList, picture, HEADER_LAYER, nullptr);
      }
      break;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (const FrameMeasureRec *)param;
      if (measure && measure->desired) {
        *measure->desired = {HEADER_WIDTH, HEADER_HEIGHT};
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
