// The entries of the party roster: players with their heroes, henchmen,
// team agents and parties (invitations).
#include "yv/ui/game/party/ptentry.h"

#include <algorithm>
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccpet.h"
#include "yv/party/cli/partycli.h"
#include "yv/char/cli/ccquery.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmagentlabel.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/party/gmherocmd.h"
#include "yv/ui/game/party/ptbuttons.h"
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptsearch.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Builds the rows of the party roster as frame procedures: a player with his heroes stacked
// beneath, a hero, a henchman, a team agent, and a party shown as an invitation. Entries create
// child frames, keep a small record and match incoming messages against their own member.
// Selections travel upward as ENTRY_NOTIFY_SELECT, which a player entry passes on for its heroes,
// and highlighting travels downward through ENTRY_MSG_SELECTION. Measuring and layout share
// helpers that skip hidden rows, so adding, removing or hiding a row has to be followed by a
// layout recalculation.
enum : uint32_t {
  ROW_STYLE = 0x300,
  HERO_STYLE = 0x300,
  ITEM_STYLE_MASK = 0x7FFF,
  MOUSE_FLAGS_ENABLED = 17,
  TEXT_COUNT = 1221,
  COUNT_STYLE = 0x88000,
  NAME_STYLE = CTLTEXT_STYLE_SINGLE_LINE,
  COLOR_SELECTED = 0xFFFFEAB8,
  COLOR_PLAIN = 0xFFF0F0F0,
  INVITE_IN_STYLE = 0x8000,
  MISSION_FLAG_NO_HEROES = 0x4000000,
  TEXT_TIP_MEMBER = 1222,
  TEXT_TIP_HERO = 50540,
  TEXT_TIP_NO_NAME = 704,
  TEXT_TIP_SEPARATOR = 2,
  TEXT_LITERAL = 8,
  TEXT_READY = 65933,
  TEXT_NOT_READY = 68603,
  ASSIST_STYLE = 0x20,
};
constexpr float HERO_INDENT = 20, HERO_GAP = 2, COUNT_WIDTH = 40, COMMANDER_ROOM = 20;

void Log(const char *format, uint32_t a, uint32_t b = 0) {
  char line[160];
  std::snprintf(line, sizeof(line), format, a, b);
  PtUtilSvc().log(line);
}

// The agent status control that shows an entry's member.
uint32_t CreateNameRow(uint32_t entry, uint32_t agent) {
  // The row is child 0 of the entry, which EnableEntry, SetRowSelected and the layouts rely on. A
  // player entry passes agent 0 and names its player by message afterwards.
  return FrameCreate(entry, PtUtilGetStatusStyle(entry) | ROW_STYLE, 0, GmAgentStatusProc, &agent,
                     nullptr);
}

// Switches the entry's own mouse input and then the name row, a separate frame that has to be
// enabled on its own.
void EnableEntry(uint32_t entry, bool enable) {
  if (enable)
    FrameSetMouseFlags(entry, MOUSE_FLAGS_ENABLED, 0);
  else
    FrameSetMouseFlags(entry, 0, ~0u);
  if (uint32_t row = FrameGetChild(entry, 0))
    FrameEnable(row, enable);
}

void NotifySelect(uint32_t entry, uint32_t type, uint32_t selected, uint32_t id) {
  // A nonzero value is sent as 1. The record is a local, so a parent that needs it after the
  // notification returns has to copy it.
  PartySelection s = {type, selected ? 1u : 0u, id};
  FrameNotifyParent(entry, ENTRY_NOTIFY_SELECT, &s, nullptr);
}

void SetRowSelected(uint32_t entry, uint32_t selected) {
  if (uint32_t row = FrameGetChild(entry, 0))
    FrameSendMessage(row, AGENT_STATUS_MSG_SET_SELECTED, (void *)(uintptr_t)selected, nullptr);
}

// The commander button of a hero or pet: checked while its commander is
// open, captioned with the commander's number.
uint32_t CreateCommanderButton(uint32_t entry, uint32_t agent, uint32_t openQuery) {
  uint32_t button = FrameCreate(entry, 0x300, PT_ENTRY_CHILD_COMMANDER, PtCommanderButtonProc,
                                nullptr, nullptr);
  ASSERT_MSG(button, "commanderBtnFrame");
  // Stays false when nobody answers the query, so the button starts unchecked. Asking matters when
  // the entry is created while the commander is open already.
  bool open = false;
  FrameBroadcastMessage(openQuery, (void *)(uintptr_t)agent, &open);
  CtlBtnSetChecked(button, open);
  return button;
}

void SetCommanderNumber(uint32_t entry, uint32_t number) {
  if (uint32_t button = FrameGetChild(entry, PT_ENTRY_CHILD_COMMANDER))
    CtlBtnSetCodedText(button, TextEncodeIdArgs(AGENT_STATUS_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST,
                                                number, 0u));
}

void CheckCommander(uint32_t entry, bool checked) {
  if (uint32_t button = FrameGetChild(entry, PT_ENTRY_CHILD_COMMANDER))
    CtlBtnSetChecked(button, checked);
}

// Rows stacked from the top down, each as high as it measures.
void StackRows(uint32_t count, const uint32_t *rows, float x, float w, float top) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!rows[i] || !FrameIsShown(rows[i]))
      continue;
    FramePoint size;
    FrameMeasure(&size, rows[i], {w - x, 0});
    // y grows upwards, so top is lowered by the row's height before the row is placed: from top
    // 60, rows of 20 and 15 land at y 40 and 25. Missing and hidden rows take no space, and
    // RowsHeight has to skip the same ones for the measured height to fit.
    top -= size.y;
    FrameSetRect(rows[i], {x, top}, {w - x, size.y});
  }
}

float RowsHeight(uint32_t count, const uint32_t *rows, float w) {
  float h = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!rows[i] || !FrameIsShown(rows[i]))
      continue;
    FramePoint size;
    FrameMeasure(&size, rows[i], {w, 0});
    h += size.y;
  }
  return h;
}

// The commander button (when shown) on the left, the name row beside it.
void CommanderRowLayout(uint32_t entry, const FrameLayoutRec *rec, float indent) {
  float x = indent;
  uint32_t button = FrameGetChild(entry, PT_ENTRY_CHILD_COMMANDER);
  if (button && FrameIsShown(button)) {
    FramePoint size;
    FrameMeasure(&size, button, {0, 0});
    // Centred vertically: a 16 high button in a 20 high entry gets y (20 - 16) / 2 = 2.
    FrameSetRect(button, {x, (rec->clientHeight - size.y) / 2}, size);
    x += size.x;
  } else {
    // A hidden or missing button still has its room kept free, so with indent 0 the name row
    // starts at 20 + 2 = 22.
    x += COMMANDER_ROOM;
  }
  uint32_t row = FrameGetChild(entry, 0);
  StackRows(1, &row, x + HERO_GAP, rec->clientWidth, rec->clientHeight);
}

// ---- Player -----------------------------------------------------------------

struct Player {
  uint32_t frame;
  uint32_t party;
  uint32_t playerId;
  // Hero agents in display order, packed from the front, with 0 for a free slot. AddHero fills the
  // first free slot and RemoveHero closes the gap, so the first 0 marks the end of the list.
  uint32_t m_heroAgentId[PT_HEROES_PER_PLAYER];
  // The hero agent that PlayerSelection last saw selected, 0 for none. RemoveHero uses it to
  // withdraw the selection of a hero that disappears.
  uint32_t selectedHero;
  uint32_t calledTarget;  // 0 none
};

uint32_t HeroFrame(const Player *p, uint32_t agent) {
  // The child code is the agent id added to a fixed base, so a hero's frame is found from its id
  // without a second table.
  return FrameGetChild(p->frame, (int32_t)(PT_PLAYER_CHILD_HERO_FIRST + agent));
}

void AddHero(Player *p, const MsgFieldValue *rec) {
  auto *hero = (const PartyCliHero *)rec[1];
  // Player entries of the same party receive the same message, so heroes of other owners are
  // dropped here. PlayerCreate leans on this test too when it passes in the whole party's heroes.
  if (!hero || hero->ownerId != p->playerId)
    return;
  uint32_t slot = 0;
  while (slot < PT_HEROES_PER_PLAYER && p->m_heroAgentId[slot])
    ++slot;
  if (slot == PT_HEROES_PER_PLAYER) {
    Log("player %u has seven heroes; hero %u not shown", p->playerId, hero->agentId);
    return;
  }
  // The agent id becomes part of the child code, so ids from 0xFFFF up are refused, and so is a
  // hero whose code is taken already.
  if (hero->agentId >= 0xFFFF || HeroFrame(p, hero->agentId)) {
    Log("player %u: hero %u listed already or out of range", p->playerId, hero->agentId);
    return;
  }
  // The low 15 style bits of the player's frame are handed down, so the hero frames carry the same
  // item styles.
  uint32_t style = (FrameTestStyles(p->frame, ITEM_STYLE_MASK)) | HERO_STYLE;
  uint32_t frame = FrameCreate(p->frame, style,
                               (int32_t)(PT_PLAYER_CHILD_HERO_FIRST + hero->agentId),
                               PtHeroEntryProc, (void *)rec, nullptr);
  if (!frame)
    return;
  // The slot is claimed once the frame exists, so a failed creation leaves the list unchanged. The
  // slot message has to follow creation because it writes to the hero's record and captions its
  // commander button.
  p->m_heroAgentId[slot] = hero->agentId;
  FrameSendMessage(frame, PT_HERO_MSG_SLOT, (void *)(uintptr_t)slot, nullptr);
  FrameRecalcLayout(p->frame);
}

void RemoveHero(Player *p, uint32_t agent) {
  uint32_t slot = 0;
  while (slot < PT_HEROES_PER_PLAYER && p->m_heroAgentId[slot] != agent)
    ++slot;
  // Agent 0 is refused explicitly, because the search above would match a free slot for it.
  if (slot == PT_HEROES_PER_PLAYER || !agent)
    return;
  // The parent is told of the deselection before the frame goes, so it does not keep pointing at a
  // member who is no longer listed.
  if (p->selectedHero == agent) {
    p->selectedHero = 0;
    NotifySelect(p->frame, MEMBER_TYPE_HERO, 0, PtUtilPackHeroId(p->playerId, agent));
  }
  if (uint32_t frame = HeroFrame(p, agent))
    FrameDestroy(frame);
  // Later heroes move up one slot and are told their new number. Removing B from A, B, C leaves A,
  // C, 0, and C's caption changes from 3 to 2. The last slot is cleared after the loop, which has
  // nothing to copy into it.
  for (uint32_t i = slot; i + 1 < PT_HEROES_PER_PLAYER; ++i) {
    p->m_heroAgentId[i] = p->m_heroAgentId[i + 1];
    if (uint32_t moved = p->m_heroAgentId[i] ? HeroFrame(p, p->m_heroAgentId[i]) : 0)
      FrameSendMessage(moved, PT_HERO_MSG_SLOT, (void *)(uintptr_t)i, nullptr);
  }
  p->m_heroAgentId[PT_HEROES_PER_PLAYER - 1] = 0;
  FrameRecalcLayout(p->frame);
}

// The add-hero list: for the local player's own entry in an outpost whose
// mission allows heroes, while the pool has any.
void UpdateAddHero(Player *p) {
  const PtUtilServices &u = PtUtilSvc();
  if (p->playerId != u.playerId() || u.mapKind() != PT_MAP_OUTPOST ||
      (u.missionWord(PT_MISSION_WORD_FLAGS) & MISSION_FLAG_NO_HEROES))
    return;
  uint32_t cursor = 0;
  bool pool = PtSearchEnumHeroes(&cursor) != nullptr;
  uint32_t list = FrameGetChild(p->frame, PT_PLAYER_CHILD_ADD_HERO);
  // The list is created or destroyed just when its existence disagrees with the pool, so repeated
  // calls on UI_MSG_CHAR_HERO_ADDED change nothing and cost no layout.
  if (pool && !list) {
    FrameCreate(p->frame, ROW_STYLE, PT_PLAYER_CHILD_ADD_HERO, PtAddHeroListProc, nullptr,
                nullptr);
    FrameRecalcLayout(p->frame);
  } else if (!pool && list) {
    FrameDestroy(list);
    FrameRecalcLayout(p->frame);
  }
}

// The player called a target: the assist button shows, lit when he called
// last.
void ShowCall(Player *p, uint32_t target, bool latest) {
  // This agent is what a click on the assist button targets. Showing the button and lighting it
  // are separate, so an older call stays clickable without the highlight.
  p->calledTarget = target;
  if (uint32_t assist = FrameGetChild(p->frame, PT_PLAYER_CHILD_ASSIST)) {
    FrameShow(assist, true);
    FrameSendMessage(assist, PT_ASSIST_MSG_SET_HIGHLIGHT, (void *)(uintptr_t)latest, nullptr);
  }
}

void PlayerCreate(Player *p, const MsgFieldValue *rec) {
  ASSERT_MSG(rec, "msg.createParam");
  auto *member = (const PartyCliPlayer *)rec[1];
  ASSERT_MSG(member, "uiMsg.member");
  // The create param is a message record with the party in field 0 and the member in field 1, the
  // same order that the later party messages use. The party kept here filters those messages.
  p->party = (uint32_t)rec[0];
  p->playerId = member->playerId;
  const PtUtilServices &u = PtUtilSvc();
  // The local player readies himself in an outpost.
  if (p->playerId == u.playerId() && u.mapKind() == PT_MAP_OUTPOST && !u.isObserver()) {
    UiCtlDropMenuCreate menu = {PtReadyButtonProc, nullptr};
    FrameCreate(p->frame, ROW_STYLE, PT_PLAYER_CHILD_READY, UiCtlDropMenuProc, &menu, nullptr);
  }
  if (uint32_t assist = FrameCreate(p->frame, ASSIST_STYLE, PT_PLAYER_CHILD_ASSIST,
                                    PtAssistButtonProc, nullptr, nullptr)) {
    // The button exists from the start but stays hidden until a call names this player; ShowCall
    // then has only to reveal it.
    FrameShow(assist, false);
    FrameSendMessage(assist, PT_ASSIST_MSG_SET_RIGHT, (void *)1, nullptr);
  }
  // A call made before this entry existed is restored from the member's mark. The highlight goes
  // to the player who called last, so an entry can show an unlit button right after creation.
  if (member->mark)
    ShowCall(p, member->mark, PtButtonSvc().recentCaller() == p->playerId);
  if (uint32_t row = CreateNameRow(p->frame, 0)) {
    FrameSendMessage(row, AGENT_STATUS_MSG_SET_PLAYER, (void *)(uintptr_t)p->playerId, nullptr);
    // The player is attached to the row first. A member without flag 01 then has the row disabled,
    // the same state that UI_MSG_PARTY_PLAYER_01_CLEARED brings about later.
    if (!(member->flags & PARTY_PLAYER_FLAG_01))
      FrameSendMessage(row, AGENT_STATUS_MSG_ENABLE, (void *)0, nullptr);
  }
  // Heroes already in the party are replayed as {party, hero} records, the form of the added
  // message, so the owner filter, the slot numbering and the limit all apply in AddHero alone.
  for (uint32_t i = 0, n = PartyCliGetHeroCount(p->party); i < n; ++i) {
    MsgFieldValue add[2] = {p->party, (MsgFieldValue)PartyCliGetHero(p->party, i)};
    AddHero(p, add);
  }
  UpdateAddHero(p);
  for (uint32_t msg : {(uint32_t)UI_MSG_PARTY_HERO_ADDED, (uint32_t)UI_MSG_PARTY_HERO_REMOVED,
                       (uint32_t)UI_MSG_PARTY_PLAYER_01_SET,
                       (uint32_t)UI_MSG_PARTY_PLAYER_01_CLEARED, (uint32_t)UI_MSG_CHAR_HERO_ADDED,
                       (uint32_t)UI_MSG_PARTY_MARK, (uint32_t)UI_MSG_PARTY_PLAYER_READY,
                       (uint32_t)UI_MSG_PARTY_LOCK})
    FrameRegisterMessage(p->frame, msg);
}

// A called target changed {caller, target, player whose call ended}.
void PlayerMark(Player *p, const MsgFieldValue *rec) {
  uint32_t assist = FrameGetChild(p->frame, PT_PLAYER_CHILD_ASSIST);
  uint32_t caller = (uint32_t)rec[0], target = (uint32_t)rec[1], cleared = (uint32_t)rec[2];
  // The ended call is handled before the new one, so a record that names this player in both
  // fields ends with the new target showing. When somebody else calls, this button loses its
  // highlight but stays visible while its own call stands.
  if (cleared == p->playerId) {
    p->calledTarget = 0;
    if (assist)
      FrameShow(assist, false);
  }
  if (caller == p->playerId && target)
    ShowCall(p, target, true);
  else if (caller && assist)
    FrameSendMessage(assist, PT_ASSIST_MSG_SET_HIGHLIGHT, (void *)0, nullptr);
}

void PlayerReadyChoice(uint32_t item) {
  // The choice is compared with the current state, so picking ready while ready already sends no
  // request.
  bool ready = PtButtonSvc().isReady(PtUtilSvc().playerId());
  if (item == PT_READY_ITEM_READY) {
    if (!ready)
      PtButtonSvc().setReady(true);
  } else if (item == PT_READY_ITEM_NOT_READY) {
    if (ready)
      PtButtonSvc().setReady(false);
  } else {
    ASSERT_MSG(false, "No valid case for switch variable '\"\"'");
  }
}

void PlayerReadyFill(uint32_t menu) {
  for (uint32_t item : {(uint32_t)PT_READY_ITEM_READY, (uint32_t)PT_READY_ITEM_NOT_READY}) {
    UiCtlDropMenuEntry entry = {item, {nullptr, PtReadyIconProc, (void *)(uintptr_t)item,
                                       TextEncodeId(item == PT_READY_ITEM_READY ? TEXT_READY
                                                                                : TEXT_NOT_READY)}};
    FrameSendMessage(menu, UI_DROPMENU_MSG_ADD_ENTRY, &entry, nullptr);
  }
}

void PlayerSelection(Player *p, const PartySelection *s) {
  if (s->memberType == MEMBER_TYPE_PLAYER && s->id == p->playerId) {
    SetRowSelected(p->frame, s->selected);
  } else if (s->memberType == MEMBER_TYPE_HERO) {
    uint32_t agent = 0;
    // The owner half of the id is not needed here: the agent alone finds the frame, and the hero
    // entry compares the full packed id itself. A hero listed under another player has no frame
    // here, so nothing is forwarded.
    PtUtilUnpackHeroId(s->id, nullptr, &agent);
    p->selectedHero = s->selected ? agent : 0;
    if (uint32_t hero = HeroFrame(p, agent))
      FrameSendMessage(hero, ENTRY_MSG_SELECTION, (void *)s, nullptr);
  }
}

// The name row, the heroes in slot order, then the add-hero list.
void PlayerRows(const Player *p, uint32_t rows[2 + PT_HEROES_PER_PLAYER]) {
  // Index 0 is the name row, which callers place themselves beside the ready menu; they pass rows
  // + 1 to the stacking helpers for the rest. Absent rows are 0, which those helpers skip.
  rows[0] = FrameGetChild(p->frame, PT_PLAYER_CHILD_NAME);
  for (uint32_t i = 0; i < PT_HEROES_PER_PLAYER; ++i)
    rows[1 + i] = p->m_heroAgentId[i] ? HeroFrame(p, p->m_heroAgentId[i]) : 0;
  rows[1 + PT_HEROES_PER_PLAYER] = FrameGetChild(p->frame, PT_PLAYER_CHILD_ADD_HERO);
}

// The first row: the ready menu (when shown) on the left, the name row
// beside it; its height is the taller of the two.
FramePoint PlayerMenuSize(const Player *p) {
  FramePoint size = {0, 0};
  uint32_t menu = FrameGetChild(p->frame, PT_PLAYER_CHILD_READY);
  // A missing or hidden menu leaves the size at zero, which callers use as it stands: the name row
  // then starts at x 0 with the full width.
  if (menu && FrameIsShown(menu))
    FrameMeasure(&size, menu, {0, 0});
  return size;
}

float PlayerFirstRowHeight(const Player *p, float w, FramePoint menu) {
  uint32_t row = FrameGetChild(p->frame, PT_PLAYER_CHILD_NAME);
  // The name row is measured at the width left beside the menu, the same width PlayerLayout gives
  // it. A 24 high menu next to an 18 high row makes the result 24.
  return std::max(RowsHeight(1, &row, w - menu.x), menu.y);
}

void PlayerLayout(Player *p, const FrameLayoutRec *rec) {
  float w = rec->clientWidth, top = rec->clientHeight;
  FramePoint menuSize = PlayerMenuSize(p);
  float h = PlayerFirstRowHeight(p, w, menuSize);
  // The menu is centred in the first row: with h 24 and a 20 high menu it sits (24 - 20) / 2 = 2
  // above the row's lower edge.
  if (uint32_t menu = FrameGetChild(p->frame, PT_PLAYER_CHILD_READY); menu && menuSize.x > 0)
    FrameSetRect(menu, {0, top - h + (h - menuSize.y) / 2}, menuSize);
  uint32_t row = FrameGetChild(p->frame, PT_PLAYER_CHILD_NAME);
  if (row)
    FrameSetRect(row, {menuSize.x, top - h}, {w - menuSize.x, h});
  // The assist button sits outside the entry, on the side away from the
  // nearer screen edge.
  if (uint32_t assist = FrameGetChild(p->frame, PT_PLAYER_CHILD_ASSIST)) {
    FramePoint size, centre, screen;
    FrameMeasure(&size, assist, {0, 0});
    FrameConvertPoint(&centre, p->frame, {w / 2, top / 2}, 0);
    FrameGetScreenSize(&screen);
    // With a 1000 wide screen, an entry centred at 300 lies in the left half, so right is 1 and
    // the button starts at x = w, just past the entry. Centred at 700 it starts at -size.x and
    // ends at the entry's left edge. The side is chosen again at each layout and sent to the
    // button as well.
    uint32_t right = centre.x < screen.x / 2 ? 1u : 0u;
    FrameSendMessage(assist, PT_ASSIST_MSG_SET_RIGHT, (void *)(uintptr_t)right, nullptr);
    FrameSetRect(assist, {right ? w : -size.x, top - h + (h - size.y) / 2}, size);
  }
  uint32_t rows[2 + PT_HEROES_PER_PLAYER];
  PlayerRows(p, rows);
  StackRows(1 + PT_HEROES_PER_PLAYER, rows + 1, 0, w, top - h);
}

float PlayerHeight(Player *p, float w) {
  uint32_t rows[2 + PT_HEROES_PER_PLAYER];
  PlayerRows(p, rows);
  // This has to agree with PlayerLayout, which takes the same first-row height and stacks the same
  // rows below it; otherwise the last rows would fall outside the entry.
  return PlayerFirstRowHeight(p, w, PlayerMenuSize(p)) +
         RowsHeight(1 + PT_HEROES_PER_PLAYER, rows + 1, w);
}

// ---- Hero -------------------------------------------------------------------

struct Hero {
  uint32_t frame;
  uint32_t agentId;
  uint32_t heroId;
  // Stays -1 until the player entry sends PT_HERO_MSG_SLOT, which it does right after creation and
  // again whenever an earlier hero leaves.
  int32_t slot;
  uint32_t ownerId;
};

// ---- Single rows: henchman, team agent --------------------------------------

struct Single {
  uint32_t frame;
  uint32_t agentId;
};

// ---- Party ------------------------------------------------------------------

struct Party {
  uint32_t frame;
  uint32_t partyId;
};

// The party's members, a line each: the players, each followed by his
// heroes, then the henchmen. It follows the party while it shows.
class PartyEntryTip : public UiTipContent {
public:
  explicit PartyEntryTip(uint32_t party) : m_party(party) {}

  const char16_t *GetText() override {
    // The text is rebuilt from the party client on each call, and the returned pointer refers to
    // m_text, so the next call overwrites it. If no line was written the result is null.
    m_text.Clear();
    m_lines = 0;
    for (uint32_t i = 0, n = PartyCliGetPlayerCount(m_party); i < n; ++i) {
      const PartyCliPlayer *player = PartyCliGetPlayer(m_party, i);
      if (!player)
        continue;
      const char16_t *name = PtUtilSvc().playerName(player->playerId);
      Line(TEXT_TIP_MEMBER, CharCliPlayerGetAgent(player->playerId), name);
      // Heroes form a single list for the whole party, so it is walked once per player and
      // filtered by owner. That places a hero's line beneath his own player's.
      for (uint32_t h = 0, heroes = PartyCliGetHeroCount(m_party); h < heroes; ++h)
        if (const PartyCliHero *hero = PartyCliGetHero(m_party, h);
            hero && hero->ownerId == player->playerId)
          Line(TEXT_TIP_HERO, hero->agentId, CharCliAgentGetName(hero->agentId));
    }
    for (uint32_t i = 0, n = PartyCliGetHenchmanCount(m_party); i < n; ++i)
      if (const PartyCliHenchman *henchman = PartyCliGetHenchman(m_party, i))
        Line(TEXT_TIP_MEMBER, henchman->agentId, CharCliAgentGetName(henchman->agentId));
    return m_lines ? m_text.Ptr() : nullptr;
  }
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    auto *rec = (const MsgFieldValue *)param;
    // Changes to other parties are ignored, so news about one invitation does not touch the
    // tooltip of another.
    return PtUtilIsPartyChangeMsg(hdr->msgId) && rec && rec[0] == m_party;
  }
  void GetMessages(TArray<uint32_t> *messages) override {
    for (uint32_t msg : PARTY_CHANGE_MSGS)
      messages->Add(msg);
  }

  // Parameter block handed to UiTipFactoryProc. The factory's part comes first, and Make reads the
  // party back from the same block.
  struct Create {
    UiTipFactoryCreate base;
    uint32_t party;
  };
  static UiTipContent *Make(const void *block) {
    return new PartyEntryTip(((const Create *)block)->party);
  }

private:
  // An agent's professions and level, then the name (or "unknown").
  void Line(uint32_t text, uint32_t agent, const char16_t *name) {
    // The separator goes in front of a line when one precedes it, so the text neither starts nor
    // ends with one.
    if (m_lines++)
      TextAppendId(&m_text, TEXT_TIP_SEPARATOR);
    const char16_t *shown = name && *name ? name : TextEncodeId(TEXT_TIP_NO_NAME);
    TextWordArray info;
    TextAppendCoded(&info, AgentProfessionText(agent, true));
    TextAppendIdArgs(&m_text, text, TEXT_PARAM_CODED_FIRST, info.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                     TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, shown, 0u), 0u);
  }
  uint32_t m_party;
  uint32_t m_lines = 0;
  TextWordArray m_text;
};

// The direction of an invitation is read from the frame's style: with the bit it was received,
// without it sent. Clicks and selection matching both go through here, so they use the same type.
uint32_t InviteType(uint32_t frame) {
  return FrameTestStyles(frame, INVITE_IN_STYLE) ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
}

void PartyRefresh(Party *p) {
  uint32_t n = PtUtilGetMemberCount(p->partyId);
  uint32_t count = FrameGetChild(p->frame, PT_PARTY_CHILD_COUNT);
  // A party of one shows neither count nor tooltip, because the leader's name already covers its
  // only member.
  if (n < 2) {
    if (count)
      FrameShow(count, false);
    FrameClearTooltip(p->frame);
    FrameSetFormName(p->frame, u"PartyEntry-NoCount");
  } else {
    // The tooltip's content follows party messages by itself, so it is installed when missing and
    // left in place on later refreshes.
    if (!FrameHasTooltip(p->frame)) {
      PartyEntryTip::Create create = {{PartyEntryTip::Make}, p->partyId};
      FrameSetTooltip(p->frame, 0, UiTipFactoryProc, &create, sizeof create);
    }
    if (count) {
      CtlTextSetCodedText(count, TextEncodeIdArgs(TEXT_COUNT, TEXT_PARAM_NUM_FIRST, n, 0u));
      FrameShow(count, true);
    }
    FrameSetFormName(p->frame, u"PartyEntry");
  }
  if (uint32_t name = FrameGetChild(p->frame, PT_PARTY_CHILD_NAME)) {
    const char16_t *leader = PtUtilGetLeaderName(p->partyId);
    CtlTextSetCodedText(name, leader && *leader ? leader : TextEncodeId(PT_TEXT_NONE));
  }
  FrameRecalcLayout(p->frame);
}

void PartyColor(Party *p, bool selected) {
  uint32_t color = selected ? COLOR_SELECTED : COLOR_PLAIN;
  for (uint32_t code : {PT_PARTY_CHILD_NAME, PT_PARTY_CHILD_COUNT})
    if (uint32_t child = FrameGetChild(p->frame, (int32_t)code))
      CtlTextSetColor(child, color);
}

}  // namespace

// ---- Procs ------------------------------------------------------------------

int32_t PtPlayerEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Player *p = CtlRecordCreate<Player>(hdr)) {
      *p = {hdr->frameId, 0, 0, {}, 0, 0};
      // The param is the address of the record pointer, hence the extra dereference. A null param
      // is passed on for PlayerCreate to assert on.
      PlayerCreate(p, param ? *(const MsgFieldValue *const *)param : nullptr);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Player *p = CtlRecordGet<Player>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  auto *rec = (const MsgFieldValue *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Player>(hdr);
      break;
    case FRAME_MSG_ENABLE:
      EnableEntry(p->frame, param != nullptr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Children can still notify while the entry is being torn down. Those notifications are
      // dropped, because the handlers below reach for sibling frames.
      if (!n || FrameIsDestroying(p->frame))
        break;
      // A hero's selection is forwarded unchanged, since the hero entry has already filled in the
      // packed id. An assist click counts while a target is stored and that agent is still valid,
      // so an agent that has gone is not targeted.
      if (n->childCode == PT_PLAYER_CHILD_NAME && n->notifyId == AGENT_STATUS_NOTIFY_SELECTED)
        NotifySelect(p->frame, MEMBER_TYPE_PLAYER, n->a != nullptr, p->playerId);
      else if (n->childCode == PT_PLAYER_CHILD_READY && n->notifyId == UI_DROPMENU_NOTIFY_FILL)
        PlayerReadyFill(n->childId);
      else if (n->childCode == PT_PLAYER_CHILD_READY && n->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
        PlayerReadyChoice((uint32_t)(uintptr_t)n->a);
      else if (n->childCode == PT_PLAYER_CHILD_ASSIST && n->notifyId == CTL_BTN_NOTIFY_CLICK &&
               p->calledTarget && PtButtonSvc().agentValid(p->calledTarget))
        PtButtonSvc().setTarget(p->calledTarget);
      else if (n->childCode >= (int32_t)PT_PLAYER_CHILD_HERO_FIRST &&
               n->notifyId == ENTRY_NOTIFY_SELECT)
        FrameNotifyParent(p->frame, ENTRY_NOTIFY_SELECT, n->a, nullptr);
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        PlayerLayout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      // The entry accepts the offered width and answers with the height its rows need at that
      // width.
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {m->availWidth, PlayerHeight(p, m->availWidth)};
        return 1;
      }
      break;
    case ENTRY_MSG_SELECTION:
      if (param)
        PlayerSelection(p, (const PartySelection *)param);
      return 1;
    case UI_MSG_PARTY_HERO_ADDED:
      if (rec && rec[0] == p->party)
        AddHero(p, rec);
      return 1;
    case UI_MSG_CHAR_HERO_ADDED:
      UpdateAddHero(p);
      return 1;
    case UI_MSG_PARTY_LOCK:
      // {locked}: heroes join only while the membership is open.
      if (uint32_t list = FrameGetChild(p->frame, PT_PLAYER_CHILD_ADD_HERO)) {
        // The list shows when the record says unlocked; a missing record hides it. The
        // recalculation follows because a hidden list takes no height.
        FrameShow(list, rec && !rec[0]);
        FrameRecalcLayout(p->frame);
      }
      return 1;
    case UI_MSG_PARTY_MARK:
      if (rec)
        PlayerMark(p, rec);
      return 1;
    case UI_MSG_PARTY_PLAYER_READY:
      // {party, entry}: the local player's readiness redraws his button.
      if (auto *member = rec ? (const PartyCliPlayer *)rec[1] : nullptr;
          member && member->playerId == PtUtilSvc().playerId())
        if (uint32_t menu = FrameGetChild(p->frame, PT_PLAYER_CHILD_READY)) {
          uint32_t button = 0;
          // The ready button belongs to the drop menu, not to this entry, so the menu is asked for
          // it. The result stays 0 when it has none, and the refresh is skipped.
          FrameSendMessage(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
          if (button)
            FrameSendMessage(button, PT_READY_MSG_REFRESH, nullptr, nullptr);
        }
      return 1;
    case UI_MSG_PARTY_HERO_REMOVED:
      // {party, agent, field, owner}
      if (rec && rec[0] == p->party && rec[3] == p->playerId)
        RemoveHero(p, (uint32_t)rec[1]);
      return 1;
    case UI_MSG_PARTY_PLAYER_01_SET:
    case UI_MSG_PARTY_PLAYER_01_CLEARED: {
      auto *member = rec && rec[0] == p->party ? (const PartyCliPlayer *)rec[1] : nullptr;
      uint32_t row = FrameGetChild(p->frame, PT_PLAYER_CHILD_NAME);
      if (!member || member->playerId != p->playerId || !row)
        return 1;
      // Setting attaches the player to the row again. Clearing disables the row and hides the
      // assist button, but leaves calledTarget as it is.
      if (hdr->msgId == UI_MSG_PARTY_PLAYER_01_SET) {
        FrameSendMessage(row, AGENT_STATUS_MSG_SET_PLAYER, (void *)(uintptr_t)p->playerId, nullptr);
      } else {
        FrameSendMessage(row, AGENT_STATUS_MSG_ENABLE, (void *)0, nullptr);
        if (uint32_t assist = FrameGetChild(p->frame, PT_PLAYER_CHILD_ASSIST))
          FrameShow(assist, false);
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t PtHeroEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    auto *rec = param ? *(const MsgFieldValue *const *)param : nullptr;
    ASSERT_MSG(rec, "msg.createParam");
    auto *hero = (const PartyCliHero *)rec[1];
    ASSERT_MSG(hero, "uiMsg.hero");
    if (Hero *h = CtlRecordCreate<Hero>(hdr)) {
      *h = {hdr->frameId, hero->agentId, hero->heroId, -1, hero->ownerId};
      CreateNameRow(h->frame, h->agentId);
      // Only the player's own heroes take orders here.
      if (h->ownerId == PtUtilSvc().playerId()) {
        CreateCommanderButton(h->frame, h->agentId, UI_MSG_AGENT_COMMANDER_OPEN_QUERY);
        FrameRegisterMessage(h->frame, UI_MSG_AGENT_COMMANDER_CLOSED);
        FrameRegisterMessage(h->frame, UI_MSG_AGENT_COMMANDER_AGENT);
      }
    }
    return FrameDefProc(hdr, param, extra);
  }
  Hero *h = CtlRecordGet<Hero>(hdr);
  if (!h)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Hero>(hdr);
      break;
    case FRAME_MSG_ENABLE:
      EnableEntry(h->frame, param != nullptr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      if (!n || FrameIsDestroying(h->frame))
        break;
      // Selection uses the packed owner and agent, while the commander broadcasts below carry the
      // hero id. The closed and agent messages that come back are matched by agent id again.
      if (n->childCode == 0 && n->notifyId == AGENT_STATUS_NOTIFY_SELECTED)
        NotifySelect(h->frame, MEMBER_TYPE_HERO, n->a != nullptr,
                     PtUtilPackHeroId(h->ownerId, h->agentId));
      else if (n->childCode == PT_ENTRY_CHILD_COMMANDER && n->notifyId == CTL_BTN_NOTIFY_CHECKED)
        FrameBroadcastMessage(GM_MSG_HERO_COMMANDER_OPEN, (void *)(uintptr_t)h->heroId, nullptr);
      else if (n->childCode == PT_ENTRY_CHILD_COMMANDER &&
               n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
        FrameBroadcastMessage(GM_MSG_HERO_COMMANDER_CLOSE, (void *)(uintptr_t)h->heroId, nullptr);
      break;
    }
    case UI_MSG_AGENT_COMMANDER_CLOSED:
    case UI_MSG_AGENT_COMMANDER_AGENT:
      // The check mark follows the commander's messages as well as clicks, so the button is right
      // again when the commander is closed by other means.
      if ((uint32_t)(uintptr_t)param == h->agentId)
        CheckCommander(h->frame, hdr->msgId == UI_MSG_AGENT_COMMANDER_AGENT);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param)
        CommanderRowLayout(h->frame, rec, 0);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        // The name is measured at the width less 20 + 2, the room CommanderRowLayout keeps when no
        // button shows: of 200, 178 remain.
        uint32_t row = FrameGetChild(h->frame, 0);
        *m->desired = {m->availWidth, RowsHeight(1, &row, m->availWidth - HERO_INDENT - HERO_GAP)};
        return 1;
      }
      break;
    case PT_HERO_MSG_SLOT:
      h->slot = (int32_t)(uintptr_t)param;
      // Slots count from 0 and captions from 1, so slot 2 reads 3. Other players' heroes have no
      // commander button, which SetCommanderNumber tolerates.
      SetCommanderNumber(h->frame, (uint32_t)h->slot + 1);
      return 1;
    case ENTRY_MSG_SELECTION:
      if (auto *s = (const PartySelection *)param;
          s && s->memberType == MEMBER_TYPE_HERO &&
          s->id == PtUtilPackHeroId(h->ownerId, h->agentId))
        SetRowSelected(h->frame, s->selected);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

namespace {

// A team agent's commander button shows only while it is a pet.
void TeamAgentUpdate(Single *s) {
  uint32_t button = FrameGetChild(s->frame, PT_ENTRY_CHILD_COMMANDER);
  if (!button)
    return;
  // The pet state is asked for on each call because an agent can become a pet after its entry was
  // made. The button is created hidden or shown at the start, so a later change needs no new
  // child.
  bool pet = PtRosterSvc().isPet(s->agentId);
  FrameShow(button, pet);
  if (!pet)
    return;
  SetCommanderNumber(s->frame, PtRosterSvc().petNumber(s->agentId));
  bool open = false;
  FrameBroadcastMessage(GM_MSG_PET_HANDLED_QUERY, (void *)(uintptr_t)s->agentId, &open);
  CtlBtnSetChecked(button, open);
}

// Henchmen and team agents: one name row.
int32_t SingleProc(const FrameMsgHdr *hdr, void *param, void *extra, bool teamAgent) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    auto *rec = param ? *(const MsgFieldValue *const *)param : nullptr;
    ASSERT_MSG(rec, "msg.createParam");
    uint32_t agent = 0;
    // Field 1 points to a bare agent id for a team agent but to a PartyCliHenchman for a henchman,
    // so the flag has to match the kind of record the entry is created with.
    if (teamAgent) {
      ASSERT_MSG(rec[1], "uiMsg.teamAgent");
      agent = *(const uint32_t *)rec[1];
    } else {
      ASSERT_MSG(rec[1], "uiMsg.henchman");
      agent = ((const PartyCliHenchman *)rec[1])->agentId;
    }
    if (Single *s = CtlRecordCreate<Single>(hdr)) {
      *s = {hdr->frameId, agent};
      CreateNameRow(s->frame, agent);
      if (teamAgent) {
        FrameCreate(s->frame, 0x300, PT_ENTRY_CHILD_COMMANDER, PtCommanderButtonProc, nullptr,
                    nullptr);
        TeamAgentUpdate(s);
        for (uint32_t msg : std::initializer_list<uint32_t>{UI_MSG_CHAR_PET_ADDED, UI_MSG_PET_COMMANDER_CLOSED,
                             UI_MSG_PET_COMMANDER_OPENED, UI_MSG_PET_TITLE_NUMBER})
          FrameRegisterMessage(s->frame, msg);
      }
    }
    return FrameDefProc(hdr, param, extra);
  }
  Single *s = CtlRecordGet<Single>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Single>(hdr);
      break;
    case FRAME_MSG_ENABLE:
      EnableEntry(s->frame, param != nullptr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      if (!n || FrameIsDestroying(s->frame))
        break;
      // Team agents report no selection, so of the two kinds just henchmen can be picked. The pet
      // commander broadcasts name the agent, where a hero entry sends its hero id.
      if (!teamAgent && n->childCode == 0 && n->notifyId == AGENT_STATUS_NOTIFY_SELECTED)
        NotifySelect(s->frame, MEMBER_TYPE_HENCHMAN, n->a != nullptr, s->agentId);
      else if (teamAgent && n->childCode == PT_ENTRY_CHILD_COMMANDER &&
               (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED))
        FrameBroadcastMessage(n->notifyId == CTL_BTN_NOTIFY_CHECKED ? GM_MSG_PET_COMMANDER_OPEN
                                                                    : GM_MSG_PET_COMMANDER_CLOSE,
                              (void *)(uintptr_t)s->agentId, nullptr);
      break;
    }
    case UI_MSG_PET_COMMANDER_CLOSED:
    case UI_MSG_PET_COMMANDER_OPENED:
      if (teamAgent && (uint32_t)(uintptr_t)param == s->agentId)
        CheckCommander(s->frame, hdr->msgId == UI_MSG_PET_COMMANDER_OPENED);
      return 1;
    case UI_MSG_PET_TITLE_NUMBER:
      // This message is a question: extra receives the number. The entry that shows the agent
      // writes it, and only while the agent is a pet; otherwise the asker's own preset value
      // remains.
      if (teamAgent && extra && (uint32_t)(uintptr_t)param == s->agentId &&
          PtRosterSvc().isPet(s->agentId))
        *(uint32_t *)extra = PtRosterSvc().petNumber(s->agentId);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        uint32_t row = FrameGetChild(s->frame, 0);
        if (teamAgent)
          CommanderRowLayout(s->frame, rec, 0);
        else
          StackRows(1, &row, 0, rec->clientWidth, rec->clientHeight);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        uint32_t row = FrameGetChild(s->frame, 0);
        *m->desired = {m->availWidth, RowsHeight(1, &row, m->availWidth)};
        return 1;
      }
      break;
    case ENTRY_MSG_SELECTION:
      if (auto *sel = (const PartySelection *)param;
          !teamAgent && sel && sel->memberType == MEMBER_TYPE_HENCHMAN && sel->id == s->agentId)
        SetRowSelected(s->frame, sel->selected);
      return 1;
    case UI_MSG_CHAR_PET_ADDED:
      // The agent's pet state may have changed; the roster files it again.
      if (auto *rec = (const uint32_t *)param; teamAgent && rec && rec[0] == s->agentId) {
        TeamAgentUpdate(s);
        FrameNotifyParent(s->frame, ENTRY_NOTIFY_PET, (void *)(uintptr_t)s->agentId, nullptr);
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

int32_t PtHenchmanEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return SingleProc(hdr, param, extra, false);
}

int32_t PtTeamAgentEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return SingleProc(hdr, param, extra, true);
}

int32_t PtPartyEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    // This entry is given a plain party id, where the player, hero and single entries get a
    // message record. Id 0 trips the assertion, as 0 stands for the own party in the party calls.
    uint32_t partyId = param ? (uint32_t)*(const uintptr_t *)param : 0;
    ASSERT_MSG(partyId, "msg.createParam");
    if (Party *p = CtlRecordCreate<Party>(hdr)) {
      *p = {hdr->frameId, partyId};
      FrameCreate(p->frame, NAME_STYLE, PT_PARTY_CHILD_NAME, CtlTextProc, nullptr, nullptr);
      FrameCreate(p->frame, COUNT_STYLE, PT_PARTY_CHILD_COUNT, CtlTextProc, nullptr, nullptr);
      // Both calls find the two texts by child code, so they have to come after the children are
      // created.
      PartyColor(p, false);
      PartyRefresh(p);
      PtUtilRegisterPartyChangeMsgs(p->frame);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Party *p = CtlRecordGet<Party>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Party>(hdr);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0 && m->inside) {
        // Player 0 of the party is taken as its leader, and a click also selects him in the game.
        // A single click carries the no-interact flag and a double click does not. A party without
        // players skips this step, yet its row is still reported as selected.
        if (const PartyCliPlayer *leader = PartyCliGetPlayer(p->partyId, 0)) {
          UiMsgGameSelect rec = {m->doubleClick ? UiMsgGameSelect::FLAG_DBL_CLICK |
                                                      UiMsgGameSelect::FLAG_DUE_TO_CLICK
                                                : UiMsgGameSelect::FLAG_DUE_TO_CLICK |
                                                      UiMsgGameSelect::FLAG_NO_INTERACT,
                                 leader->playerId};
          FrameBroadcastMessage(UI_MSG_GAME_SELECT_PLAYER, &rec, nullptr);
        }
        // Selected is sent as 1 on each press, so clicking a selected row does not deselect it.
        // The colour changes when ENTRY_MSG_SELECTION comes back down.
        NotifySelect(p->frame, InviteType(p->frame), 1, p->partyId);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        float w = rec->clientWidth, h = rec->clientHeight;
        uint32_t count = FrameGetChild(p->frame, PT_PARTY_CHILD_COUNT);
        // The name gives up room only while the count shows: in a 200 wide entry it gets 200 - 4 -
        // 40 = 156, otherwise 196.
        bool counted = count && FrameIsShown(count);
        if (uint32_t name = FrameGetChild(p->frame, PT_PARTY_CHILD_NAME))
          FrameSetRect(name, {4, 0}, {w - 4 - (counted ? COUNT_WIDTH : 0), h});
        if (counted)
          FrameSetRect(count, {w - COUNT_WIDTH, 0}, {COUNT_WIDTH, h});
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        FramePoint size = {0, 0};
        // The height is the name's but at least 18, so an entry whose name is missing or measures
        // low still has something to click.
        if (uint32_t name = FrameGetChild(p->frame, PT_PARTY_CHILD_NAME))
          FrameMeasure(&size, name, {m->availWidth, 0});
        *m->desired = {m->availWidth, std::max(size.y, 18.0f)};
        return 1;
      }
      break;
    case ENTRY_MSG_SELECTION:
      // The type is compared as well as the party id, because the id alone does not tell a sent
      // invitation from a received one.
      if (auto *s = (const PartySelection *)param;
          s && s->id == p->partyId && s->memberType == InviteType(p->frame))
        PartyColor(p, s->selected != 0);
      return 1;
    default:
      // A helper recognises these messages, so they are tested here and not in cases of their own.
      // News about other parties is consumed without a refresh.
      if (PtUtilIsPartyChangeMsg(hdr->msgId)) {
        auto *rec = (const MsgFieldValue *)param;
        if (rec && rec[0] == p->partyId)
          PartyRefresh(p);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
