// The deck builder: the floating window "DeckBuilder" in which the player,
// in an outpost, chooses the skills on the bar of the controlled character
// or of an active hero, sets the character's secondary profession and sees
// the attribute points. It shows the agent's bar as a one-row skill bar,
// the skills the agent may take as a skill list to drag from, and a text
// view of the eight bar skills with their descriptions; a header toggle
// (flag preference 12) switches between the text view and the list.
//
// The game view opens it from its floating-dialog table (create record:
// the agent, or none for the controlled character).
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

class CBitArray;
struct CharCliHero;
struct CharCliHeroPoolEntry;
struct ConstSkill;

// ---- Child codes -----------------------------------------------------------------

enum : int32_t {
  // Of the main window.
  GM_DECK_CHILD_ATTRIB = 0,
  GM_DECK_CHILD_PROFESSION = 1,
  GM_DECK_CHILD_HINT = 2,
  GM_DECK_CHILD_LABEL = 3,
  GM_DECK_CHILD_ROSTER = 4,
  GM_DECK_CHILD_SKILLS = 5,
  GM_DECK_CHILD_TEMPLATE = 6,

  // Of the attribute pane.
  GM_DECK_ATTRIB_CHILD_LIST = 0,
  GM_DECK_ATTRIB_CHILD_HEADER = 1,

  // Of the skills pane.
  GM_DECK_SKILLS_CHILD_HEADER = 0,
  GM_DECK_SKILLS_CHILD_SECTION = 1,
  GM_DECK_SKILLS_CHILD_BAR = 2,
  GM_DECK_SKILLS_CHILD_LIST = 3,
  GM_DECK_SKILLS_CHILD_EMPTY = 4,
  GM_DECK_SKILLS_CHILD_MAP_HINT = 5,

  // Of the bar-skills section: images 0 to 7, texts 8 to 15.
  GM_DECK_BAR_CHILD_IMAGE_FIRST = 0,
  GM_DECK_BAR_CHILD_TEXT_FIRST = 8,
};

// Messages of the panes and of the bar-skills section.
enum : uint32_t {
  GM_DECK_MSG_SET_AGENT = 70,  // param: agent
};

// UI messages.
enum : uint32_t {
  UI_MSG_DECK_AGENT = 0x1000018B,        // param: the open deck builder's agent, 0 when it closes
  UI_MSG_DECK_AGENT_QUERY = 0x1000018C,  // extra: uint32_t * the open deck builder's agent
  UI_MSG_DECK_OPEN = 0x1000018D,         // {agent}: the game view opens the deck builder
};

// The drag answer of the window for a skill dragged out of a bar slot in
// an outpost: the slot lets go of its skill.
constexpr int32_t GM_DECK_DRAG_REMOVE = 5;

// ---- Windows ---------------------------------------------------------------------

int32_t GmDeckBuilderProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmDeckAttribProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmDeckSkillsProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmDeckBarListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The skills pane's header toggle: a four-picture button.
int32_t GmDeckHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Sets the window's agent (message 70 to the window) and tells its panes;
// nothing when unchanged.
void GmDeckBuilderSetAgent(uint32_t frame, uint32_t agent);

// The skills the pane lists for the agent, in order, each with its list
// flags: what filling the skill list adds. An agent that is neither the
// controlled character nor an active hero (one that left the party) gets
// none, with a log line.
struct GmDeckSealedDeck {
  uint32_t seed;  // 0: no sealed deck
  uint32_t count;
  uint32_t options[5];
  uint32_t showAll;
};
void GmDeckFillSkills(uint32_t agent, const GmDeckSealedDeck &sealed, TArray<uint32_t> *skills);

// ---- Seams -----------------------------------------------------------------------

// The character, account, mission and preference answers the window asks,
// and the client calls it makes. The defaults are the real modules; a null
// table puts them back. Returns the previous table.
struct GmDeckServices {
  uint32_t (*controlledAgent)();
  const char16_t *(*agentName)(uint32_t agent);
  uint32_t (*primaryProfession)(uint32_t agent);
  uint32_t (*secondaryProfession)(uint32_t agent);
  uint32_t (*secondaryProfessionBits)(uint32_t agent);
  void (*setSecondaryProfession)(uint32_t agent, uint32_t profession);
  uint32_t (*professionName)(uint32_t profession);  // text id
  const CharCliHero *(*enumActiveHeroes)(uint32_t *cursor);
  const CharCliHero *(*activeHeroByAgent)(uint32_t agent);
  const CharCliHeroPoolEntry *(*heroData)(uint32_t hero);
  int32_t (*attribPointsAvail)(uint32_t agent);
  uint32_t (*attribPointsTotal)(uint32_t agent);
  void (*barSlot)(uint32_t agent, uint32_t hotKey, uint32_t *skill, uint32_t *copy);
  bool (*enumUnlocked)(uint32_t *cursor, uint32_t *skill, uint32_t *copies);
  const CBitArray &(*skillUnlocks)();
  uint32_t (*missionId)();
  uint32_t (*missionFlags)();
  uint32_t (*missionType)();
  uint32_t (*mapKind)();  // 0: outpost
  bool (*isChapter5Mission)();
  uint32_t (*prefFlag)(uint32_t pref);
  void (*prefSetFlag)(uint32_t pref, uint32_t value);
  uint32_t (*prefValue)(uint32_t pref);
  void (*displayCodedText)(uint32_t channel, const char16_t *coded);
  const ConstSkill *(*skill)(uint32_t skillId);  // below SKILLS
  uint32_t (*isSealedDeckMap)(uint32_t mapId);
  void (*buildSealedDeck)(TArray<uint32_t> *deck, uint32_t seed, uint32_t deckSize,
                          uint32_t profession, bool primaryOnly);
};
const GmDeckServices *GmDeckSetServices(const GmDeckServices *services);
// The real entries, which null restores (start-up installs them).
const GmDeckServices *GmDeckDefaultServices();
const GmDeckServices &GmDeckSvc();

// The controls of other windows the deck builder hosts. A null proc leaves
// that child out: without a roster the window edits the agent it was
// opened for (the controlled character by default). The defaults: the
// skill bar and the hero roster; the attribute list and the template
// control sit above and start-up installs them. A null table puts the
// defaults back.
//   skillBar: the one-row skill bar; 70 asks its icon size (param:
//     FramePoint *), 71 sets its agent.
//   heroRoster: 71 selects an agent, 70 answers the selected one; notifies
//     6 with the agent chosen.
//   attribList: the agent's attributes; 70 sets the agent.
//   templateControl: the skill template button; 70 sets the agent.
struct GmDeckControlProcs {
  FrameProc skillBar;
  FrameProc heroRoster;
  FrameProc attribList;
  FrameProc templateControl;
};
const GmDeckControlProcs *GmDeckSetControlProcs(const GmDeckControlProcs *procs);
