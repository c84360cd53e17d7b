// The chat window: its children, states, tabs, keys and sending.
#include "yv/ui/game/gmchatwin.h"

#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlautoedit.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/chat/chat.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmchatbtn.h"
#include "yv/ui/game/gmchatlog.h"
#include "yv/ui/game/gmchatwin_internal.h"

namespace {

enum : uint32_t {
  BTN_STYLE = 0x10000,
  MESSAGE_STYLE = 0x2020000,
  NAME_STYLE = 0x492e000,
  BACKGROUND_VARIANT = UI_PANEL_LIGHT,

  MESSAGE_MAX_CHARS = 121,  // terminator included
  WHISPER_MAX_BASE = 120,   // less the name's length

  TEXT_NAME_HINT = 730,
  TEXT_FIRST_CHAT_HINT = 728,
  TEXT_WHISPER_HINT = 729,
  TEXT_INSERT_TOO_LONG = 63457,
  CHANNEL_INSERT_TOO_LONG = 7,

  PREF_CHAT_STATE = 1,
  PREF_CHAT_TAB = 2,
  // Set until the player first sends something in an outpost; Send clears it, and with it the
  // first-chat hint.
  PREF_FIRST_CHAT = 47,
  MAP_OUTPOST = 0,

  KEY_QUOTE = 3,
  KEY_ESCAPE = 9,
  KEY_ENTER = 20,
  KEY_TAB = 22,
  KEY_DOWN = 28,
  KEY_UP = 31,
  KEY_PAD_ENTER = 105,
  KEY_SLASH_COMMAND = 192,
  // Registering and unregistering the capture must use the same flags, so both take them from
  // here.
  KEY_FLAGS_CAPTURE = KEY_FLAG_PRIORITY | KEY_FLAG_ANY_MODIFIERS,
  MODIFIER_SHIFT = 4,

  TAB_FLAG_NOT_OBSERVING = 1,
  TAB_FLAG_GUILD = 2,
  // In the observerLabel column this means that the tab keeps its ordinary label while observing.
  TEXT_USE_LABEL = 100298,
};

// Indexed by tab. Create registers these keys with shift, and IsTabKey searches the same table.
constexpr uint32_t TAB_KEYS[GM_CHAT_TABS] = {49, 53, 50, 51, 52, KEY_QUOTE};
constexpr uint32_t EDIT_COLORS[GM_CHAT_TABS] = {0xffffffff, 0xffffc060, 0xff00ff60,
                                                0xff80c0ff, 0xffffc0c4, 0xffe0e0e0};
constexpr uint32_t EDIT_COLOR_PLAIN = 0xffffffff;

// One tab of the strip. pageCode is the tab's index everywhere else; the order of the rows is only
// the order in which the pages are added.
struct TabRow {
  int32_t pageCode;
  uint32_t flags;
  uint32_t label;
  uint32_t observerLabel;
};
// Adds the pages as 0, 2, 3, 4, 1, 5. Pages 3 and 5 have no flags, so BuildTabs never disables
// them.
constexpr TabRow TAB_ROWS[GM_CHAT_TABS] = {
    {0, TAB_FLAG_NOT_OBSERVING, 722, TEXT_USE_LABEL}, {2, TAB_FLAG_GUILD, 723, TEXT_USE_LABEL},
    {3, 0, 725, 724},                                  {4, TAB_FLAG_NOT_OBSERVING, 726, TEXT_USE_LABEL},
    {1, TAB_FLAG_GUILD, 16194, TEXT_USE_LABEL},        {5, 0, 727, TEXT_USE_LABEL},
};

// Registered in Create. A message added here also needs its case in GmChatProc, which forwards it,
// and in OnUiMessage, which acts on it.
constexpr uint32_t UI_MESSAGES[] = {UI_MSG_CHAT_NAME_SET, UI_MSG_CHAT_GUILD_JOINED,
                                    UI_MSG_CHAT_GUILD_LEFT, PREF_MSG_FLAG,
                                    UI_MSG_CHAT_INSERT_TEXT};

// Allocated on FRAME_MSG_CREATE, reached through the frame's parameter slot and deleted on
// FRAME_MSG_DESTROY.
struct GmChat {
  uint32_t frameId = 0;
  // Set once Send has stored the tab, so that this happens at most once for each window.
  uint32_t tabSaved = 0;
  // UNSET until Create makes its SetState call. BuildTabs uses it to tell the first build from a
  // later one.
  uint32_t m_state = GM_CHAT_STATE_UNSET;
  // GM_CHAT_TABS means that no tab is chosen yet; code that indexes by tab has to check for it.
  uint32_t m_tab = GM_CHAT_TABS;
  // The class slot whose procedure SetState swaps between the active and the passive one.
  uint32_t stateClass = 0;
  // The result of the last validation. While it is not 0, Enter does not send and the line is
  // drawn in the plain colour.
  uint32_t failureFlags = 0;
  // Starts as 1, so the guild tabs are enabled until a message says that the guild was left.
  uint32_t hasGuild = 1;
};

const GmChatServices &Svc() {
  return GmChatSvc();
}

uint32_t Child(const GmChat *chat, int32_t code) {
  return FrameGetChild(chat->frameId, code);
}

// A missing edit reads as empty, and so does one that leaves the buffer untouched, because the
// buffer is terminated first.
std::u16string EditText(uint32_t edit) {
  if (!edit)
    return std::u16string();
  char16_t buffer[GM_CHAT_LINE_CHARS];
  buffer[0] = 0;
  CtlEditGetText(edit, GM_CHAT_LINE_CHARS, buffer);
  return buffer;
}

uint32_t EditLength(uint32_t edit) {
  return edit ? CtlEditGetTextLength(edit) : 0;
}

void SetEditText(uint32_t edit, const char16_t *text) {
  if (edit)
    CtlEditSetText(edit, text);
}

// An empty selection at the end of the text puts the caret after the last character.
void FocusEnd(uint32_t edit) {
  FrameSetFocus(edit);
  uint32_t length = EditLength(edit);
  CtlEditSetSelection(edit, length, length);
}

// The forms the window binds: the children's places unless a form file
// gave the window's forms first.
void SetForm(uint32_t frame, const char16_t *name) {
  enum : int32_t { W = 400, H = 240 };
  const bool whisper = !StrCmp(name, u"GmChat-NameAndMessage");
  // StrCmp gives 0 for equal strings. An empty or unfamiliar name is passed on as it is; the three
  // names known here get the places below.
  if (!name[0] || (StrCmp(name, u"GmChat") && StrCmp(name, u"GmChat-MessageOnly") && !whisper)) {
    FrameSetFormName(frame, name);
    return;
  }
  // Laid out for 400 by 240: filters at 0 to 22, log 24 to 174, button from 176, input line from
  // 210. With a name line the message starts at 124 and is 276 wide, which leaves 4 units after
  // the 120 of the name.
  const FrameFormControl controls[] = {
      {GM_CHAT_CHILD_FILTERS, 0, 0, W, 22, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
      {GM_CHAT_CHILD_LOG, 0, 24, W, 150,
       FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP | FORM_ANCHOR_BOTTOM, 0, 0},
      {GM_CHAT_CHILD_BTN, 0, 176, 40, 32, FORM_ANCHOR_LEFT | FORM_ANCHOR_BOTTOM, 0, 0},
      {GM_CHAT_CHILD_TABS, 44, 178, W - 44, 28,
       FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
      {GM_CHAT_CHILD_NAME, 0, 210, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_BOTTOM, 0, 0},
      {GM_CHAT_CHILD_MESSAGE, whisper ? 124 : 0, 210, whisper ? W - 124 : W, 28,
       FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
  };
  FrameSetFormFromMemory(frame, name, W, H, sizeof controls / sizeof *controls, controls);
}

// The passive state: no background and no mouse of its own, so that the
// world behind the window stays clickable; its children still take it.
int32_t GmChatPassiveProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      // Returns without the default handling, so the panel class does not draw its background.
      return 1;
    case FRAME_MSG_HIT_TEST_CLIENT:
    case FRAME_MSG_HIT_TEST: {
      auto *rec = (const FrameHitTestRec *)param;
      if (rec && rec->result)
        *rec->result = 0;
      return 0;
    }
    default:
      return FrameDefProc(hdr, param, extra);
  }
}

// Holds the class slot and passes everything on, so the panel's own drawing and mouse handling
// apply.
int32_t GmChatActiveProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

// An empty page: the tabs are all the control shows.
int32_t TabPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE)
    FrameSetMouseFlags(hdr->frameId, 0, ~0u);
  return FrameDefProc(hdr, param, extra);
}

// False as well while there is no strip and for GM_CHAT_TABS, so callers can pass a tab that is
// not chosen yet.
bool PageUsable(const GmChat *chat, uint32_t tab) {
  uint32_t tabs = Child(chat, GM_CHAT_CHILD_TABS);
  return tabs && tab < GM_CHAT_TABS && CtlPageGetPageFrame(tabs, (int32_t)tab) &&
         CtlPageIsPageEnabled(tabs, (int32_t)tab);
}

// Falls back to the lowest usable index, not the leftmost page. While observing, tab 0 is
// disabled: the choice is then 1, or 3 when there is no guild either.
uint32_t ChooseTab(const GmChat *chat, uint32_t tab) {
  if (PageUsable(chat, tab))
    return tab;
  for (uint32_t t = 0; t < GM_CHAT_TABS; ++t)
    if (PageUsable(chat, t))
      return t;
  // Pages 3 and 5 are never disabled, so this is reached only when the strip or its pages do not
  // exist.
  ASSERT_ALWAYS("chosenTab != CHAT_TABS");
  return 0;
}

bool ShowsFirstHint() {
  return Svc().mapKind() == MAP_OUTPOST && PrefGetFlag(PREF_FIRST_CHAT);
}

// ---------------------------------------------------------------------------
// Input

void RefreshInput(GmChat *chat, uint32_t tab) {
  // Covers the time before the first SetState, when m_tab is still GM_CHAT_TABS.
  if (tab >= GM_CHAT_TABS)
    return;
  uint32_t edit = Child(chat, GM_CHAT_CHILD_MESSAGE);
  std::u16string message = EditText(edit);
  uint32_t commType = GmChatTabGetCommType(tab);
  // The character rules apply only to channels that use them, and are lifted for observers and on
  // limited maps.
  bool restricted = GmChatCommUsesCharRules(commType) && !Svc().isObserver() &&
                    !Svc().isChatLimitedMap();
  char16_t copy[GM_CHAT_LINE_CHARS] = {};
  uint32_t before = chat->failureFlags;
  uint32_t flags = 0;
  Svc().textValidate(copy, message.c_str(), GM_CHAT_LINE_CHARS, Svc().territory(), !restricted,
                     &flags);
  chat->failureFlags = flags;
  // The validated copy is never written back to the edit. It is compared with the typed text, and
  // the differences become character marks that the player sees.
  std::vector<uint32_t> marks = GmChatMarkChanges(message.c_str(), copy);
  // Points into the local vector, so the marks are valid only during the send below.
  CtlEditCharAttributes attributes = {(uint32_t)marks.size(),
                                      marks.empty() ? nullptr : marks.data()};
  if (edit) {
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_CHAR_ATTRIBUTES, &attributes, nullptr);
    // The warning is sent only when the flags change; the marks are refreshed on every call.
    if (flags != before)
      FrameSendMessage(edit, GM_CHAT_EDIT_MSG_WARNING,
                       (void *)(uintptr_t)GmChatWarningTextId(flags), nullptr);
  }
}

uint32_t MessageMaxChars(const GmChat *chat, uint32_t tab) {
  if (tab != GM_CHAT_TAB_WHISPER)
    return MESSAGE_MAX_CHARS;
  // The name shares the room of a whisper: with 10 characters of name the message limit is 120 -
  // 10 = 110. Capping the length keeps the subtraction in step with the name line's own limit.
  uint32_t name = std::min<uint32_t>(EditLength(Child(chat, GM_CHAT_CHILD_NAME)),
                                     GM_CHAT_NAME_MAX_CHARS);
  return WHISPER_MAX_BASE - name;
}

void SetMessageMax(GmChat *chat, uint32_t tab) {
  if (uint32_t edit = Child(chat, GM_CHAT_CHILD_MESSAGE))
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)MessageMaxChars(chat, tab),
                     nullptr);
}

// The window's own change of a line: the edit tells of typing only.
void SetLine(GmChat *chat, uint32_t edit, const char16_t *text) {
  // No change notice comes back from this, so the limit and the validation that OnChildNotify does
  // for typing are done here.
  SetEditText(edit, text);
  if (edit && edit == Child(chat, GM_CHAT_CHILD_NAME))
    SetMessageMax(chat, chat->m_tab);
  RefreshInput(chat, chat->m_tab);
}

// The one place where state and tab change. It shows or hides the children, binds the form, swaps
// the class, informs the button, tabs and message line, and then stores the preferences. Calling
// it with the present pair does nothing.
void SetState(GmChat *chat, uint32_t state, uint32_t tab) {
  if (state == chat->m_state && tab == chat->m_tab)
    return;
  const char16_t *form = u"";
  // Sent below even when null, which takes away the hint of the previous state or tab.
  const char16_t *hint = nullptr;
  bool active = false;
  bool messageShown = false, nameShown = false, filtersShown = false, tabsShown = false;
  switch (state) {
    case GM_CHAT_STATE_COLLAPSED:
      break;
    default:
      // An unknown state is handled like INPUT: the message line and the tabs are shown, but the
      // log stays passive.
      ASSERT_ALWAYS("No valid case for switch variable 'state'");
      [[fallthrough]];
    case GM_CHAT_STATE_OPEN:
    case GM_CHAT_STATE_INPUT:
      // OPEN and INPUT differ in this flag: it shows the filters, activates the log and gives the
      // window its background and mouse.
      active = state == GM_CHAT_STATE_OPEN;
      messageShown = tabsShown = true;
      filtersShown = active;
      // The tabs before the whisper tab need no name line, so one form serves them all.
      if (tab < GM_CHAT_TAB_WHISPER) {
        form = u"GmChat-MessageOnly";
        if (ShowsFirstHint())
          hint = TextEncodeId(TEXT_FIRST_CHAT_HINT);
      } else if (tab == GM_CHAT_TAB_WHISPER) {
        form = u"GmChat-NameAndMessage";
        hint = TextEncodeId(TEXT_WHISPER_HINT);
        nameShown = true;
      } else {
        ASSERT_ALWAYS("No valid case for switch variable 'tab'");
      }
      break;
  }
  uint32_t frame = chat->frameId;
  uint32_t message = Child(chat, GM_CHAT_CHILD_MESSAGE);
  uint32_t name = Child(chat, GM_CHAT_CHILD_NAME);
  uint32_t tabs = Child(chat, GM_CHAT_CHILD_TABS);
  uint32_t log = Child(chat, GM_CHAT_CHILD_LOG);
  FrameShow(Child(chat, GM_CHAT_CHILD_FILTERS), filtersShown);
  FrameShow(message, messageShown);
  FrameShow(name, nameShown);
  FrameShow(tabs, tabsShown);
  // The log stays visible when the window is collapsed; only its active flag changes.
  FrameShow(log, true);
  FrameSendMessage(log, GM_CHAT_LOG_MSG_SET_ACTIVE, (void *)(uintptr_t)active, nullptr);
  SetForm(frame, form);
  // Replaces the procedure in the slot that Create added above the panel class, so no class is
  // added with each change.
  FrameSetClass(frame, chat->stateClass, active ? GmChatActiveProc : GmChatPassiveProc, 0);
  FrameContentInvalidate(frame);
  FrameInvalidateLayout(frame);

  FrameSendMessage(Child(chat, GM_CHAT_CHILD_BTN), GM_CHAT_BTN_MSG_SET_STATE,
                   (void *)(uintptr_t)state, nullptr);
  FrameSendMessage(tabs, GM_CHAT_PAGE_MSG_SET_VALUE, (void *)(uintptr_t)state, nullptr);
  FrameSendMessage(message, CTL_EDIT_MSG_SET_CODED_HINT, (void *)hint, nullptr);
  FrameSendMessage(message, GM_CHAT_EDIT_MSG_INVALIDATE, nullptr, nullptr);

  // m_tab still holds the old tab at this point, so the new one is passed on, with 0 in place of
  // no tab.
  uint32_t shownTab = tab < GM_CHAT_TABS ? tab : 0;
  SetMessageMax(chat, shownTab);
  RefreshInput(chat, shownTab);

  if (tab != chat->m_tab && tabs)
    CtlPageSelectPage(tabs, (int32_t)tab);
  // Compared with the old state, which is UNSET on the first call, so the state chosen at creation
  // is written back as well.
  if (state != chat->m_state)
    PrefSetValue(PREF_CHAT_STATE, state);
  // The first choice of a tab is not stored: it may be a fallback for a tab that is disabled just
  // now.
  if (chat->m_tab != GM_CHAT_TABS && tab != chat->m_tab)
    PrefSetValue(PREF_CHAT_TAB, tab);
  // Assigned last, because the comparisons above need the old values.
  chat->m_state = state;
  chat->m_tab = tab;
}

// Typing needs a message line: a collapsed window opens only as far as INPUT, while an open one
// keeps its state.
uint32_t OpenState(const GmChat *chat) {
  return chat->m_state == GM_CHAT_STATE_COLLAPSED ? (uint32_t)GM_CHAT_STATE_INPUT : chat->m_state;
}

// Rebuilds the strip from nothing, since labels and disabled pages depend on observing and on the
// guild. The former page and visibility carry over.
void BuildTabs(GmChat *chat) {
  int32_t remembered = (int32_t)GM_CHAT_TABS;
  bool shown = true;
  if (uint32_t old = Child(chat, GM_CHAT_CHILD_TABS)) {
    // Read before the strip is destroyed, as the new one knows nothing of it.
    remembered = CtlPageGetCurrentPage(old);
    shown = FrameIsShown(old);
    FrameDestroy(old);
  }
  uint32_t tabs = FrameCreate(chat->frameId, 0, GM_CHAT_CHILD_TABS, GmChatPageProc, nullptr,
                              u"Tabs");
  // The new frame is created after its siblings, so its place in the order is set again.
  FrameSetZOrder(tabs, -1);
  SetForm(chat->frameId, u"GmChat");
  bool observing = Svc().isObserver();
  for (const TabRow &row : TAB_ROWS) {
    // Only page 3 has a label of its own for observers, string 724 instead of 725.
    uint32_t label =
        observing && row.observerLabel != TEXT_USE_LABEL ? row.observerLabel : row.label;
    CtlPageItem item = {TextEncodeId(label), 0, row.pageCode, TabPageProc, nullptr};
    CtlPageAddPage(tabs, &item);
    // Disabled pages stay in the strip. An observer without a guild is left with pages 3 and 5.
    if ((observing && (row.flags & TAB_FLAG_NOT_OBSERVING)) ||
        (!chat->hasGuild && (row.flags & TAB_FLAG_GUILD)))
      CtlPageDisablePage(tabs, row.pageCode);
  }
  // The remembered page may have just been disabled, or there may have been none; then nothing is
  // selected here.
  if (remembered >= 0 && PageUsable(chat, (uint32_t)remembered))
    CtlPageSelectPage(tabs, remembered);
  FrameShow(tabs, shown);
  // On the first build the state is still UNSET, and Create calls SetState itself once it has read
  // the preferences.
  if (chat->m_state != GM_CHAT_STATE_UNSET) {
    // The new strip learns the state even when it stays as it was.
    FrameSendMessage(tabs, GM_CHAT_PAGE_MSG_SET_VALUE, (void *)(uintptr_t)chat->m_state, nullptr);
    // Returns early if nothing changed, but moves to another tab when the present one was just
    // disabled.
    SetState(chat, chat->m_state, ChooseTab(chat, chat->m_tab));
  }
}

void Collapse(GmChat *chat) {
  SetState(chat, GM_CHAT_STATE_COLLAPSED, chat->m_tab);
}

// Escape in a line: the focus goes back to the world.
void LeaveLine(GmChat *chat) {
  FrameSetFocus(0);
  // A window opened only for typing closes again; one the player opened fully stays.
  if (chat->m_state == GM_CHAT_STATE_INPUT)
    Collapse(chat);
}

// Opens the whisper tab with an empty message. The name comes from the caller, else from what is
// already in the name line, else from the last sender to reply to. If none exists, the focus goes
// to the name line.
void Whisper(GmChat *chat, const char16_t *name) {
  if (!PageUsable(chat, GM_CHAT_TAB_WHISPER))
    return;
  // Comes before the lines are set, because SetLine works out limits and validation from m_tab.
  SetState(chat, OpenState(chat), GM_CHAT_TAB_WHISPER);
  uint32_t message = Child(chat, GM_CHAT_CHILD_MESSAGE);
  uint32_t nameLine = Child(chat, GM_CHAT_CHILD_NAME);
  SetLine(chat, message, u"");
  bool focusName = false;
  if (name && name[0]) {
    char16_t plain[GM_CHAT_NAME_MAX_CHARS + 1];
    // The buffer has room for the longest allowed name and its terminator, so the name line
    // receives no more than it may hold.
    ChatGetPlainName(plain, name, GM_CHAT_NAME_MAX_CHARS + 1);
    SetLine(chat, nameLine, plain);
  } else if (!EditLength(nameLine)) {
    if (const char16_t *reply = ChatGetReplyName())
      SetLine(chat, nameLine, reply);
    else
      focusName = true;
  }
  FrameSetFocus(focusName ? nameLine : message);
}

void SelectTab(GmChat *chat, uint32_t tab) {
  if (!PageUsable(chat, tab))
    return;
  // The whisper tab also needs its name line filled, so it takes its own path.
  if (tab == GM_CHAT_TAB_WHISPER) {
    Whisper(chat, nullptr);
    return;
  }
  SetState(chat, OpenState(chat), tab);
  uint32_t message = Child(chat, GM_CHAT_CHILD_MESSAGE);
  SetLine(chat, message, u"");
  FrameSetFocus(message);
}

// ---------------------------------------------------------------------------
// Sending

void OpenUrl(const char *url) {
  if (url[0])
    Svc().openUrl(url);
}

// True means the message was used up as a command. False lets Send try the player commands and
// then send the text.
bool RunGameMasterCommand(GmChat *, const char16_t *message) {
  if (!Svc().isGameMaster())
    return false;
  int32_t id = -1;
  const char16_t *argument = nullptr;
  if (!GmChatParseCommand(GM_CHAT_COMMANDS_GAME_MASTER, message, &id, &argument))
    return false;
  switch (id) {
    case GM_CHAT_CMD_CHAT_DUMP:
      Svc().logDump();
      return true;
    case GM_CHAT_CMD_EXAMINE:
      // Without a manual target, or with anything after the command, the text is not taken as this
      // command.
      if (!Svc().manualTarget() || argument[0])
        return false;
      FrameBroadcastMessage(UI_MSG_CHAT_EXAMINE, nullptr, nullptr);
      return true;
    case GM_CHAT_CMD_TOGGLE_EXAMINE:
      FrameBroadcastMessage(UI_MSG_CHAT_TOGGLE_EXAMINE, nullptr, nullptr);
      return true;
    default:
      return false;
  }
}

bool RunCommand(GmChat *chat, uint32_t tab, const char16_t *message) {
  int32_t id = -1;
  const char16_t *argument = nullptr;
  if (!GmChatParseCommand(GM_CHAT_COMMANDS_PLAYER, message, &id, &argument))
    return false;
  switch (id) {
    case GM_CHAT_CMD_WIKI: {
      char url[URL_CHARS];
      // With an argument the address searches for it; without one it is the search page itself.
      if (argument[0])
        UrlGetSearch(argument, URL_CHARS, url);
      else
        UrlGet(URL_ID_SEARCH, URL_CHARS, url);
      OpenUrl(url);
      return true;
    }
    case GM_CHAT_CMD_REPORT: {
      // The report concerns the player named in the name line, so it works only on the whisper tab
      // and takes no argument.
      if (argument[0] || tab != GM_CHAT_TAB_WHISPER)
        return false;
      std::u16string name = EditText(Child(chat, GM_CHAT_CHILD_NAME));
      if (name.empty())
        return false;
      // Borrows the characters of the local string, which lives until the broadcast has returned.
      GmChatReport report = {0, name.c_str()};
      FrameBroadcastMessage(UI_MSG_CHAT_REPORT, &report, nullptr);
      return true;
    }
    case GM_CHAT_CMD_HELP:
      FrameBroadcastMessage(UI_MSG_CHAT_OPEN_HELP, nullptr, nullptr);
      return true;
    case GM_CHAT_CMD_CREDITS:
      FrameBroadcastMessage(UI_MSG_CHAT_OPEN_CREDITS, nullptr, nullptr);
      return true;
    default:
      return false;
  }
}

void Send(GmChat *chat) {
  // Tab 0 takes the place of a tab not chosen yet, so the composing below gets a valid index.
  uint32_t tab = chat->m_tab < GM_CHAT_TABS ? chat->m_tab : 0;
  std::u16string message = EditText(Child(chat, GM_CHAT_CHILD_MESSAGE));
  std::u16string line =
      GmChatComposeText(tab, message, EditText(Child(chat, GM_CHAT_CHILD_NAME)));
  // Two checks, since a composed line can hold a prefix or a name although nothing was typed.
  if (message.empty() || !GmChatLineHasText(line))
    return;
  // Stores what was typed, not the composed line, and does so before commands are tried, so
  // commands can be recalled too.
  ChatEditAddHistory(message.c_str());
  // Game master commands are tried first; the text is sent only if neither set claims it.
  if (!RunGameMasterCommand(chat, message.c_str()) && !RunCommand(chat, tab, message.c_str())) {
    // Only lines that begin with a slash carry a target, and only one the player picked.
    uint32_t target = message[0] == u'/' && Svc().manualTarget() ? Svc().target() : 0;
    if (!chat->tabSaved) {
      // SetState stores a tab when it changes; this covers a window whose first tab was used
      // without a change.
      PrefSetValue(PREF_CHAT_TAB, tab);
      chat->tabSaved = 1;
    }
    Svc().sendText(line.c_str(), target);
  }
  // Also reached after a command, so that counts as the first chat. The hint is emptied here
  // because SetState does nothing while state and tab stay the same.
  if (Svc().mapKind() == MAP_OUTPOST && PrefGetFlag(PREF_FIRST_CHAT)) {
    PrefSetFlag(PREF_FIRST_CHAT, 0);
    FrameSendMessage(Child(chat, GM_CHAT_CHILD_MESSAGE), CTL_EDIT_MSG_SET_CODED_HINT, (void *)u"",
                     nullptr);
  }
}

// ---------------------------------------------------------------------------
// Children's notices

void EscapeLine(GmChat *chat, uint32_t edit) {
  SetLine(chat, edit, u"");
  ChatEditHistoryReset();
  LeaveLine(chat);
}

// Leaves *tab untouched when the key belongs to no tab.
bool IsTabKey(uint32_t key, uint32_t *tab) {
  for (uint32_t t = 0; t < GM_CHAT_TABS; ++t)
    if (TAB_KEYS[t] == key) {
      *tab = t;
      return true;
    }
  return false;
}

// A shifted designator key in an empty line switches tabs; its character
// is caught before it reaches the line.
void OtherKey(GmChat *chat, uint32_t edit, const FrameKeyRec &key) {
  uint32_t tab = 0;
  // Once there is text in the line, the same key is ordinary typing.
  if (EditLength(edit) || !(key.modifiers & MODIFIER_SHIFT) || !IsTabKey(key.key, &tab))
    return;
  SelectTab(chat, tab);
  // The key's character is still to come and would land in the line that was just focused. The
  // window captures it, and GmChatProc drops it and ends the capture on FRAME_MSG_CHAR.
  FrameRegisterAnyKey(chat->frameId, KEY_FLAGS_CAPTURE);
}

void MessageKey(GmChat *chat, uint32_t edit, const FrameKeyRec &key) {
  switch (key.key) {
    case KEY_ESCAPE:
      EscapeLine(chat, edit);
      return;
    case KEY_ENTER:
    case KEY_PAD_ENTER:
      // Text that failed validation stays in the line with the focus, so the player can correct
      // it.
      if (chat->failureFlags)
        return;
      Send(chat);
      // Runs even when Send found nothing to send: Enter in an empty line just leaves it.
      EscapeLine(chat, edit);
      return;
    case KEY_TAB:
      FrameSetFocus(Child(chat, GM_CHAT_CHILD_NAME));
      return;
    case KEY_DOWN:
    case KEY_UP: {
      const char16_t *line = key.key == KEY_DOWN ? ChatEditHistoryPrev() : ChatEditHistoryNext();
      // With no history entry to offer, the typed text stays.
      if (line)
        SetLine(chat, edit, line);
      return;
    }
    default:
      OtherKey(chat, edit, key);
      return;
  }
}

void NameKey(GmChat *chat, uint32_t edit, const FrameKeyRec &key) {
  switch (key.key) {
    case KEY_ENTER:
    case KEY_PAD_ENTER:
      // Enter moves on to the message once a name is there; in an empty name line it leaves, as
      // Escape does.
      if (EditLength(edit))
        FrameSetFocus(Child(chat, GM_CHAT_CHILD_MESSAGE));
      else
        LeaveLine(chat);
      return;
    case KEY_ESCAPE:
      // Unlike the message line, Escape keeps the name that was typed.
      LeaveLine(chat);
      return;
    case KEY_TAB:
      FrameSetFocus(Child(chat, GM_CHAT_CHILD_MESSAGE));
      return;
    default:
      // The arrows stay the name list's.
      OtherKey(chat, edit, key);
      return;
  }
}

uint32_t EditColor(const GmChat *chat) {
  std::u16string message = EditText(Child(chat, GM_CHAT_CHILD_MESSAGE));
  // Commands and invalid text belong to no channel's colour.
  if (chat->failureFlags || (!message.empty() && message[0] == u'/'))
    return EDIT_COLOR_PLAIN;
  if (chat->m_tab >= GM_CHAT_TABS) {
    ASSERT_ALWAYS("No valid case for switch variable 'm_tab'");
    return 0;
  }
  return EDIT_COLORS[chat->m_tab];
}

// Kept in the chat edit while the window goes: a map change makes a new one.
void KeepFragment(const FrameNotifyRec &rec) {
  // Read through the child id in the notice, as the edit is just being destroyed.
  std::u16string text = EditText(rec.childId);
  // Kept with the text, so that Create can put the caret back where the player was typing.
  uint32_t focus = FrameGetFocus() == rec.childId;
  if (rec.childCode == GM_CHAT_CHILD_MESSAGE)
    ChatEditSetMessageFragment(text.c_str(), focus);
  else
    ChatEditSetWhisperFragment(text.c_str(), focus);
}

void OnChildNotify(GmChat *chat, const FrameNotifyRec &rec) {
  switch (rec.childCode) {
    case GM_CHAT_CHILD_BTN:
      if (rec.notifyId != CTL_BTN_NOTIFY_CLICK)
        return;
      // The button toggles: collapsed goes to OPEN, and both OPEN and INPUT go to collapsed.
      if (chat->m_state == GM_CHAT_STATE_COLLAPSED) {
        SetState(chat, GM_CHAT_STATE_OPEN, chat->m_tab);
      } else if (chat->m_state == GM_CHAT_STATE_OPEN || chat->m_state == GM_CHAT_STATE_INPUT) {
        Collapse(chat);
      } else {
        ASSERT_ALWAYS("No valid case for switch variable 'm_state'");
        SetState(chat, GM_CHAT_STATE_OPEN, chat->m_tab);
      }
      return;
    case GM_CHAT_CHILD_MESSAGE:
    case GM_CHAT_CHILD_NAME: {
      bool isMessage = rec.childCode == GM_CHAT_CHILD_MESSAGE;
      switch (rec.notifyId) {
        case FRAME_NOTIFY_CHILD_DESTROYING:
          KeepFragment(rec);
          return;
        case CTL_EDIT_NOTIFY_CHANGED:
          // A longer name leaves fewer characters for a whisper, so the message limit follows the
          // name.
          if (!isMessage)
            SetMessageMax(chat, chat->m_tab);
          RefreshInput(chat, chat->m_tab);
          return;
        case GM_CHAT_EDIT_NOTIFY_COLOR:
          // The edit asks for its colour and passes the place for the answer in rec.b.
          if (isMessage && rec.b)
            *(uint32_t *)rec.b = EditColor(chat);
          return;
        case GM_CHAT_EDIT_NOTIFY_KEY:
          if (!rec.a)
            return;
          if (isMessage)
            MessageKey(chat, rec.childId, *(const FrameKeyRec *)rec.a);
          else
            NameKey(chat, rec.childId, *(const FrameKeyRec *)rec.a);
          return;
        default:
          return;
      }
    }
    case GM_CHAT_CHILD_LOG:
      // A click on a sender's name in the log starts a whisper to that player.
      if (rec.notifyId == GM_CHAT_LOG_NOTIFY_NAME)
        Whisper(chat, (const char16_t *)rec.a);
      return;
    case GM_CHAT_CHILD_TABS: {
      if (rec.notifyId != CTL_PAGE_NOTIFY_SWITCHED)
        return;
      uint32_t page = (uint32_t)(intptr_t)rec.a;
      ASSERT_MSG(page < GM_CHAT_TABS, "pageCode < CHAT_TABS");
      // Checked again after the assertion, so that a bad page code cannot reach SetState.
      if (page >= GM_CHAT_TABS)
        return;
      SetState(chat, chat->m_state, page);
      uint32_t name = Child(chat, GM_CHAT_CHILD_NAME);
      // A whisper needs its recipient first; when a name is there, or on other tabs, typing goes
      // straight to the message.
      if (page == GM_CHAT_TAB_WHISPER && !EditLength(name))
        FrameSetFocus(name);
      else
        FrameSetFocus(Child(chat, GM_CHAT_CHILD_MESSAGE));
      return;
    }
    default:
      return;
  }
}

void InsertText(GmChat *chat, const char16_t *text) {
  if (!text)
    return;
  if (chat->m_state == GM_CHAT_STATE_COLLAPSED)
    SetState(chat, GM_CHAT_STATE_OPEN, chat->m_tab);
  uint32_t edit = Child(chat, GM_CHAT_CHILD_MESSAGE);
  std::u16string joined = EditText(edit);
  // The limit counts the terminator: 100 characters plus 20 fit, 100 plus 21 make 121 and are
  // refused. Nothing is inserted in part; the player gets a notice instead.
  if (joined.size() + StrLen(text) >= MESSAGE_MAX_CHARS) {
    Svc().displayText(CHANNEL_INSERT_TOO_LONG, TextEncodeId(TEXT_INSERT_TOO_LONG));
    return;
  }
  joined += text;
  SetLine(chat, edit, joined.c_str());
}

void OnUiMessage(GmChat *chat, uint32_t msg, void *param) {
  switch (msg) {
    case UI_MSG_CHAT_NAME_SET: {
      // The parameter is the address of a pointer to the array, and either may be null, which
      // clears the candidates.
      auto *set = param ? *(const TArray<char16_t> *const *)param : nullptr;
      if (uint32_t name = Child(chat, GM_CHAT_CHILD_NAME))
        CtlEditAutoCompleteSetCandidates(name, set ? set->Ptr() : nullptr, set ? set->Count() : 0);
      return;
    }
    case UI_MSG_CHAT_GUILD_JOINED:
    case UI_MSG_CHAT_GUILD_LEFT:
      // Must be set before the rebuild, which reads it to disable the guild tabs.
      chat->hasGuild = msg == UI_MSG_CHAT_GUILD_JOINED;
      BuildTabs(chat);
      return;
    case PREF_MSG_FLAG: {
      uint32_t flag = param ? *(const uint32_t *)param : 0;
      if (flag == 4 || (flag >= 7 && flag <= 10))
        BuildTabs(chat);
      return;
    }
    case UI_MSG_CHAT_INSERT_TEXT:
      InsertText(chat, (const char16_t *)param);
      return;
    default:
      return;
  }
}

void OnKey(GmChat *chat, const FrameKeyRec &key) {
  // The key opens the line and writes the slash itself, replacing what was there; the caret goes
  // behind it for the rest of the command.
  if (key.key == KEY_SLASH_COMMAND) {
    SetState(chat, OpenState(chat), chat->m_tab);
    uint32_t message = Child(chat, GM_CHAT_CHILD_MESSAGE);
    SetLine(chat, message, u"/");
    FocusEnd(message);
    return;
  }
  uint32_t tab = 0;
  if (IsTabKey(key.key, &tab))
    SelectTab(chat, tab);
}

void Create(GmChat *chat) {
  uint32_t frame = chat->frameId;
  FrameCreate(frame, BTN_STYLE, GM_CHAT_CHILD_BTN, GmChatBtnProc, nullptr, u"BtnStateSwitch");
  uint32_t message = FrameCreate(frame, MESSAGE_STYLE, GM_CHAT_CHILD_MESSAGE, UiCtlEditProc,
                                 nullptr, u"EditMessage");
  uint32_t name = FrameCreate(frame, NAME_STYLE, GM_CHAT_CHILD_NAME, UiCtlEditAutoCompleteProc,
                              nullptr, u"EditName");
  FrameCreate(frame, 0, GM_CHAT_CHILD_FILTERS, GmChatFiltersProc, nullptr, u"Filters");
  uint32_t log = FrameCreate(frame, 0, GM_CHAT_CHILD_LOG, GmChatLogProc, nullptr, u"Log");
  FrameAddClass(message, GmChatEditProc, 0);
  FrameAddClass(name, GmChatEditProc, 0);
  FrameSendMessage(name, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)GM_CHAT_NAME_MAX_CHARS,
                   nullptr);
  FrameSendMessage(name, CTL_EDIT_MSG_SET_CODED_HINT, (void *)TextEncodeId(TEXT_NAME_HINT),
                   nullptr);
  // Hidden until the SetState below shows it, once its place and state are known.
  FrameShow(log, false);
  FrameSetZOrder(log, -1);
  SetForm(frame, u"GmChat");

  TArray<char16_t> fragment;
  // Text left by the previous window, kept by KeepFragment when its lines were destroyed.
  uint32_t hadFocus = ChatEditGetMessageFragment(&fragment);
  if (fragment.Count() && fragment[0]) {
    // Plain SetEditText is enough: no tab is chosen yet, and the SetState below sets the limit and
    // validates.
    SetEditText(message, fragment.Ptr());
    if (hadFocus)
      FocusEnd(message);
  }
  hadFocus = ChatEditGetWhisperFragment(&fragment);
  if (fragment.Count() && fragment[0]) {
    SetEditText(name, fragment.Ptr());
    if (hadFocus)
      FocusEnd(name);
  } else if (const char16_t *reply = ChatGetReplyName()) {
    SetEditText(name, reply);
  }

  // Must come before ChooseTab, which needs the pages to exist.
  BuildTabs(chat);
  FrameAddClass(frame, UiCtlPanelProc, BACKGROUND_VARIANT);
  // Added after the panel class, so that the passive procedure gets drawing and hit tests first
  // and can keep them from it.
  chat->stateClass = FrameAddClass(frame, nullptr, 0);

  uint32_t stored = PrefGetValue(PREF_CHAT_STATE);
  // A stored value outside the known states collapses the window.
  uint32_t state = stored < GM_CHAT_STATE_UNSET ? stored : (uint32_t)GM_CHAT_STATE_COLLAPSED;
  uint32_t tab = std::min<uint32_t>(PrefGetValue(PREF_CHAT_TAB), GM_CHAT_TABS);
  // A whisper tab without a name has no recipient, so the window starts on tab 0 instead.
  if (tab == GM_CHAT_TAB_WHISPER && !EditLength(name))
    tab = 0;
  tab = ChooseTab(chat, tab);
  // The hint is in the message line, which a collapsed window hides, so a new player gets the
  // input state.
  if (state == GM_CHAT_STATE_COLLAPSED && ShowsFirstHint())
    state = GM_CHAT_STATE_INPUT;
  SetState(chat, state, tab);

  TArray<char16_t> names;
  // Fills the candidates once; later changes arrive with UI_MSG_CHAT_NAME_SET.
  ChatEditGetPackedText(&names);
  CtlEditAutoCompleteSetCandidates(name, names.Ptr(), names.Count());

  for (uint32_t t = GM_CHAT_TABS; t-- > 0;)
    FrameRegisterKey(frame, TAB_KEYS[t], KEY_FLAG_SHIFT);
  FrameRegisterKey(frame, KEY_SLASH_COMMAND, KEY_FLAG_ANY_MODIFIERS);
  for (uint32_t msg : UI_MESSAGES)
    FrameRegisterMessage(frame, msg);
}

}  // namespace

int32_t GmChatProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ASSERT_MSG(!*hdr->param, "!obj");
    auto *chat = new GmChat;
    chat->frameId = hdr->frameId;
    *hdr->param = chat;
    // The slot is filled before this, because children may notify the window while they are being
    // created.
    Create(chat);
    return FrameDefProc(hdr, param, extra);
  }
  auto *chat = hdr->param ? (GmChat *)*hdr->param : nullptr;
  // Messages before creation or after destruction find no window data and get the default
  // handling.
  if (!chat)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHAR:
      // The one character that OtherKey captured has arrived; it is dropped, and typing goes to
      // the line again.
      FrameUnregisterKey(hdr->frameId, KEY_ANY, KEY_FLAGS_CAPTURE);
      return 1;
    case FRAME_MSG_DESTROY:
      delete chat;
      *hdr->param = nullptr;
      // Leaves the switch, so the default procedure still sees the destruction.
      break;
    case FRAME_MSG_KEY_DOWN:
      if (param)
        OnKey(chat, *(const FrameKeyRec *)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        OnChildNotify(chat, *(const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *measure = (const FrameMeasureRec *)param;
      // Asks for all the room that is offered.
      if (measure && measure->desired)
        *measure->desired = {measure->availWidth, measure->availHeight};
      return 1;
    }
    case GM_CHAT_MSG_COLLAPSE:
      Collapse(chat);
      return 1;
    case GM_CHAT_MSG_FOCUS: {
      uint32_t name = Child(chat, GM_CHAT_CHILD_NAME);
      uint32_t message = Child(chat, GM_CHAT_CHILD_MESSAGE);
      // An empty name line comes first, as a whisper cannot go out without a name. With neither
      // line shown, the focus stays where it is.
      if (name && FrameIsShown(name) && !EditLength(name))
        FrameSetFocus(name);
      else if (message && FrameIsShown(message))
        FrameSetFocus(message);
      return 1;
    }
    case GM_CHAT_MSG_IS_COLLAPSED:
      if (extra)
        *(uint32_t *)extra = chat->m_state == GM_CHAT_STATE_COLLAPSED;
      return 1;
    case GM_CHAT_MSG_EXPAND:
    case GM_CHAT_MSG_OPEN_INPUT:
      // Works only from the collapsed state, so neither message can turn an open window into an
      // input one or the reverse.
      if (chat->m_state == GM_CHAT_STATE_COLLAPSED)
        SetState(chat, hdr->msgId == GM_CHAT_MSG_EXPAND ? GM_CHAT_STATE_OPEN : GM_CHAT_STATE_INPUT,
                 chat->m_tab);
      return 1;
    case GM_CHAT_MSG_WHISPER:
      Whisper(chat, (const char16_t *)param);
      return 1;
    case UI_MSG_CHAT_NAME_SET:
    case UI_MSG_CHAT_GUILD_JOINED:
    case UI_MSG_CHAT_GUILD_LEFT:
    case PREF_MSG_FLAG:
    case UI_MSG_CHAT_INSERT_TEXT:
      OnUiMessage(chat, hdr->msgId, param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Reports the line that sending would compose for the tab, along with its two parts, and changes
// nothing in the window. Each output may be null.
void GmChatComposeLine(uint32_t chatFrame, uint32_t tab, TArray<char16_t> *line,
                       TArray<char16_t> *message, TArray<char16_t> *name) {
  ASSERT_MSG(tab < GM_CHAT_TABS, "tab < CHAT_TABS");
  std::u16string typed = EditText(FrameGetChild(chatFrame, GM_CHAT_CHILD_MESSAGE));
  std::u16string whisper = EditText(FrameGetChild(chatFrame, GM_CHAT_CHILD_NAME));
  std::u16string composed = GmChatComposeText(tab, typed, whisper);
  auto put = [](TArray<char16_t> *out, const std::u16string &text) {
    if (!out)
      return;
    out->Clear();
    // The terminator is copied too, so an empty text gives a count of 1, not 0.
    out->Append(text.c_str(), (uint32_t)text.size() + 1);
  };
  put(line, composed);
  put(message, typed);
  put(name, whisper);
}
