// The mission status stack and its entries.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmmission.h"
#include "yv/ui/game/score/score.h"

namespace {

enum : uint32_t {
  MS_ENTRY_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_RECALC,
  MS_TEXT_STYLE = 0x4300,
  MS_CLOCK_STYLE = 0x80300,
  MS_BUTTON_STYLE = 0x20300,
  MS_TEXT_FONT = 8,
  MS_TEXT_LAYOUT = 8,
  MS_BUTTON_CLICKED = 6,
  // Zero is a real timer id here; it is set, killed and compared as such.
  MS_CLOCK_TIMER = 0,

  MS_TEXT_START = 1210,
  MS_TEXT_ENTER = 24,
  MS_TEXT_TOURN = 63139,
  MS_TEXT_WAIT_FOR_LEADER = 59834,
  MS_TEXT_UNKNOWN_NAME = 3,

  // For this mission type the clock entry gets no enter button.
  MS_MISSION_TYPE_NO_START = 4,
  MS_ALERT_TINT = 0x40ff0000,
};
// Finer than a second, so the shown second changes soon after the value crosses a rounding point.
constexpr float MS_TICK_SECONDS = 0.25f;
constexpr float MS_BLINK_SECONDS = 0.5f;
constexpr uint32_t MS_BLINK_FROM = 30;
constexpr float MS_GAP = 10;       // between the entries
constexpr float MS_SIDE_GAP = 5;   // from the centre line, side by side
constexpr float MS_ENTRY_GAP = 4;  // inside an entry
constexpr float MS_TEXT_WIDTH = 300;
constexpr float MS_BUTTON_WIDTH = 100;

// ---- Services -------------------------------------------------------------------

bool MsHasOwnParty() {
  return PartyCliGetContext()->party.partyClient != nullptr;
}

// Filled by position, so the order must match the fields of GmMissionServices. No member is null,
// which is what lets callers use the merged table without checking.
const GmMissionServices MS_DEFAULTS = {
    MissionCliGetMissionId, MissionCliGetMap,      MissionCliGetMissionType,
    MissionCliGetCountdown, MissionCliGetProgressBar, MsHasOwnParty,
    PartyCliIsLeader,       PartyCliIsPartyActive, PartyCliGetPlayer,
    CharCliPlayerGetDisplayName,
    // The party client's request 162: the leader starts the party's entry.
    PartyCliCancelEntry,
};
// The table as it was given, kept only so that GmMissionSetServices can hand it back; calls go
// through the merged copy below.
const GmMissionServices *s_msGiven = &MS_DEFAULTS;
GmMissionServices s_msServices = MS_DEFAULTS;

// The broadcasts' records are words of pointer width.
uintptr_t MsField(const void *param, uint32_t index) {
  // A missing record reads as zeros, so a broadcast without one looks like a record with no text
  // and removes the entry. The index must lie within the record the sender built.
  return param ? ((const uintptr_t *)param)[index] : 0;
}

bool MsHasText(const char16_t *coded) {
  return coded && *coded;
}

// ---- An entry ----------------------------------------------------------------------

struct MsEntry {
  uint32_t m_frameId = 0;
  uint32_t m_skinIndex = 0;  // 0: no skin class yet
  // Handed back as the only word of the start and tournament broadcasts, so that the receiver can
  // tell what the entry stood for.
  uint32_t m_context = 0;
  // The flags of the last record, except that MsClockUpdate switches the blink flag on and off as
  // a countdown runs.
  uint32_t m_flags = 0;
  // Has a meaning only once m_skinIndex is set.
  bool m_tipSkin = false;
  uint32_t m_timerType = GM_MISSION_TIMER_NONE;
  // Kept unrounded, so that quarter-second ticks add up; only the shown text is rounded.
  double m_timeSec = 0;
};

// Without the tooltip skin an entry is a plain box with insets.
int32_t MsPlainSkinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_GET_INSETS) {
    if (extra)
      *(FrameRect *)extra = {7, 9, 7, 9};
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t MsMakeButton(uint32_t entry, int32_t code, uint32_t label) {
  uint32_t button = FrameCreate(entry, MS_BUTTON_STYLE, code, UiCtlBtnProc, nullptr, nullptr);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(label));
  return button;
}

// Destroys whatever buttons exist and makes those the flags ask for, so it can run whenever the
// flags change. Anything set on an old button is lost with it, which is why the disabled state and
// the flash are set again here.
void MsRebuildButtons(MsEntry *e) {
  for (int32_t code : {GM_MISSION_ENTRY_BUTTON_START, GM_MISSION_ENTRY_BUTTON_ENTER,
                       GM_MISSION_ENTRY_BUTTON_TOURN})
    if (uint32_t old = FrameGetChild(e->m_frameId, code))
      FrameDestroy(old);
  if (e->m_flags & GM_MISSION_ENTRY_HAS_TOURN) {
    // The automated tournament window says whether its button may be used.
    uint32_t disabled = 0;
    // If nobody answers, disabled stays 0 and the button stays usable.
    FrameBroadcastMessage(GM_MSG_TOURN_BUTTON_QUERY, nullptr, &disabled);
    uint32_t button = MsMakeButton(e->m_frameId, GM_MISSION_ENTRY_BUTTON_TOURN, MS_TEXT_TOURN);
    if (button && disabled)
      FrameEnable(button, false);
  }
  if (e->m_flags & GM_MISSION_ENTRY_HAS_START) {
    uint32_t button = MsMakeButton(e->m_frameId, GM_MISSION_ENTRY_BUTTON_START, MS_TEXT_START);
    // The flash is only ever switched on; it ends because the rebuild after the flag is cleared
    // makes a button without it.
    if (button && (e->m_flags & GM_MISSION_ENTRY_BLINK)) {
      float seconds = MS_BLINK_SECONDS;
      CtlBtnSetFlash(button, &seconds);
    }
  }
  if (e->m_flags & GM_MISSION_ENTRY_HAS_ENTER)
    MsMakeButton(e->m_frameId, GM_MISSION_ENTRY_BUTTON_ENTER, MS_TEXT_ENTER);
}

// Runs four times a second; the text changes only with the shown second.
void MsClockUpdate(MsEntry *e, bool force, double elapsed) {
  // Worked out in a local, since the old m_timeSec is still needed below to tell whether the shown
  // second has changed.
  double value = e->m_timeSec;
  switch (e->m_timerType) {
    case GM_MISSION_TIMER_COUNTDOWN:
      // Stops at zero. The entry stays until a message removes or replaces it.
      value = std::max(0.0, value - elapsed);
      break;
    case GM_MISSION_TIMER_COUNT_UP:
      value += elapsed;
      break;
    case GM_MISSION_TIMER_MISSION: {
      uint32_t ms = 0;
      // The mission clock is read afresh from the service and ignores elapsed, so it can't drift
      // from the client's countdown.
      GmMissionSvc().countdown(&ms);
      value = ms / 1000.0;
      break;
    }
    default:
      break;
  }
  // Halves round away from zero. A countdown from 31 with exact ticks goes 30.75, 30.5, 30.25 and
  // shows 31, 31, 30, so the text changes and the blinking starts on the third tick.
  const uint32_t shown = (uint32_t)std::lround(value);
  if (force || shown != (uint32_t)std::lround(e->m_timeSec)) {
    if ((e->m_flags & GM_MISSION_ENTRY_HAS_START) &&
        e->m_timerType == GM_MISSION_TIMER_COUNTDOWN) {
      // Measured on the shown second: the button blinks from "0:30" on.
      const bool blink = shown <= MS_BLINK_FROM;
      // The buttons are rebuilt only when the blink state flips, not on every new second, which
      // would replace a button the player may be pressing.
      if (blink != ((e->m_flags & GM_MISSION_ENTRY_BLINK) != 0)) {
        e->m_flags ^= GM_MISSION_ENTRY_BLINK;
        MsRebuildButtons(e);
      }
    }
    if (uint32_t clock = FrameGetChild(e->m_frameId, GM_MISSION_ENTRY_CLOCK))
      CtlTextSetCodedText(clock, ConstTimeFormatDuration(shown));
  }
  e->m_timeSec = value;
  // Set again on every run, so the forced run from MsConfigure is also what starts the ticking.
  FrameSetTimer(e->m_frameId, MS_CLOCK_TIMER, MS_TICK_SECONDS);
}

uint32_t MsMakeText(uint32_t entry, uint32_t style, int32_t code) {
  uint32_t text = FrameCreate(entry, style, code, CtlTextProc, nullptr, nullptr);
  if (text) {
    FrameSetTextStyle(text, MS_TEXT_FONT);
    CtlTextSetLayoutParam(text, MS_TEXT_LAYOUT);
  }
  return text;
}

// Brings an entry in line with a record and may run again on the same entry: child frames still
// wanted are reused, the others destroyed. Only the buttons are always made anew.
void MsConfigure(MsEntry *e, const GmMissionEntryRec *rec) {
  ASSERT_MSG(rec->clockSeconds == 0 || rec->timerType != GM_MISSION_TIMER_NONE,
             "msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE");
  const uint32_t frame = e->m_frameId;
  e->m_flags = rec->flags;
  e->m_context = rec->context;
  const bool tip = (rec->flags & GM_MISSION_ENTRY_TIP_SKIN) != 0;
  // The skin is a frame class, exchanged only on first use or when its kind changes. The index
  // FrameAddClass returns must be kept, because it is what removes the class later.
  if (!e->m_skinIndex || tip != e->m_tipSkin) {
    if (e->m_skinIndex)
      FrameRemoveClass(frame, e->m_skinIndex);
    e->m_skinIndex = FrameAddClass(frame, tip ? UiCtlTipProc : MsPlainSkinProc, 0);
    e->m_tipSkin = tip;
  }
  // Only the tooltip skin is sent the tint; MsPlainSkinProc has no case for it.
  if (tip && (rec->flags & GM_MISSION_ENTRY_ALERT)) {
    uint32_t tint = MS_ALERT_TINT;
    FrameSendMessage(frame, UI_CTL_MSG_SET_TINT, &tint, nullptr);
  }
  FrameInvalidateLayout(frame);
  // A tick left from an earlier record must not go on once the new record has no clock;
  // MsClockUpdate sets the timer again where there is one.
  FrameKillTimer(frame, MS_CLOCK_TIMER);

  e->m_timerType = rec->timerType;
  if (rec->timerType == GM_MISSION_TIMER_NONE) {
    if (uint32_t clock = FrameGetChild(frame, GM_MISSION_ENTRY_CLOCK))
      FrameDestroy(clock);
  } else {
    // Only a countdown takes its start from the record. Counting up starts at 0, and the mission
    // clock is read from the service in the update below.
    e->m_timeSec = rec->timerType == GM_MISSION_TIMER_COUNTDOWN ? rec->clockSeconds : 0;
    // A countdown of zero is not allowed; MsRedirect and MsQueue ask for no timer when their
    // seconds are 0.
    if (rec->timerType == GM_MISSION_TIMER_COUNTDOWN)
      ASSERT_MSG(e->m_timeSec > 0, "m_timeSec > 0");
    // The clock frame must exist before the update, which looks it up by its code to fill it.
    if (!FrameGetChild(frame, GM_MISSION_ENTRY_CLOCK))
      MsMakeText(frame, MS_CLOCK_STYLE, GM_MISSION_ENTRY_CLOCK);
    // Forced, because a new clock frame needs its text although no time has passed and the rounded
    // value may be unchanged.
    MsClockUpdate(e, true, 0);
  }

  uint32_t text = FrameGetChild(frame, GM_MISSION_ENTRY_TEXT);
  // Without text the frame is removed rather than emptied, so the column reserves no room or gap
  // for it.
  if (MsHasText(rec->codedText)) {
    if (!text)
      text = MsMakeText(frame, MS_TEXT_STYLE, GM_MISSION_ENTRY_TEXT);
    if (text)
      CtlTextSetCodedText(text, rec->codedText);
  } else if (text) {
    FrameDestroy(text);
  }
  // Comes last because the clock update may have flipped the blink flag: a record with 20 seconds
  // and a start button gets its flashing button here.
  MsRebuildButtons(e);
}

void MsEntryNotify(MsEntry *e, const FrameNotifyRec *n) {
  if (n->notifyId != MS_BUTTON_CLICKED)
    return;
  // One word of pointer width, the form MsField reads. It lives on the stack, so receivers must
  // use it during the broadcast.
  uintptr_t context[1] = {e->m_context};
  switch (n->childCode) {
    case GM_MISSION_ENTRY_BUTTON_START:
      FrameBroadcastMessage(GM_MSG_MISSION_START, context, nullptr);
      break;
    case GM_MISSION_ENTRY_BUTTON_ENTER:
      // Disabled before the request goes out, so that further clicks don't repeat it; the button
      // stays so until a rebuild makes a new one.
      FrameEnable(n->childId, false);
      GmMissionSvc().requestStart();
      break;
    case GM_MISSION_ENTRY_BUTTON_TOURN:
      FrameBroadcastMessage(GM_MSG_TOURN_OPEN, context, nullptr);
      break;
    default:
      break;
  }
}

// A column from the top, each child centred: the text, the clock, then the
// buttons 2, 0 and 1. Measuring walks the same column.
void MsEntryColumn(uint32_t frame, float width, float height, FramePoint *used) {
  // What is left of the column, cut from the top as children are placed. With used given, the same
  // walk only adds up sizes and moves nothing, so the measured size and the real layout can't
  // disagree.
  FrameRect r = {0, 0, width, std::max(height, 0.0f)};
  const uint32_t flags = FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_HEIGHT;
  auto place = [&](uint32_t child, FrameMarginsParams *params) {
    if (used)
      FrameMarginsMeasure(child, flags, &r, used, params);
    else
      FrameMarginsPlace(child, flags, &r, params);
  };
  // Follows the text and the clock even when nothing comes after them; the buttons have no gap
  // between them. Both modes must count it alike.
  auto gap = [&] {
    if (used)
      FrameMarginsReserve(MS_ENTRY_GAP, FRAME_MARGINS_TOP, &r, used);
    else
      FrameMarginsShrink(MS_ENTRY_GAP, FRAME_MARGINS_TOP, &r);
  };
  if (uint32_t text = FrameGetChild(frame, GM_MISSION_ENTRY_TEXT)) {
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MIN, MS_TEXT_WIDTH, 0, 0, 0, 0, 0};
    place(text, &params);
    gap();
  }
  if (uint32_t clock = FrameGetChild(frame, GM_MISSION_ENTRY_CLOCK)) {
    place(clock, nullptr);
    gap();
  }
  for (int32_t code : {GM_MISSION_ENTRY_BUTTON_TOURN, GM_MISSION_ENTRY_BUTTON_START,
                       GM_MISSION_ENTRY_BUTTON_ENTER})
    if (uint32_t button = FrameGetChild(frame, code)) {
      FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED, MS_BUTTON_WIDTH, 0, 0, 0, 0, 0};
      place(button, &params);
    }
}

// ---- The status window -------------------------------------------------------------

struct MsStatus {
  // No list of entries is kept: which ones stand is read from the child frames by their codes.
  uint32_t m_frameId = 0;
};

// The score box shows while neither the redirect nor the queue entry does.
void MsShowScore(uint32_t status) {
  if (uint32_t score = FrameGetChild(status, GM_MISSION_STATUS_SCORE))
    FrameShow(score, !FrameGetChild(status, GM_MISSION_STATUS_REDIRECT) &&
                         !FrameGetChild(status, GM_MISSION_STATUS_QUEUE));
}

// Puts up an entry under the given code, replacing one already there; the old frame goes first so
// that the code is free. The new entry is configured by a message, so coded only has to last
// through this call.
void MsAdd(uint32_t status, int32_t code, const char16_t *coded, uint32_t seconds,
           uint32_t timerType, uint32_t flags, uint32_t context) {
  if (uint32_t old = FrameGetChild(status, code))
    FrameDestroy(old);
  uint32_t entry = FrameCreate(status, MS_ENTRY_STYLE, code, GmMissionEntryProc, nullptr, nullptr);
  if (entry) {
    // The tooltip skin is added whatever the caller's flags hold.
    GmMissionEntryRec rec = {seconds, 0, flags | GM_MISSION_ENTRY_TIP_SKIN, coded, timerType,
                             context};
    FrameSendMessage(entry, GM_MISSION_MSG_SET, &rec, nullptr);
  }
  // After the entry is made, since the score box is shown or hidden by which entries exist at that
  // moment.
  MsShowScore(status);
  FrameInvalidateLayout(status);
}

// Removing an entry that isn't there does no more than refresh the score box and the layout.
void MsRemove(uint32_t status, int32_t code) {
  if (uint32_t old = FrameGetChild(status, code))
    FrameDestroy(old);
  MsShowScore(status);
  FrameInvalidateLayout(status);
}

// While the party waits for its leader, the others are told so.
void MsLeaderNotice(uint32_t status, bool locked) {
  const GmMissionServices &svc = GmMissionSvc();
  // The leader leaves here for both values of locked, so nothing is added or removed; a caller
  // that wants an old entry gone for the leader too must remove it itself, as the party lock case
  // does.
  if (svc.isLeader())
    return;
  if (!locked) {
    MsRemove(status, GM_MISSION_STATUS_REDIRECT);
    return;
  }
  // The party's members are the server's: a party without one is logged.
  const PartyCliPlayer *leader = svc.partyPlayer(0, 0);
  // The first player, at (0, 0), is taken as the leader. Without one, an entry already shown stays
  // as it is.
  if (!leader) {
    LogMsgA(2, "mission status: the party has no leader to wait for");
    return;
  }
  // A null or empty name is replaced by a general text, so that the sentence still has something
  // to insert.
  const char16_t *name = svc.playerName(leader->playerId);
  if (!MsHasText(name))
    name = TextEncodeId(MS_TEXT_UNKNOWN_NAME);
  MsAdd(status, GM_MISSION_STATUS_REDIRECT,
        TextEncodeIdArgs(MS_TEXT_WAIT_FOR_LEADER, TEXT_PARAM_CODED_FIRST, name, 0u), 0,
        GM_MISSION_TIMER_NONE, GM_MISSION_ENTRY_TIP_SKIN, 0);
}

void MsClockSet(uint32_t status, const MissionCliClockNotice *notice) {
  const GmMissionServices &svc = GmMissionSvc();
  uint32_t flags = notice->flag0 ? (uint32_t)GM_MISSION_ENTRY_TIP_SKIN : 0u;
  // The enter button needs all four: an outpost, a mission type that can start, a party of one's
  // own, and the lead of it.
  if (svc.mapKind() == MISSION_MAP_OUTPOST && svc.missionType() != MS_MISSION_TYPE_NO_START &&
      svc.hasOwnParty() && svc.isLeader())
    flags |= GM_MISSION_ENTRY_HAS_ENTER;
  // Seconds are 0 because this clock asks the countdown service; with flag1 set the entry has only
  // its caption.
  MsAdd(status, GM_MISSION_STATUS_CLOCK, notice->caption, 0,
        notice->flag1 ? GM_MISSION_TIMER_NONE : GM_MISSION_TIMER_MISSION, flags, 0);
}

void MsRedirect(uint32_t status, const void *param) {
  // The record's words are the text, whether there is an enter button, and the seconds. No text
  // means the entry is to go.
  const auto *text = (const char16_t *)MsField(param, 0);
  if (!MsHasText(text)) {
    MsRemove(status, GM_MISSION_STATUS_REDIRECT);
    return;
  }
  const auto seconds = (uint32_t)MsField(param, 2);
  MsAdd(status, GM_MISSION_STATUS_REDIRECT, text, seconds,
        seconds ? GM_MISSION_TIMER_COUNTDOWN : GM_MISSION_TIMER_NONE,
        GM_MISSION_ENTRY_TIP_SKIN | (MsField(param, 1) ? (uint32_t)GM_MISSION_ENTRY_HAS_ENTER : 0u), 0);
}

void MsQueue(uint32_t status, const void *param) {
  // The record's words are the text, the button bits, the context and the seconds; the context
  // comes back when start or the tournament button is clicked.
  const auto *text = (const char16_t *)MsField(param, 0);
  if (!MsHasText(text)) {
    MsRemove(status, GM_MISSION_STATUS_QUEUE);
    return;
  }
  const uintptr_t given = MsField(param, 1);
  uint32_t flags = GM_MISSION_ENTRY_TIP_SKIN;
  // The bits combine: 5 gives the tournament button and, from bit 1, the start button with the
  // alert tint; 2 alone gives just the enter button.
  if (given & 2)
    flags |= GM_MISSION_ENTRY_HAS_ENTER;
  if (given & 4)
    flags |= GM_MISSION_ENTRY_HAS_TOURN;
  if (given & 1)
    flags |= GM_MISSION_ENTRY_ALERT | GM_MISSION_ENTRY_HAS_START;
  const auto seconds = (uint32_t)MsField(param, 3);
  MsAdd(status, GM_MISSION_STATUS_QUEUE, text, seconds,
        seconds ? GM_MISSION_TIMER_COUNTDOWN : GM_MISSION_TIMER_NONE, flags,
        (uint32_t)MsField(param, 2));
}

// An entry with its size, measured once before placing because the side-by-side arrangement needs
// the widths to work out positions.
struct MsPlaced {
  uint32_t frame;
  FramePoint size;
};

// Entries side by side along the top edge while the score box is wide,
// else stacked from the top; the score box below them. All three entries
// at once stand in the order 1, 3, 2.
void MsLayout(uint32_t status, float width, float height) {
  // Stays zero without a score box; 0 > 0 is false below, so the entries are then stacked.
  FramePoint scoreSize = {};
  const uint32_t score = FrameGetChild(status, GM_MISSION_STATUS_SCORE);
  if (score)
    FrameMeasure(&scoreSize, score, {width, height});
  // Three places for the three codes asked for below; a new entry kind needs a larger array.
  MsPlaced entries[3] = {};
  uint32_t count = 0;
  for (int32_t code :
       {GM_MISSION_STATUS_REDIRECT, GM_MISSION_STATUS_CLOCK, GM_MISSION_STATUS_QUEUE})
    if (uint32_t entry = FrameGetChild(status, code)) {
      entries[count].frame = entry;
      FrameMeasure(&entries[count].size, entry, {width, height});
      ++count;
    }
  float used = 0;
  if (scoreSize.x > scoreSize.y) {
    const float centre = width / 2;
    const uint32_t redirect = FrameGetChild(status, GM_MISSION_STATUS_REDIRECT);
    // With a centre of 400 and widths 100, 80 and 60 for redirect, clock and queue: the redirect
    // starts at 295, the clock at 405, which moves this edge to 490, and the queue starts there.
    float rightEdge = centre + MS_SIDE_GAP;  // where the next right-hand entry starts
    for (uint32_t i = 0; i < count; ++i) {
      const MsPlaced &p = entries[i];
      // The redirect goes left; the clock right; the queue right when the
      // redirect holds the left, else left.
      const bool left = p.frame == redirect ||
                        (FrameGetCode(p.frame) == GM_MISSION_STATUS_QUEUE && !redirect);
      float x;
      // A lone entry is centred, whichever kind it is: 100 wide around 400, it starts at 350.
      if (count == 1) {
        x = centre - p.size.x / 2;
      } else if (left) {
        x = centre - MS_SIDE_GAP - p.size.x;
      } else {
        x = rightEdge;
        rightEdge = x + p.size.x + MS_SIDE_GAP;
      }
      // The vertical axis runs upwards, so height minus the entry's own height puts it against the
      // top edge.
      FrameSetRect(p.frame, {x, height - p.size.y}, p.size);
      // The tallest entry decides where the score box starts: heights 60 and 90 give 100 with the
      // gap.
      used = std::max(used, p.size.y + MS_GAP);
    }
  } else {
    FrameRect r = {0, 0, width, height};
    for (uint32_t i = 0; i < count; ++i) {
      FrameMarginsPlace(entries[i].frame,
                        FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_HEIGHT, &r,
                        nullptr);
      FrameMarginsShrink(MS_GAP, FRAME_MARGINS_TOP, &r);
    }
    // r.y1 is the top of what is left. In a height of 600, entries of 50 and 40 with a gap of 10
    // after each leave it at 490, so 110 is used.
    used = height - r.y1;
  }
  // A hidden score box isn't placed, though its size has already chosen the arrangement above.
  // With 110 of 600 used, a box 200 high sits at 290.
  if (score && FrameIsShown(score))
    FrameSetRect(score, {width / 2 - scoreSize.x / 2, height - used - scoreSize.y}, scoreSize);
}

}  // namespace

// Turns the mission, party and tournament broadcasts into entries. Layout and the set message are
// answered with 1; the other messages go on to FrameDefProc, also after being handled here.
int32_t GmMissionStatusProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (MsStatus *s = CtlRecordCreate<MsStatus>(hdr)) {
        s->m_frameId = frame;
        FrameSetMouseFlags(frame, 0, ~0u);
        // The broadcasts this window handles; a new broadcast case below needs its message in this
        // list as well.
        const uint32_t heard[] = {UI_MSG_MISSION_CLOCK, UI_MSG_MISSION_CLOCK_REMOVED,
                                  GM_MSG_PARTY_REDIRECT, GM_MSG_PARTY_LOCK,
                                  GM_MSG_PARTY_MEMBER_LOCK, GM_MSG_TOURN_QUEUE};
        for (uint32_t msg : heard)
          FrameRegisterMessage(frame, msg);
        FrameCreate(frame, 0x300, GM_MISSION_STATUS_SCORE, ScoreBoxListProc, nullptr, nullptr);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<MsStatus>(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param) {
        MsLayout(frame, layout->clientWidth, layout->clientHeight);
        return 1;
      }
      break;
    case UI_MSG_MISSION_CLOCK:
      // Without a notice nothing changes, unlike the redirect and queue messages, where a missing
      // record removes the entry.
      if (param)
        MsClockSet(frame, (const MissionCliClockNotice *)param);
      break;
    case UI_MSG_MISSION_CLOCK_REMOVED:
      MsRemove(frame, GM_MISSION_STATUS_CLOCK);
      break;
    case GM_MSG_PARTY_REDIRECT:
      MsRedirect(frame, param);
      break;
    case GM_MSG_PARTY_LOCK:
      // Acts only when the first word is zero. The old redirect is removed first because
      // MsLeaderNotice does nothing for the leader; for the others in an active party, the notice
      // then takes the same place.
      if (param && !MsField(param, 0)) {
        MsRemove(frame, GM_MISSION_STATUS_REDIRECT);
        // An active party now waits for its leader to start.
        if (GmMissionSvc().isPartyActive())
          MsLeaderNotice(frame, true);
      }
      break;
    case GM_MSG_PARTY_MEMBER_LOCK:
      if (param)
        MsLeaderNotice(frame, MsField(param, 0) != 0);
      break;
    case GM_MSG_TOURN_QUEUE:
      MsQueue(frame, param);
      break;
    case GM_MISSION_MSG_SET:
      // Here param is itself the yes or no and is never read as a pointer, whereas an entry
      // expects a record with the same message.
      MsLeaderNotice(frame, (uintptr_t)param != 0);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmMissionEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (MsEntry *e = CtlRecordCreate<MsEntry>(hdr)) {
        e->m_frameId = hdr->frameId;
        // Entries register whether or not they have a tournament button, as a later record may
        // bring one; without it the message finds no child and does nothing.
        FrameRegisterMessage(hdr->frameId, GM_MSG_TOURN_BUTTON_DISABLE);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<MsEntry>(hdr);
      break;
    case GM_MISSION_MSG_SET:
      if (MsEntry *e = CtlRecordGet<MsEntry>(hdr); e && param)
        MsConfigure(e, (const GmMissionEntryRec *)param);
      return 1;
    case FRAME_MSG_TIMER:
      // The clock moves by the time the message reports, not by a fixed quarter second, so late
      // ticks don't slow it down.
      if (MsEntry *e = CtlRecordGet<MsEntry>(hdr); e && param &&
                                                   ((const FrameTimerMsg *)param)->timerId ==
                                                       MS_CLOCK_TIMER)
        MsClockUpdate(e, false, ((const FrameTimerMsg *)param)->elapsed);
      break;
    case GM_MSG_TOURN_BUTTON_DISABLE:
      // A nonzero first word disables the button; zero or a missing record enables it.
      if (uint32_t button = FrameGetChild(hdr->frameId, GM_MISSION_ENTRY_BUTTON_TOURN))
        FrameEnable(button, MsField(param, 0) == 0);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (MsEntry *e = CtlRecordGet<MsEntry>(hdr); e && param)
        MsEntryNotify(e, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param) {
        MsEntryColumn(hdr->frameId, layout->clientWidth, layout->clientHeight, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        // Starts at zero and grows as the column is walked; passing it is what makes the walk
        // measure instead of place.
        FramePoint used = {0, 0};
        MsEntryColumn(hdr->frameId, m->availWidth, m->availHeight, &used);
        *m->desired = used;
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Null brings the defaults back. The table handed in earlier is returned, so a caller can restore
// it by passing it in again; it must therefore live as long as anyone may do so.
const GmMissionServices *GmMissionSetServices(const GmMissionServices *services) {
  const GmMissionServices *previous = s_msGiven;
  s_msGiven = services ? services : &MS_DEFAULTS;
  const GmMissionServices &g = *s_msGiven;
  // Starts from the defaults each time, so nothing from an earlier table lingers where the new one
  // has a null member.
  s_msServices = MS_DEFAULTS;
// Takes over a member only if it is given. The functions are copied, so a later change to the
// caller's table has no effect until it is set again.
#define MS_TAKE(member) \
  if (g.member)         \
    s_msServices.member = g.member;
  // A member added to GmMissionServices must be listed here too, or a given function for it would
  // be ignored.
  MS_TAKE(missionId)
  MS_TAKE(mapKind)
  MS_TAKE(missionType)
  MS_TAKE(countdown)
  MS_TAKE(progressBar)
  MS_TAKE(hasOwnParty)
  MS_TAKE(isLeader)
  MS_TAKE(isPartyActive)
  MS_TAKE(partyPlayer)
  MS_TAKE(playerName)
  MS_TAKE(requestStart)
#undef MS_TAKE
  return previous;
}

const GmMissionServices *GmMissionDefaultServices() {
  return &MS_DEFAULTS;
}

// Refers to the one merged table, so a reference kept by a caller stays valid and sees services
// set later.
const GmMissionServices &GmMissionSvc() {
  return s_msServices;
}
