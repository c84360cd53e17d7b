// The party search's hero and henchman tabs: the player's heroes and the
// henchmen of the map, each marked while it is in the party.
#include <algorithm>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccplayer.h"
#include "yv/char/cli/ccquery.h"
#include "yv/ui/game/gmagentlabel.h"
#include "yv/ui/game/party/ptsearch.h"
#include "yv/ui/game/party/ptsearchwin.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Lists the heroes or the henchmen that can be added to the party, one ListProc and one EntryProc
// serving both kinds. Each row's frame code is its hero id or agent id, which ties together
// lookup, selection and removal. Ids gives the current ids in display order, Fill makes the rows,
// and Marks tells each row whether it is in the party. A click goes from the row to the list,
// which moves the selection in Select and tells its parent. Client messages lead back into Fill,
// Add, Remove or Marks, so the rows themselves ask the client only when they are made.
enum : uint32_t {
  TEXT_NAME = 1222,
  TEXT_IN_PARTY = 57760,
  CHILD_NAME = 0,
  CHILD_MARK = 1,
  PROFESSIONS = 10,
  COLOR_SELECTED = 0xFFFFEAB8,
  COLOR_NORMAL = 0xFFF0F0F0,
  COLOR_MEMBER_SELECTED = 0xFFB4B4B4,
  COLOR_MEMBER = 0xFFA0A0A0,
  FLAG_IN_PARTY = 1,
  FLAG_SELECTED = 2,
};

constexpr float ENTRY_HEIGHT = 20, MARK_WIDTH = 70;

// A row's record. The two flags are independent and change only through the list's messages; a new
// row starts with neither.
struct Entry {
  uint32_t frame;
  uint32_t flags;
};

// The record of one tab. A selection of 0 means none, and heroes is fixed at creation and decides
// which source and row kind the list uses.
struct List {
  uint32_t frame;
  uint32_t selection;
  bool heroes;
};

uint32_t Child(uint32_t frame, uint32_t code) {
  return FrameGetChild(frame, (int32_t)code);
}

// Membership and selection together give the name one of four colours. The mark needs only the two
// member colours, being visible for members alone. Layout is asked for again because showing or
// hiding the mark changes the room left for the name.
void EntryColor(Entry *e) {
  bool member = e->flags & FLAG_IN_PARTY, selected = e->flags & FLAG_SELECTED;
  if (uint32_t name = Child(e->frame, CHILD_NAME))
    CtlTextSetColor(name, member ? (selected ? COLOR_MEMBER_SELECTED : COLOR_MEMBER)
                                 : (selected ? COLOR_SELECTED : COLOR_NORMAL));
  if (uint32_t mark = Child(e->frame, CHILD_MARK)) {
    CtlTextSetColor(mark, selected ? COLOR_MEMBER_SELECTED : COLOR_MEMBER);
    FrameShow(mark, member);
  }
  FrameInvalidateLayout(e->frame);
}

// The hero's own name when it has one, else that of its kind.
const char16_t *HeroName(const CharCliHeroPoolEntry *hero) {
  // The result belongs to the client's data or is a constant; nobody frees it. A kind without a
  // name gives an empty text, not null.
  if (hero->name[0])
    return hero->name;
  const char16_t *kind = CharCliHeroGetNameText(hero->hero);
  return kind ? kind : u"";
}

// Runs once for a row, at its creation. For heroes the id is looked up in the pool, and a hero not
// found there gets the "none" text; for henchmen it is the agent id. Either way the professions
// are the first parameter and the name is the second, passed as a literal.
const char16_t *EntryText(bool hero, uint32_t id) {
  if (hero) {
    const CharCliHeroPoolEntry *data = PtSearchFindHero(id);
    if (!data)
      return TextEncodeId(PT_TEXT_NONE);
    const char16_t *info = GmAgentInfoText(data->level, PtSearchProfession(data->values[0]),
                                             PtSearchProfession(data->values[1]));
    return TextEncodeIdArgs(TEXT_NAME, TEXT_PARAM_CODED_FIRST, info,
                            TEXT_PARAM_LITERAL_FIRST + 1, HeroName(data), 0u);
  }
  const char16_t *name = CharCliAgentGetName(id);
  return TextEncodeIdArgs(TEXT_NAME, TEXT_PARAM_CODED_FIRST, AgentProfessionText(id, true),
                          TEXT_PARAM_LITERAL_FIRST + 1, name ? name : u"", 0u);
}

// Common to both kinds of row; the hero flag matters only at creation, for the text. The frame's
// code supplies the id.
int32_t EntryProc(const FrameMsgHdr *hdr, void *param, void *extra, bool hero) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Entry *e = CtlRecordCreate<Entry>(hdr)) {
      *e = {hdr->frameId, 0};
      uint32_t id = (uint32_t)FrameGetCode(e->frame);
      if (uint32_t name = FrameCreate(e->frame, 0, CHILD_NAME, CtlTextProc, nullptr, nullptr))
        CtlTextSetCodedText(name, EntryText(hero, id));
      if (uint32_t mark = FrameCreate(e->frame, 0, CHILD_MARK, CtlTextProc, nullptr, nullptr))
        CtlTextSetCodedText(mark, TextEncodeId(TEXT_IN_PARTY));
      EntryColor(e);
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
    case FRAME_MSG_MOUSE_DOWN:
      // The row does not select itself: it tells the list, which sends PT_SEARCH_ITEM_MSG_SELECT
      // back to the old and new rows.
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0 && m->inside) {
        FrameNotifyParent(e->frame, m->doubleClick ? PT_SEARCH_ITEM_NOTIFY_ACTIVATE
                                                   : PT_SEARCH_ITEM_NOTIFY_SELECT,
                          nullptr, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      return 1;  // the texts' own notices stay here
    case PT_SEARCH_ITEM_MSG_SELECT:
      // Null clears the bit, any other parameter sets it; the in-party message below works the
      // same way.
      e->flags = param ? e->flags | FLAG_SELECTED : e->flags & ~(uint32_t)FLAG_SELECTED;
      EntryColor(e);
      return 1;
    case PT_SEARCH_ITEM_MSG_IN_PARTY:
      e->flags = param ? e->flags | FLAG_IN_PARTY : e->flags & ~(uint32_t)FLAG_IN_PARTY;
      EntryColor(e);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // A margin of 4 on either side. In a row 200 wide w is 192: the mark starts at 4 + 192 -
        // 70 = 126 and the name gets 122. Without the mark the name has all 192.
        float w = rec->clientWidth - 8, h = rec->clientHeight;
        uint32_t mark = Child(e->frame, CHILD_MARK);
        bool marked = mark && FrameIsShown(mark);
        if (marked)
          FrameSetRect(mark, {4 + w - MARK_WIDTH, 0}, {MARK_WIDTH, h});
        if (uint32_t name = Child(e->frame, CHILD_NAME))
          FrameSetRect(name, {4, 0}, {std::max(0.0f, w - (marked ? MARK_WIDTH : 0.0f)), h});
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {m->availWidth, ENTRY_HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// A frame procedure has no parameter for the kind, so each kind has its own entry point that fills
// it in.
int32_t HeroEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return EntryProc(hdr, param, extra, true);
}
int32_t HenchmanEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return EntryProc(hdr, param, extra, false);
}

// Ids serve as child codes, which are signed: 0 and anything above 0x7FFFFFFF are refused. An id
// that already has a row is skipped, which lets Fill run again over a filled list.
void Add(List *l, uint32_t id) {
  if (!id || id > 0x7FFFFFFF || Child(l->frame, id))
    return;
  FrameCreate(l->frame, 0x300, (int32_t)id, l->heroes ? HeroEntryProc : HenchmanEntryProc,
              nullptr, nullptr);
  FrameInvalidateLayout(l->frame);
}

// The ids in the order the list shows them: heroes by profession 1 to 10,
// henchmen as the map lists them.
std::vector<uint32_t> Ids(const List *l) {
  std::vector<uint32_t> ids;
  uint32_t cursor = 0;
  // The cursor starts at 0 and the enumerator moves it on; an id of 0, or a null hero below, ends
  // the run.
  if (!l->heroes) {
    while (uint32_t agent = PtSearchEnumHenchmen(&cursor))
      ids.push_back(agent);
    return ids;
  }
  // The pool is read once and then passed over for each profession, so heroes of one profession
  // keep the pool's order: professions 3, 1, 3 come out as second, first, third. A hero whose
  // values[0] lies outside 1 to 10 gets no row.
  std::vector<const CharCliHeroPoolEntry *> pool;
  while (const CharCliHeroPoolEntry *hero = PtSearchEnumHeroes(&cursor))
    pool.push_back(hero);
  for (uint32_t profession = 1; profession <= PROFESSIONS; ++profession)
    for (const CharCliHeroPoolEntry *hero : pool)
      if (hero->values[0] == profession)
        ids.push_back(hero->hero);
  return ids;
}

// A hero is in the party while it has an agent. A henchman is looked up by agent id in party 0,
// the own one; the position comes along but is not needed.
bool InParty(const List *l, uint32_t id) {
  if (l->heroes) {
    const CharCliHeroPoolEntry *hero = PtSearchFindHero(id);
    return hero && hero->agent;
  }
  uint32_t position = 0;
  return PartyCliFindHenchman(0, id, &position);
}

// Sends every row its state, yes or no, so a mark that no longer holds is taken away as well.
void Marks(List *l) {
  for (uint32_t id : Ids(l))
    if (uint32_t item = Child(l->frame, id))
      FrameSendMessage(item, PT_SEARCH_ITEM_MSG_IN_PARTY, (void *)(uintptr_t)InParty(l, id),
                       nullptr);
}

// Adds what is missing and removes nothing. The marks come last because new rows start unmarked.
void Fill(List *l) {
  for (uint32_t id : Ids(l))
    Add(l, id);
  Marks(l);
}

void Select(List *l, uint32_t id) {
  // Choosing the selected row again does nothing and sends no notice.
  if (id == l->selection)
    return;
  if (uint32_t old = l->selection ? Child(l->frame, l->selection) : 0)
    FrameSendMessage(old, PT_SEARCH_ITEM_MSG_SELECT, nullptr, nullptr);
  // Stored before the parent is told, so a parent that asks for the selection from within the
  // notice gets the new one. An id of 0 clears it.
  l->selection = id;
  if (uint32_t item = id ? Child(l->frame, id) : 0)
    FrameSendMessage(item, PT_SEARCH_ITEM_MSG_SELECT, (void *)1, nullptr);
  FrameNotifyParent(l->frame, PT_SEARCH_LIST_NOTIFY_SELECT, (void *)(uintptr_t)id, nullptr);
}

void Remove(List *l, uint32_t id) {
  if (uint32_t item = id ? Child(l->frame, id) : 0) {
    // The selection is cleared while the row still exists. The parent hears of an id of 0 and
    // stops offering actions on a henchman who has gone.
    if (id == l->selection)
      Select(l, 0);
    FrameDestroy(item);
    FrameInvalidateLayout(l->frame);
  }
}

int32_t ListProc(const FrameMsgHdr *hdr, void *param, void *extra, bool heroes) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (List *l = CtlRecordCreate<List>(hdr)) {
      *l = {hdr->frameId, 0, heroes};
      Fill(l);
      // Both arrays must have the same number of ids, six now. The conditional below yields an
      // array only when the two types match; with different lengths they would become pointers,
      // and the loop would not compile.
      const uint32_t HERO_MSGS[] = {UI_MSG_CHAR_HERO_ACTIVATED, UI_MSG_CHAR_HERO_ADDED,
                                    UI_MSG_CHAR_HERO_DEACTIVATED, UI_MSG_CHAR_HERO_DISABLED, UI_MSG_CHAR_HERO_ENABLED,
                                    UI_MSG_PARTY_OWN};
      const uint32_t HENCHMAN_MSGS[] = {UI_MSG_CHAR_TRACKED_ADDED,
                                        UI_MSG_CHAR_TRACKED_REMOVED, 0x10000119, 0x1000011a,
                                        0x1000011b, UI_MSG_PARTY_OWN};
      for (uint32_t msg : heroes ? HERO_MSGS : HENCHMAN_MSGS)
        FrameRegisterMessage(l->frame, msg);
    }
    return FrameDefProc(hdr, param, extra);
  }
  List *l = CtlRecordGet<List>(hdr);
  if (!l)
    return FrameDefProc(hdr, param, extra);
  auto *words = (const MsgFieldValue *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<List>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // A row's code is the id to select. Notices that come while the list is being destroyed are
      // ignored.
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && !FrameIsDestroying(l->frame) &&
          (rec->notifyId == PT_SEARCH_ITEM_NOTIFY_SELECT ||
           rec->notifyId == PT_SEARCH_ITEM_NOTIFY_ACTIVATE)) {
        Select(l, (uint32_t)rec->childCode);
        // Select has run by now, so the parent already knows the id when the activation reaches
        // it.
        if (rec->notifyId == PT_SEARCH_ITEM_NOTIFY_ACTIVATE)
          FrameNotifyParent(l->frame, PT_SEARCH_LIST_NOTIFY_ACTIVATE, nullptr, nullptr);
      }
      return 1;
    case PT_SEARCH_LIST_MSG_GET_SELECTION:
      if (extra)
        *(uint32_t *)extra = l->selection;
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // Heights count up from the bottom, so the first row goes at the top: with a height of 100
        // the rows start at 80, 60 and so on. Going through Ids puts a row added late in its
        // proper place, whatever order the frames were made in.
        float top = rec->clientHeight;
        for (uint32_t id : Ids(l))
          if (uint32_t item = Child(l->frame, id)) {
            top -= ENTRY_HEIGHT;
            FrameSetRect(item, {0, top}, {rec->clientWidth, ENTRY_HEIGHT});
          }
      }
      return 1;
    case UI_MSG_CHAR_HERO_ADDED:
      // Rows that already exist are kept, with their selection; only the new hero's row is made.
      Fill(l);
      return 1;
    case UI_MSG_CHAR_TRACKED_ADDED:
      // The first word is the agent id. Add turns away one that is already listed, and the marks
      // are set again because a new row starts unmarked.
      if (words)
        Add(l, (uint32_t)words[0]);
      Marks(l);
      return 1;
    case UI_MSG_CHAR_TRACKED_REMOVED:
      if (words)
        Remove(l, (uint32_t)words[0]);
      return 1;
    case 0x10000119:
    case 0x1000011a:
    case 0x1000011b:
      // Henchmen joining or leaving the own party.
      if (words && words[0] == 0)
        Marks(l);
      return 1;
    default:
      if (hdr->msgId == UI_MSG_CHAR_HERO_ACTIVATED || hdr->msgId == UI_MSG_CHAR_HERO_DEACTIVATED ||
          hdr->msgId == UI_MSG_PARTY_OWN || hdr->msgId == UI_MSG_CHAR_HERO_DISABLED ||
          hdr->msgId == UI_MSG_CHAR_HERO_ENABLED) {
        // These change who is in the party but not which rows there are, so new marks are enough.
        Marks(l);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

int32_t PtSearchHeroListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return ListProc(hdr, param, extra, true);
}

int32_t PtSearchHenchmanListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return ListProc(hdr, param, extra, false);
}
