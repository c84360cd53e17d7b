// The hide-UI button: while it is checked, ten seconds without input hide
// the whole UI and the cursor; any key or mouse input brings them back.
#include <cstdlib>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/event/event.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/uistate.h"

namespace {

enum : uint32_t {
  HIDE_STYLE = CTL_BTN_STYLE_TOGGLE,
  TEXT_HIDE_UI = 50513,
  TEXT_COUNTDOWN = 1130,
  TIMER_COUNTDOWN_DELAY = 1,
};
constexpr float DELAY_SECONDS = 1.0f;
constexpr float COUNTDOWN_SECONDS = 10.0f;
// One table serves both registering and unregistering, so the two calls cover the same events.
const uint32_t INPUT_EVENTS[] = {EVENT_KEY_DOWN, EVENT_MOUSE_DOWN, EVENT_MOUSE_MOVE};

// State of the single live button, owned by its frame: created in FRAME_MSG_CREATE and deleted in
// FRAME_MSG_DESTROY.
struct HideUi {
  uint32_t frame;
  float countdown;  // negative while counting
  // True exactly while the frame is registered for ticks, which keeps register and unregister
  // calls paired.
  bool counting;
  // Whether the UI is visible as far as this control knows. It makes hiding and showing happen
  // once per change.
  bool shown;
  bool registered;
};

// The input handler is registered without a context pointer, so it finds the control through this.
// It is null while no button exists.
HideUi *s_instance;

void RestoreText(uint32_t frame) {
  CtlBtnSetCodedText(frame, TextEncodeId(TEXT_HIDE_UI));
}

// "<hide UI> mm:ss" for the whole seconds left.
void CountdownText(uint32_t frame, int32_t wholeSeconds) {
  // The count runs below zero, so the sign is dropped here: -75 gives 75 and prints as 01:15.
  uint32_t left = (uint32_t)std::abs(wholeSeconds);
  char16_t minutes[8], seconds[8];
  StrPrintf(minutes, 8, u"%02i", (int)(left / 60));
  StrPrintf(seconds, 8, u"%02i", (int)(left % 60));
  TextWordArray text;
  // The append leaves a terminator as the last word. It is cut off so that the text can go on, and
  // the terminator of the count's own string then ends the whole.
  TextAppendId(&text, TEXT_HIDE_UI);
  // The label and the count are one coded string: a literal space between.
  text.SetCount(text.Count() - 1);
  const char16_t SPACE[] = {CONCAT_LITERAL, u' ', TERM_INTERMEDIATE, CONCAT_CODED};
  for (char16_t word : SPACE)
    text.Add(word);
  TextWordArray count;
  TextAppendIdArgs(&count, TEXT_COUNTDOWN, TEXT_PARAM_LITERAL_FIRST, minutes,
                   TEXT_PARAM_LITERAL_FIRST + 1, seconds, 0);
  for (uint32_t i = 0; i < count.Count(); ++i)
    text.Add(count[i]);
  CtlBtnSetCodedText(frame, &text[0]);
}

// Also called when no count is running, where it just sets the plain label again.
void StopCounting(HideUi *hide) {
  if (hide->counting)
    FrameUnregisterMessage(hide->frame, FRAME_MSG_TICK);
  hide->counting = false;
  RestoreText(hide->frame);
}

void ShowUi(HideUi *hide) {
  if (hide->shown)
    return;
  hide->shown = true;
  UiShell().frameShowUi(true);
  FrameShowCursor(true);
}

// Any listed input ends the count, shows the UI and starts the one-second delay anew, so steady
// input keeps putting the countdown off. It needs no test for the checked state, because the
// handlers are registered only while the button is checked.
void OnInput(const EventRecord *, const void *) {
  HideUi *hide = s_instance;
  if (!hide)
    return;
  StopCounting(hide);
  ShowUi(hide);
  FrameKillTimer(hide->frame, TIMER_COUNTDOWN_DELAY);
  FrameSetTimer(hide->frame, TIMER_COUNTDOWN_DELAY, DELAY_SECONDS);
}

void Unregister(HideUi *hide) {
  if (!hide->registered)
    return;
  hide->registered = false;
  for (uint32_t id : INPUT_EVENTS)
    EventHandlerUnregister(id, OnInput);
}

// May be called twice with the same state: the registered flag stops a second registration, and
// the timer is killed before it is set.
void OnChecked(HideUi *hide, bool checked) {
  if (checked) {
    if (!hide->registered) {
      hide->registered = true;
      for (uint32_t id : INPUT_EVENTS)
        EventHandlerRegister(id, OnInput, 0);
    }
    FrameKillTimer(hide->frame, TIMER_COUNTDOWN_DELAY);
    FrameSetTimer(hide->frame, TIMER_COUNTDOWN_DELAY, DELAY_SECONDS);
  } else {
    StopCounting(hide);
    FrameKillTimer(hide->frame, TIMER_COUNTDOWN_DELAY);
    Unregister(hide);
  }
}

void OnTick(HideUi *hide, float elapsed) {
  // The cast cuts toward zero, so the label changes once per whole second. From -10, a tick of 0.1
  // gives -9.9, which shows as 9. Anything above -1 becomes 0 and ends the count, so the UI goes
  // after about nine seconds of counting, or ten with the delay.
  int32_t before = (int32_t)hide->countdown;
  hide->countdown += elapsed;
  int32_t now = (int32_t)hide->countdown;
  if (now < 0) {
    if (now != before)
      CountdownText(hide->frame, now);
    return;
  }
  // The button stays checked and the input handlers stay registered, which is how the next input
  // can bring the UI back.
  StopCounting(hide);
  if (hide->shown) {
    hide->shown = false;
    UiShell().frameShowUi(false);
    FrameShowCursor(false);
  }
}

}  // namespace

int32_t UiCtlHideUiProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  HideUi *hide = hdr->param ? (HideUi *)*hdr->param : nullptr;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      *query->baseProc = UiCtlBtnProc;
      if (query->style)
        *query->style |= HIDE_STYLE;
      return 1;
    }
    case FRAME_MSG_CREATE: {
      // Only one button may exist. The old one must go before s_instance is set again, because its
      // destroy handler asserts that s_instance is still itself and then clears it.
      if (s_instance)
        FrameDestroy(s_instance->frame);
      // The base button handles its creation first, so that it is ready to take the label set
      // below.
      int32_t result = FrameDefProc(hdr, param, extra);
      ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
      hide = new HideUi{frame, 0, false, true, false};
      *hdr->param = hide;
      s_instance = hide;
      RestoreText(frame);
      return result;
    }
    case FRAME_MSG_DESTROY:
      if (hide) {
        // A button destroyed while the UI is hidden would otherwise leave the UI and cursor hidden
        // with nothing to restore them.
        ShowUi(hide);
        Unregister(hide);
        ASSERT_MSG(s_instance == hide, "s_instance == this");
        s_instance = nullptr;
        delete hide;
        *hdr->param = nullptr;
      }
      break;
    case FRAME_MSG_NOTIFY: {
      auto *notify = (const FrameNotifyRec *)param;
      if (hide && notify && notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
        OnChecked(hide, true);
      else if (hide && notify && notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
        OnChecked(hide, false);
      break;
    }
    case CTL_BTN_MSG_SET_CHECKED: {
      // Read before the base class changes it. Setting the state it already has must not restart
      // the delay.
      bool was = CtlBtnIsChecked(frame);
      int32_t result = FrameDefProc(hdr, param, extra);
      bool now = param != nullptr;
      if (hide && was != now)
        OnChecked(hide, now);
      return result;
    }
    case FRAME_MSG_TIMER: {
      auto *timer = (const FrameTimerMsg *)param;
      ASSERT_MSG(timer && timer->timerId == TIMER_COUNTDOWN_DELAY,
                 "msg.code == TIMER_COUNTDOWN_DELAY");
      if (hide && CtlBtnIsChecked(frame)) {
        hide->countdown = -COUNTDOWN_SECONDS;
        // A count that is already running starts over at ten without registering for ticks a
        // second time.
        if (!hide->counting)
          FrameRegisterMessage(frame, FRAME_MSG_TICK);
        hide->counting = true;
        CountdownText(frame, (int32_t)hide->countdown);
      }
      return 1;
    }
    case FRAME_MSG_TICK:
      if (hide && hide->counting && param)
        OnTick(hide, ((const FrameTickRec *)param)->smoothed);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
