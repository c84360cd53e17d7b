/*
 * Runs the root frame of the game's UI. UiRootProc hands the root's messages to the handlers above
 * it, while UiRootCommandProc, added to the same frame in OnCreate, looks after the quit dialog
 * and the options window. The handlers share the s_ variables, which allow for one root at a time,
 * and reach much of the client through Svc(). While no game view runs the root also does the
 * per-pass work: the start of a game view drops those subscriptions, and leaving the game takes
 * them up again.
 */
#include "yv/ui/uiroot.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frcontent.h"
#include "base/rtl/file.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/mission/cli/mcclock.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiart.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uistate.h"

namespace {

// The ROOT_TEXT values are text ids. An address of ROOT_URL_MAX characters or more is refused, so
// the longest one accepted has 2047.
enum : uint32_t {
  ROOT_TIMER_RATING = 0,
  ROOT_TIMER_PLAY_TIME = 1,
  ROOT_TEXT_OK = 23,
  ROOT_TEXT_CANCEL = 24,
  ROOT_TEXT_QUIT_YES = 25,
  ROOT_TEXT_QUIT_NO = 26,
  ROOT_TEXT_QUIT_TO_SELECT = 58772,
  ROOT_TEXT_QUIT = 1145,
  ROOT_TEXT_OPTIONS = 1345,
  ROOT_TEXT_CHAT_LINE = 1643,
  ROOT_TEXT_CHAT_OBSERVED = 1644,
  ROOT_TEXT_CHAT_TAGGED = 2067,
  ROOT_TEXT_NEWLINE = 7,
  ROOT_TEXT_URL_WARNING = 68604,
  ROOT_TEXT_URL_CHECK = 68605,
  ROOT_TEXT_WIKI_WARNING = 69099,
  ROOT_TEXT_LOGOUT = 87737,
  ROOT_TEXT_PLAY_TIME = 31476,
  ROOT_TEXT_PLAY_TIME_LONG = 31477,
  ROOT_CHAT_OBSERVER_CHANNEL = 11,
  ROOT_NOTICE_CHANNEL = 2,
  ROOT_LITERAL_CHARS = 64,
  ROOT_URL_MAX = 2048,
  ROOT_MSG_MAP_LOAD_BEGINS = 0x1000010f,
};

const float ROOT_RATING_SECONDS = 3600.0f;
// The rating notice's own art and how long it stays before fading.
const uint32_t ROOT_NOTICE_ART = 106033;
const uint32_t ROOT_NOTICE_TIMER = 0;
const float ROOT_NOTICE_SECONDS = 3.5f;
// This is how often the play time is looked at; the notice itself comes at most once in 60
// minutes.
const float ROOT_PLAY_TIME_SECONDS = 300.0f;

// Zero or one: OnCreate asserts that no root exists yet, and OnDestroy that none is left.
uint32_t s_count;
uint32_t s_root;
bool s_debugGraph;
bool s_uiHidden;
// Whether the net graph is open. It opens the first time the debug graph is switched on and stays
// open until the root is destroyed.
bool s_netGraph;
// The last word received, or 1 once the player has accepted the logout dialog.
// UI_MSG_GET_LOGOUT_WORD reads it.
uint32_t s_logoutWord;
// The address the warning dialog asks about; one dialog at a time.
char *s_urlCopy;

const UiShellServices &Svc() {
  return UiShell();
}

uint32_t RootChild(int32_t code) {
  return FrameGetChild(s_root, code);
}

// ---------------------------------------------------------------------------
// Addresses

bool IsWebAddress(const char *url) {
  // Compares just the first 7 or 8 characters, which is the scheme with its slashes; the rest of
  // the address is not looked at.
  return !StrCmpIA(url, "http://", 7) || !StrCmpIA(url, "https://", 8);
}

// A message box of the game's dialog skin; labels are text ids.
uint32_t RootMsgBox(int32_t code, uint32_t style, const char16_t *text) {
  return UiGameCreateMsgBox(s_root, code, style, text);
}

void Label(uint32_t box, uint32_t message, uint32_t textId) {
  UiGameMsgBoxLabel(box, message, textId);
}

// Opens an address directly or asks first, as the preference flag for its kind says. The asking
// path ends here with the dialog open; OnUrlWarningNotify continues when the player answers.
void OnOpenUrl(const char *url) {
  ASSERT_MSG(url, "url");
  ASSERT_MSG(url[0], "url[0]");
  // Only web addresses ever reach the browser; anything else could start
  // a program of the sender's choosing.
  if (StrLenA(url) >= ROOT_URL_MAX || !IsWebAddress(url)) {
    LogMsgA(2, "UI: refused to open an address that is not http or https");
    return;
  }
  // Wiki addresses have a flag of their own, so switching off the warning for them leaves it on
  // for other addresses, and the other way round.
  bool wiki = UiUrlIsWiki(url);
  uint32_t pref = wiki ? UI_ROOT_PREF_FLAG_WARN_WIKI : UI_ROOT_PREF_FLAG_WARN_URL;
  if (!Svc().prefGetFlag(pref)) {
    UiLaunchUrl(url);
    return;
  }
  // The old dialog has to go before the new copy is made: its destroying notification frees
  // s_urlCopy and would take the new address with it.
  if (uint32_t old = RootChild(UI_ROOT_CHILD_URL_WARNING))
    FrameDestroy(old);
  TextWordArray words;
  TextAppendId(&words, ROOT_TEXT_URL_WARNING);
  if (wiki) {
    TextAppendId(&words, ROOT_TEXT_NEWLINE);
    TextAppendId(&words, ROOT_TEXT_WIKI_WARNING);
  }
  uint32_t box = RootMsgBox(UI_ROOT_CHILD_URL_WARNING, 0x2b000, words.Ptr());
  // The dialog's own copy: the sender's address lives only for the broadcast.
  MemFree(s_urlCopy);
  s_urlCopy = StrDupA(url);
  FrameSendMessage(box, UI_MSGBOX_SET_CHECK, nullptr, nullptr);  // unchecked
  Label(box, UI_MSGBOX_CHECK_LABEL, ROOT_TEXT_URL_CHECK);
  Label(box, UI_MSGBOX_LABEL_5, ROOT_TEXT_OK);
  Label(box, UI_MSGBOX_LABEL_2, ROOT_TEXT_CANCEL);
}

// Notification 10 accepts and 7 declines. The address is taken from s_urlCopy, which lives until
// the dialog is destroyed.
void OnUrlWarningNotify(uint32_t notifyId, uint32_t box) {
  if (notifyId == FRAME_NOTIFY_CHILD_DESTROYING) {
    MemFree(s_urlCopy);
    s_urlCopy = nullptr;
    return;
  }
  if (notifyId != 7 && notifyId != 10)
    return;
  ASSERT_MSG(s_urlCopy, "urlCopy");
  if (!s_urlCopy)
    return;
  if (notifyId == 7) {
    FrameBroadcastMessage(UI_MSG_URL_CANCELLED, s_urlCopy, nullptr);
    return;
  }
  // The check box counts only when the player accepts, since declining has returned above. A tick
  // clears the flag of this address's kind, so OnOpenUrl no longer asks for that kind.
  uint32_t checked = 0;
  FrameSendMessage(box, UI_MSGBOX_QUERY_CHECK, nullptr, &checked);
  if (checked)
    Svc().prefSetFlag(UiUrlIsWiki(s_urlCopy) ? UI_ROOT_PREF_FLAG_WARN_WIKI
                                                       : UI_ROOT_PREF_FLAG_WARN_URL,
                      0);
  UiLaunchUrl(s_urlCopy);
}

// ---------------------------------------------------------------------------
// Chat lines while no game view runs

// Server-given names and guild tags go into the chat log's markup as
// literals: escaped, so that they are shown as they stand, and cut to the
// length a name may have.
const char16_t *Literal(const char16_t *text, TArray<char16_t> *out) {
  // The cut comes before the escaping, so it cannot split an escape, and the limit counts the
  // characters of the name as given. The result is built in out, which the caller must keep until
  // the line is encoded.
  char16_t cut[ROOT_LITERAL_CHARS];
  StrCopy(cut, text ? text : u"", ROOT_LITERAL_CHARS);
  return TextEscapeMarkup(out, cut);
}

// Tells whether a text may be placed into another coded text; null fails. OnChat drops lines whose
// coded parts fail this test.
bool Coded(const char16_t *text) {
  return text && TextValidateCoded(text);
}

// OnChat casts the message parameter to these structures, so the order and types of their fields
// must match what the senders pass.
struct ChatLineMsg {
  uint32_t channel;
  const char16_t *text;
};
// Serves two messages. For UI_MSG_CHAT_SAY the sender is coded text and the tag is not read; for
// UI_MSG_CHAT_TAGGED the sender and the tag are plain text that goes through Literal.
struct ChatSayMsg {
  uint32_t channel;
  const char16_t *message;
  const char16_t *sender;
  const char16_t *tag;
};
struct ChatPlayerMsg {
  uint32_t channel;
  const char16_t *message;
  uint32_t playerId;
};

// Builds one log line per message. The argument number tells the kind of text: 10 and 11 take
// coded text, 7 and 8 take literals, so a sender goes in as 10 when coded and as 7 when plain.
void OnChat(uint32_t msgId, const void *param) {
  switch (msgId) {
    case UI_MSG_CHAT_LINE: {
      const ChatLineMsg *m = (const ChatLineMsg *)param;
      if (Coded(m->text))
        Svc().chatLogAdd(m->text, m->channel);
      break;
    }
    case UI_MSG_CHAT_SAY: {
      const ChatSayMsg *m = (const ChatSayMsg *)param;
      if (Coded(m->message) && Coded(m->sender))
        Svc().chatLogAdd(
            TextEncodeIdArgs(ROOT_TEXT_CHAT_LINE, 10, m->sender, 11, m->message, 0), m->channel);
      break;
    }
    case UI_MSG_CHAT_TAGGED: {
      const ChatSayMsg *m = (const ChatSayMsg *)param;
      if (!Coded(m->message))
        break;
      // These hold the escaped names, so they must live until the line has been encoded.
      TArray<char16_t> sender, tag;
      const char16_t *line;
      if (m->tag && m->tag[0]) {
        // Name and tag first become a coded text of their own, which then fills the sender's place
        // in the chat line as argument 10.
        TextWordArray who;
        TextEncodeIdArgsInto(&who, ROOT_TEXT_CHAT_TAGGED, 7, Literal(m->sender, &sender), 8,
                             Literal(m->tag, &tag), 0);
        line = TextEncodeIdArgs(ROOT_TEXT_CHAT_LINE, 10, who.Ptr(), 11, m->message, 0);
      } else {
        line = TextEncodeIdArgs(ROOT_TEXT_CHAT_LINE, 7, Literal(m->sender, &sender), 11,
                                m->message, 0);
      }
      Svc().chatLogAdd(line, m->channel);
      break;
    }
    case UI_MSG_CHAT_PLAYER: {
      const ChatPlayerMsg *m = (const ChatPlayerMsg *)param;
      const char16_t *name = Svc().playerDisplayName(m->playerId);
      if (!Coded(m->message) || !Coded(name))
        break;
      // The observer wording needs both: the observer channel and a client that is itself
      // observing.
      uint32_t textId = m->channel == ROOT_CHAT_OBSERVER_CHANNEL && Svc().mcIsObserver()
                            ? ROOT_TEXT_CHAT_OBSERVED
                            : ROOT_TEXT_CHAT_LINE;
      Svc().chatLogAdd(TextEncodeIdArgs(textId, 10, name, 11, m->message, 0), m->channel);
      break;
    }
  }
}

// The sizes of these three lists are written out as 4, 8 and 3 where SubscribeAll is called, so a
// changed list needs its calls changed too.
const uint32_t CHAT_MESSAGES[] = {UI_MSG_CHAT_LINE, UI_MSG_CHAT_SAY, UI_MSG_CHAT_TAGGED,
                                  UI_MSG_CHAT_PLAYER};
const uint32_t NAME_MESSAGES[] = {0x100000c9, 0x100000ca, 0x100000d6, 0x100000d7,
                                  0x100000d8, 0x10000112, 0x10000121, 0x10000126};
// What the root gives up while a game view runs. The two start messages are among them, so the
// root hears just the first of them until the game is left.
const uint32_t GAME_VIEW_MESSAGES[] = {FRAME_MSG_PRE_RENDER, UI_MSG_GAME_VIEW_START,
                                       UI_MSG_AGENT_INIT_REPORTING};

// Works on s_root, so it can be used only after OnCreate has set it.
void SubscribeAll(const uint32_t *messages, uint32_t count, bool on) {
  for (uint32_t i = 0; i < count; ++i) {
    if (on)
      FrameRegisterMessage(s_root, messages[i]);
    else
      FrameUnregisterMessage(s_root, messages[i]);
  }
}

// Takes two words; when both are zero, play is not starting and just the shutdown and the stopped
// timer remain. Otherwise chat starts and the play time check begins a new period of 300 seconds.
void OnPlayState(const uint32_t *words) {
  Svc().commCliShutdown();
  FrameKillTimer(s_root, ROOT_TIMER_PLAY_TIME);
  if (!words[0] && !words[1])
    return;
  Svc().chatStart();
  // Subscriptions are kept unique: a second start must not double the lines.
  SubscribeAll(CHAT_MESSAGES, 4, false);
  SubscribeAll(CHAT_MESSAGES, 4, true);
  FrameSetTimer(s_root, ROOT_TIMER_PLAY_TIME, ROOT_PLAY_TIME_SECONDS);
}

// ---------------------------------------------------------------------------
// Keys, buttons, layout

void OnKey(const FrameKeyRec *key) {
  switch (key->key) {
    case UI_KEY_DEBUG_GRAPH:
      // An exact comparison: the key does nothing when a further modifier is held. The screenshot
      // key below tests a single bit instead and ignores the others.
      if (key->modifiers != 4)
        break;
      s_debugGraph = !s_debugGraph;
      Svc().deviceSetDebugMode(s_debugGraph);
      if (s_debugGraph && !s_netGraph) {
        Svc().netGraphOpen(Svc().mcIsGameMaster(), Svc().gcGetLoginReplyWord() == 1);
        s_netGraph = true;
        Svc().netGraphTimer(true);
      }
      break;
    case UI_KEY_HIDE_UI:
      if (key->modifiers != 6)
        break;
      s_uiHidden = !s_uiHidden;
      Svc().frameShowUi(!s_uiHidden);
      Svc().agentsShow(!s_uiHidden);
      break;
    case UI_KEY_SCREENSHOT:
      // This only prepares the picture. It is taken at the next FRAME_MSG_POST_RENDER, after which
      // UiRootProc drops the subscription, so one press gives one picture.
      Svc().screenshotPrepare(!(key->modifiers & 4));
      FrameRegisterMessage(s_root, FRAME_MSG_POST_RENDER);
      break;
    case UI_KEY_LANGUAGE:
      // Lasts while the key is held; the key-up branch of UiRootProc ends it.
      Svc().languageBeginTemporary();
      break;
  }
}

void OnButton(int32_t code) {
  switch (code) {
    case UI_ROOT_CHILD_BTN_EXIT:
      Svc().eventQuit();
      break;
    // Restore leads to a normal window from either state: a window without a border gets its
    // border back, and full screen changes to windowed mode.
    case UI_ROOT_CHILD_BTN_RESTORE:
      if (Svc().deviceGetMode() == UI_DEVICE_MODE_WINDOWED)
        Svc().deviceSetMetric(UI_DEVICE_MODE_WINDOWED, UI_DEVICE_METRIC_BORDERLESS, 0);
      else
        Svc().deviceSetMode(UI_DEVICE_MODE_WINDOWED);
      break;
    case UI_ROOT_CHILD_BTN_MIN:
      Svc().windowMinimize();
      break;
  }
}

// Shows the exit, restore and minimise buttons in full screen or without a border, and hides them
// otherwise. It also saves the display state, so each layout of the root brings the preferences up
// to date.
void OnLayout() {
  uint32_t mode = Svc().deviceGetMode();
  if (mode > UI_DEVICE_MODE_WINDOWED)
    return;  // no device
  uint32_t borderless = Svc().deviceGetMetric(mode, UI_DEVICE_METRIC_BORDERLESS);
  bool buttons = mode == UI_DEVICE_MODE_FULLSCREEN || borderless;
  for (int32_t code :
       {UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN})
    if (uint32_t button = RootChild(code))
      FrameShow(button, buttons);
  Svc().prefSetFlag(UI_ROOT_PREF_FLAG_WINDOWED, mode == UI_DEVICE_MODE_WINDOWED);
  Svc().prefSetValue(UI_ROOT_PREF_VALUE_SCREEN_BORDERLESS, borderless);
  uint32_t width = Svc().deviceGetMetric(mode, UI_DEVICE_METRIC_WIDTH);
  uint32_t height = Svc().deviceGetMetric(mode, UI_DEVICE_METRIC_HEIGHT);
  bool full = mode == UI_DEVICE_MODE_FULLSCREEN;
  // Full screen and windowed sizes have separate preferences, so changing the mode does not
  // overwrite the other mode's size.
  Svc().prefSetValue(full ? UI_ROOT_PREF_VALUE_SCREEN_SIZE_X : UI_ROOT_PREF_VALUE_WINDOW_SIZE_X,
                     width);
  Svc().prefSetValue(full ? UI_ROOT_PREF_VALUE_SCREEN_SIZE_Y : UI_ROOT_PREF_VALUE_WINDOW_SIZE_Y,
                     height);
}

void OnScreenMetrics() {
  uint32_t mode = Svc().deviceGetMode();
  if (mode > UI_DEVICE_MODE_WINDOWED)
    return;
  uint32_t width = Svc().deviceGetMetric(mode, UI_DEVICE_METRIC_WIDTH);
  uint32_t height = Svc().deviceGetMetric(mode, UI_DEVICE_METRIC_HEIGHT);
  // A small screen in either direction forces the scale -1, whatever the player has chosen: 1024 x
  // 600 gets -1, 1024 x 768 the preference.
  int32_t scale = width <= 800 || height <= 600 ? -1 : Svc().prefGetUiScale();
  if (scale != Svc().uiScaleGet())
    Svc().uiScaleSet(scale);
}

void OnPreRender(const FrameTickRec *tick) {
  Svc().dnUpdate();
  float seconds = tick ? tick->smoothed : 0.0f;
  // Rounds to the nearest millisecond, so 0.0166 seconds gives 17. A missing tick, or one that is
  // not positive, counts as 0 but the updates still run.
  uint32_t ms = seconds > 0.0f ? (uint32_t)(seconds * 1000.0f + 0.5f) : 0;
  Svc().textUpdate(ms);
  // Read again in each pass, so a changed setting takes effect without a restart; 16 applies when
  // it is not set.
  Svc().setSendQueueFlushInterval((uint32_t)MissionCliGetConfigInt("MsgQueueFlushMs", 16));
  Svc().sndUpdate();
}

void OnTimer(uint32_t timerId) {
  if (timerId == ROOT_TIMER_RATING) {
    // Set again before the checks, because they may return early and the timer has to go on. The
    // play time branch does the same.
    FrameSetTimer(s_root, ROOT_TIMER_RATING, ROOT_RATING_SECONDS);
    if (Svc().gcGetAccountTerritory() != 1 || !Svc().accountFlag(UI_ROOT_ACCOUNT_FLAG_RATING))
      return;
    uint32_t notice = RootChild(UI_ROOT_CHILD_RATING);
    // A notice that is still there is used again and fades in anew, so there are never two.
    if (!notice)
      notice = FrameCreate(s_root, 0x20, UI_ROOT_CHILD_RATING, UiRootRatingNoticeProc, nullptr,
                           u"RatingKorea");
    FrameSetZOrder(notice, 1);
    FrameFadeOpacity(notice, 0.0f, 1.0f, 0.25f, FRAME_FADE_FROM_SOURCE);
    FrameSetFormName(s_root, u"UiRoot");
  } else if (timerId == ROOT_TIMER_PLAY_TIME) {
    FrameSetTimer(s_root, ROOT_TIMER_PLAY_TIME, ROOT_PLAY_TIME_SECONDS);
    // The service hands out a pointer to its own record of the last notice, which is written back
    // through it below. Both times are in minutes.
    uint32_t *lastNotice = nullptr, start = 0;
    if (!Svc().playTime(&lastNotice, &start) || !lastNotice)
      return;
    uint32_t now = Svc().timeMinutes();
    if (now - *lastNotice < 60)
      return;
    *lastNotice = now;
    // Up to and including 120 minutes the short text is used. At 121 it is the long one, and the
    // text receives 121 * 60 = 7260 seconds.
    uint32_t played = now - start;
    uint32_t textId = played > 120 ? ROOT_TEXT_PLAY_TIME_LONG : ROOT_TEXT_PLAY_TIME;
    Svc().commDisplayCodedText(TextEncodeIdArgs(textId, 1, played * 60, 0), ROOT_NOTICE_CHANNEL);
  }
}

// A zero word is only stored. Any other opens the logout dialog, in place of one that is already
// open.
void OnLogoutWord(uint32_t word) {
  s_logoutWord = word;
  if (!word)
    return;
  if (uint32_t old = RootChild(UI_ROOT_CHILD_LOGOUT))
    FrameDestroy(old);
  uint32_t box = RootMsgBox(UI_ROOT_CHILD_LOGOUT, 0x89000, TextEncodeId(ROOT_TEXT_LOGOUT));
  Label(box, UI_MSGBOX_LABEL_5, ROOT_TEXT_OK);
  Label(box, UI_MSGBOX_LABEL_2, ROOT_TEXT_CANCEL);
}

void OnChildNotify(const FrameNotifyRec *n) {
  switch (n->childCode) {
    case UI_ROOT_CHILD_BTN_EXIT:
    case UI_ROOT_CHILD_BTN_RESTORE:
    case UI_ROOT_CHILD_BTN_MIN:
      // The window buttons act on this one notification; others from them are ignored.
      if (n->notifyId == FRAME_NOTIFY_EX)
        OnButton(n->childCode);
      break;
    case UI_ROOT_CHILD_URL_WARNING:
      OnUrlWarningNotify(n->notifyId, n->childId);
      break;
    case UI_ROOT_CHILD_LOGOUT:
      if (n->notifyId == 10) {
        // Set before the broadcast, so a receiver that asks for the logout word while leaving
        // already gets 1.
        s_logoutWord = 1;
        uint32_t words[2] = {1, 1};
        FrameBroadcastMessage(UI_MSG_LEAVE_GAME, words, nullptr);
      }
      break;
  }
}

// ---------------------------------------------------------------------------
// Creation

const uint32_t ROOT_MESSAGES[] = {UI_MSG_GAME_VIEW_START, UI_MSG_AGENT_INIT_REPORTING,
                                  UI_MSG_PLAY_STATE,      UI_MSG_LEAVE_GAME,
                                  UI_MSG_CHAR_LIST_SHOWN, UI_MSG_PREGAME_SHOWN,
                                  UI_MSG_LOGOUT_WORD,     UI_MSG_GET_LOGOUT_WORD,
                                  FRAME_MSG_PRE_RENDER};

void OnWindowMoved(const EventRecord *, const void *) {
  UiRootOnWindowMoved();
}

void OnCreate(uint32_t root) {
  ASSERT_MSG(!s_count++, "!s_count++");
  // Comes before the registrations and children below, since SubscribeAll and RootChild work on
  // s_root.
  s_root = root;
  s_debugGraph = s_uiHidden = s_netGraph = false;
  s_logoutWord = 0;
  EventHandlerRegister(EVENT_WINDOW_MOVE, OnWindowMoved, 0);
  Svc().rootStartUp();
  FrameRegisterKey(root, UI_KEY_SCREENSHOT, 5);
  FrameRegisterKey(root, UI_KEY_LANGUAGE, 5);
  FrameRegisterKey(root, UI_KEY_HIDE_UI, 41);
  FrameRegisterKey(root, UI_KEY_DEBUG_GRAPH, 33);
  for (uint32_t message : ROOT_MESSAGES)
    FrameRegisterMessage(root, message);
  Svc().dnStatEnable(true);
  FrameCreate(root, 0x20000, UI_ROOT_CHILD_BTN_EXIT, UiWindowButtonProc, nullptr, u"BtnExit");
  FrameCreate(root, 0x1020000, UI_ROOT_CHILD_BTN_RESTORE, UiWindowButtonProc, nullptr,
              u"BtnRestore");
  FrameCreate(root, 0x820000, UI_ROOT_CHILD_BTN_MIN, UiWindowButtonProc, nullptr, u"BtnMin");
  uint32_t game = FrameCreate(root, 0, UI_ROOT_CHILD_GAME, UiGameProc, nullptr, u"Game");
  FrameSetZOrder(game, -1);
  // The command class registers its keys and messages itself, in its own create branch.
  FrameAddClass(root, UiRootCommandProc, 0);
  FrameSetFormName(root, u"UiRoot");
  SubscribeAll(NAME_MESSAGES, 8, true);
  FrameRegisterMessage(root, UI_MSG_OPEN_URL);
  FrameRegisterMessage(root, FRAME_MSG_SCREEN_SIZE);
}

void OnDestroy() {
  ASSERT_MSG(!--s_count, "!--s_count");
  EventHandlerUnregister(EVENT_WINDOW_MOVE, OnWindowMoved);
  Svc().chatClear();
  // The graph and its timer end with the root, because UiRootGraphTick asserts that the graph is
  // open.
  if (s_netGraph) {
    Svc().netGraphClose();
    Svc().netGraphTimer(false);
    s_netGraph = false;
  }
  MemFree(s_urlCopy);
  s_urlCopy = nullptr;
  s_root = 0;
}

// ---------------------------------------------------------------------------
// Command class

void OpenQuitDialog() {
  uint32_t state = UiGameGetState();
  if (state == UI_STATE_ACCOUNT_EDIT || state == UI_STATE_PREGAME_LOGIN ||
      state == UI_STATE_LOADING || state == UI_STATE_GAME_LEAVING)
    return;
  if (uint32_t old = RootChild(UI_ROOT_CHILD_QUIT))
    FrameDestroy(old);
  bool game = state == UI_STATE_GAME;
  // In the game there are three answers: quit, go to character selection, or stay. Elsewhere there
  // are two, and No moves to the place that selection has in the game, so OnQuitNotify must read
  // notification 9 by state.
  uint32_t box = RootMsgBox(UI_ROOT_CHILD_QUIT, 0x354000 | (game ? 0x1000 : 0),
                            TextEncodeId(ROOT_TEXT_QUIT));
  Label(box, UI_MSGBOX_LABEL_6, ROOT_TEXT_QUIT_YES);
  if (game) {
    Label(box, UI_MSGBOX_LABEL_4, ROOT_TEXT_QUIT_TO_SELECT);
    Label(box, UI_MSGBOX_LABEL_2, ROOT_TEXT_QUIT_NO);
  } else {
    Label(box, UI_MSGBOX_LABEL_4, ROOT_TEXT_QUIT_NO);
  }
}

// Close button, resizable both ways, title bar.
constexpr uint32_t ROOT_OPTIONS_SKIN_FLAGS = 0x59;
// Null until start-up installs a table. The pointer is kept as given, so the table must outlive
// its use here.
const UiRootOptionsProcs *s_optionsProcs;

// Closes the options window if it is open, else opens it. With gameOnly it does either only in the
// game. Nothing happens while loading or before there is a state.
void ToggleOptions(bool gameOnly) {
  uint32_t state = UiGameGetState();
  if (state == UI_STATE_LOADING || state == UI_STATE_NONE)
    return;
  if (gameOnly && state != UI_STATE_GAME)
    return;
  if (uint32_t old = RootChild(UI_ROOT_CHILD_OPTIONS)) {
    FrameDestroy(old);
    return;
  }
  uint32_t style = state == UI_STATE_GAME ? 0x20 : 0x1020;
  if (gameOnly)
    style = 0x2020;
  // Takes the first key bound to the options command, to show it on the window. With no key bound,
  // keyName stays null and no hotkey is set.
  uint32_t index = 0, osKey = 0;
  const char16_t *keyName = nullptr;
  if (FrameEnumKeyRemap(UI_KEY_OPTIONS, &index, &osKey))
    keyName = Svc().keyName(osKey);
  // The options window lives above the shell: start-up installs it.
  ASSERT_MSG(s_optionsProcs && s_optionsProcs->window, "s_optionsProcs->window");
  uint32_t options = FrameCreate(s_root, style, UI_ROOT_CHILD_OPTIONS, s_optionsProcs->window,
                                 nullptr, u"Options");
  if (options && s_optionsProcs->skin)
    FrameAddClass(options, s_optionsProcs->skin, ROOT_OPTIONS_SKIN_FLAGS);
  if (options) {
    FrameSetTitle(options, TextEncodeId(ROOT_TEXT_OPTIONS));
    if (keyName)
      FrameSetHotkey(options, keyName);
  }
  FrameSetFormName(s_root, u"UiOptions");
}


// The state is read again here because it may have changed while the dialog was open. Answers that
// arrive while logging in, loading or leaving are dropped.
void OnQuitNotify(uint32_t notifyId) {
  uint32_t state = UiGameGetState();
  if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING ||
      state == UI_STATE_GAME_LEAVING)
    return;
  bool game = state == UI_STATE_GAME;
  // Here 7 always means no, while 9 means no outside the game and character selection inside it.
  if (notifyId == 7 || (notifyId == 9 && !game)) {
    if (uint32_t box = RootChild(UI_ROOT_CHILD_QUIT))
      FrameDestroy(box);
  } else if (notifyId == 11 || notifyId == 9) {
    if (uint32_t box = RootChild(UI_ROOT_CHILD_QUIT))
      FrameDestroy(box);
    // The second word tells the two ways of leaving apart: 9 in the game sends {1, 1} for
    // character selection, and 11 sends {1, 0} to quit.
    uint32_t words[2] = {1, notifyId == 9 ? 1u : 0u};
    FrameBroadcastMessage(UI_MSG_LEAVE_GAME, words, nullptr);
    if (uint32_t options = RootChild(UI_ROOT_CHILD_OPTIONS))
      FrameDestroy(options);
  }
}

const uint32_t COMMAND_KEYS[] = {UI_KEY_OPTIONS_GAME, UI_KEY_OPTIONS, UI_KEY_QUIT};
const uint32_t COMMAND_MESSAGES[] = {ROOT_MSG_MAP_LOAD_BEGINS, UI_MSG_QUIT_DIALOG,
                                     UI_MSG_OPTIONS_DIALOG};

}  // namespace

const UiRootOptionsProcs *UiRootSetOptionsProcs(const UiRootOptionsProcs *procs) {
  const UiRootOptionsProcs *before = s_optionsProcs;
  s_optionsProcs = procs;
  return before;
}

// ---------------------------------------------------------------------------

bool UiLaunchUrl(const char *url) {
  // Repeats the address check of OnOpenUrl, since other code can call this directly. A refused
  // address returns false and is not broadcast.
  ASSERT_MSG(url, "url");
  ASSERT_MSG(url[0], "url[0]");
  if (!IsWebAddress(url))
    return false;
  // A full screen window would cover the browser, so it is minimised before the launch.
  if (Svc().deviceGetMode() == UI_DEVICE_MODE_FULLSCREEN)
    Svc().windowMinimize();
  bool opened = Svc().urlLaunch(url);
  // Sent whatever urlLaunch returned; the result itself goes to the caller only.
  FrameBroadcastMessage(UI_MSG_URL_OPENED, (void *)url, nullptr);
  return opened;
}

void UiRootOnWindowMoved() {
  // The position is saved in windowed mode only, so full screen does not overwrite where the
  // window was.
  if (Svc().deviceGetMode() != UI_DEVICE_MODE_WINDOWED)
    return;
  Svc().prefSetValue(UI_ROOT_PREF_VALUE_WINDOW_POS_X,
                     Svc().deviceGetMetric(UI_DEVICE_MODE_WINDOWED, UI_DEVICE_METRIC_POS_X));
  Svc().prefSetValue(UI_ROOT_PREF_VALUE_WINDOW_POS_Y,
                     Svc().deviceGetMetric(UI_DEVICE_MODE_WINDOWED, UI_DEVICE_METRIC_POS_Y));
}

void UiRootGraphTick() {
  ASSERT_MSG(s_netGraph, "s_netGraph");
  Svc().netGraphFeed();
  // Sets the timer for the next tick, which keeps the graph going until OnDestroy stops it.
  Svc().netGraphTimer(true);
}

// The notice needs no owner to close it: it stays 3.5 seconds, fades out over a quarter of a
// second, and the fade destroys the frame.
int32_t UiRootRatingNoticeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      FrameSetTimer(hdr->frameId, ROOT_NOTICE_TIMER, ROOT_NOTICE_SECONDS);
      FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw->dirtyLayers & 1) {
        char16_t path[4];
        FileIdToPath(ROOT_NOTICE_ART, path);
        FrameContentAddArt(hdr->frameId, draw->clientRect, path, Coord2u(256, 128),
                           FramePoint{0, 0}, FramePoint{256, 128}, 7, 0, 0, nullptr);
      }
      break;
    }
    case FRAME_MSG_TIMER:
      FrameFadeOpacity(hdr->frameId, 1.0f, 0.0f, 0.25f, FRAME_FADE_DESTROY);
      // The timer is dealt with here, so the default handling is skipped.
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// After its own handling each message also goes to FrameDefProc.
int32_t UiRootProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      OnCreate(hdr->frameId);
      break;
    case FRAME_MSG_DESTROY:
      OnDestroy();
      break;
    case FRAME_MSG_KEY_DOWN:
      OnKey((const FrameKeyRec *)param);
      break;
    case FRAME_MSG_KEY_UP:
      if (((const FrameKeyRec *)param)->key == UI_KEY_LANGUAGE)
        Svc().languageEndTemporary();
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      OnChildNotify((const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      OnLayout();
      break;
    case FRAME_MSG_TIMER:
      OnTimer(((const FrameTimerMsg *)param)->timerId);
      break;
    case FRAME_MSG_PRE_RENDER:
      OnPreRender((const FrameTickRec *)param);
      break;
    case FRAME_MSG_POST_RENDER:
      Svc().screenshotTake();
      FrameUnregisterMessage(hdr->frameId, FRAME_MSG_POST_RENDER);
      break;
    case FRAME_MSG_SCREEN_SIZE:
      OnScreenMetrics();
      break;
    case UI_MSG_GAME_VIEW_START:
    case UI_MSG_AGENT_INIT_REPORTING:
      // The game view does the per-pass work from now on.
      SubscribeAll(GAME_VIEW_MESSAGES, 3, false);
      Svc().chatLogEnable(true);
      break;
    case UI_MSG_PLAY_STATE:
      OnPlayState((const uint32_t *)param);
      break;
    case UI_MSG_CHAT_LINE:
    case UI_MSG_CHAT_SAY:
    case UI_MSG_CHAT_TAGGED:
    case UI_MSG_CHAT_PLAYER:
      OnChat(hdr->msgId, param);
      break;
    case UI_MSG_LEAVE_GAME:
      Svc().chatLogEnable(false);
      Svc().mcCheckDisconnect();
      // Unsubscribing first keeps the subscriptions single, as this message can also come when no
      // game view had started and they are still in place.
      SubscribeAll(GAME_VIEW_MESSAGES, 3, false);
      SubscribeAll(GAME_VIEW_MESSAGES, 3, true);
      break;
    case UI_MSG_CHAR_LIST_SHOWN:
      // Starts afresh each time the character list appears: the first check comes after one
      // second, and OnTimer then repeats it hourly.
      FrameKillTimer(hdr->frameId, ROOT_TIMER_RATING);
      FrameSetTimer(hdr->frameId, ROOT_TIMER_RATING, 1.0f);
      break;
    case UI_MSG_PREGAME_SHOWN:
      FrameKillTimer(hdr->frameId, ROOT_TIMER_RATING);
      break;
    case UI_MSG_OPEN_URL:
      OnOpenUrl((const char *)param);
      break;
    case UI_MSG_LOGOUT_WORD:
      // The word is the parameter's own value and not something it points to.
      OnLogoutWord((uint32_t)(uintptr_t)param);
      break;
    case UI_MSG_GET_LOGOUT_WORD:
      // The answer goes back through extra; a sender that passes none gets nothing.
      if (extra)
        *(uint32_t *)extra = s_logoutWord;
      break;
    default:
      for (uint32_t message : NAME_MESSAGES)
        if (hdr->msgId == message)
          Svc().chatEditRefreshNames();
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Shares the frame with UiRootProc, so both see the same child notifications: this one takes those
// of the quit dialog, and OnChildNotify has no case for them.
int32_t UiRootCommandProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      for (uint32_t key : COMMAND_KEYS)
        FrameRegisterKey(hdr->frameId, key, 4);
      for (uint32_t message : COMMAND_MESSAGES)
        FrameRegisterMessage(hdr->frameId, message);
      break;
    case FRAME_MSG_DESTROY:
      for (uint32_t key : COMMAND_KEYS)
        FrameUnregisterKey(hdr->frameId, key, 4);
      for (uint32_t message : COMMAND_MESSAGES)
        FrameUnregisterMessage(hdr->frameId, message);
      break;
    case FRAME_MSG_KEY_DOWN:
      switch (((const FrameKeyRec *)param)->key) {
        case UI_KEY_QUIT:
          OpenQuitDialog();
          break;
        case UI_KEY_OPTIONS:
          ToggleOptions(false);
          break;
        case UI_KEY_OPTIONS_GAME:
          ToggleOptions(true);
          break;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      const FrameNotifyRec *n = (const FrameNotifyRec *)param;
      if (n->childCode == UI_ROOT_CHILD_QUIT)
        OnQuitNotify(n->notifyId);
      break;
    }
    case ROOT_MSG_MAP_LOAD_BEGINS:
      // Neither window may stay open over a map load; both openers also refuse while the state is
      // loading.
      if (uint32_t quit = FrameGetChild(hdr->frameId, UI_ROOT_CHILD_QUIT))
        FrameDestroy(quit);
      if (uint32_t options = FrameGetChild(hdr->frameId, UI_ROOT_CHILD_OPTIONS))
        FrameDestroy(options);
      break;
    case UI_MSG_QUIT_DIALOG:
      OpenQuitDialog();
      break;
    case UI_MSG_OPTIONS_DIALOG:
      ToggleOptions(false);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
