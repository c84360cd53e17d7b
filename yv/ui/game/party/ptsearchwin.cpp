// The party search window and its list of advertised parties.
#include "yv/ui/game/party/ptsearchwin.h"

#include <algorithm>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/cchero.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/party/ptsearch.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Runs the party search window: its tabs, advertising controls and action buttons, and the tab
// that lists advertised parties by category. PtSearchWindowProc keeps a Search record with each
// tab's selection; Build makes the children, and Action turns their notices into party client
// calls. PtSearchListProc keeps only the selected id and rebuilds its rows from the party client's
// table, while ListOrder decides both the counts in the headers and the places in the layout.
// Selections travel up as notices, and the window then recomputes its buttons. Changes from the
// client come as messages that refresh the list and the window separately.
enum : uint32_t {
  BUTTON_STYLE = 0x20100,
  CHECK_STYLE = 0x8100,
  TEXT_STYLE = 0x100,
  EDIT_STYLE = 0x20000,
  DROP_STYLE = 0x2300,
  ENTRY_STYLE = 0x300,
  COLUMN_STYLE = CTLTEXT_STYLE_SINGLE_LINE,
  // The column titles sit under a code no category or search id takes.
  LIST_COLUMNS = 0x7fff0000,
  PT_SEARCH_MSG_CHAT_FILTER = 0x1000013d,
  TEXT_LITERAL = 8,
  TEXT_HINT = 57316,
  TEXT_ADVERTISE = 53637,
  TEXT_LEADING = 52135,
  TEXT_NOT_LEADING = 57318,
  TEXT_ADVERTISED = 57317,
  TEXT_ADVERTISED_BARE = 57764,
  TEXT_LANGUAGE = 57829,
  TEXT_CATEGORY_ALL = 57884,
  TEXT_CATEGORY_SOME = 57885,
  TEXT_HEROES = 57769,
  TEXT_HENCHMEN_LEADING = 57766,
  TEXT_HENCHMEN = 57767,
  REFUSAL_SEARCH_A = 62,
  REFUSAL_SEARCH_B = 72,
  MISSION_NO_HEROES = 0x4000000,
  MISSION_TYPE_NO_PARTY = 4,
  CATEGORY_DEFAULT = 1,
  BUTTONS = 10,
  BUTTON_HEIGHT = 24,
  ENTRY_HEIGHT = 20,
};
// The column titles' row, and where the first title starts: past the
// entries' request icon.
constexpr float COLUMNS_HEIGHT = 18, COLUMN_INDENT = 38;

// The mask bit of each action button, by child code (0: not in the mask).
const uint32_t BUTTON_BIT[BUTTONS] = {
    PT_SEARCH_BTN_ACCEPT, PT_SEARCH_BTN_REQUEST_LIST, PT_SEARCH_BTN_ADD_HENCHMAN,
    PT_SEARCH_BTN_DECLINE, 0, PT_SEARCH_BTN_REQUEST, PT_SEARCH_BTN_REMOVE,
    PT_SEARCH_BTN_CANCEL, PT_SEARCH_BTN_WHISPER, PT_SEARCH_BTN_TRAVEL};
// Runs parallel to BUTTON_BIT, both indexed by child code. The fifth button has a text but no bit,
// so UpdateButtons never touches it.
const uint32_t BUTTON_TEXT[BUTTONS] = {1219, 57768, 57765, 1220, 40, 1210, 1209, 1211, 39926, 77606};

// Indexed by the PT_SEARCH_LIST values, as is TAB_PROC; the same numbers are the page codes, so
// the order of both must follow them.
const uint32_t TAB_TEXT[PT_SEARCH_LISTS] = {52140, 52139, 52138};
const FrameProc TAB_PROC[PT_SEARCH_LISTS] = {PtSearchListProc, PtSearchHeroListProc,
                                             PtSearchHenchmanListProc};

// The window's record. Each tab keeps its own selection, 0 for none, and the buttons act on the
// selection of activeList.
struct Search {
  uint32_t frame;
  uint32_t selection[PT_SEARCH_LISTS];
  uint32_t activeList;
};

// The tab the window last showed outlives the window.
uint32_t &StoredTab() {
  // A reference into the game context, so that context must exist before the window is built.
  return GmContextGet()->partySearchTab;
}

// A map of the barred type offers no party search, and neither does one where the party or the
// players are limited to 1, which leaves nobody to join.
bool MapAllowsParties() {
  const PtUtilServices &u = PtUtilSvc();
  return u.missionWord(PT_MISSION_WORD_TYPE) != MISSION_TYPE_NO_PARTY &&
         u.missionWord(PT_MISSION_WORD_MAX_PARTY) != 1 &&
         u.missionWord(PT_MISSION_WORD_MAX_PLAYERS) != 1;
}

bool TabAllowed(uint32_t list) {
  // Each enumeration is asked for its first item only, with a fresh cursor: that is enough to know
  // whether the tab would be empty.
  uint32_t cursor = 0;
  switch (list) {
    case PT_SEARCH_LIST_PARTIES:
      return MapAllowsParties();
    case PT_SEARCH_LIST_HEROES:
      return !(PtUtilSvc().missionWord(PT_MISSION_WORD_FLAGS) & MISSION_NO_HEROES) &&
             PtSearchEnumHeroes(&cursor) != nullptr;
    default:
      return PtSearchEnumHenchmen(&cursor) != 0;
  }
}

uint32_t Child(uint32_t frame, uint32_t code) {
  return FrameGetChild(frame, (int32_t)code);
}

// Null means the player's party is not advertised. Much of the window uses this as its yes or no,
// so an own id without an entry in the table counts as no.
const PartyCliSearchEntry *OwnEntry() {
  uint32_t own = PartyCliGetOwnSearchId();
  return own ? PartyCliGetSearchEntry(own) : nullptr;
}

// ---- Description editor ----

uint32_t EditorCategory(uint32_t editor) {
  uint32_t drop = FrameGetChild(editor, PT_SEARCH_DESC_CHILD_CATEGORY);
  // Two different fallbacks: without a drop list the default category, but 0 when the list is
  // there and nothing is chosen. EditorReset and PostOwn both take 0 as the cue to use the
  // default.
  if (!drop)
    return CATEGORY_DEFAULT;
  int32_t index = -1;
  FrameSendMessage(drop, CTL_DROPLIST_MSG_GET_SELECTION, nullptr, &index);
  if (index < 0)
    return 0;
  // The index goes in and the category comes back in the same record; the position in the list is
  // not the category's number.
  CtlDropListData data = {(uint32_t)index, 0};
  FrameSendMessage(drop, CTL_DROPLIST_MSG_GET_ITEM_DATA, &data, nullptr);
  return data.data;
}

void EditorSelectCategory(uint32_t editor, uint32_t category) {
  uint32_t drop = FrameGetChild(editor, PT_SEARCH_DESC_CHILD_CATEGORY);
  uint32_t count = 0;
  if (drop)
    FrameSendMessage(drop, CTL_DROPLIST_MSG_GET_COUNT, nullptr, &count);
  // Searches by the stored category, because the items stand in display order. If none matches,
  // the selection stays as it is.
  for (uint32_t i = 0; i < count; ++i) {
    CtlDropListData data = {i, 0};
    FrameSendMessage(drop, CTL_DROPLIST_MSG_GET_ITEM_DATA, &data, nullptr);
    if (data.data == category) {
      FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, (void *)(uintptr_t)i, nullptr);
      return;
    }
  }
}

// Shows the own entry's description and category again ("" with clear);
// without an entry, category 1 unless one is chosen and clear is not set.
void EditorReset(uint32_t editor, bool clear) {
  uint32_t edit = FrameGetChild(editor, PT_SEARCH_DESC_CHILD_EDIT);
  if (const PartyCliSearchEntry *own = OwnEntry()) {
    char16_t text[PT_SEARCH_DESCRIPTION_CHARS + 1] = {};
    // Clear stops the copy before its first unit and leaves an empty text. The bound matters too:
    // a comment may fill its field without an ending null, and the buffer's extra unit supplies
    // one.
    for (uint32_t i = 0; !clear && i < PT_SEARCH_DESCRIPTION_CHARS && own->comment[i]; ++i)
      text[i] = own->comment[i];
    if (edit)
      CtlEditSetText(edit, text);
    EditorSelectCategory(editor, own->kind);
    return;
  }
  // Without an entry the words being typed stay, unless clear is set; a refresh caused by some
  // other party must not wipe them.
  if (edit && clear)
    CtlEditSetText(edit, u"");
  // A category already chosen is kept in the same way; only an unset one, or clear, brings back
  // the default.
  if (clear || !EditorCategory(editor))
    EditorSelectCategory(editor, CATEGORY_DEFAULT);
}

// The buttons of the hero and henchman tabs: add, or remove when already
// in the party.
PtSearchButtons MemberButtons(const Search *s) {
  uint32_t id = s->selection[s->activeList];
  if (s->activeList == PT_SEARCH_LIST_HEROES) {
    const CharCliHeroPoolEntry *hero = id ? PtSearchFindHero(id) : nullptr;
    if (!hero)
      return {0, 0};
    // Both buttons are shown and one is enabled, so the row of buttons does not jump about. A hero
    // outside the party gets Add enabled and Remove greyed; once it has an agent the two change
    // over.
    return {PT_SEARCH_BTN_REQUEST_LIST | PT_SEARCH_BTN_REMOVE,
            hero->agent ? (uint32_t)PT_SEARCH_BTN_REMOVE : (uint32_t)PT_SEARCH_BTN_REQUEST_LIST};
  }
  // Only the leader is offered the henchman buttons.
  if (!id || !PtSearchIsLeader())
    return {0, 0};
  uint32_t position = 0;
  bool member = PartyCliFindHenchman(0, id, &position);
  return {PT_SEARCH_BTN_ADD_HENCHMAN | PT_SEARCH_BTN_REMOVE,
          member ? (uint32_t)PT_SEARCH_BTN_REMOVE : (uint32_t)PT_SEARCH_BTN_ADD_HENCHMAN};
}

// Takes a show mask and an enable mask for the active tab and applies them bit by bit. The rules
// for parties lie in PtSearchPartyButtons, those for the other two tabs in MemberButtons. Call it
// whenever the active tab, a selection or the party changes.
void UpdateButtons(Search *s) {
  PtSearchButtons b = s->activeList == PT_SEARCH_LIST_PARTIES
                          ? PtSearchPartyButtons(s->selection[PT_SEARCH_LIST_PARTIES],
                                                 PtUtilGetMemberCountNoHenchmen(0))
                          : MemberButtons(s);
  for (uint32_t code = 0; code < BUTTONS; ++code) {
    uint32_t bit = BUTTON_BIT[code];
    // A button without a bit, such as Close, stays as it was made.
    if (!bit)
      continue;
    if (uint32_t button = Child(s->frame, code)) {
      FrameShow(button, (b.show & bit) != 0);
      FrameEnable(button, (b.enable & bit) != 0);
    }
  }
  // Layout packs only the shown buttons, so a change here moves the others.
  FrameInvalidateLayout(s->frame);
}

// Brings the advertising controls and the status line in step with who leads, whether there is an
// own entry and which tab is active. It sets the check from the entry itself, so the check shows
// what stands and not what was last clicked.
void UpdateStatus(Search *s) {
  bool leads = PtSearchIsLeader();
  const PartyCliSearchEntry *own = OwnEntry();
  if (uint32_t check = Child(s->frame, PT_SEARCH_CHILD_ADVERTISE)) {
    CtlBtnSetChecked(check, own != nullptr);
    FrameShow(check, leads);
  }
  if (uint32_t editor = Child(s->frame, PT_SEARCH_CHILD_DESCRIPTION)) {
    // Turning from hidden to shown starts from an empty description.
    EditorReset(editor, !FrameIsShown(editor) && leads && !own);
    // Must follow the reset above, which reads the editor's old visibility to tell whether it is
    // just appearing.
    FrameShow(editor, leads);
  }
  if (uint32_t status = Child(s->frame, PT_SEARCH_CHILD_STATUS)) {
    const char16_t *leader = PtUtilGetLeaderName(0);
    // The leader's name goes in as a literal, and a missing one as an empty text.
    auto byLeader = [&](uint32_t text) {
      return TextEncodeIdArgs(text, TEXT_PARAM_LITERAL_FIRST, leader ? leader : u"", 0u);
    };
    switch (s->activeList) {
      case PT_SEARCH_LIST_HEROES:
        CtlTextSetCodedText(status, TextEncodeId(TEXT_HEROES));
        break;
      case PT_SEARCH_LIST_HENCHMEN:
        CtlTextSetCodedText(status,
                            leads ? TextEncodeId(TEXT_HENCHMEN_LEADING) : byLeader(TEXT_HENCHMEN));
        break;
      default:
        if (leads) {
          CtlTextSetCodedText(status, TextEncodeId(TEXT_LEADING));
        } else if (own) {
          // The leader's advertisement, its words as plain text.
          char16_t text[PT_SEARCH_DESCRIPTION_CHARS + 1] = {};
          // Bounded by the length as well as by the null, since the field may be full.
          for (uint32_t i = 0; i < PT_SEARCH_DESCRIPTION_CHARS && own->comment[i]; ++i)
            text[i] = own->comment[i];
          // With no words to quote, the bare wording is used, which would have nothing to put
          // between its marks otherwise.
          CtlTextSetCodedText(
              status, TextEncodeIdArgs(text[0] ? TEXT_ADVERTISED : TEXT_ADVERTISED_BARE,
                                       TEXT_PARAM_LITERAL_FIRST, leader ? leader : u"",
                                       TEXT_PARAM_LITERAL_FIRST + 1, text, 0u));
        } else {
          CtlTextSetCodedText(status, byLeader(TEXT_NOT_LEADING));
        }
        break;
    }
  }
  FrameInvalidateLayout(s->frame);
}

// Posts the own entry with the editor's description (at most 32 units).
void PostOwn(Search *s, uint32_t target) {
  // Zeroed, so that an empty description is posted when the editor or its field is missing.
  char16_t text[PT_SEARCH_DESCRIPTION_CHARS + 1] = {};
  uint32_t editor = Child(s->frame, PT_SEARCH_CHILD_DESCRIPTION);
  if (uint32_t edit = editor ? Child(editor, PT_SEARCH_DESC_CHILD_EDIT) : 0)
    CtlEditGetText(edit, PT_SEARCH_DESCRIPTION_CHARS + 1, text);
  uint32_t category = editor ? EditorCategory(editor) : 0;
  // A target of 0 only advertises; the id of another party goes along when the advertisement is
  // posted in order to ask that party.
  PtSearchPostOwn(text, category ? category : (uint32_t)CATEGORY_DEFAULT, target);
}

uint32_t Tabs(const Search *s) {
  return Child(s->frame, PT_SEARCH_CHILD_LIST);
}

// The frame of one tab's list, or 0 while there are no tabs; callers test it before sending
// anything.
uint32_t Page(const Search *s, uint32_t list) {
  uint32_t tabs = Tabs(s);
  return tabs ? CtlPageGetPageFrame(tabs, (int32_t)list) : 0;
}

// Makes a tab the one that the buttons and the status line serve. It asks the page for its
// selection afresh, because a selected party may have left the table in the meantime and the party
// list then answers 0. The record must be set before the two updates, which read it.
void Activate(Search *s, uint32_t list) {
  if (list >= PT_SEARCH_LISTS)
    return;
  uint32_t selection = 0;
  if (uint32_t page = Page(s, list))
    FrameSendMessage(page, PT_SEARCH_LIST_MSG_GET_SELECTION, nullptr, &selection);
  s->selection[list] = selection;
  s->activeList = list;
  // Kept in the game context for the next window.
  StoredTab() = list;
  UpdateButtons(s);
  UpdateStatus(s);
}

// Enables the tabs the map and the pools allow; a disabled active tab
// gives way to the next enabled one.
void UpdateTabs(Search *s) {
  uint32_t tabs = Tabs(s);
  if (!tabs)
    return;
  for (uint32_t list = 0; list < PT_SEARCH_LISTS; ++list) {
    if (TabAllowed(list))
      CtlPageEnablePage(tabs, (int32_t)list);
    else
      CtlPageDisablePage(tabs, (int32_t)list);
  }
  // The active tab is still allowed, so nothing moves under the player.
  if (CtlPageIsPageEnabled(tabs, (int32_t)s->activeList))
    return;
  for (uint32_t step = 1; step < PT_SEARCH_LISTS; ++step) {
    // Goes round the tabs: from tab 2 it tries 0 and then 1. If none is enabled, the active tab
    // stays.
    uint32_t list = (s->activeList + step) % PT_SEARCH_LISTS;
    if (CtlPageIsPageEnabled(tabs, (int32_t)list)) {
      CtlPageSelectPage(tabs, (int32_t)list);
      // Called here so that the buttons and status change at once with the page.
      Activate(s, list);
      return;
    }
  }
}

// The language check shows in territory 2 only.
void UpdateLanguage(Search *s) {
  if (uint32_t check = Child(s->frame, PT_SEARCH_CHILD_LANGUAGE)) {
    FrameShow(check, PtUtilIsTerritoryTwo());
    // Set from the preference, so a change made elsewhere shows up here too.
    CtlBtnSetChecked(check, PtSearchPrefFlag(PT_SEARCH_PREF_ANY_LANGUAGE) != 0);
  }
  // The preference takes part in the filter, so the rows have to be chosen again.
  if (uint32_t page = Page(s, PT_SEARCH_LIST_PARTIES))
    FrameSendMessage(page, PT_SEARCH_LIST_MSG_REFILTER, nullptr, nullptr);
  FrameInvalidateLayout(s->frame);
}

// Makes the children first, since every later step finds them by code, then picks the tab, fills
// in the state and registers for messages. It runs once, from the window's create message.
void Build(Search *s) {
  FrameCreate(s->frame, TEXT_STYLE, PT_SEARCH_CHILD_STATUS, CtlTextProc, nullptr, nullptr);
  if (uint32_t check = FrameCreate(s->frame, CHECK_STYLE, PT_SEARCH_CHILD_LANGUAGE, UiCtlBtnProc,
                                   nullptr, nullptr))
    CtlBtnSetCodedText(check, TextEncodeId(TEXT_LANGUAGE));
  if (uint32_t check = FrameCreate(s->frame, CHECK_STYLE, PT_SEARCH_CHILD_ADVERTISE, UiCtlBtnProc,
                                   nullptr, nullptr))
    CtlBtnSetCodedText(check, TextEncodeId(TEXT_ADVERTISE));
  FrameCreate(s->frame, TEXT_STYLE, PT_SEARCH_CHILD_DESCRIPTION, PtSearchDescriptionProc, nullptr,
              nullptr);
  // The child code is also the index into the text and bit tables.
  for (uint32_t code = 0; code < BUTTONS; ++code)
    if (uint32_t b = FrameCreate(s->frame, BUTTON_STYLE, (int32_t)code, UiCtlBtnProc, nullptr,
                                 nullptr))
      CtlBtnSetCodedText(b, TextEncodeId(BUTTON_TEXT[code]));
  uint32_t tabs = FrameCreate(s->frame, 0, PT_SEARCH_CHILD_LIST, UiCtlPageProc, nullptr, nullptr);
  // Adding a page needs the tab control; without it the loop ends at once and the window goes on
  // with no lists.
  for (uint32_t list = 0; tabs && list < PT_SEARCH_LISTS; ++list) {
    const CtlPageItem item = {TextEncodeId(TAB_TEXT[list]), 0, (int32_t)list, TAB_PROC[list],
                              nullptr};
    CtlPageAddPage(tabs, &item);
  }
  // From the stored tab on, the first the map allows; none keeps it.
  uint32_t stored = StoredTab() < PT_SEARCH_LISTS ? StoredTab() : 0;
  // Stands unless the loop finds an allowed tab. With tab 1 stored and no hero to show, tab 2 is
  // tried next, then 0.
  s->activeList = stored;
  for (uint32_t step = 0; step < PT_SEARCH_LISTS; ++step)
    if (TabAllowed((stored + step) % PT_SEARCH_LISTS)) {
      s->activeList = (stored + step) % PT_SEARCH_LISTS;
      break;
    }
  UpdateTabs(s);
  // After UpdateTabs, so that the page is already enabled when it is selected.
  if (tabs)
    CtlPageSelectPage(tabs, (int32_t)s->activeList);
  // Activate would overwrite the stored tab. On a map that allows none, only the buttons and
  // status are updated, and the player's last tab is remembered.
  if (TabAllowed(s->activeList))
    Activate(s, s->activeList);
  else {
    UpdateButtons(s);
    UpdateStatus(s);
  }
  UpdateLanguage(s);
  // Changes of leader, the search messages, refusals, preferences and new heroes;
  // PtSearchWindowProc has a case or a range for each group. The party list registers for its own.
  for (uint32_t msg : {(uint32_t)UI_MSG_PARTY_LEADER, 0x10000112u, 0x10000132u, 0x10000134u, 0x10000135u,
                       0x10000136u, 0x10000137u, (uint32_t)PT_SEARCH_MSG_REFUSED,
                       (uint32_t)PT_SEARCH_MSG_IS_OPEN, (uint32_t)PT_SEARCH_MSG_PREF_CHANGED,
                       0x10000036u, 0x10000037u, (uint32_t)UI_MSG_CHAR_HERO_ADDED})
    FrameRegisterMessage(s->frame, msg);
  PtUtilRegisterPartyChangeMsgs(s->frame);
  // Sent last, when the window is complete and can answer.
  FrameBroadcastMessage(PT_SEARCH_MSG_OPENED, nullptr, nullptr);
}

// Handles every notice of the window's children: first the tabs, then the language check, the
// advertise check and the editor, and last the plain button clicks. Each of the first groups
// returns, so the code below them sees buttons only.
void Action(Search *s, const FrameNotifyRec *rec) {
  uint32_t code = (uint32_t)rec->childCode;
  if (code == PT_SEARCH_CHILD_LIST) {
    if (rec->notifyId == CTL_PAGE_NOTIFY_SWITCHED) {
      // For a switch the value carried is the page's number; Activate turns away one out of range.
      Activate(s, (uint32_t)(uintptr_t)rec->a);
      return;
    }
    // What the pointer means depends on the notice. It is read as a page's notice only after the
    // identifier has been checked, as in the switch above the same field holds a number.
    auto *page = (const CtlPageNotify *)rec->a;
    if (rec->notifyId != CTL_PAGE_NOTIFY_PAGE_NOTIFY || !page || page->pageCode < 0 ||
        page->pageCode >= (int32_t)PT_SEARCH_LISTS)
      return;
    uint32_t list = (uint32_t)page->pageCode;
    if (page->notifyId == PT_SEARCH_LIST_NOTIFY_SELECT) {
      uint32_t id = (uint32_t)(uintptr_t)page->a;
      // The party list reports a press even on the row already selected, and the buttons need no
      // work then. A notice from a tab in the background is stored for later without touching
      // them.
      bool changed = s->selection[list] != id;
      s->selection[list] = id;
      if (list == s->activeList && changed)
        UpdateButtons(s);
    } else if (page->notifyId == PT_SEARCH_LIST_NOTIFY_ACTIVATE && list == s->activeList) {
      // A double click presses the tab's first enabled action.
      const uint32_t PRIMARY[PT_SEARCH_LISTS] = {PT_SEARCH_CHILD_REQUEST, PT_SEARCH_CHILD_ADD_HERO,
                                                 PT_SEARCH_CHILD_ADD_HENCHMAN};
      const uint32_t SECONDARY[PT_SEARCH_LISTS] = {PT_SEARCH_CHILD_ACCEPT, PT_SEARCH_CHILD_REMOVE,
                                                   PT_SEARCH_CHILD_REMOVE};
      // For a hero already in the party Add is disabled, so the double click presses Remove. If
      // neither button can be pressed, nothing happens.
      uint32_t first = Child(s->frame, PRIMARY[list]);
      uint32_t button = first && FrameIsShown(first) && FrameIsEnabled(first)
                            ? first
                            : Child(s->frame, SECONDARY[list]);
      // The click goes through the button and returns to Action as an ordinary click notice, so
      // there is one path for each action.
      if (button && FrameIsShown(button) && FrameIsEnabled(button))
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
    return;
  }
  if (code == PT_SEARCH_CHILD_LANGUAGE) {
    // Only the preference is written here; the check and the list follow on
    // PT_SEARCH_MSG_PREF_CHANGED.
    if (rec->notifyId == CTL_BTN_NOTIFY_CHECKED || rec->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
      PtSearchSetPrefFlag(PT_SEARCH_PREF_ANY_LANGUAGE, rec->notifyId == CTL_BTN_NOTIFY_CHECKED);
    return;
  }
  if (code == PT_SEARCH_CHILD_ADVERTISE) {
    // Ticking posts the editor's present words and category, and clearing the tick withdraws the
    // entry.
    if (rec->notifyId == CTL_BTN_NOTIFY_CHECKED)
      PostOwn(s, 0);
    else if (rec->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
      PartyCliRemoveSearchEntry();
    return;
  }
  if (code == PT_SEARCH_CHILD_DESCRIPTION) {
    if (rec->notifyId == PT_SEARCH_DESC_NOTIFY_ENTER) {
      // Enter in the description advertises just as the check does, so the check is ticked to
      // match.
      if (uint32_t check = Child(s->frame, PT_SEARCH_CHILD_ADVERTISE))
        CtlBtnSetChecked(check, true);
      PostOwn(s, 0);
    } else if (rec->notifyId == PT_SEARCH_DESC_NOTIFY_CATEGORY && OwnEntry()) {
      // A posted advertisement takes the new category at once.
      PostOwn(s, 0);
    }
    return;
  }
  if (rec->notifyId != CTL_BTN_NOTIFY_CLICK)
    return;
  if (code == PT_SEARCH_CHILD_CLOSE) {
    FrameClose(s->frame);
    return;
  }
  uint32_t id = s->selection[s->activeList];
  // With nothing selected this and the henchman test both fail, and the test for the party tab
  // further down ends the call.
  if (s->activeList == PT_SEARCH_LIST_HEROES && id) {
    if (code == PT_SEARCH_CHILD_ADD_HERO)
      PtSearchAddHero(id);
    else if (code == PT_SEARCH_CHILD_REMOVE)
      PtSearchKickHero(id);
    return;
  }
  if (s->activeList == PT_SEARCH_LIST_HENCHMEN && id) {
    // Adding a henchman is the party client's agent invitation.
    if (code == PT_SEARCH_CHILD_ADD_HENCHMAN)
      PartyCliInviteAgent(id);
    else if (code == PT_SEARCH_CHILD_REMOVE)
      PartyCliKickHenchman(id);
    return;
  }
  // The other buttons act on the selected party; it may have left the
  // list since the buttons were drawn.
  const PartyCliSearchEntry *entry = id ? PartyCliGetSearchEntry(id) : nullptr;
  // From here on entry is not null and its name may be used.
  if (s->activeList != PT_SEARCH_LIST_PARTIES || !entry)
    return;
  uint32_t selection = id;
  switch (code) {
    // Accepting is the same call as asking: a request in return to a party that already asked.
    // Decline and cancel likewise share one call.
    case PT_SEARCH_CHILD_ACCEPT:
      PartyCliSearchRequest(selection);
      break;
    case PT_SEARCH_CHILD_DECLINE:
    case PT_SEARCH_CHILD_CANCEL:
      PartyCliSearchCancel(selection);
      break;
    case PT_SEARCH_CHILD_REQUEST:
      // A request needs an own entry. Without one, an entry is posted that names the selected
      // party as its target, and both are done in one step.
      if (OwnEntry())
        PartyCliSearchRequest(selection);
      else
        PostOwn(s, selection);
      break;
    case PT_SEARCH_CHILD_WHISPER:
      // The chat takes the name itself.
      FrameBroadcastMessage(PT_SEARCH_MSG_WHISPER, (void *)entry->name, nullptr);
      break;
    case PT_SEARCH_CHILD_TRAVEL: {
      // The second word is a pointer to the name inside the party client's entry, good for the
      // length of the broadcast; a receiver that needs it later must copy it.
      MsgFieldValue rec0[2] = {0, (MsgFieldValue)entry->name};
      FrameBroadcastMessage(PT_SEARCH_MSG_TRAVEL, rec0, nullptr);
      break;
    }
    default:
      break;
  }
}

// From the top: status, advertise check and description, the list, and
// the shown buttons in a row along the bottom.
void Layout(Search *s, const FrameLayoutRec *rec) {
  float w = rec->clientWidth, top = rec->clientHeight;
  for (uint32_t code : {PT_SEARCH_CHILD_STATUS, PT_SEARCH_CHILD_ADVERTISE,
                        PT_SEARCH_CHILD_DESCRIPTION, PT_SEARCH_CHILD_LANGUAGE}) {
    uint32_t c = Child(s->frame, code);
    // Hidden children take no room, which is why whoever shows or hides one must invalidate the
    // layout.
    if (!c || !FrameIsShown(c))
      continue;
    FramePoint size;
    FrameMeasure(&size, c, {w, 0});
    top -= size.y;
    FrameSetRect(c, {0, top}, {w, size.y});
  }
  float x = 0, bottom = 0;
  for (uint32_t code = 0; code < BUTTONS; ++code) {
    uint32_t c = Child(s->frame, code);
    if (!c || !FrameIsShown(c))
      continue;
    FramePoint size;
    FrameMeasure(&size, c, {w, 0});
    // Short labels still get a button at least 100 wide.
    if (size.x < 100)
      size.x = 100;
    FrameSetRect(c, {x, 0}, {size.x, size.y});
    x += size.x;
    // The tallest button sets where the list may begin.
    if (size.y > bottom)
      bottom = size.y;
  }
  // In a window too low for everything the list shrinks to a height of 0 and not below.
  if (bottom > top)
    bottom = top;
  if (uint32_t list = Child(s->frame, PT_SEARCH_CHILD_LIST))
    FrameSetRect(list, {0, bottom}, {w, top - bottom});
}

// ---- List ----

// Category headers sit under negative codes; search ids index the party
// client's table and stay far below them.
int32_t HeaderCode(uint32_t category) {
  // Category 0 gets code -1 and category 4 gets -5, so no category shares a code with a row. The
  // same formula turns a code back into its category when a header is toggled.
  return -1 - (int32_t)category;
}

// A category folds away while its preference flag is set.
uint32_t CategoryPref(uint32_t category) {
  // Indexed by category number, not by display position; a category outside the table uses flag
  // 93.
  const uint32_t PREFS[PT_SEARCH_CATEGORIES] = {39, 40, 41, 42, 38};
  return category < PT_SEARCH_CATEGORIES ? PREFS[category] : 93u;
}

bool CategoryOpen(uint32_t category) {
  // The flag means folded, so a category whose flag was never set is open.
  return !PtSearchPrefFlag(CategoryPref(category));
}

// The id becomes a signed child code, so 0 and ids that would turn negative are refused, and so is
// one that already has a row.
void ListAdd(uint32_t list, const PartyCliSearchEntry *entry) {
  if (!entry || !entry->searchId || (int32_t)entry->searchId < 0 ||
      Child(list, entry->searchId))
    return;
  uint32_t item = FrameCreate(list, ENTRY_STYLE, (int32_t)entry->searchId, PtSearchPartyEntryProc,
                              nullptr, nullptr);
  if (!item)
    return;
  // A filtered or folded party still gets its row, only hidden. ListOrder skips parties without a
  // row, so leaving the row out would also leave the party out of the header's total.
  FrameShow(item, !PtSearchIsFiltered(*entry, PtSearchRequestState(entry->searchId)) &&
                      CategoryOpen(entry->kind));
  FrameInvalidateLayout(list);
}

// The entries of one category that pass the language filter, requests
// first, then the server's order; total counts the filtered ones too.
std::vector<const PartyCliSearchEntry *> ListOrder(uint32_t list, uint32_t category,
                                                   uint32_t *total) {
  std::vector<const PartyCliSearchEntry *> shown;
  uint32_t position = 0, count = 0;
  while (const PartyCliSearchEntry *entry = PartyCliEnumSearchEntries(&position)) {
    // The child test guarantees that the layout finds a row for every entry returned.
    if (entry->kind != category || !Child(list, entry->searchId))
      continue;
    ++count;
    if (!PtSearchIsFiltered(*entry, PtSearchRequestState(entry->searchId)))
      shown.push_back(entry);
  }
  // A stable sort keeps the table's order among equals: of three parties where only the second has
  // a request, the order becomes second, first, third.
  std::stable_sort(shown.begin(), shown.end(), [](auto *a, auto *b) {
    return PtSearchCompare(*a, PtSearchRequestState(a->searchId), *b,
                           PtSearchRequestState(b->searchId)) < 0;
  });
  if (total)
    *total = count;
  return shown;
}

// Each header names its category and counts its parties ("n of m" while
// the language filter hides some); it shows while any party passes.
void ListHeaders(uint32_t list) {
  for (uint32_t i = 0; i < PT_SEARCH_CATEGORIES; ++i) {
    uint32_t category = PtUtilGetCategoryAt(i);
    uint32_t header = FrameGetChild(list, HeaderCode(category));
    if (!header)
      continue;
    uint32_t total = 0;
    // Folding plays no part in this count, so a folded category keeps its header and can be opened
    // again.
    uint32_t shown = (uint32_t)ListOrder(list, category, &total).size();
    const char16_t *name = TextEncodeId(PtUtilGetCategoryText(category));
    // With five parties and two of them filtered the text gets 3 and 5; with none filtered it gets
    // the total alone.
    const char16_t *text =
        shown < total ? TextEncodeIdArgs(TEXT_CATEGORY_SOME, TEXT_PARAM_CODED_FIRST, name,
                                         TEXT_PARAM_NUM_FIRST, shown, TEXT_PARAM_NUM_FIRST + 1,
                                         total, 0u)
                      : TextEncodeIdArgs(TEXT_CATEGORY_ALL, TEXT_PARAM_CODED_FIRST, name,
                                         TEXT_PARAM_NUM_FIRST, total, 0u);
    FrameSendMessage(header, UI_GROUP_MSG_SET_NAME, (void *)text, nullptr);
    FrameSendMessage(header, UI_GROUP_MSG_SET_OPEN, (void *)(uintptr_t)CategoryOpen(category),
                     nullptr);
    // A category whose parties are all filtered out loses its header, although its total is not 0.
    FrameShow(header, shown != 0);
  }
  FrameInvalidateLayout(list);
}

// The column titles over the parties: leader, members, place, description.
int32_t ColumnsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const uint32_t TITLES[] = {47766, 47767, 47768, 47769};
      // The titles have codes 1 to 4, which the layout below counts on.
      for (uint32_t i = 0; i < 4; ++i)
        if (uint32_t text = FrameCreate(frame, COLUMN_STYLE, (int32_t)i + 1, CtlTextProc, nullptr,
                                        nullptr))
          CtlTextSetCodedText(text, TextEncodeId(TITLES[i]));
      // The titles take no part in mouse input.
      FrameSetMouseFlags(frame, 0, ~0u);
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // Under the entries' own columns: past the icon, then 200, 50, 60.
        const float WIDTHS[] = {200, 50, 60, 0};
        // Gives 38, 240, 292 and 354 as the starts, the same as the rows' own layout. The widths
        // are written in both places and have to change together; a width of 0 takes the rest.
        float x = COLUMN_INDENT;
        for (uint32_t i = 0; i < 4; ++i) {
          float w = WIDTHS[i] ? WIDTHS[i] : std::max(0.0f, rec->clientWidth - x);
          if (uint32_t text = FrameGetChild(frame, (int32_t)i + 1))
            FrameSetRect(text, {x, 0}, {w, rec->clientHeight});
          x += w + 2;
        }
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Every entry made again from the party client's table; the selected one
// keeps its highlight.
void ListRefresh(uint32_t list, uint32_t selected) {
  // Making a row again renews its texts, tooltip and visibility in one go. It visits only parties
  // still in the table; the row of one that has left goes with message 0x10000133.
  uint32_t position = 0;
  while (const PartyCliSearchEntry *entry = PartyCliEnumSearchEntries(&position)) {
    if (uint32_t item = Child(list, entry->searchId))
      FrameDestroy(item);
    ListAdd(list, entry);
  }
  // New rows start without the highlight, so it is sent again.
  if (uint32_t item = selected ? Child(list, selected) : 0)
    FrameSendMessage(item, PT_SEARCH_ITEM_MSG_SELECT, (void *)1, nullptr);
  // Last, because the counts depend on which rows exist.
  ListHeaders(list);
}

}  // namespace

void PtSearchEntryText(const PartyCliSearchEntry &entry, char16_t *out, uint32_t chars) {
  // The size counts the ending null, so with a size of 0 there is no room even for that, and out
  // is left alone.
  if (!chars)
    return;
  // Another player's words: bounded, filtered, and shown as they are.
  char16_t description[PARTY_SEARCH_COMMENT_CHARS + 1] = {};
  for (uint32_t i = 0; i < PARTY_SEARCH_COMMENT_CHARS && entry.comment[i]; ++i)
    description[i] = entry.comment[i];
  // The filter works in place on the whole description, before it is cut to the caller's size, so
  // a word at the cut is still seen in full. It gets no length and has to stay within the buffer.
  if (description[0])
    PtSearchFilterText(description);
  uint32_t n = 0;
  // Leaves one unit for the null: a size of 4 takes three units at most.
  for (uint32_t i = 0; description[i] && n + 1 < chars; ++i)
    out[n++] = description[i];
  out[n] = 0;
}

// The description field and the category list side by side. It reports Enter and a new category to
// its parent under its own notices, so the window need not deal with the two controls inside.
int32_t PtSearchDescriptionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      if (uint32_t edit = FrameCreate(frame, EDIT_STYLE, PT_SEARCH_DESC_CHILD_EDIT, UiCtlEditProc,
                                      nullptr, nullptr)) {
        // The same count that PostOwn gives for its buffer, so what can be typed can also be read
        // back.
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS,
                         (void *)(uintptr_t)(PT_SEARCH_DESCRIPTION_CHARS + 1), nullptr);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_CODED_HINT, (void *)TextEncodeId(TEXT_HINT),
                         nullptr);
      }
      if (uint32_t drop = FrameCreate(frame, DROP_STYLE, PT_SEARCH_DESC_CHILD_CATEGORY,
                                      UiCtlDropListProc, nullptr, nullptr))
        for (uint32_t i = 0; i < PT_SEARCH_CATEGORIES; ++i) {
          uint32_t category = PtUtilGetCategoryAt(i);
          // Each item carries its category, because its index is only the display position;
          // EditorCategory reads it back.
          CtlDropListAdd add = {TextEncodeId(PtUtilGetCategoryText(category)), category};
          FrameSendMessage(drop, CTL_DROPLIST_MSG_ADD_ITEM, &add, nullptr);
        }
      // After both controls are filled, as the category is found by searching the items.
      EditorReset(frame, false);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      // While the editor is being destroyed its children may no longer be there to ask, so their
      // notices are dropped.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(frame)) {
        if (rec->childCode == PT_SEARCH_DESC_CHILD_EDIT && rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
          FrameNotifyParent(frame, PT_SEARCH_DESC_NOTIFY_ENTER, nullptr, nullptr);
        else if (rec->childCode == PT_SEARCH_DESC_CHILD_CATEGORY &&
                 rec->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
          FrameNotifyParent(frame, PT_SEARCH_DESC_NOTIFY_CATEGORY,
                            (void *)(uintptr_t)EditorCategory(frame), nullptr);
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        float right = rec->clientWidth;
        if (uint32_t drop = FrameGetChild(frame, PT_SEARCH_DESC_CHILD_CATEGORY)) {
          FramePoint size;
          // The drop list keeps its measured width at the right edge and the field takes the rest,
          // 0 at the least.
          FrameMeasure(&size, drop, {rec->clientWidth, 0});
          right -= size.x;
          FrameSetRect(drop, {right, 0}, {size.x, rec->clientHeight});
        }
        if (uint32_t edit = FrameGetChild(frame, PT_SEARCH_DESC_CHILD_EDIT))
          FrameSetRect(edit, {0, 0}, {right > 0 ? right : 0, rec->clientHeight});
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        // Zeroed, so a control that could not be made counts as having no height; the taller of
        // the two decides.
        FramePoint edit = {}, drop = {};
        if (uint32_t c = FrameGetChild(frame, PT_SEARCH_DESC_CHILD_EDIT))
          FrameMeasure(&edit, c, {rec->availWidth, 0});
        if (uint32_t c = FrameGetChild(frame, PT_SEARCH_DESC_CHILD_CATEGORY))
          FrameMeasure(&drop, c, {rec->availWidth, 0});
        *rec->desired = {rec->availWidth, edit.y > drop.y ? edit.y : drop.y};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t PtSearchListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  // The whole record is one number, the selected search id. It does not exist yet during the
  // create message and may be missing otherwise, so each use below tests the pointer.
  uint32_t *selection = hdr->msgId == FRAME_MSG_CREATE ? nullptr : CtlRecordGet<uint32_t>(hdr);
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (uint32_t *record = CtlRecordCreate<uint32_t>(hdr))
        *record = 0;
      for (uint32_t i = 0; i < PT_SEARCH_CATEGORIES; ++i) {
        uint32_t category = PtUtilGetCategoryAt(i);
        if (uint32_t header = FrameCreate(frame, 0, HeaderCode(category), UiCtlGroupHeaderProc,
                                          (void *)TextEncodeId(PtUtilGetCategoryText(category)),
                                          nullptr))
          FrameShow(header, false);
      }
      FrameCreate(frame, 0, LIST_COLUMNS, ColumnsProc, nullptr, nullptr);
      ListRefresh(frame, 0);
      for (uint32_t msg : {0x10000131u, 0x10000132u, 0x10000133u, 0x10000134u, 0x10000135u,
                           0x10000136u, 0x10000137u, (uint32_t)PT_SEARCH_MSG_PREF_CHANGED,
                           (uint32_t)PT_SEARCH_MSG_CHAT_FILTER})
        FrameRegisterMessage(frame, msg);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // A negative code is a header and a positive one a row, so the sign tells which kind of
      // notice this is.
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->childCode < 0 && rec->notifyId == UI_GROUP_NOTIFY_TOGGLED &&
          !FrameIsDestroying(frame)) {
        // A folded category stays folded in the next session too.
        uint32_t category = (uint32_t)(-1 - rec->childCode);
        // The value tells whether the category is open now, and the flag stores the opposite: open
        // writes 0, folded writes 1. The refresh then shows or hides the rows.
        PtSearchSetPrefFlag(CategoryPref(category), rec->a ? 0u : 1u);
        ListRefresh(frame, selection ? *selection : 0);
      } else if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->childCode > 0 &&
          (rec->notifyId == PT_SEARCH_ITEM_NOTIFY_SELECT ||
           rec->notifyId == PT_SEARCH_ITEM_NOTIFY_ACTIVATE) &&
          !FrameIsDestroying(frame)) {
        uint32_t id = (uint32_t)rec->childCode;
        // The old row loses its highlight before the new id is stored, as that id is the only
        // record of it.
        if (selection && *selection != id) {
          if (uint32_t old = *selection ? Child(frame, *selection) : 0)
            FrameSendMessage(old, PT_SEARCH_ITEM_MSG_SELECT, nullptr, nullptr);
          *selection = id;
        }
        FrameSendMessage(rec->childId, PT_SEARCH_ITEM_MSG_SELECT, (void *)1, nullptr);
        // The selection goes up before the activation, so the window acts on the right party.
        FrameNotifyParent(frame, PT_SEARCH_LIST_NOTIFY_SELECT, (void *)(uintptr_t)id, nullptr);
        if (rec->notifyId == PT_SEARCH_ITEM_NOTIFY_ACTIVATE)
          FrameNotifyParent(frame, PT_SEARCH_LIST_NOTIFY_ACTIVATE, nullptr, nullptr);
      }
      return 1;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<uint32_t>(hdr);
      break;
    case PT_SEARCH_LIST_MSG_GET_SELECTION:
      // A selected party that has left the table is reported as 0, although the record still holds
      // its id.
      if (extra)
        *(uint32_t *)extra = selection && PartyCliGetSearchEntry(*selection) ? *selection : 0;
      return 1;
    case PT_SEARCH_LIST_MSG_REFILTER:
      ListRefresh(frame, selection ? *selection : 0);
      return 1;
    case PT_SEARCH_MSG_CHAT_FILTER:
      // Descriptions pass the filter the player now chose.
      ListRefresh(frame, selection ? *selection : 0);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        float top = rec->clientHeight;
        // The titles take the top strip, and the categories follow beneath.
        if (uint32_t columns = FrameGetChild(frame, LIST_COLUMNS)) {
          top -= COLUMNS_HEIGHT;
          FrameSetRect(columns, {0, top}, {rec->clientWidth, COLUMNS_HEIGHT});
        }
        for (uint32_t i = 0; i < PT_SEARCH_CATEGORIES; ++i) {
          uint32_t category = PtUtilGetCategoryAt(i);
          uint32_t header = FrameGetChild(frame, HeaderCode(category));
          if (!header || !FrameIsShown(header))
            continue;
          FramePoint size;
          FrameMeasure(&size, header, {rec->clientWidth, 0});
          size.y = std::max(size.y, (float)ENTRY_HEIGHT);
          top -= size.y;
          FrameSetRect(header, {0, top}, {rec->clientWidth, size.y});
          // A folded category takes up its header's height only; its rows are hidden and need no
          // place.
          if (!CategoryOpen(category))
            continue;
          // The same order and filter as the header's count, so each party counted as shown gets a
          // place. The rows need no test here: ListOrder returns only parties that have one.
          for (const PartyCliSearchEntry *entry : ListOrder(frame, category, nullptr)) {
            uint32_t item = Child(frame, entry->searchId);
            FrameMeasure(&size, item, {rec->clientWidth, 0});
            size.y = std::max(size.y, (float)ENTRY_HEIGHT);
            top -= size.y;
            FrameSetRect(item, {0, top}, {rec->clientWidth, size.y});
          }
        }
      }
      return 1;
    case 0x10000133:
      // The sign is tested because a negative word would match the code of a category header, and
      // that would be destroyed in place of a row.
      if (auto *rec = (const MsgFieldValue *)param)
        if (uint32_t item = (int32_t)rec[0] > 0 ? Child(frame, (uint32_t)rec[0]) : 0) {
          FrameDestroy(item);
          // Corrects the count, hides the header if that was the last party, and asks for a new
          // layout.
          ListHeaders(frame);
        }
      return 1;
    case PT_SEARCH_MSG_PREF_CHANGED:
      // The player asked for every language, or for the own one again.
      if (auto *rec = (const MsgFieldValue *)param; rec && rec[0] == PT_SEARCH_PREF_ANY_LANGUAGE)
        ListRefresh(frame, selection ? *selection : 0);
      return 1;
    default:
      // The rest of the search messages; 0x10000133 has its own case above. Any of them may change
      // texts, requests or order, so the rows are made again.
      if (hdr->msgId >= 0x10000131 && hdr->msgId <= 0x10000137) {
        ListRefresh(frame, selection ? *selection : 0);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t PtSearchWindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Search *s = CtlRecordCreate<Search>(hdr)) {
      *s = {hdr->frameId, {}, 0};
      // The record is filled in before this, because Build and all it calls read the frame from
      // it.
      Build(s);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Search *s = CtlRecordGet<Search>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // Sent while the record still exists; it is destroyed right after.
      FrameBroadcastMessage(PT_SEARCH_MSG_CLOSED, nullptr, nullptr);
      CtlRecordDestroy<Search>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // Children still send notices while the window comes down, and acting on those would work on
      // a half-destroyed window.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(s->frame))
        Action(s, rec);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(s, (const FrameLayoutRec *)param);
      return 1;
    case PT_SEARCH_MSG_IS_OPEN:
      // Only an open window writes the answer, so the asker must set its word to 0 beforehand.
      if (extra)
        *(uint32_t *)extra = 1;
      return 1;
    case PT_SEARCH_MSG_REFUSED:
      // The server refused the advertisement: show what stands.
      if (auto *rec = (const MsgFieldValue *)param;
          rec && (rec[0] == REFUSAL_SEARCH_A || rec[0] == REFUSAL_SEARCH_B)) {
        // The check went on when the player clicked it; it goes back to whether an entry really
        // exists. The editor is reset without clearing, so words not yet posted stay for another
        // try.
        if (uint32_t check = Child(s->frame, PT_SEARCH_CHILD_ADVERTISE))
          CtlBtnSetChecked(check, OwnEntry() != nullptr);
        if (uint32_t editor = Child(s->frame, PT_SEARCH_CHILD_DESCRIPTION))
          EditorReset(editor, false);
      }
      return 1;
    case PT_SEARCH_MSG_PREF_CHANGED:
      if (auto *rec = (const MsgFieldValue *)param; rec && rec[0] == PT_SEARCH_PREF_ANY_LANGUAGE)
        UpdateLanguage(s);
      return 1;
    case 0x10000036:
    case 0x10000037:
    case UI_MSG_CHAR_HERO_ADDED:
      // These can change which tabs have something to show.
      UpdateTabs(s);
      return 1;
    default:
      // A wide range that takes in the party changes and the search messages not handled above.
      if (hdr->msgId >= 0x10000112 && hdr->msgId <= 0x10000137) {
        // A party that has left the table is dropped from the selection before the buttons are
        // worked out, so they are not offered for it.
        uint32_t &party = s->selection[PT_SEARCH_LIST_PARTIES];
        if (party && !PartyCliGetSearchEntry(party))
          party = 0;
        UpdateButtons(s);
        UpdateStatus(s);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
