// The battle guide: the window, its list of party battles and their entries.
#include "yv/ui/game/party/ptbattle.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmmission.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/party/ptutil.h"

// The tournament button takes the mission status's way to the window.
static_assert((uint32_t)PT_BATTLE_MSG_SHOW_TOURNAMENT == (uint32_t)GM_MSG_TOURN_OPEN);

namespace {

enum : uint32_t {
  BUTTON_STYLE = 0x20100,
  EDIT_STYLE = 0x2C100,
  LIST_STYLE = 0x20000,
  LABEL_STYLE = 256,
  TITLE_STYLE = 0x80300,
  CONFIRM_STYLE = 0x94000,
  TEXT_CLOSE = 24,
  TEXT_SHOW_TOURNAMENT = 63141,
  TEXT_NO_SELECTION = 59780,
  TEXT_ENTER = 59871,
  TEXT_ENTER_NAMED = 63140,
  TEXT_JOIN_TOURNAMENT = 59783,
  TEXT_REGISTER_TOURNAMENT = 59784,
  TEXT_YES = 25,
  TEXT_NO = 26,
  TEXT_EMPTY_LABEL = 3,
  TEXT_LITERAL = 8,
  // The longest name the edit takes: 32 characters in mission type 4, 20 in 15. Buffers are sized
  // for the larger one plus a terminator, so raising B above A would overrun them.
  NAME_CHARS_A = 32,
  NAME_CHARS_B = 20,
  TICKET_TYPE_NO_REGISTRATION = 1,
};
// A pixel row of buttons steps by BUTTON_WIDTH plus a gap of 4. ICON_SIZE has to agree with the 64
// x 64 cells the icon sheet is cut into.
constexpr float BUTTON_HEIGHT = 24, BUTTON_WIDTH = 110, ENTRY_MIN_HEIGHT = 40, ICON_SIZE = 64;

// ---- Services ----------------------------------------------------------------

void DefaultLog(int32_t severity, const char *text) {
  // The text goes through "%s" because it is already formatted; a percent sign left in it must not
  // be read as a conversion again.
  LogMsgA(severity, "%s", text);
}

// Leaves out untouched when the tournament is not found; Tournament() zeroes the record first, so
// its callers can still read the fields.
bool DefaultTournament(uint32_t id, PtBattleTournament *out) {
  const MissionCliTournament *t = MissionCliGetTournament(id);
  if (!t)
    return false;
  // The two small values of the record are the entry tickets and their kind.
  *out = {t->nameTextId, t->pair[0], t->pair[1], t->value2};
  return true;
}

const PtBattleServices DEFAULTS = {
    .missionType = [] { return PtUtilSvc().missionWord(PT_MISSION_WORD_TYPE); },
    .findBattle = PartyCliFindPartyBattle,
    .getBattle = PartyCliGetPartyBattle,
    .enter = PartyCliJoinBattle,
    .deactivate = PartyCliQueueCancel,
    .tournament = DefaultTournament,
    .ticketName = ConstTournamentGetTicketName,
    .log = DefaultLog,
};
// The live table the guide, its list and its entries call through. It starts as a copy of the
// defaults and is changed by PtBattleSetServices.
PtBattleServices s_svc = DEFAULTS;

// The ticket kind is the server's byte: one past the ticket table names no
// ticket rather than stopping the client.
uint32_t TicketName(uint32_t ticketType) {
  return ticketType < TOURNAMENT_TICKETS ? s_svc.ticketName(ticketType) : 100298u;
}
// The table last passed to PtBattleSetServices, null for the defaults. It is kept to be handed
// back to the next caller, while the calls themselves go through s_svc.
const PtBattleServices *s_installed = nullptr;

// Takes up to two unsigned values. A format that uses fewer ignores the rest, which is why a plain
// message can pass 0. Text past 199 characters is cut off.
void Log(int32_t severity, const char *format, uint32_t a, uint32_t b = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b);
  s_svc.log(severity, text);
}

// ---- Rows ----------------------------------------------------------------------

struct RowEntry {
  // The battle type, compared with the kind of a party client record. Rows are found by this
  // value, not by position, so gaps in the types are fine.
  uint32_t type;
  PtBattleRow row;
};
// Title text, description text and icon index by battle type for mission type 4. There is no row
// for type 1 here, so such a battle gets no entry in this outpost, while ROWS_B does have one.
const RowEntry ROWS_A[] = {
    {0, {59785, 59786, 1}}, {2, {59807, 59808, 0}}, {3, {59805, 59806, 0}},
    {4, {59791, 59792, 0}}, {5, {59789, 59790, 0}}, {6, {59795, 59796, 2}},
    {7, {59797, 59798, 3}}, {10, {63135, 63136, 2}},
};
const RowEntry ROWS_B[] = {
    {0, {59787, 59788, 1}}, {1, {59892, 59893, 0}}, {2, {59811, 59812, 0}},
    {3, {59809, 59810, 0}}, {4, {59874, 59875, 0}}, {5, {59872, 59873, 0}},
    {6, {59801, 59802, 2}}, {7, {59803, 59804, 3}}, {10, {63137, 63138, 2}},
};

bool IsBattleOutpost(uint32_t missionType) {
  return missionType == PT_BATTLE_MISSION_A || missionType == PT_BATTLE_MISSION_B;
}

// ---- Game context ---------------------------------------------------------------

TArray<uint16_t> *NameStore(uint32_t missionType) {
  // Gives the array in the game context that holds the typed name, one for each of the two mission
  // types. Null means there is nowhere to keep a name, and both callers then skip it.
  GmContext *c = GmContextGet();
  if (!c || !IsBattleOutpost(missionType))
    return nullptr;
  return missionType == PT_BATTLE_MISSION_A ? &c->battleName4 : &c->battleName15;
}

void StoreName(uint32_t missionType, const char16_t *name) {
  TArray<uint16_t> *store = NameStore(missionType);
  if (!store)
    return;
  // The terminator is stored too: "ab" gives n = 2, a count of 3 and the values a, b, 0. An empty
  // name stores a single 0, which replaces an older name.
  uint32_t n = 0;
  while (name[n])
    ++n;
  store->SetCount(n + 1);
  for (uint32_t i = 0; i <= n; ++i)
    (*store)[i] = name[i];
}

// ---- Window -------------------------------------------------------------------

struct Guide {
  // The window's state, zeroed on creation and released on FRAME_MSG_DESTROY. Battles are held by
  // id and looked up again on use, since the party client's records can change while the window is
  // open.
  uint32_t frame;
  uint32_t missionType;
  uint32_t selection;        // battle id, 0 none
  // Kept beside the id so that the destroy handler can save the type without asking the party
  // client for the battle again.
  uint32_t selectedType;     // PT_BATTLE_TYPE_NONE without a selection
  // The tournament the confirmation box asks about. It is separate from the selection, which the
  // user may change while the box is open.
  uint32_t confirmTournament;
  // Copy of the edit's text, refreshed on each change notification, so that the destroy handler
  // can save the name without reading the edit.
  char16_t name[NAME_CHARS_A + 1];
};

// Callers test the result for 0 before they use it, as a child may be absent.
uint32_t Child(uint32_t frame, uint32_t code) {
  return FrameGetChild(frame, (int32_t)code);
}

PartyCliBattle *Selected(const Guide *g) {
  // The record must also carry the id that was asked for; otherwise the selection counts as gone
  // and null is returned.
  PartyCliBattle *b = g->selection ? s_svc.getBattle(g->selection) : nullptr;
  return b && b->index == g->selection ? b : nullptr;
}

bool Tournament(uint32_t id, PtBattleTournament *out) {
  *out = {};
  if (s_svc.tournament(id, out))
    return true;
  Log(2, "battle guide: tournament %u is not known", id);
  return false;
}

// Derives the texts, enabled states and visibility of the controls from the selected battle and
// the typed name. It runs after each selection change and each edit change, and reads the battle
// afresh, so a battle that has gone leaves the action disabled.
void UpdateControls(Guide *g) {
  PartyCliBattle *b = Selected(g);
  uint32_t type = b ? b->kind : PT_BATTLE_TYPE_NONE;
  if (uint32_t action = Child(g->frame, PT_BATTLE_CHILD_ACTION)) {
    uint32_t text = TEXT_NO_SELECTION;
    bool enabled = false;
    switch (type) {
      case 0:
      case 1:
      case 2:
      case 4:
        text = TEXT_ENTER;
        enabled = true;
        break;
      case 3: {
        text = TEXT_ENTER_NAMED;
        uint32_t edit = Child(g->frame, PT_BATTLE_CHILD_NAME);
        // Type 3 is entered under a typed name, so the action stays disabled while the edit is
        // empty. The edit exists even while hidden, so its length can be read before it is shown
        // further down.
        enabled = edit && CtlEditGetTextLength(edit) != 0;
        break;
      }
      case 5:
        text = TEXT_ENTER_NAMED;
        enabled = true;
        break;
      case 6:
        text = TEXT_JOIN_TOURNAMENT;
        enabled = true;
        break;
      case 7: {
        text = TEXT_REGISTER_TOURNAMENT;
        PtBattleTournament t;
        // Registration needs a known tournament whose ticket type is not 1. An unknown tournament
        // logs a line and leaves the button disabled.
        enabled = Tournament(b->tournamentId, &t) && t.ticketType != TICKET_TYPE_NO_REGISTRATION;
        break;
      }
      case 10:
        // Type 10 shows the join text but keeps enabled at false: the entry can be picked and its
        // tournament shown, but not entered from here.
        text = TEXT_JOIN_TOURNAMENT;
        break;
      case PT_BATTLE_TYPE_NONE:
        break;
      default:
        Log(2, "battle guide: no action for battle type %u", type);
        break;
    }
    CtlBtnSetCodedText(action, TextEncodeId(text));
    FrameEnable(action, enabled);
  }
  // The range covers the tournament types. Types 8 and 9 fall inside it but never get an entry in
  // the list, so in practice it is 6, 7 and 10.
  if (uint32_t button = Child(g->frame, PT_BATTLE_CHILD_TOURNAMENT))
    FrameShow(button, b && type >= 6 && type <= 10);
  bool named = type == 3;
  if (uint32_t label = Child(g->frame, PT_BATTLE_CHILD_LABEL)) {
    uint32_t text = !named ? (uint32_t)TEXT_EMPTY_LABEL
                    : g->missionType == PT_BATTLE_MISSION_A ? 59813u
                                                            : 59814u;
    CtlTextSetCodedText(label, TextEncodeId(text));
    FrameShow(label, named);
  }
  if (uint32_t edit = Child(g->frame, PT_BATTLE_CHILD_NAME))
    FrameShow(edit, named);
  // Layout skips hidden controls and gives their room to others, so a change of visibility needs a
  // new layout.
  FrameInvalidateLayout(g->frame);
}

void SelectionChanged(Guide *g, uint32_t id) {
  // The id is set first because Selected and UpdateControls both read it. An id whose battle is
  // not found gives type 11, which is also what would be saved on destroy.
  g->selection = id;
  PartyCliBattle *b = Selected(g);
  g->selectedType = b ? b->kind : (uint32_t)PT_BATTLE_TYPE_NONE;
  UpdateControls(g);
}

void Close(Guide *g) {
  // The destroy handler saves the choice and the name and releases the record, so callers must not
  // touch g after this.
  FrameDestroy(g->frame);
}

void ClickAction(Guide *g) {
  uint32_t action = Child(g->frame, PT_BATTLE_CHILD_ACTION);
  // Goes through the button instead of calling Act, so the enabled state set by UpdateControls
  // also holds for the Enter key and a double click. Enter on an empty name for type 3 therefore
  // does nothing.
  if (action && FrameIsEnabled(action))
    FrameSendMessage(action, CTL_BTN_MSG_CLICK, nullptr, nullptr);
}

void Act(Guide *g) {
  PartyCliBattle *b = Selected(g);
  if (!b)
    return;
  // Type 7 is not entered here. It opens a yes/no box, and Notify enters the battle when the
  // answer is yes. A box still open from an earlier click is destroyed first, so there is at most
  // one.
  if (b->kind == 7) {
    if (uint32_t old = Child(g->frame, PT_BATTLE_CHILD_CONFIRM))
      FrameDestroy(old);
    PtBattleTournament t;
    Tournament(b->tournamentId, &t);
    uint32_t box = FrameCreate(g->frame, CONFIRM_STYLE, PT_BATTLE_CHILD_CONFIRM, DlgMsgProc,
                               nullptr, nullptr);
    if (!box)
      return;
    // Set after the box exists, so a failed creation leaves the earlier value. Notify and Refill
    // find the battle again through this id.
    g->confirmTournament = b->tournamentId;
    // Two buffers, because the encoded tournament name is an argument of the question: encoding
    // both into one would overwrite the name while it is being used. The argument list ends with
    // 0.
    TextWordArray name, text;
    const char16_t *tournament = TextEncodeIdInto(&name, t.nameTextId);
    DlgMsgSetText(box, TextEncodeIdArgsInto(
                           &text, g->missionType == PT_BATTLE_MISSION_A ? 63142u : 63143u,
                           TEXT_PARAM_CODED_FIRST, tournament, 0u));
    DlgMsgSetYesText(box, TextEncodeId(TEXT_YES));
    DlgMsgSetNoText(box, TextEncodeId(TEXT_NO));
    return;
  }
  // Zeroed so that types other than 3 are entered with an empty name.
  char16_t name[NAME_CHARS_A + 1] = {};
  if (b->kind == 3)
    if (uint32_t edit = Child(g->frame, PT_BATTLE_CHILD_NAME))
      CtlEditGetText(edit, NAME_CHARS_A + 1, name);
  // Entering comes before Close, since b was found through g and g is released with the window.
  s_svc.enter(b->index, name);
  Close(g);
}

// The battle that carries a tournament id, or null.
PartyCliBattle *BattleOfTournament(uint32_t tournamentId) {
  // The position is the cursor of the walk: it starts at 0 and findBattle moves it on until it
  // returns null. The first match is returned, with types 8 and 9 passed over as in the list.
  uint32_t position = 0;
  while (PartyCliBattle *b = s_svc.findBattle(&position))
    if (b->tournamentId == tournamentId && b->kind != 8 && b->kind != 9)
      return b;
  return nullptr;
}

void Notify(Guide *g, const FrameNotifyRec *rec) {
  switch ((uint32_t)rec->childCode) {
    case PT_BATTLE_CHILD_ACTION:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Act(g);
      break;
    case PT_BATTLE_CHILD_CLOSE:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK) {
        // Leaving by this button cancels the party's queue entry; entering a battle closes the
        // window without that step.
        s_svc.deactivate();
        Close(g);
      }
      break;
    case PT_BATTLE_CHILD_TOURNAMENT:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        if (PartyCliBattle *b = Selected(g)) {
          // The message carries one word, the tournament id. The guide stays open.
          MsgFieldValue words[1] = {b->tournamentId};
          FrameBroadcastMessage(PT_BATTLE_MSG_SHOW_TOURNAMENT, words, nullptr);
        }
      break;
    case PT_BATTLE_CHILD_CONFIRM:
      if (rec->notifyId == DLG_MSG_NOTIFY_YES) {
        // Looked up again by tournament, because the battle may have gone since the question was
        // asked. In that case a line is logged and the window stays open.
        PartyCliBattle *b = BattleOfTournament(g->confirmTournament);
        if (!b) {
          Log(2, "battle guide: no battle of tournament %u to enter", g->confirmTournament);
          return;
        }
        s_svc.enter(b->index, u"");
        Close(g);
      }
      break;
    case PT_BATTLE_CHILD_NAME:
      if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        // The name is copied before UpdateControls runs, and kept even if no battle is entered, so
        // it is there to be saved on destroy.
        CtlEditGetText(rec->childId, NAME_CHARS_A + 1, g->name);
        UpdateControls(g);
      } else if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER) {
        ClickAction(g);
      }
      break;
    case PT_BATTLE_CHILD_LIST:
      // The list sends the selection before the activation, so on a double click the action button
      // already matches the battle when ClickAction tests it.
      if (rec->notifyId == PT_BATTLE_LIST_NOTIFY_SELECT)
        SelectionChanged(g, (uint32_t)(uintptr_t)rec->a);
      else if (rec->notifyId == PT_BATTLE_LIST_NOTIFY_ACTIVATE &&
               (uintptr_t)rec->a == PT_BATTLE_ITEM_NOTIFY_ACTIVATE)
        ClickAction(g);
      break;
    default:
      break;
  }
}

// Fills the list again and returns the selection it kept (0 none).
uint32_t Refill(Guide *g) {
  // Stays 0 if there is no list. Otherwise the list refills with the wanted id and then reports
  // what it could keep: asking for battle 12 returns 12 if it still has an entry and 0 if not.
  uint32_t kept = 0;
  if (uint32_t list = Child(g->frame, PT_BATTLE_CHILD_LIST)) {
    FrameSendMessage(list, PT_BATTLE_LIST_MSG_SELECT, (void *)(uintptr_t)g->selection, nullptr);
    FrameSendMessage(list, PT_BATTLE_LIST_MSG_GET_SELECTION, nullptr, &kept);
  }
  // The tournament asked about may have gone.
  if (uint32_t box = Child(g->frame, PT_BATTLE_CHILD_CONFIRM))
    if (!BattleOfTournament(g->confirmTournament))
      FrameDestroy(box);
  return kept;
}

void Build(Guide *g) {
  uint32_t frame = g->frame;
  // In such a mission the window still opens, but PtBattleRowFor finds no rows, so the list stays
  // empty and no title is set.
  if (!IsBattleOutpost(g->missionType))
    Log(2, "battle guide: opened in mission type %u, which offers no party battles",
        g->missionType);
  if (uint32_t b = FrameCreate(frame, BUTTON_STYLE, PT_BATTLE_CHILD_ACTION, UiCtlBtnProc, nullptr,
                               nullptr))
    CtlBtnSetCodedText(b, TextEncodeId(TEXT_NO_SELECTION));
  if (uint32_t b = FrameCreate(frame, BUTTON_STYLE, PT_BATTLE_CHILD_CLOSE, UiCtlBtnProc, nullptr,
                               nullptr))
    CtlBtnSetCodedText(b, TextEncodeId(TEXT_CLOSE));
  if (uint32_t b = FrameCreate(frame, BUTTON_STYLE, PT_BATTLE_CHILD_TOURNAMENT, UiCtlBtnProc,
                               nullptr, nullptr))
    CtlBtnSetCodedText(b, TextEncodeId(TEXT_SHOW_TOURNAMENT));
  if (uint32_t edit = FrameCreate(frame, EDIT_STYLE, PT_BATTLE_CHILD_NAME, UiCtlEditProc, nullptr,
                                  nullptr)) {
    uint32_t chars = g->missionType == PT_BATTLE_MISSION_A ? NAME_CHARS_A : NAME_CHARS_B;
    // The limit passed is one above the name length: 33 in mission type 4, otherwise 21.
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(chars + 1), nullptr);
    if (TArray<uint16_t> *store = NameStore(g->missionType)) {
      // Copying stops at the length limit, the end of the stored array or its terminator,
      // whichever comes first. The name was zeroed on creation, so it stays terminated even at
      // full length.
      for (uint32_t i = 0; i < chars && i < store->Count() && (*store)[i]; ++i)
        g->name[i] = (char16_t)(*store)[i];
    }
    CtlEditSetText(edit, g->name);
  }
  // The list scrolls in a view, which hands the guide's messages on to it.
  const CtlViewPage page = {0, PtBattleListProc, nullptr};
  FrameCreate(frame, LIST_STYLE, PT_BATTLE_CHILD_LIST, UiCtlViewProc, (void *)&page, nullptr);
  FrameCreate(frame, LABEL_STYLE, PT_BATTLE_CHILD_LABEL, CtlTextProc, nullptr, nullptr);
  // The type chosen last time, when a battle of it is still on offer.
  GmContext *c = GmContextGet();
  uint32_t lastType = c ? (uint32_t)c->partyBattleType : (uint32_t)PT_BATTLE_TYPE_NONE;
  uint32_t position = 0, select = 0;
  // Takes the first battle of that type in the party client's order, which need not be the first
  // one shown in the list.
  while (PartyCliBattle *b = s_svc.findBattle(&position))
    if (b->kind == lastType && b->kind != 8 && b->kind != 9 && IsBattleOutpost(g->missionType)) {
      select = b->index;
      break;
    }
  g->selection = select;
  // Refill passes g->selection to the list, so the selection is set before this and the list has
  // to exist by now.
  uint32_t kept = Refill(g);
  if (IsBattleOutpost(g->missionType))
    FrameSetTitle(frame, TextEncodeId(g->missionType == PT_BATTLE_MISSION_A ? 61770u : 61771u));
  // Comes after all the children are created, since it writes to the buttons, the label and the
  // edit. It takes the id the list kept, not the one asked for.
  SelectionChanged(g, kept);
  FrameRegisterMessage(frame, UI_MSG_PARTY_BATTLES);
}

// From the top: the list, the name label and its edit, and the buttons in
// a row along the bottom.
void Layout(Guide *g, const FrameLayoutRec *rec) {
  // Heights run upwards: y = 0 is the bottom edge, where the buttons stand, and the list takes
  // what is left above them.
  float w = rec->clientWidth, h = rec->clientHeight;
  float x = 0;
  for (uint32_t code : {PT_BATTLE_CHILD_ACTION, PT_BATTLE_CHILD_TOURNAMENT, PT_BATTLE_CHILD_CLOSE}) {
    uint32_t c = Child(g->frame, code);
    if (!c || !FrameIsShown(c))
      continue;
    // Close sits at the right edge unless the buttons before it reach further. With w = 400 and
    // all three shown, x is max(228, 290) = 290. A hidden button is skipped and leaves no hole.
    if (code == PT_BATTLE_CHILD_CLOSE)
      x = std::max(x, w - BUTTON_WIDTH);
    FrameSetRect(c, {x, 0}, {BUTTON_WIDTH, BUTTON_HEIGHT});
    x += BUTTON_WIDTH + 4;
  }
  float bottom = BUTTON_HEIGHT + 4;
  uint32_t label = Child(g->frame, PT_BATTLE_CHILD_LABEL);
  uint32_t edit = Child(g->frame, PT_BATTLE_CHILD_NAME);
  // The name row takes room only while the edit is shown. The label gets at most a third of the
  // width: with w = 300 and a label 150 wide, the label gets 100 and the edit starts at 104 with
  // 196.
  if (label && edit && FrameIsShown(edit)) {
    FramePoint size;
    FrameMeasure(&size, label, {w, 0});
    float row = std::max(size.y, BUTTON_HEIGHT);
    FrameSetRect(label, {0, bottom}, {std::min(size.x, w / 3), row});
    FrameSetRect(edit, {std::min(size.x, w / 3) + 4, bottom},
                 {std::max(0.0f, w - std::min(size.x, w / 3) - 4), row});
    bottom += row + 4;
  }
  // With h = 400 and no name row, bottom is 28 and the list is 372 high. The clamp keeps a very
  // low window from giving a negative height.
  if (uint32_t list = Child(g->frame, PT_BATTLE_CHILD_LIST))
    FrameSetRect(list, {0, bottom}, {w, std::max(0.0f, h - bottom)});
}

// ---- List ---------------------------------------------------------------------

struct List {
  // Read once when the list is created; it decides which row table Fill uses.
  uint32_t missionType;
  // Id of the highlighted entry, or 0. Fill drops an id that has no entry.
  uint32_t selection;
};

// The entries in the list's order: by sort code, then by id.
std::vector<const PartyCliBattle *> Order(uint32_t list) {
  // Built anew from the party client for each layout and measure. Battles without an entry are
  // left out, so callers can use the child without a test. The pointers belong to the party client
  // and are used at once, not kept.
  std::vector<const PartyCliBattle *> out;
  uint32_t position = 0;
  while (const PartyCliBattle *b = s_svc.findBattle(&position))
    if (b->index && Child(list, b->index))
      out.push_back(b);
  std::stable_sort(out.begin(), out.end(), [](const PartyCliBattle *a, const PartyCliBattle *b) {
    // Types 7, 0 and 6 have the codes 1, 2 and 0, so they come out as 6, 7, 0. Equal codes fall
    // back to the id, which keeps the order steady between refills.
    uint32_t ca = PtBattleSortCode(a->kind), cb = PtBattleSortCode(b->kind);
    return ca != cb ? ca < cb : a->index < b->index;
  });
  return out;
}

// Rebuilds all entries instead of comparing old and new, which also renews their texts, as an
// entry writes those on creation.
void Fill(uint32_t list, List *l, uint32_t selection) {
  FrameDestroyChildren(list);
  uint32_t position = 0;
  PtBattleRow row;
  while (const PartyCliBattle *b = s_svc.findBattle(&position)) {
    // Id 0 means no selection, so it cannot be an entry. The id is also the child code, so a
    // second battle with the same id is skipped. Types 8 and 9 are dropped before the row lookup,
    // which would log them.
    if (!b->index || b->kind == 8 || b->kind == 9 || Child(list, b->index))
      continue;
    if (!PtBattleRowFor(l->missionType, b->kind, &row))
      continue;
    uint32_t id = b->index;
    // The id is passed by address and the entry copies the number while it is created, so a local
    // variable is enough.
    FrameCreate(list, 0x300, (int32_t)id, PtBattleEntryProc, &id, nullptr);
  }
  // A selection whose battle has no entry any more becomes 0. One that stays needs its flag sent
  // again, because the highlighted entry was destroyed above.
  l->selection = selection && Child(list, selection) ? selection : 0;
  if (l->selection)
    FrameSendMessage(Child(list, l->selection), PT_BATTLE_ITEM_MSG_SELECT, (void *)1, nullptr);
  FrameInvalidateLayout(list);
  FrameRecalcLayout(list);
}

// The entries' heights from the top down, each at least the minimum.
float EntryHeight(uint32_t item, float width) {
  // Used by both layout and measure of the list, so the total it asks for and the space it hands
  // out agree.
  FramePoint size;
  FrameMeasure(&size, item, {width, 0});
  return std::max(size.y, ENTRY_MIN_HEIGHT);
}

// ---- Entry --------------------------------------------------------------------

// The entries' icons, one sheet for the class: a party battle, a practice
// battle, a tournament and a tournament's registration.
constexpr uint32_t ICON_ART = 293025;  // 128 x 128
// Valid indices are 0 to 3: a 128 x 128 sheet in 64 x 64 cells gives 2 x 2 icons.
constexpr uint32_t ICON_COUNT = 4;
// Shared by the entries. It is created on class init and closed on class shutdown, not by a single
// entry.
HFrameImageList sm_iconImageList;

struct Entry {
  uint32_t battleId;
};

uint32_t MissionTypeOf(uint32_t) {
  return s_svc.missionType();
}

// Runs once, while the entry is created. Later changes show when the list is refilled. Without a
// record or a row the texts stay empty.
void EntryTexts(uint32_t frame, uint32_t battleId) {
  const PartyCliBattle *b = s_svc.getBattle(battleId);
  PtBattleRow row;
  if (!b || !PtBattleRowFor(MissionTypeOf(frame), b->kind, &row))
    return;
  char16_t name[PARTY_BATTLE_NAME_CHARS + 1] = {};
  // The copy stops at the array's length as well as at a 0, so a name that fills the whole array
  // still ends up terminated.
  for (uint32_t i = 0; i < PARTY_BATTLE_NAME_CHARS && b->name[i]; ++i)
    name[i] = b->name[i];
  // One buffer for each encoded text. They live to the end of the function because the texts are
  // handed to the controls after the switch.
  TextWordArray title, description, tournamentName, ticket;
  PtBattleTournament t = {};
  // Other types skip the lookup, which would log a line for a tournament that is not known. Their
  // t stays zero, and the name encoded from it below is not used.
  if (b->kind == 6 || b->kind == 7)
    Tournament(b->tournamentId, &t);
  const char16_t *tn = TextEncodeIdInto(&tournamentName, t.nameTextId);
  const char16_t *titleText = nullptr, *descText = nullptr;
  switch (b->kind) {
    case 2:
      titleText = TextEncodeIdArgsInto(&title, row.title, TEXT_PARAM_LITERAL_FIRST, name, 0u);
      descText = TextEncodeIdArgsInto(&description, row.description, TEXT_PARAM_LITERAL_FIRST,
                                      name, 0u);
      break;
    case 4:
      // Arguments come as a tag and its value, ended by 0. Type 4 adds the number value1 to its
      // description; type 2 passes the name alone.
      titleText = TextEncodeIdArgsInto(&title, row.title, TEXT_PARAM_LITERAL_FIRST, name, 0u);
      descText = TextEncodeIdArgsInto(&description, row.description, TEXT_PARAM_LITERAL_FIRST,
                                      name, TEXT_PARAM_NUM_FIRST, b->value1, 0u);
      break;
    case 6:
      titleText = TextEncodeIdArgsInto(&title, row.title, TEXT_PARAM_CODED_FIRST, tn, 0u);
      // The first number is the ticket count and the second is secondCount, told apart by the + 1
      // on the tag; the ticket's name goes between them as an encoded text.
      descText = TextEncodeIdArgsInto(
          &description, row.description, TEXT_PARAM_NUM_FIRST, t.ticketCount,
          TEXT_PARAM_CODED_FIRST, TextEncodeIdInto(&ticket, TicketName(t.ticketType)),
          TEXT_PARAM_NUM_FIRST + 1, t.secondCount, 0u);
      break;
    case 7:
      titleText = TextEncodeIdArgsInto(&title, row.title, TEXT_PARAM_CODED_FIRST, tn, 0u);
      descText = TextEncodeIdInto(&description, row.description);
      break;
    default:
      titleText = TextEncodeIdInto(&title, row.title);
      descText = TextEncodeIdInto(&description, row.description);
      break;
  }
  if (uint32_t c = Child(frame, PT_BATTLE_ENTRY_CHILD_TITLE))
    CtlTextMlSetCodedText(c, titleText);
  if (uint32_t c = Child(frame, PT_BATTLE_ENTRY_CHILD_DESCRIPTION))
    CtlTextMlSetCodedText(c, descText);
  ASSERT_MSG(row.icon != ICON_COUNT, "ICON_INDICES != imageIndex");
  if (uint32_t icon = Child(frame, PT_BATTLE_ENTRY_CHILD_ICON); icon && row.icon < ICON_COUNT)
    FrameSendMessage(icon, CTL_IMAGE_LIST_MSG_SET_INDEX, (void *)(uintptr_t)row.icon, nullptr);
}

}  // namespace

// ---- Public ---------------------------------------------------------------------

bool PtBattleRowFor(uint32_t missionType, uint32_t type, PtBattleRow *row) {
  // Outside the two outposts begin stays null, the loop does not run and the call ends in the log
  // line. On false, row is left as it was. Type 1 gives false in mission type 4 and title 59892 in
  // 15.
  const RowEntry *begin = nullptr, *end = nullptr;
  if (missionType == PT_BATTLE_MISSION_A) {
    begin = ROWS_A;
    end = ROWS_A + sizeof ROWS_A / sizeof *ROWS_A;
  } else if (missionType == PT_BATTLE_MISSION_B) {
    begin = ROWS_B;
    end = ROWS_B + sizeof ROWS_B / sizeof *ROWS_B;
  }
  for (const RowEntry *r = begin; r && r != end; ++r)
    if (r->type == type) {
      *row = r->row;
      return true;
    }
  Log(2, "battle guide: battle type %u has no entry in mission type %u", type, missionType);
  return false;
}

// Lower codes come higher in the list: 6 and 7 first, then 0, 1, 3, 2, 5 and last 4.
uint32_t PtBattleSortCode(uint32_t type) {
  switch (type) {
    case 6: return 0;
    case 7: return 1;
    case 0: return 2;
    case 1: return 3;
    case 3: return 4;
    case 2: return 5;
    case 5: return 6;
    case 4: return 7;
    default:
      Log(2, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!",
          type);
      return 0;
  }
}

const PtBattleServices *PtBattleSetServices(const PtBattleServices *services) {
  const PtBattleServices *before = s_installed;
  s_installed = services;
  // Starts from the defaults each time, so nothing of the table set before carries over. The
  // functions are copied now; a later change to the caller's table takes effect when it is set
  // again.
  s_svc = DEFAULTS;
  if (services) {
// A null member keeps its default, so a table may replace just the functions it needs.
#define TAKE(m) if (services->m) s_svc.m = services->m
    TAKE(missionType);
    TAKE(findBattle);
    TAKE(getBattle);
    TAKE(enter);
    TAKE(deactivate);
    TAKE(tournament);
    TAKE(ticketName);
    TAKE(log);
#undef TAKE
  }
  return before;
}

const PtBattleServices *PtBattleDefaultServices() {
  return &DEFAULTS;
}

const PtBattleServices &PtBattleSvc() {
  return s_svc;
}

// Create builds the record and the children; later messages work on that record, and without one
// they go to the default procedure.
int32_t PtBattleGuideProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Guide *g = CtlRecordCreate<Guide>(hdr)) {
      *g = {};
      g->frame = hdr->frameId;
      // Taken once and then kept, so texts, name limit and name store agree for the window's whole
      // life. Build relies on it and comes after.
      g->missionType = s_svc.missionType();
      g->selectedType = PT_BATTLE_TYPE_NONE;
      Build(g);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Guide *g = CtlRecordGet<Guide>(hdr);
  if (!g)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The choice and the typed name wait for the next time.
      if (GmContext *c = GmContextGet())
        c->partyBattleType = (int32_t)g->selectedType;
      // Has to come before the record is destroyed, as the name and the mission type are read from
      // it.
      StoreName(g->missionType, g->name);
      CtlRecordDestroy<Guide>(hdr);
      break;
    case FRAME_MSG_CLOSE_QUERY:
      // Cancels as the close button does, then goes on to the default procedure, which answers the
      // query.
      s_svc.deactivate();
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications that arrive while the window is being destroyed are dropped, so that no
      // handler acts on controls that are going away.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(g->frame))
        Notify(g, rec);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(g, (const FrameLayoutRec *)param);
      return 1;
    case UI_MSG_PARTY_BATTLES:
      // The selection may have gone with its battle.
      SelectionChanged(g, Refill(g));
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Keeps the selection and turns its entries' clicks into notifications for the window. The entries
// are its direct children, with the battle id as child code.
int32_t PtBattleListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (List *l = CtlRecordCreate<List>(hdr))
      *l = {s_svc.missionType(), 0};
    return FrameDefProc(hdr, param, extra);
  }
  List *l = CtlRecordGet<List>(hdr);
  if (!l)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<List>(hdr);
      break;
    case PT_BATTLE_LIST_MSG_SELECT:
      // This message does more than select: it destroys and creates all entries, then marks the
      // given battle if it has one.
      Fill(frame, l, (uint32_t)(uintptr_t)param);
      return 1;
    case PT_BATTLE_LIST_MSG_GET_SELECTION:
      if (extra)
        *(uint32_t *)extra = l->selection;
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->childCode > 0 && !FrameIsDestroying(frame) &&
          (rec->notifyId == PT_BATTLE_ITEM_NOTIFY_SELECT ||
           rec->notifyId == PT_BATTLE_ITEM_NOTIFY_ACTIVATE)) {
        uint32_t id = (uint32_t)rec->childCode;
        // Clicking the selected entry again leaves the highlight alone, but the window is still
        // told, which repeats its update without harm to the selection.
        if (l->selection != id) {
          if (uint32_t old = l->selection ? Child(frame, l->selection) : 0)
            FrameSendMessage(old, PT_BATTLE_ITEM_MSG_SELECT, nullptr, nullptr);
          l->selection = id;
          FrameSendMessage(rec->childId, PT_BATTLE_ITEM_MSG_SELECT, (void *)1, nullptr);
        }
        FrameNotifyParent(frame, PT_BATTLE_LIST_NOTIFY_SELECT, (void *)(uintptr_t)id, nullptr);
        // Sent last, because activating can enter a battle and close the window with this list in
        // it.
        if (rec->notifyId == PT_BATTLE_ITEM_NOTIFY_ACTIVATE)
          FrameNotifyParent(frame, PT_BATTLE_LIST_NOTIFY_ACTIVATE,
                            (void *)(uintptr_t)PT_BATTLE_ITEM_NOTIFY_ACTIVATE, nullptr);
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // Starts at the top edge and works down. With a height of 200 and entries of 72 and 90,
        // they are placed at y = 128 and y = 38.
        float top = rec->clientHeight;
        for (const PartyCliBattle *b : Order(frame)) {
          uint32_t item = Child(frame, b->index);
          const float h = EntryHeight(item, rec->clientWidth);
          top -= h;
          FrameSetRect(item, {0, top}, {rec->clientWidth, h});
        }
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        float h = 0;
        for (const PartyCliBattle *b : Order(frame))
          h += EntryHeight(Child(frame, b->index), rec->availWidth);
        *rec->desired = {rec->availWidth, h};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t PtBattleEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
    // Init and shutdown must alternate; shutdown sets the handle to null so that a later init
    // passes this check.
    ASSERT_MSG(!sm_iconImageList, "!sm_iconImageList");
    if (!sm_iconImageList)
      sm_iconImageList = UiCtlCreateImageList(19, 7, 18, Coord2u(64, 64), Coord2u(128, 128),
                                              ICON_ART, ICON_COUNT);
    return 1;
  }
  if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
    ASSERT_MSG(sm_iconImageList, "sm_iconImageList");
    HandleCloseSafe(sm_iconImageList);
    sm_iconImageList = nullptr;
    return 1;
  }
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Entry *e = CtlRecordCreate<Entry>(hdr)) {
      // The parameter points to the pointer given to FrameCreate, so it is followed twice to reach
      // the id. A missing one gives battle 0, which is logged.
      auto *id = param ? *(const uint32_t *const *)param : nullptr;
      *e = {id ? *id : 0u};
      if (!e->battleId)
        Log(2, "battle guide: entry without a battle id", 0);
      // Starts with index -1; EntryTexts sends the icon that fits the battle type.
      const CtlImageListImage image = {sm_iconImageList, -1};
      FrameCreate(frame, 0, PT_BATTLE_ENTRY_CHILD_ICON, CtlImageListProc,
                  sm_iconImageList ? (void *)&image : nullptr, nullptr);
      // The highlight lies behind the icon and the texts.
      if (uint32_t selection = FrameCreate(frame, 0, PT_BATTLE_ENTRY_CHILD_SELECTION,
                                           GmCtlSelectionProc, nullptr, nullptr))
        FrameSetZOrder(selection, -1);
      FrameCreate(frame, 0, PT_BATTLE_ENTRY_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
      FrameSetTextStyle(FrameCreate(frame, TITLE_STYLE, PT_BATTLE_ENTRY_CHILD_TITLE, CtlTextMlProc,
                                    nullptr, nullptr),
                        8);
      // The children take no mouse input, so moving over and clicking a text or the icon reaches
      // the entry itself.
      for (uint32_t code : {PT_BATTLE_ENTRY_CHILD_ICON, PT_BATTLE_ENTRY_CHILD_SELECTION,
                            PT_BATTLE_ENTRY_CHILD_DESCRIPTION, PT_BATTLE_ENTRY_CHILD_TITLE})
        if (uint32_t c = Child(frame, code))
          FrameSetMouseFlags(c, 0, ~0u);
      // Needs the children in place, as it looks each of them up to set its text or icon.
      EntryTexts(frame, e->battleId);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Entry *e = CtlRecordGet<Entry>(hdr);
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Entry>(hdr);
      break;
    case PT_BATTLE_ITEM_MSG_SELECT:
      if (uint32_t selection = Child(frame, PT_BATTLE_ENTRY_CHILD_SELECTION))
        FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_SELECTED, param, nullptr);
      return 1;
    case FRAME_MSG_MOUSE_OVER:
      if (uint32_t selection = Child(frame, PT_BATTLE_ENTRY_CHILD_SELECTION))
        FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_HOVER, param, nullptr);
      // Hover is passed on to the highlight and then also to the default procedure, unlike the
      // selected flag, which ends here.
      break;
    case FRAME_MSG_MOUSE_DOWN:
      // Only the primary button picks a battle.
      if (auto *rec = (const FrameMouseMsg *)param; rec && rec->button == 0) {
        // A double click sends both, the selection first, so the list has the battle selected by
        // the time it is activated.
        FrameNotifyParent(frame, PT_BATTLE_ITEM_NOTIFY_SELECT, nullptr, nullptr);
        if (rec->doubleClick & 1)
          FrameNotifyParent(frame, PT_BATTLE_ITEM_NOTIFY_ACTIVATE, nullptr, nullptr);
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // The texts right of the icon, half a line apart.
        float gap = MathCeil(FrameGetFontHeight(frame) / 2);
        // With a font height of 16 the gap is 8, so the texts start at x = 80, and a width of 300
        // leaves them 220.
        float x = ICON_SIZE + 8 + gap, w = std::max(0.0f, rec->clientWidth - x);
        FramePoint title = {}, desc = {};
        uint32_t t = Child(frame, PT_BATTLE_ENTRY_CHILD_TITLE);
        uint32_t d = Child(frame, PT_BATTLE_ENTRY_CHILD_DESCRIPTION);
        if (t)
          FrameMeasure(&title, t, {w, 0});
        if (d)
          FrameMeasure(&desc, d, {w, 0});
        if (uint32_t selection = Child(frame, PT_BATTLE_ENTRY_CHILD_SELECTION))
          FrameSetRect(selection, {0, 0}, {rec->clientWidth, rec->clientHeight});
        if (uint32_t icon = Child(frame, PT_BATTLE_ENTRY_CHILD_ICON))
          FrameSetRect(icon, {4, std::max(0.0f, (rec->clientHeight - ICON_SIZE) / 2)},
                       {ICON_SIZE, ICON_SIZE});
        // Half a gap is left above the title and half between the texts. With gap 8, title 20,
        // description 50 and a height of 78, top is 74, the title is at y = 54 and the description
        // at y = 0.
        float top = rec->clientHeight - gap / 2;
        if (t)
          FrameSetRect(t, {x, top - title.y}, {w, title.y});
        if (d)
          FrameSetRect(d, {x, top - title.y - gap / 2 - desc.y}, {w, desc.y});
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        float gap = MathCeil(FrameGetFontHeight(frame) / 2);
        // Must be the same width the layout uses, or the texts could wrap differently and the
        // measured height would not fit them.
        float w = std::max(0.0f, rec->availWidth - ICON_SIZE - 8 - gap);
        FramePoint title = {}, desc = {};
        if (uint32_t t = Child(frame, PT_BATTLE_ENTRY_CHILD_TITLE))
          FrameMeasure(&title, t, {w, 0});
        if (uint32_t d = Child(frame, PT_BATTLE_ENTRY_CHILD_DESCRIPTION))
          FrameMeasure(&desc, d, {w, 0});
        // One whole gap covers the two halves the layout puts in: 20 + 50 + 8 = 78. Short texts
        // still give 72, the icon with 4 above and below.
        float texts = title.y + desc.y + gap;
        *rec->desired = {rec->availWidth, std::max(texts, ICON_SIZE + 8)};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
