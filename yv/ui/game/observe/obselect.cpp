/*
 * Runs the window in which a game to observe is chosen and the countdown control that chooses one
 * by itself. When created and on each timer message the window asks for the games; the answer
 * arrives as a broadcast, which brings the list control and then the random pool up to date. A
 * choice by the user and one by the countdown end in the same request, and a pending flag holds
 * back further requests until the done message. The countdown knows no games: it tells its parent
 * that time is up, and the parent either observes a game from the pool or restarts it.
 */
#include "yv/ui/game/observe/obselect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/observe/oblist.h"
#include "yv/ui/game/observe/obpool.h"

namespace {

enum : uint32_t {
  // Set from the moment a game is requested until UI_MSG_OBSERVE_DONE; while it is set the Observe
  // button is disabled and Observe does nothing.
  FLAG_PENDING = 0x1,
  REFRESH_TIMER = 0,
  BUTTON_STYLE = 0x20100,
  EMPTY_VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
  TEXT_TITLE = 831,
  TEXT_NO_GAMES = 832,
  TEXT_CLOSE = 40,
  TEXT_OBSERVE = 827,
};
constexpr float REFRESH_SECONDS = 15.0f, BUTTON_MIN_WIDTH = 120;

// ---- Auto-observe control ---------------------------------------------------

enum : uint32_t {
  AUTO_CHECK_STYLE = 0x8300,
  AUTO_TEXT_STYLE = 0x24300,
  AUTO_TEXT_FONT = 7,
  TEXT_AUTO = 50512,
  TEXT_AUTO_COUNTDOWN = 50511,
  TEXT_MINUTES_SECONDS = 1130,
};
// The countdown is negative and runs up to zero, so adding the tick's time moves it and reaching 0
// means the time is up.
constexpr float AUTO_SECONDS = -15.0f;

struct AutoObserve {
  uint32_t frame = 0;
  float countdown = AUTO_SECONDS;
};

// Rounds down so that a begun second counts in full: -14.2 gives -15 and is shown as 15. Cutting
// off the fraction would turn -0.5 into 0 and end the countdown almost a second early.
int32_t Whole(float countdown) {
  return (int32_t)std::floor(countdown);
}

// Shows the remaining time as two-digit minutes and seconds: 75 seconds become "01" and "15". Does
// nothing while the countdown text does not exist, which is the case when the control is off.
void AutoSetText(const AutoObserve &a) {
  uint32_t text = FrameGetChild(a.frame, OB_AUTO_CHILD_COUNTDOWN);
  if (!text)
    return;
  int32_t seconds = std::abs(Whole(a.countdown));
  char16_t minutes[8], secs[8];
  char buf[8];
  // The remainder by 100 holds the minutes to two digits, so the number and its terminator fit the
  // buffer.
  snprintf(buf, sizeof(buf), "%02i", (int)(seconds / 60 % 100));
  for (int i = 0; i < 8; ++i)
    minutes[i] = (char16_t)buf[i];
  snprintf(buf, sizeof(buf), "%02i", (int)(seconds % 60));
  for (int i = 0; i < 8; ++i)
    secs[i] = (char16_t)buf[i];
  TextWordArray coded;
  TextAppendId(&coded, TEXT_AUTO_COUNTDOWN);
  TextAppendIdArgs(&coded, TEXT_MINUTES_SECONDS, TEXT_PARAM_LITERAL_FIRST, minutes,
                   TEXT_PARAM_LITERAL_FIRST + 1, secs, 0u);
  CtlTextSetCodedText(text, coded.Ptr());
}

// Stores the preference, then starts or stops the countdown. The text child doubles as the on/off
// state: if it already matches, nothing more happens, so a repeated call neither creates a second
// text nor sets the time back. Switching on starts again from the full 15 seconds.
void AutoEnable(AutoObserve *a, bool on) {
  PrefSetFlag(OB_PREF_FLAG_AUTO, on);
  uint32_t text = FrameGetChild(a->frame, OB_AUTO_CHILD_COUNTDOWN);
  if ((text != 0) == on)
    return;
  if (on) {
    a->countdown = AUTO_SECONDS;
    FrameRegisterMessage(a->frame, FRAME_MSG_TICK);
    text = FrameCreate(a->frame, AUTO_TEXT_STYLE, OB_AUTO_CHILD_COUNTDOWN, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, AUTO_TEXT_FONT);
    AutoSetText(*a);
  } else {
    FrameDestroy(text);
    FrameUnregisterMessage(a->frame, FRAME_MSG_TICK);
  }
  FrameRecalcLayout(a->frame);
}

// Advances the countdown and rewrites the text only when the whole second changes. The end is
// tested with >= 0 because one long tick can jump past zero, for example from -0.5 to 1.5.
void AutoTick(AutoObserve *a, const FrameTickRec *tick) {
  int32_t before = Whole(a->countdown);
  a->countdown += tick->raw;
  int32_t now = Whole(a->countdown);
  if (now != before)
    AutoSetText(*a);
  if (now >= 0) {
    // Ticks are switched off before the parent is told. The parent may answer with
    // OB_AUTO_MSG_RESTART, which registers for ticks again, and the opposite order could undo that
    // registration.
    FrameUnregisterMessage(a->frame, FRAME_MSG_TICK);
    FrameNotifyParent(a->frame, OB_AUTO_NOTIFY_EXPIRED, nullptr, nullptr);
  }
}

// Serves both layout and measuring so that the two follow the same arrangement: with occupied null
// the children are placed, otherwise their space is added up in it. The check box comes first and
// the countdown one text line below it. A negative height is taken as 0.
void AutoPlace(uint32_t frame, float w, float h, FramePoint *occupied) {
  FrameRect r = {0, 0, w, h > 0 ? h : 0};
  const uint32_t flags = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT;
  if (uint32_t check = FrameGetChild(frame, OB_AUTO_CHILD_CHECK)) {
    if (occupied)
      FrameMarginsMeasure(check, flags, &r, occupied, nullptr);
    else
      FrameMarginsPlace(check, flags, &r, nullptr);
  }
  if (uint32_t text = FrameGetChild(frame, OB_AUTO_CHILD_COUNTDOWN)) {
    float line = FrameGetFontHeight(frame);
    if (occupied) {
      FrameMarginsReserve(line, FRAME_MARGINS_TOP, &r, occupied);
      // The text is measured into a point of its own, so that its height can be added to what is
      // already occupied.
      FramePoint inner = {0, 0};
      FrameMarginsMeasure(text, flags, &r, &inner, nullptr);
      occupied->y += inner.y;
    } else {
      FrameMarginsShrink(line, FRAME_MARGINS_TOP, &r);
      FrameMarginsPlace(text, flags, &r, nullptr);
    }
  }
}

// The window's state. A selectedGame of 0 means that no game is selected. Each change of it or of
// the pending flag is followed by EnableObserve, which keeps the button in step.
struct GameSelect {
  uint32_t frame = 0;
  uint32_t flags = 0;
  uint32_t selectedGame = 0;
};

uint32_t List(const GameSelect &w) {
  return FrameGetChild(w.frame, OB_SELECT_CHILD_LIST);
}

void EnableObserve(const GameSelect &w) {
  FrameEnable(FrameGetChild(w.frame, OB_SELECT_CHILD_OBSERVE),
              !(w.flags & FLAG_PENDING) && w.selectedGame);
}

void SetSelection(GameSelect *w, uint32_t key) {
  if (key == w->selectedGame)
    return;
  w->selectedGame = key;
  EnableObserve(*w);
}

void Observe(GameSelect *w) {
  if (!w->selectedGame || (w->flags & FLAG_PENDING))
    return;
  // A new list may have dropped the game before the window refreshed.
  if (!ObSvc().findGame(w->selectedGame)) {
    ObSvc().log("the selected game is no longer observable");
    return;
  }
  // The flag is set before the request goes out. If the done message came during the call, setting
  // the flag afterwards would leave the window pending with nothing to clear it.
  w->flags |= FLAG_PENDING;
  EnableObserve(*w);
  ObSvc().observe(w->selectedGame);
}

// Passes the list's categories on to the random pool. When a category is merely opened or closed,
// only the excluded keys change, so the pool and the history keep their contents and order. A new
// game list also refreshes the pool, which reshuffles it.
void UpdatePool(const GameSelect &w, bool categoriesOnly) {
  TArray<uint32_t> keys;
  FrameSendMessage(List(w), OB_LIST_MSG_GET_KEYS, (void *)(uintptr_t)OB_KEYS_COLLAPSED, &keys);
  ObRandomPoolSetExcluded(keys.Ptr(), keys.Count());
  if (categoriesOnly)
    return;
  // Emptied between the two questions, so that no key of a collapsed category is handed to the
  // pool as an expanded one.
  keys.Trunc(0);
  FrameSendMessage(List(w), OB_LIST_MSG_GET_KEYS, (void *)(uintptr_t)OB_KEYS_EXPANDED, &keys);
  ObRandomPoolRefresh(keys.Ptr(), keys.Count());
}

// Changes the list by differences instead of rebuilding it, so entries that stay are not touched.
// With 1, 2 and 3 shown and 2, 3, 3 and 5 received, 1 is removed, 5 is added once, and 2 and 3 are
// left alone.
void Refresh(GameSelect *w) {
  uint32_t list = List(*w);
  TArray<uint32_t> shown;
  FrameSendMessage(list, OB_LIST_MSG_GET_KEYS, (void *)(uintptr_t)OB_KEYS_ALL, &shown);
  std::sort(shown.Ptr(), shown.Ptr() + shown.Count());

  TArray<const MissionCliObservableGame *> games;
  uint32_t count = ObSvc().gameCount();
  for (uint32_t i = 0; i < count; ++i) {
    const MissionCliObservableGame *game = ObSvc().gameAt(i);
    // A null entry is left out here because the sort below reads the key of each game.
    ASSERT_MSG(game, "game");
    if (game)
      games.Add(game);
  }
  std::sort(games.Ptr(), games.Ptr() + games.Count(),
            [](const auto *a, const auto *b) { return a->gameKey < b->gameKey; });
  for (uint32_t i = 0; i < shown.Count(); ++i) {
    // The keys are sorted, so equal ones are neighbours and a repeated key is looked up and
    // removed only once.
    if (i && shown[i] == shown[i - 1])
      continue;
    bool found = false;
    for (uint32_t g = 0; g < games.Count() && !found; ++g)
      found = games[g]->gameKey == shown[i];
    if (!found)
      FrameSendMessage(list, OB_LIST_MSG_REMOVE, (void *)(uintptr_t)shown[i], nullptr);
  }
  for (uint32_t g = 0; g < games.Count(); ++g) {
    const uint32_t key = games[g]->gameKey;
    // The server may send a key twice; the list shows it once, as the game
    // the mission client finds under it.
    if ((g && games[g - 1]->gameKey == key) ||
        std::binary_search(shown.Ptr(), shown.Ptr() + shown.Count(), key))
      continue;
    const MissionCliObservableGame *game = ObSvc().findGame(key);
    FrameSendMessage(list, OB_LIST_MSG_ADD, (void *)(game ? game : games[g]), nullptr);
  }

  // Has to follow the removals and additions, since the pool's keys are read back from the list.
  UpdatePool(*w, false);
  if (!w->selectedGame) {
    // If the list writes no key, this stays 0 and the Observe button stays disabled.
    uint32_t key = 0;
    FrameSendMessage(list, OB_LIST_MSG_SELECT_FIRST, nullptr, &key);
    w->selectedGame = key;
    EnableObserve(*w);
  }
  FrameShow(list, games.Count() != 0);
  FrameShow(FrameGetChild(w->frame, OB_SELECT_CHILD_EMPTY), games.Count() == 0);
}

uint32_t Text(uint32_t frame, int32_t code, uint32_t style, uint32_t textId) {
  uint32_t text = FrameCreate(frame, style, code, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(text, TextEncodeId(textId));
  return text;
}

// Builds the children and starts the first request. The list begins hidden because only Refresh
// knows whether there are games, and Observe begins disabled because nothing is selected.
void Create(GameSelect *w) {
  uint32_t frame = w->frame;
  Text(frame, OB_SELECT_CHILD_TITLE, 0x100, TEXT_TITLE);
  FrameCreate(frame, FRAME_STYLE_HIDDEN, OB_SELECT_CHILD_LIST, ObGameListProc, nullptr, nullptr);
  // The words that there is nothing to watch scroll if a language makes
  // them longer than the window.
  const CtlViewPage page = {0, CtlTextProc, (void *)TextEncodeId(TEXT_NO_GAMES)};
  if (uint32_t empty = FrameCreate(frame, EMPTY_VIEW_STYLE, OB_SELECT_CHILD_EMPTY, UiCtlViewProc,
                                   (void *)&page, nullptr))
    FrameAddClass(empty, UiCtlTipProc, 0);
  FrameCreate(frame, BUTTON_STYLE, OB_SELECT_CHILD_CLOSE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CLOSE),
              nullptr);
  uint32_t observe = FrameCreate(frame, BUTTON_STYLE, OB_SELECT_CHILD_OBSERVE, UiCtlBtnProc,
                                 (void *)TextEncodeId(TEXT_OBSERVE), nullptr);
  FrameEnable(observe, false);
  FrameCreate(frame, 0x100, OB_SELECT_CHILD_AUTO, ObAutoObserveProc, nullptr, nullptr);
  FrameRegisterMessage(frame, UI_MSG_OBSERVE_DONE);
  FrameRegisterMessage(frame, UI_MSG_MISSION_OBSERVABLE_GAMES);
  FrameSetTimer(frame, REFRESH_TIMER, REFRESH_SECONDS);
  // Asked for last, when the window is registered for the answer and has its children, so that
  // even an immediate answer finds everything in place.
  ObSvc().refreshGames();
}

void Notify(GameSelect *w, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case OB_SELECT_CHILD_LIST:
      if (rec->notifyId == OB_LIST_NOTIFY_TOGGLED)
        UpdatePool(*w, true);
      else if (rec->notifyId == OB_LIST_NOTIFY_DOUBLE_CLICK)
        FrameSendMessage(FrameGetChild(w->frame, OB_SELECT_CHILD_OBSERVE), CTL_BTN_MSG_CLICK, nullptr,
                         nullptr);
      else if (rec->notifyId == OB_LIST_NOTIFY_SELECTION)
        SetSelection(w, (uint32_t)(uintptr_t)rec->a);
      break;
    case OB_SELECT_CHILD_CLOSE:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameClose(w->frame);
      break;
    case OB_SELECT_CHILD_OBSERVE:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Observe(w);
      break;
    case OB_SELECT_CHILD_AUTO:
      if (rec->notifyId == OB_AUTO_NOTIFY_EXPIRED) {
        // The pool gives 0 when it has no candidate, and a key from it may have vanished since the
        // last refresh. In either case the countdown starts over and another key is drawn when it
        // next runs out.
        uint32_t key = ObRandomPoolNext();
        if (key && ObSvc().findGame(key)) {
          // Observe requests the selected game, so the drawn key must become the selection first.
          SetSelection(w, key);
          Observe(w);
        } else {
          FrameSendMessage(FrameGetChild(w->frame, OB_SELECT_CHILD_AUTO), OB_AUTO_MSG_RESTART, nullptr,
                           nullptr);
        }
      }
      break;
    default:
      break;
  }
}

// Title on top, the buttons side by side at the bottom, the list (or the
// text that there is nothing to watch) between them.
void Place(uint32_t frame, float w, float h, FramePoint *occupied) {
  // What is left of the client area; each part placed or measured takes its strip from it, so the
  // order of the steps decides who sits where. As in AutoPlace, a non-null occupied means
  // measuring only.
  FrameRect r = {0, 0, w, h};
  float line = FrameGetFontHeight(frame);
  if (uint32_t title = FrameGetChild(frame, OB_SELECT_CHILD_TITLE)) {
    uint32_t flags = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT;
    if (occupied)
      FrameMarginsMeasure(title, flags, &r, occupied, nullptr);
    else
      FrameMarginsPlace(title, flags, &r, nullptr);
    if (occupied)
      FrameMarginsReserve(line, FRAME_MARGINS_TOP, &r, occupied);
    else
      FrameMarginsShrink(line, FRAME_MARGINS_TOP, &r);
  }
  if (uint32_t automatic = FrameGetChild(frame, OB_SELECT_CHILD_AUTO)) {
    uint32_t flags = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT;
    if (occupied) {
      FrameMarginsMeasure(automatic, flags, &r, occupied, nullptr);
      FrameMarginsReserve(line, FRAME_MARGINS_TOP, &r, occupied);
    } else {
      FrameMarginsPlace(automatic, flags, &r, nullptr);
      FrameMarginsShrink(line, FRAME_MARGINS_TOP, &r);
    }
  }
  float row = 0;
  // The buttons share a copy, so whatever placing them takes from it leaves r at full width for
  // the list.
  FrameRect buttons = r;
  for (int32_t code : {(int32_t)OB_SELECT_CHILD_CLOSE, (int32_t)OB_SELECT_CHILD_OBSERVE}) {
    uint32_t button = FrameGetChild(frame, code);
    if (!button)
      continue;
    FramePoint size;
    FrameMeasure(&size, button, {0, 0});
    // A button that measures 90 wide gets 120, while one that measures 150 keeps its 150, so long
    // translated captions still fit.
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED, std::max(size.x, BUTTON_MIN_WIDTH),
                                 0, 0, 0, 0, 0};
    if (!occupied)
      FrameMarginsPlace(button, FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_USE_WIDTH,
                        &buttons, &params);
    // The taller button sets the height of the row, which is then cut from the bottom of r.
    row = std::max(row, size.y);
  }
  // Measuring ends here: the list and the empty text add nothing and simply take whatever room the
  // window has left over.
  if (occupied) {
    FrameMarginsReserve(row, FRAME_MARGINS_BOTTOM, &r, occupied);
    return;
  }
  FrameMarginsShrink(row, FRAME_MARGINS_BOTTOM, &r);
  for (int32_t code : {(int32_t)OB_SELECT_CHILD_LIST, (int32_t)OB_SELECT_CHILD_EMPTY}) {
    // Both children get a fresh copy and so cover the same area; Refresh shows only one of them at
    // a time.
    FrameRect rest = r;
    if (uint32_t child = FrameGetChild(frame, code))
      FrameMarginsPlace(child, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &rest, nullptr);
  }
}

}  // namespace

// Handles the check box with its countdown. The stored preference decides at creation whether it
// starts running; later the check box switches it, and ticks move it until it expires. After that
// it stands still until the parent sends OB_AUTO_MSG_RESTART or the box is switched off and on.
int32_t ObAutoObserveProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (AutoObserve *a = CtlRecordCreate<AutoObserve>(hdr)) {
        a->frame = frame;
        uint32_t check = FrameCreate(frame, AUTO_CHECK_STYLE, OB_AUTO_CHILD_CHECK, UiCtlBtnProc,
                                     (void *)TextEncodeId(TEXT_AUTO), nullptr);
        if (PrefGetFlag(OB_PREF_FLAG_AUTO)) {
          CtlBtnSetChecked(check, true);
          AutoEnable(a, true);
        }
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<AutoObserve>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (AutoObserve *a = CtlRecordGet<AutoObserve>(hdr); a && param) {
        auto *rec = (const FrameNotifyRec *)param;
        if (rec->childCode == OB_AUTO_CHILD_CHECK && rec->notifyId == CTL_BTN_NOTIFY_CHECKED)
          AutoEnable(a, true);
        else if (rec->childCode == OB_AUTO_CHILD_CHECK && rec->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
          AutoEnable(a, false);
      }
      break;
    case FRAME_MSG_TICK:
      if (AutoObserve *a = CtlRecordGet<AutoObserve>(hdr); a && param)
        AutoTick(a, (const FrameTickRec *)param);
      break;
    case OB_AUTO_MSG_RESTART:
      if (AutoObserve *a = CtlRecordGet<AutoObserve>(hdr)) {
        a->countdown = AUTO_SECONDS;
        FrameRegisterMessage(frame, FRAME_MSG_TICK);
        AutoSetText(*a);
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param) {
        auto *rec = (const FrameLayoutRec *)param;
        AutoPlace(frame, rec->clientWidth, rec->clientHeight, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        FramePoint occupied = {0, 0};
        AutoPlace(frame, rec->availWidth, rec->availHeight, &occupied);
        *rec->desired = {rec->availWidth, occupied.y};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ObGameSelectProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (GameSelect *w = CtlRecordCreate<GameSelect>(hdr)) {
        w->frame = frame;
        Create(w);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<GameSelect>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (GameSelect *w = CtlRecordGet<GameSelect>(hdr); w && param)
        Notify(w, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_TIMER:
      if (CtlRecordGet<GameSelect>(hdr)) {
        ObSvc().refreshGames();
        // The timer is set again on each message, which keeps the requests coming for as long as
        // the window exists.
        FrameSetTimer(frame, REFRESH_TIMER, REFRESH_SECONDS);
      }
      break;
    case UI_MSG_OBSERVE_DONE:
      if (GameSelect *w = CtlRecordGet<GameSelect>(hdr)) {
        // The message's parameters are not looked at: whatever came of the request, the user may
        // choose again.
        w->flags &= ~FLAG_PENDING;
        EnableObserve(*w);
      }
      return 0;
    case UI_MSG_MISSION_OBSERVABLE_GAMES:
      if (GameSelect *w = CtlRecordGet<GameSelect>(hdr))
        Refresh(w);
      return 0;
    case FRAME_MSG_LAYOUT:
      if (param) {
        auto *rec = (const FrameLayoutRec *)param;
        Place(frame, rec->clientWidth, rec->clientHeight, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        FrameDefProc(hdr, param, extra);
        FramePoint occupied = {0, 0};
        Place(frame, rec->availWidth, rec->availHeight, &occupied);
        // The default procedure has already run, so its size stands when no child occupies space.
        if (occupied.x || occupied.y)
          *rec->desired = occupied;
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
