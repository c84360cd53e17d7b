// The deck builder's main window, its attribute pane, the skills it lists
// and its seams.
#include "yv/ui/game/gmskdeck.h"

#include <algorithm>
#include <initializer_list>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/comm/commcli.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/gmskchoice_internal.h"
#include "yv/ui/game/gmskdeck_internal.h"
#include "yv/ui/game/gmview.h"

namespace {

enum : uint32_t {
  MSG_SECONDARY_BITS = 0x1000004d,   // {agent, bits}
  MSG_PROFESSIONS_SET = 0x1000004e,  // {agent, primary, secondary}
  MSG_ATTRIB_POINTS = 0x1000002e,    // {agent, ...}
  MSG_ATTRIB_CHANGED = 0x1000002f,   // {agent, ...}

  CONTROL_SET_AGENT = 70,
  NOTIFY_CHOSEN = 6,

  PREF_ATTRIB_OPEN = 11,
  PREF_ATTRIB_SEEN = 49,

  STYLE_ATTRIB_LIST = 0x1300,
  STYLE_GROUP_HEADER = 0x300,
  STYLE_HINT = 0x300,

  TEXT_NONE = 3,
  TEXT_ATTRIB_POINTS = 57737,
  TEXT_LABEL = 44161,
  TEXT_PAIR = 44162,
  TEXT_HERO_CHOOSABLE = 10,
  TEXT_HERO_FIXED = 11,
  TEXT_TITLE = 35886,
  TEXT_TITLE_CHAPTER_5 = 78942,
  TEXT_TITLE_AGENT = 51772,
  LABEL_COLOR = 0xFFFFEAB8,
  LABEL_LAYOUT = 16,
  TEXT_STYLE_LABEL = 8,

  // Bits 0 to 10. Used in place of the agent's own bits when the agent is an active hero.
  ALL_PROFESSIONS = 0x7FF,
  ALTERNATIVE_FLAG = 0x40000,
  ALTERNATIVE_TYPE = 4,
  SKILL_FLAG_NO_ALTERNATIVE = 0x400000,
  SKILL_FLAG_ELITE = 0x4,
  HERO_EXCLUDED_FLAGS = 0x2080000,
  SEALED_SHOW_ALL_LIMIT = 1000,
};
constexpr float ROSTER_GAP = 3.0f;
constexpr float LABEL_GAP = 5.0f;
constexpr float TEMPLATE_GAP = 10.0f;
// Keeps the chooser's width above zero when the label and the template control use up the row.
constexpr float CHOOSER_MIN = 0.000001f;
constexpr float ATTRIB_GAP = 6.0f;

const GmDeckServices &Svc() {
  return GmDeckSvc();
}

void Send(uint32_t frame, uint32_t msg, uintptr_t value) {
  if (frame)
    FrameSendMessage(frame, msg, (void *)value, nullptr);
}

// Reads one 32-bit word of a message's parameter block. Callers check param for null first; for
// the messages handled here word 0 is the agent or the preference.
uint32_t Word(const void *param, uint32_t index) {
  return ((const uint32_t *)param)[index];
}

// A missing or hidden frame measures 0 by 0. The layouts rely on this to close the space of absent
// children without a special case for each.
FramePoint Measure(uint32_t frame, FramePoint avail) {
  FramePoint size = {0, 0};
  if (frame && FrameIsShown(frame))
    FrameMeasure(&size, frame, avail);
  return size;
}

// ---- Attribute pane ------------------------------------------------------------------

struct Attrib {
  uint32_t m_frameId;
  // 0 stands for no agent; the header then shows TEXT_NONE instead of points.
  uint32_t agent;
};

// Builds the header text from the current agent's points. Called at creation, on a change of
// agent, and when a points or attribute message names this agent.
void AttribRefreshHeader(Attrib *a) {
  uint32_t header = FrameGetChild(a->m_frameId, GM_DECK_ATTRIB_CHILD_HEADER);
  if (!header)
    return;
  // A negative number of available points is shown as 0, so -3 reads as 0, while the total is
  // passed on as it is. The argument list is pairs of key and value, and the final 0u ends it.
  const char16_t *text =
      a->agent ? TextEncodeIdArgs(TEXT_ATTRIB_POINTS, TEXT_PARAM_NUM_FIRST,
                                  (uint32_t)std::max(Svc().attribPointsAvail(a->agent), 0),
                                  TEXT_PARAM_NUM_FIRST + 1, Svc().attribPointsTotal(a->agent), 0u)
               : TextEncodeId(TEXT_NONE);
  FrameSendMessage(header, UI_GROUP_MSG_SET_NAME, (void *)text, nullptr);
}

// The saved preference decides whether the pane starts open. List and header are both set from the
// same value, so that they agree from the start.
void AttribCreate(Attrib *a) {
  uint32_t frame = a->m_frameId;
  bool open = Svc().prefFlag(PREF_ATTRIB_OPEN) != 0;
  if (FrameProc proc = GmDeckControls().attribList) {
    uint32_t list = FrameCreate(frame, STYLE_ATTRIB_LIST, GM_DECK_ATTRIB_CHILD_LIST, proc, nullptr,
                                nullptr);
    if (list)
      FrameShow(list, open);
  }
  uint32_t header = FrameCreate(frame, STYLE_GROUP_HEADER, GM_DECK_ATTRIB_CHILD_HEADER,
                                UiCtlGroupHeaderProc, (void *)TextEncodeId(TEXT_NONE), nullptr);
  Send(header, UI_GROUP_MSG_SET_OPEN, open ? 1 : 0);
  // No agent is set yet, so this shows TEXT_NONE; the points appear once GM_DECK_MSG_SET_AGENT
  // arrives.
  AttribRefreshHeader(a);
  for (uint32_t msg : std::initializer_list<uint32_t>{MSG_ATTRIB_POINTS, MSG_ATTRIB_CHANGED, (uint32_t)PREF_MSG_FLAG})
    FrameRegisterMessage(frame, msg);
}

// Places the header first and the list in what is left: FrameMarginsPlace takes the room it uses
// off r, so swapping the two calls would swap their places.
void AttribLayout(uint32_t frame, const FrameLayoutRec *layout) {
  FrameRect r = {0, 0, layout->clientWidth, layout->clientHeight};
  if (uint32_t header = FrameGetChild(frame, GM_DECK_ATTRIB_CHILD_HEADER))
    FrameMarginsPlace(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &r, nullptr);
  uint32_t list = FrameGetChild(frame, GM_DECK_ATTRIB_CHILD_LIST);
  if (list && FrameIsShown(list))
    FrameMarginsPlace(list, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_HEIGHT, &r,
                      nullptr);
}

// The width is the larger of the two and the height their sum: a header of 200 by 20 over a list
// of 180 by 100 asks for 200 by 120. A hidden list adds nothing, so the closed pane is just its
// header.
void AttribMeasure(uint32_t frame, const FrameMeasureRec *measure) {
  FramePoint avail = {measure->availWidth, measure->availHeight};
  FramePoint header = Measure(FrameGetChild(frame, GM_DECK_ATTRIB_CHILD_HEADER), avail);
  FramePoint list = Measure(FrameGetChild(frame, GM_DECK_ATTRIB_CHILD_LIST), avail);
  *measure->desired = {std::max(header.x, list.x), header.y + list.y};
}

// ---- Main window ------------------------------------------------------------------------

struct Deck {
  uint32_t m_frameId;
  // The agent whose skills and attributes are shown, 0 for none. SetAgent is the way to change it,
  // since the children and other windows have to be told as well.
  uint32_t agent;
};

// The entry text of profession q on the chooser of primary p.
const char16_t *ProfessionEntry(uint32_t p, uint32_t q) {
  const GmDeckServices &svc = Svc();
  // With a q the entry reads as a pair of names, with q 0 as the primary alone, and with both 0 as
  // TEXT_NONE.
  if (q)
    return TextEncodeIdArgs(TEXT_PAIR, TEXT_PARAM_CODED_FIRST, TextEncodeId(svc.professionName(p)),
                            TEXT_PARAM_CODED_FIRST + 1, TextEncodeId(svc.professionName(q)), 0u);
  return TextEncodeId(p ? svc.professionName(p) : (uint32_t)TEXT_NONE);
}

// Rebuilds the chooser of secondary professions from scratch. Called on a change of agent and
// whenever the server's profession messages name the shown agent.
void FillProfessions(Deck *d) {
  const GmDeckServices &svc = Svc();
  uint32_t chooser = FrameGetChild(d->m_frameId, GM_DECK_CHILD_PROFESSION);
  if (!chooser)
    return;
  CtlDropListClear(chooser);
  if (!d->agent) {
    FrameEnable(chooser, false);
    return;
  }
  uint32_t p = svc.primaryProfession(d->agent);
  uint32_t s = svc.secondaryProfession(d->agent);
  // The professions come from the server.
  if (p == s && p)
    LogMsgA(2, "deck builder: agent %u has profession %u twice", d->agent, p);
  const CharCliHero *hero = svc.activeHeroByAgent(d->agent);
  // Heroes are not held to the secondary profession bits that limit other agents.
  uint32_t allowed = hero ? (uint32_t)ALL_PROFESSIONS : svc.secondaryProfessionBits(d->agent);
  uint32_t heroText = 0;
  if (hero) {
    const CharCliHeroPoolEntry *data = svc.heroData(hero->hero);
    ASSERT_MSG(data, "heroData");
    // Only known hero data with no flags gives the fixed text; missing data gives the choosable
    // one.
    heroText = data && !data->flags ? TEXT_HERO_FIXED : TEXT_HERO_CHOOSABLE;
  }
  int32_t selected = -1;
  uint32_t count = 0;
  for (uint32_t q = 0; q < CHAR_PROFESSIONS; ++q) {
    // The current secondary is listed even if it is not allowed; otherwise 0, the primary and
    // professions without their bit are left out. With p 1, s 3 and bits 2, 3 and 5 allowed, the
    // entries are 2, 3 and 5, and selected becomes 1.
    if (q != s && (!q || q == p || !(allowed & (1u << q))))
      continue;
    const char16_t *text = ProfessionEntry(p, q);
    if (heroText)
      text = TextConcatId(text, heroText);
    // The profession is stored as the item's data, because skipped professions make the index
    // differ from it.
    CtlDropListAddItem(chooser, text, q);
    if (q == s)
      selected = (int32_t)count;
    ++count;
  }
  // Can only happen when s is not below CHAR_PROFESSIONS, since the loop keeps the entry equal to
  // s. The list is then left without a selection.
  if (selected < 0)
    LogMsgA(2, "deck builder: agent %u has secondary profession %u", d->agent, s);
  else
    CtlDropListSetSelection(chooser, (uint32_t)selected);
  // The secondary can be changed in an outpost only, and a list of one entry offers no choice.
  FrameEnable(chooser, svc.mapKind() == GM_DECK_MAP_OUTPOST && count > 1);
}

// The agent is carried in the pointer argument itself, unlike the profession and attribute
// messages, whose param points to words.
void Broadcast(uint32_t msg, uint32_t agent) {
  FrameBroadcastMessage(msg, (void *)(uintptr_t)agent, nullptr);
}

// Switches the whole window to another agent. Creation, the roster's notification and
// GM_DECK_MSG_SET_AGENT all come through here, so children, chooser, title and listeners change
// together.
void SetAgent(Deck *d, uint32_t agent) {
  // Choosing the same agent again must not reset the panes or repeat the broadcast.
  if (agent == d->agent)
    return;
  uint32_t frame = d->m_frameId;
  // Set before anything is told of the change, because FillProfessions reads it from the record.
  d->agent = agent;
  for (int32_t code : {GM_DECK_CHILD_ATTRIB, GM_DECK_CHILD_SKILLS, GM_DECK_CHILD_TEMPLATE})
    Send(FrameGetChild(frame, code), GM_DECK_MSG_SET_AGENT, agent);
  FillProfessions(d);
  const char16_t *title =
      TextEncodeId(Svc().isChapter5Mission() ? TEXT_TITLE_CHAPTER_5 : TEXT_TITLE);
  uint32_t roster = FrameGetChild(frame, GM_DECK_CHILD_ROSTER);
  // The agent's name is added to the title only when the roster is on show, that is, when there
  // are several agents to tell apart.
  if (agent && roster && FrameIsShown(roster))
    title = TextEncodeIdArgs(TEXT_TITLE_AGENT, TEXT_PARAM_CODED_FIRST, title,
                             TEXT_PARAM_CODED_FIRST + 1, Svc().agentName(agent), 0u);
  FrameSetTitle(frame, title);
  // Sent last, when the window's own panes already hold the new agent and a listener that asks
  // back gets the same one.
  Broadcast(UI_MSG_DECK_AGENT, agent);
}

// Makes the children, hides those a chapter 5 mission does not use, settles on a first agent and
// only then calls SetAgent. The record is optional; its first word is the wanted agent.
void DeckCreate(Deck *d, const uint32_t *record) {
  const GmDeckServices &svc = Svc();
  const GmDeckControlProcs &procs = GmDeckControls();
  uint32_t frame = d->m_frameId;
  FrameSetMouseFlags(frame, MOUSE_FLAG_DROP, 0);
  FrameCreate(frame, 0, GM_DECK_CHILD_ATTRIB, GmDeckAttribProc, nullptr, nullptr);
  FrameCreate(frame, 0, GM_DECK_CHILD_PROFESSION, UiCtlDropListProc, nullptr, nullptr);
  FrameCreate(frame, STYLE_HINT, GM_DECK_CHILD_HINT, UiCtlHintProc, nullptr, nullptr);
  if (uint32_t label = FrameCreate(frame, 0, GM_DECK_CHILD_LABEL, CtlTextProc,
                                   (void *)TextEncodeId(TEXT_LABEL), nullptr)) {
    CtlTextSetColor(label, LABEL_COLOR);
    CtlTextSetLayoutParam(label, LABEL_LAYOUT);
    FrameSetTextStyle(label, TEXT_STYLE_LABEL);
  }
  // The roster and the template control exist only if a procedure is installed for them, so the
  // rest of the code must expect FrameGetChild to return 0 for either.
  if (procs.heroRoster)
    FrameCreate(frame, 0, GM_DECK_CHILD_ROSTER, procs.heroRoster, nullptr, nullptr);
  FrameCreate(frame, 0, GM_DECK_CHILD_SKILLS, GmDeckSkillsProc, nullptr, nullptr);
  if (procs.templateControl)
    FrameCreate(frame, 0, GM_DECK_CHILD_TEMPLATE, procs.templateControl, nullptr, nullptr);
  // Leaves only the skills pane visible. This comes before the agent is chosen, because the checks
  // for a visible roster and attribute pane below and in SetAgent depend on it.
  if (svc.isChapter5Mission())
    for (int32_t code : {GM_DECK_CHILD_ATTRIB, GM_DECK_CHILD_PROFESSION, GM_DECK_CHILD_TEMPLATE,
                         GM_DECK_CHILD_HINT, GM_DECK_CHILD_LABEL, GM_DECK_CHILD_ROSTER})
      if (uint32_t child = FrameGetChild(frame, code))
        FrameShow(child, false);
  uint32_t agent = record ? record[0] : 0;
  if (uint32_t roster = FrameGetChild(frame, GM_DECK_CHILD_ROSTER)) {
    // The wanted agent is offered to the roster, which then has the last word: its selection is
    // read back, so roster and window cannot start out on different agents.
    if (agent)
      Send(roster, POSSE_MSG_SELECT, agent);
    // Cleared so that a roster that gives no answer leads to the controlled agent below.
    agent = 0;
    FrameSendMessage(roster, POSSE_MSG_GET_SELECTED, nullptr, &agent);
  }
  if (!agent)
    agent = svc.controlledAgent();
  uint32_t attrib = FrameGetChild(frame, GM_DECK_CHILD_ATTRIB);
  // The flag is cleared only if the pane is really visible, not in a chapter 5 mission where it
  // was hidden above.
  if (attrib && FrameIsShown(attrib))
    svc.prefSetFlag(PREF_ATTRIB_SEEN, 0);
  for (uint32_t msg : std::initializer_list<uint32_t>{MSG_SECONDARY_BITS, MSG_PROFESSIONS_SET, UI_MSG_DECK_AGENT_QUERY})
    FrameRegisterMessage(frame, msg);
  // Has to be last: it sends the agent to the children by code, and the record still holds 0, so a
  // real agent gets past the check for no change.
  SetAgent(d, agent);
}

// True for a skill drag whose source type is anything but CHAR_SKILL_HOTKEYS. Drags of another
// kind or without data are refused before the data is read.
bool IsBarDrag(const FrameDragMsg *drag) {
  if (drag->type != GM_CTL_SKILL_DRAG_TYPE || !drag->data)
    return false;
  auto *data = (const GmCtlSkillDragData *)drag->data;
  return data->type != CHAR_SKILL_HOTKEYS;
}

// Handles a choice in the profession chooser or the roster. A new secondary is only requested
// here; the chooser is refilled when the profession messages come in.
void DeckNotify(Deck *d, const FrameNotifyRec *rec) {
  if (rec->notifyId != NOTIFY_CHOSEN)
    return;
  if (rec->childCode == GM_DECK_CHILD_PROFESSION) {
    int32_t index = CtlDropListGetSelection(rec->childId);
    // Uses the item's data, not the index: in a list of professions 2, 3 and 5, index 2 means
    // profession 5.
    if (index >= 0 && d->agent)
      Svc().setSecondaryProfession(d->agent, CtlDropListGetItemData(rec->childId, (uint32_t)index));
  } else if (rec->childCode == GM_DECK_CHILD_ROSTER) {
    SetAgent(d, (uint32_t)(uintptr_t)rec->a);
  }
}

// The roster and the hint share the first band; the label, the chooser and
// the template control the next, centred on its middle line; the attribute
// pane follows and the skills pane takes the rest.
void DeckLayout(uint32_t frame, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  // The space still free. Each band is cut from r.y1 downwards, since the first band lies at the
  // high end of y, and whatever is left goes to the skills pane.
  FrameRect r = {0, 0, w, h};
  FramePoint avail = {w, h};
  uint32_t roster = FrameGetChild(frame, GM_DECK_CHILD_ROSTER);
  uint32_t hint = FrameGetChild(frame, GM_DECK_CHILD_HINT);
  FramePoint rosterSize = Measure(roster, avail);
  float band = rosterSize.y;
  if (roster && FrameIsShown(roster))
    FrameSetRect(roster, {0, r.y1 - rosterSize.y}, rosterSize);
  if (hint && FrameIsShown(hint)) {
    // The hint starts after the roster and takes the remaining width: beside a roster 200 wide in
    // a window of 600 it starts at 203 and is 397 wide. Without a roster it starts at 0.
    float x = rosterSize.x ? rosterSize.x + ROSTER_GAP : 0;
    FramePoint hintSize = Measure(hint, {std::max(w - x, 0.0f), h});
    // The taller of the two sets the band's height; both hang from its upper edge.
    band = std::max(band, hintSize.y);
    FrameSetRect(hint, {x, r.y1 - hintSize.y}, {std::max(w - x, 0.0f), hintSize.y});
  }
  r.y1 -= band;
  uint32_t label = FrameGetChild(frame, GM_DECK_CHILD_LABEL);
  uint32_t chooser = FrameGetChild(frame, GM_DECK_CHILD_PROFESSION);
  uint32_t templ = FrameGetChild(frame, GM_DECK_CHILD_TEMPLATE);
  FramePoint labelSize = Measure(label, avail);
  FramePoint templSize = Measure(templ, avail);
  // The chooser gets what the row has left. With a width of 600, a label of 80 and a template
  // control of 120, that is 600 - 80 - 120 - 5 - 10 = 385.
  float chooserWidth = std::max(w - labelSize.x - templSize.x - LABEL_GAP - TEMPLATE_GAP, CHOOSER_MIN);
  // Measured only now, because its width is known only after the label and the template control
  // have been measured.
  FramePoint chooserSize = Measure(chooser, {chooserWidth, h});
  float row = std::max({labelSize.y, templSize.y, chooserSize.y});
  // With r.y1 at 400 and a row of 30 the middle is 385, so a label 20 high is placed from 375 to
  // 395.
  float middle = r.y1 - row / 2;
  if (label && FrameIsShown(label))
    FrameSetRect(label, {0, middle - labelSize.y / 2}, labelSize);
  if (chooser && FrameIsShown(chooser))
    FrameSetRect(chooser, {labelSize.x + LABEL_GAP, middle - chooserSize.y / 2},
                 {chooserWidth, chooserSize.y});
  if (templ && FrameIsShown(templ))
    FrameSetRect(templ, {w - templSize.x, middle - templSize.y / 2}, templSize);
  r.y1 -= row;
  uint32_t attrib = FrameGetChild(frame, GM_DECK_CHILD_ATTRIB);
  if (attrib && FrameIsShown(attrib)) {
    // Inside the condition, so that a hidden attribute pane leaves no gap above the skills.
    FrameMarginsShrink(ATTRIB_GAP, FRAME_MARGINS_TOP, &r);
    FrameMarginsPlace(attrib, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &r, nullptr);
  }
  // Comes last because it fills all that the other bands have left in r.
  if (uint32_t skills = FrameGetChild(frame, GM_DECK_CHILD_SKILLS))
    FrameMarginsPlace(skills, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
}

// ---- Services ----------------------------------------------------------------------

const GmDeckServices DEFAULT_SERVICES = {
    // Where play happens and the controlled character: as the game view
    // hears them.
    .controlledAgent = [] { return GmViewSvc().controlledAgent(); },
    .agentName = CharCliAgentGetName,
    .primaryProfession = CharCliAgentGetPrimaryProfession,
    .secondaryProfession = CharCliAgentGetSecondaryProfession,
    .secondaryProfessionBits = CharCliAgentGetSecondaryProfessionBits,
    .setSecondaryProfession = CharCliSetSecondaryProfession,
    .professionName = ConstCharGetProfessionName,
    .enumActiveHeroes = CharCliHeroEnumActive,
    .activeHeroByAgent = CharCliHeroGetActiveByAgent,
    .heroData = CharCliHeroGetData,
    .attribPointsAvail = CharCliAttribGetPointsAvail,
    .attribPointsTotal = CharCliAttribGetPointsTotal,
    .barSlot = CharCliSkillBarGetSlot,
    .enumUnlocked = CharCliSkillEnumUnlocked,
    .skillUnlocks = AccountCliGetSkillUnlocks,
    .missionId = [] { return GmViewSvc().missionId(); },
    .missionFlags = [] { return GmViewSvc().missionFlags(); },
    .missionType = [] { return GmViewSvc().missionType(); },
    .mapKind = [] { return GmViewSvc().mapKind(); },
    .isChapter5Mission = [] { return GmViewSvc().missionChapter() == 5; },
    .prefFlag = [](uint32_t pref) { return GmViewSvc().prefFlag(pref); },
    .prefSetFlag = PrefSetFlag,
    .prefValue = PrefGetValue,
    .displayCodedText = CommCliDisplayCodedText,
    .skill = ConstSkillGet,
    .isSealedDeckMap = ConstSealedDeckIsDeckMap,
    .buildSealedDeck = ConstSealedDeckBuild,
};
// Never null: GmDeckSetServices falls back to the defaults. The code asks for it through GmDeckSvc
// each time, so a new table takes effect at the next call.
const GmDeckServices *s_services = &DEFAULT_SERVICES;

// The attribute list and the template control are windows above this one:
// start-up installs them; without them those children are left out.
const GmDeckControlProcs DEFAULT_CONTROLS = {GmSkillBarProc, GmPosseRosterProc, nullptr, nullptr};
const GmDeckControlProcs *s_controls = &DEFAULT_CONTROLS;

// The skill listed for skill id in the alternative-skill mode.
uint32_t Listed(uint32_t skill, bool alternative) {
  if (!alternative)
    return skill;
  const ConstSkill *s = Svc().skill(skill);
  // A linkedSkill equal to SKILLS means there is none. Such a skill, or one with the
  // no-alternative flag, is listed as itself.
  return s->linkedSkill != SKILLS && !(s->flags & SKILL_FLAG_NO_ALTERNATIVE) ? s->linkedSkill
                                                                               : skill;
}

// The bound to check before an id is used to look up a skill; 0 means no skill.
bool IsSkill(uint32_t skill) {
  return skill && skill < SKILLS;
}

}  // namespace

// ---- Shared inside the deck builder ------------------------------------------------

const GmDeckControlProcs &GmDeckControls() {
  return *s_controls;
}

// Either the mission's flag or its type is enough to switch the mode on.
bool GmDeckAlternativeMode() {
  return (Svc().missionFlags() & ALTERNATIVE_FLAG) || Svc().missionType() == ALTERNATIVE_TYPE;
}

uint32_t GmDeckListedSkill(uint32_t skill) {
  return Listed(skill, GmDeckAlternativeMode());
}

// Appends the skills the agent can choose from; the array is not cleared first. The source is, in
// this order: the bar in a chapter 5 mission, the sealed deck or the unlocked skills for the
// controlled character, and the account's unlocks for an active hero. Any other agent adds
// nothing.
void GmDeckFillSkills(uint32_t agent, const GmDeckSealedDeck &sealed, TArray<uint32_t> *skills) {
  const GmDeckServices &svc = Svc();
  bool alternative = GmDeckAlternativeMode();
  // The id is checked twice: before the lookup in Listed, and again after it, because the linked
  // skill comes from the data and may itself be out of range.
  auto add = [&](uint32_t skill) {
    if (!IsSkill(skill))
      return;
    uint32_t listed = Listed(skill, alternative);
    if (IsSkill(listed))
      skills->Add(listed);
  };
  // Agent 0 never counts as the controlled character, even if the service returns 0 too.
  bool controlled = agent && agent == svc.controlledAgent();
  const CharCliHero *hero = controlled ? nullptr : svc.activeHeroByAgent(agent);
  if (svc.isChapter5Mission()) {
    // Goes from the last slot down to 0. The decrement in the condition lets the unsigned counter
    // stop after slot 0 without wrapping inside the loop.
    for (uint32_t slot = CHAR_SKILL_HOTKEYS; slot-- > 0;) {
      uint32_t skill = 0, copy = 0;
      svc.barSlot(agent, slot, &skill, &copy);
      add(skill);
    }
  } else if (controlled && sealed.seed) {
    TArray<uint32_t> deck(64);
    // The deck is built for all professions and filtered below, so the same seed and count can
    // serve both the full and the filtered list.
    svc.buildSealedDeck(&deck, sealed.seed, sealed.count, SEALED_DECK_ALL_PROFESSIONS, false);
    uint32_t p = svc.primaryProfession(agent), s = svc.secondaryProfession(agent);
    // Showing everything is honoured up to 1000 cards; a deck of 1001 is filtered by profession
    // despite the setting.
    bool all = sealed.showAll && deck.Count() <= SEALED_SHOW_ALL_LIMIT;
    for (uint32_t i = 0; i < deck.Count(); ++i) {
      uint32_t skill = deck[i];
      if (!IsSkill(skill))
        continue;
      const ConstSkill *k = svc.skill(skill);
      // Skills of profession 0 belong to everyone and are never foreign.
      bool foreign = k->profession != 0 && k->profession != p && k->profession != s;
      // Elite skills of the secondary profession are left out. The comparison with p keeps elites
      // of the primary when both professions are the same.
      bool eliteSecondary = k->profession == s && k->profession != p && s &&
                            (k->flags & SKILL_FLAG_ELITE);
      if (!all && (foreign || eliteSecondary))
        continue;
      add(skill);
    }
  } else if (controlled) {
    uint32_t cursor = 0, skill = 0, copies = 0;
    while (svc.enumUnlocked(&cursor, &skill, &copies))
      for (uint32_t c = 0; c < copies; ++c)
        add(skill);
  } else if (hero) {
    uint32_t p = svc.primaryProfession(agent), s = svc.secondaryProfession(agent);
    const CBitArray &unlocks = svc.skillUnlocks();
    // Walks the set bits in ascending order, so hero skills come out sorted by id. A negative
    // result ends the walk, and the bound on SKILLS keeps extra bits in the array from reaching
    // the skill lookup.
    for (int32_t bit = GmSkChoiceNextSet(unlocks, 0); bit >= 0 && (uint32_t)bit < SKILLS;
         bit = GmSkChoiceNextSet(unlocks, (uint32_t)bit + 1)) {
      const ConstSkill *k = svc.skill((uint32_t)bit);
      // A hero gets common skills and those of its two professions, except skills tied to a title
      // and those with an excluded flag.
      if ((k->profession == 0 || k->profession == p || k->profession == s) &&
          k->title == SKILL_TITLE_NONE && !(k->flags & HERO_EXCLUDED_FLAGS))
        add((uint32_t)bit);
    }
  } else if (agent) {
    // Heroes come and go with the server's party notices: a bar's agent
    // may have left by the time its deck builder opens.
    LogMsgA(2, "deck builder: agent %u is neither the character nor an active hero", agent);
  }
}

// The slot of the agent's saved list position: 0 for the controlled
// character, 1 to 7 for the active heroes in their order; -1 for none.
int32_t GmDeckStateSlot(uint32_t agent) {
  const GmDeckServices &svc = Svc();
  if (!agent)
    return -1;
  if (agent == svc.controlledAgent())
    return 0;
  uint32_t cursor = 0;
  int32_t slot = 1;
  while (const CharCliHero *hero = svc.enumActiveHeroes(&cursor)) {
    // Slots must stay below GM_DECK_STATES, so a hero further down the list gets -1 like an
    // unknown agent.
    if (slot >= (int32_t)GM_DECK_STATES)
      break;
    if (hero->agent == agent)
      return slot;
    ++slot;
  }
  return -1;
}

// ---- Windows -----------------------------------------------------------------------

void GmDeckBuilderSetAgent(uint32_t frame, uint32_t agent) {
  // Goes through a message, so the change runs in the window's own procedure and a frame of 0 is
  // ignored.
  Send(frame, GM_DECK_MSG_SET_AGENT, agent);
}

// Window procedure of the deck builder. The record is made in the create message and every later
// case works on it; class messages can arrive without one and go straight to the default
// procedure.
int32_t GmDeckBuilderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
    Deck *d = CtlRecordCreate<Deck>(hdr);
    if (!d)
      return FrameDefProc(hdr, param, extra);
    *d = {frame, 0};
    int32_t result = FrameDefProc(hdr, param, extra);
    // The create parameter is a pointer to the record's pointer, so it is followed once here;
    // DeckCreate accepts null for no record.
    DeckCreate(d, param ? *(const uint32_t *const *)param : nullptr);
    return result;
  }
  Deck *d = CtlRecordGet<Deck>(hdr);
  ASSERT_MSG(d || hdr->msgId == FRAME_MSG_CLASS_QUERY || hdr->msgId == FRAME_MSG_CLASS_INIT ||
                 hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN || !hdr->param,
             "ptr");
  if (!d)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // Listeners are told that no agent is shown while the record still exists; it is released
      // only after the broadcast.
      d->agent = 0;
      Broadcast(UI_MSG_DECK_AGENT, 0);
      CtlRecordDestroy<Deck>(hdr);
      break;
    case FRAME_MSG_DRAG_OVER: {
      auto *drag = (const FrameDragMsg *)param;
      // A skill dragged from a bar over the window can be dropped to remove it, but only in an
      // outpost. Otherwise accept is left as the sender set it.
      if (drag && drag->accept && IsBarDrag(drag) && Svc().mapKind() == GM_DECK_MAP_OUTPOST)
        *drag->accept = GM_DECK_DRAG_REMOVE;
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        DeckNotify(d, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        DeckLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    case GM_DECK_MSG_SET_AGENT:
      SetAgent(d, (uint32_t)(uintptr_t)param);
      return 1;
    case MSG_SECONDARY_BITS:
    case MSG_PROFESSIONS_SET:
      // These messages arrive for any agent; only those about the shown one matter to the chooser.
      if (param && Word(param, 0) == d->agent)
        FillProfessions(d);
      return 1;
    case UI_MSG_DECK_AGENT_QUERY:
      ASSERT_MSG(d->agent, "agentId");
      ASSERT_MSG(!FrameIsDestroying(frame), "!FrameIsDestroying(m_frameId)");
      // The answer is written through extra, if the sender gave one. There has to be an agent by
      // then, which the assertion above checks.
      if (extra)
        *(uint32_t *)extra = d->agent;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Procedure of the attribute pane. It keeps its own copy of the agent, which the deck builder
// sends it, and takes its open state from the preference.
int32_t GmDeckAttribProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
    Attrib *a = CtlRecordCreate<Attrib>(hdr);
    int32_t result = FrameDefProc(hdr, param, extra);
    if (a) {
      *a = {frame, 0};
      AttribCreate(a);
    }
    return result;
  }
  Attrib *a = CtlRecordGet<Attrib>(hdr);
  if (!a)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Attrib>(hdr);
      break;
    case GM_DECK_MSG_SET_AGENT:
      a->agent = (uint32_t)(uintptr_t)param;
      AttribRefreshHeader(a);
      // The list is told after the header; if no list procedure was installed there is no child
      // and the message is skipped.
      Send(FrameGetChild(frame, GM_DECK_ATTRIB_CHILD_LIST), CONTROL_SET_AGENT, a->agent);
      return 1;
    case MSG_ATTRIB_POINTS:
    case MSG_ATTRIB_CHANGED:
      if (param && Word(param, 0) == a->agent)
        AttribRefreshHeader(a);
      return 1;
    case PREF_MSG_FLAG:
      // The saved preference is the one source of the open state: a click on the header only
      // writes it, and the list is shown or hidden when this message reports the change.
      if (param && Word(param, 0) == PREF_ATTRIB_OPEN) {
        if (uint32_t list = FrameGetChild(frame, GM_DECK_ATTRIB_CHILD_LIST))
          FrameShow(list, Word(param, 1) != 0);
        // Opening or closing changes the pane's height, so the parent must lay out again too, or
        // the skills pane would keep its old size.
        FrameInvalidateLayout(frame);
        if (uint32_t parent = FrameGetParent(frame))
          FrameInvalidateLayout(parent);
      }
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec && rec->childCode == GM_DECK_ATTRIB_CHILD_HEADER &&
          rec->notifyId == UI_GROUP_NOTIFY_TOGGLED)
        Svc().prefSetFlag(PREF_ATTRIB_OPEN, (uint32_t)(uintptr_t)rec->a);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        AttribLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *measure = (const FrameMeasureRec *)param;
      if (measure && measure->desired)
        AttribMeasure(frame, measure);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Seams -------------------------------------------------------------------------

const GmDeckServices *GmDeckSetServices(const GmDeckServices *services) {
  const GmDeckServices *previous = s_services;
  // Keeps the pointer, not a copy, so the table must outlive its use. Null brings the defaults
  // back, and the previous table is returned so that a caller can restore it.
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmDeckServices *GmDeckDefaultServices() {
  return &DEFAULT_SERVICES;
}

const GmDeckServices &GmDeckSvc() {
  return *s_services;
}

const GmDeckControlProcs *GmDeckSetControlProcs(const GmDeckControlProcs *procs) {
  const GmDeckControlProcs *previous = s_controls;
  // Affects windows created afterwards: the procedures are read while the children are being made,
  // so an open deck builder keeps those it has.
  s_controls = procs ? procs : &DEFAULT_CONTROLS;
  return previous;
}
