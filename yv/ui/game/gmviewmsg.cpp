// The game view's switchboard: one row per UI message it answers.
#include "yv/ui/game/gmviewmsg.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/char/cli/ccchat.h"
#include "yv/comm/commcli.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uiplacement.h"
#include "yv/ui/game/agenttext/at.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmoverlay.h"
#include "yv/ui/game/gmquestdone.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmviewmsg_internal.h"

namespace gmviewmsg {

// Agent ids are added to a base code to address child frames, so an id at or past AGENT_CODE_RANGE
// would leave the block of codes that belongs to that base. Such a message is logged and dropped
// by the caller instead of being clamped.
bool AgentInRange(uint32_t agent, uint32_t msgId) {
  if (agent < AGENT_CODE_RANGE)
    return true;
  LogMsgA(2, "game view: agent %u out of range in message 0x%08x", agent, msgId);
  return false;
}

const char16_t *Literal(TArray<char16_t> *out, const char16_t *text) {
  return TextEscapeMarkup(out, text);
}

void Print(uint32_t channel, const char16_t *coded) {
  CommCliDisplayCodedText(channel, coded);
}

// Returns 0 when the frame could not be made, so callers test the result before sending to it. The
// hide bits are looked up just for codes from 0 up to the directly mapped limit; other codes are
// not queried and start shown.
uint32_t CreateElement(uint32_t view, int32_t code, uint32_t style, const char16_t *name,
                       void *createArg) {
  uint32_t child = GmViewCreateChild(view, code, style, name, createArg);
  // A child created while its hide bits are set starts hidden.
  if (child && code >= 0 && code < (int32_t)CONTROL_DIRECTLY_MAPPED_TERM &&
      GmViewGetControlHidden(code))
    FrameShow(child, false);
  return child;
}

// Tests a single bit of the hide mask. An element hidden for another reason alone, with the
// customize bit clear, gives false here, so its messages are still queued.
bool HiddenByCustomization(int32_t code) {
  return (GmViewGetControlHidden(code) & (1u << SHOW_TYPE_CUSTOMIZE)) != 0;
}

}  // namespace gmviewmsg

namespace {

using namespace gmviewmsg;

constexpr float CREDITS_WIDTH = 480, CREDITS_HEIGHT = 600;

// The timer id is shared by OnChatLine, which starts it, and GmViewMsgOnTimer, which answers it;
// both must use the same value.
enum : uint32_t {
  TIMER_ERROR_LINE = 0,
  ERROR_LINE_STYLE = 147488,
  ERROR_LINE_TEXT_STYLE = 8,
  ERROR_LINE_COLOR = 0xfffc423b,
  ERROR_LINE_LAYOUT = 8,
  ERROR_LINE_SOUND = 230194,
  CHAT_KIND_ERROR = 7,
  AGENT_TEXT_STYLE = 0,
  NAME_TEXT_STYLE = 256,
  SPEECH_MS = 3000,
  // Used for more than speech: with this flag OnPrefFlag also picks another name filter, and
  // OnStatChanged keeps the deck builder closed.
  MISSION_FLAG_NO_SPEECH = 0x40000,
  MAP_GAME = 1,
  DEATH_SOUND = 265625,
  ALIVE_SOUND = 265626,
  SOUND_FLAGS = 65,
  PREF_NAMES_A = 89,
  PREF_NAMES_B = 90,
  STATE_EFFECT_KINDS = 9,
  MSG_NAME_UPDATE = 0x1000001c,
};
// Used twice, as the wait before the fade and as the length of the fade itself, so an undisturbed
// error line lasts about 1.5 + 1.5 = 3 seconds.
constexpr float ERROR_LINE_SECONDS = 1.5f;

enum : uint32_t {
  AV_FILTER_DEFAULT = 1028,
  AV_FILTER_OBSERVER = 134227103,
  AV_FILTER_PLAYER = 167781535,
  MSG_CHAT_WHISPER = 75,
  NPC_SPEECH_QUEUE_STYLE = 4096,
  UNLOCK_QUEUE_KIND = 1,
  NPC_SPEECH_CHANNEL = 11,
  BOOK_STYLE = 32,
  // A popup browsed with a chapter selector.
  CREDITS_STYLE = FRAME_STYLE_POPUP | 0x1000,
  CREDITS_CHAPTER_FIRST = 1,
  CREDITS_CHAPTER_LAST = 5,
  DIALOG_CODE_FIRST = 18,
  STAT_DECK = 9,
  MISSION_NO_DECK = 212,
};

// The NPC the player talks with.
uint32_t s_npcAgent;
constexpr float SHAKE_FALLOFF = 0.0032f;

const GmViewServices &Svc() {
  return GmViewSvc();
}

// The index counts four-byte words, so index 2 reads bytes 8 to 11. The copy avoids reading an
// untyped record through a float pointer, which the aliasing rules do not allow.
float Float(const void *param, uint32_t index) {
  float value;
  memcpy(&value, (const uint8_t *)param + 4 * index, sizeof value);
  return value;
}

// The agent text each message creates: floats, numbers and model texts,
// bubbles and name plates.
FrameProc AgentTextProc(uint32_t msgId) {
  // Ids without a case fall to the monologue window. SpeechBubble relies on this, as it passes
  // UI_MSG_CHAT_AGENT_TEXT, which has no case of its own.
  switch (msgId) {
    case 0x1000000d: return AtFloatProc;
    case 0x1000000f: return AtModelNumberProc;
    case 0x10000011: return AtModelTextProc;
    case 0x10000019: return AtNameProc;
    default: return AtMonologProc;
  }
}

// The base code picks the group (text, speech or name), so one agent can have a child in each
// group at the same time. The record is the create argument and may live on the caller's stack, as
// in SpeechBubble, so it is valid only until the creation returns.
void CreateAgentText(uint32_t view, int32_t first, uint32_t agent, uint32_t style, void *record,
                     uint32_t msgId) {
  if (uint32_t child = FrameCreate(view, style, first + (int32_t)agent, AgentTextProc(msgId),
                                   record, nullptr))
    FrameSetZOrder(child, -7);
}

// The agent's earlier bubble is destroyed first, so a new line replaces the old one instead of
// covering it. OnAgentLine passes flag 0 and OnPlayerLine flag 1; OnSpeech hands on what its
// record holds.
void SpeechBubble(uint32_t view, uint32_t id, const char16_t *text, uint32_t ms, uint32_t flag) {
  if (!AgentInRange(id, UI_MSG_CHAT_AGENT_TEXT))
    return;
  GmViewDestroyAllChildren(view, CONTROL_SPEECH_FIRST + (int32_t)id);
  CharCliChatAgentText record = {id, text, {ms, flag}};
  CreateAgentText(view, CONTROL_SPEECH_FIRST, id, AGENT_TEXT_STYLE, &record,
                  UI_MSG_CHAT_AGENT_TEXT);
}

// Needs both the map kind and the mission flag. OnAgentLine and OnPlayerLine ask it before they
// turn a chat line into a bubble; OnSpeech does not, so an explicit agent text still shows.
bool SpeechSuppressed() {
  return Svc().mapKind() == MAP_GAME && (Svc().missionFlags() & MISSION_FLAG_NO_SPEECH);
}

// ---- Handlers ----------------------------------------------------------------------

void OnAgentCreated(uint32_t view, uint32_t, void *param) {
  // Some messages carry their value in the pointer itself, as here, and others carry the address
  // of a record. A handler must match its message: reading an id as an address would crash.
  GmViewCreatePartyMarker(view, (uint32_t)(uintptr_t)param);
}

// A player's link changed: the marker goes over that player's agent, when
// the player has one in this map.
void OnPlayerLinked(uint32_t view, uint32_t, void *param) {
  if (uint32_t agent = Svc().playerAgent((uint32_t)(uintptr_t)param))
    GmViewCreatePartyMarker(view, agent);
}

void OnAgentRemoved(uint32_t, uint32_t, void *param) {
  GmCamOnAgentRemoved((uint32_t)(uintptr_t)param);
}

// Unlike SpeechBubble, this leaves the agent's earlier texts alone, so several can be up under one
// code.
void OnAgentTextCreate(uint32_t view, uint32_t msgId, void *param) {
  if (!param)
    return;
  uint32_t agent = Word(param, 0);
  if (AgentInRange(agent, msgId))
    CreateAgentText(view, CONTROL_AGENT_TEXT_FIRST, agent, AGENT_TEXT_STYLE, param, msgId);
}

void OnAgentTextDestroy(uint32_t view, uint32_t msgId, void *param) {
  // No null test here: the parameter is the id itself, so null simply means agent 0. All children
  // under the code are destroyed because OnAgentTextCreate may have added more than one.
  uint32_t agent = (uint32_t)(uintptr_t)param;
  if (AgentInRange(agent, msgId))
    GmViewDestroyAllChildren(view, CONTROL_AGENT_TEXT_FIRST + (int32_t)agent);
}

void OnSpeech(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  const auto *rec = (const CharCliChatAgentText *)param;
  SpeechBubble(view, rec->agent, rec->text, rec->reserved[0], rec->reserved[1]);
}

void OnSpeechEnd(uint32_t view, uint32_t msgId, void *param) {
  uint32_t id = (uint32_t)(uintptr_t)param;
  if (AgentInRange(id, msgId))
    GmViewDestroyAllChildren(view, CONTROL_SPEECH_FIRST + (int32_t)id);
}

void OnNameTextCreate(uint32_t view, uint32_t msgId, void *param) {
  if (!param)
    return;
  uint32_t agent = Word(param, 0);
  if (AgentInRange(agent, msgId))
    CreateAgentText(view, CONTROL_NAME_TEXT_FIRST, agent, NAME_TEXT_STYLE, param, msgId);
}

void OnNameTextDestroy(uint32_t view, uint32_t msgId, void *param) {
  uint32_t agent = (uint32_t)(uintptr_t)param;
  if (AgentInRange(agent, msgId))
    GmViewDestroyAllChildren(view, CONTROL_NAME_TEXT_FIRST + (int32_t)agent);
}

void OnNameTextUpdate(uint32_t view, uint32_t msgId, void *param) {
  if (!param)
    return;
  uint32_t agent = Word(param, 0);
  if (!AgentInRange(agent, msgId))
    return;
  // 0x10000009 reaches the name only with a negative third word.
  if (msgId == 0x10000009 && (int32_t)Word(param, 2) >= 0)
    return;
  // Messages other than 0x10000009 are renamed on the way to the name plate: 0x1000001b, for
  // instance, arrives there as 0x1000001c. An agent without a name plate is passed over silently.
  uint32_t id = msgId == 0x10000009 ? msgId : MSG_NAME_UPDATE;
  if (uint32_t name = FrameGetChild(view, CONTROL_NAME_TEXT_FIRST + (int32_t)agent))
    FrameSendMessage(name, id, param, nullptr);
}

void OnCamEffect(uint32_t, uint32_t, void *param) {
  if (!param)
    return;
  const auto *rec = (const CharCliBuffTargetNotice *)param;
  // The first test keeps a notice with agent 0 from matching when no agent is controlled and the
  // service reports 0 as well. The target must point to at least a whole GmCamEffectRecord, since
  // that many bytes are copied.
  if (rec->agent && rec->agent == Svc().controlledAgent() && rec->target) {
    GmCamEffectRecord effect;
    memcpy(&effect, rec->target, sizeof effect);
    GmCamAddEffect(effect);
  }
}

void OnCamEffectEnd(uint32_t, uint32_t, void *param) {
  // The message brings just an id and no agent, so it is passed on without the controlled-agent
  // test of OnCamEffect; the id may be one that OnCamEffect turned down.
  GmCamRemoveEffect((uint32_t)(uintptr_t)param);
}

void OnMarker(uint32_t, uint32_t msgId, void *param) {
  if (!param)
    return;
  uint32_t marker = Word(param, 0);
  // An unknown marker leaves the camera's present target as it was.
  if (!Svc().markerKnown(marker)) {
    LogMsgA(2, "game view: unknown marker %u in message 0x%08x", marker, msgId);
    return;
  }
  GmCamSetTargetMarker(marker);
}

void OnShake(uint32_t, uint32_t, void *param) {
  if (param)
    Svc().camShake(Float(param, 0), Float(param, 1));
}

void OnShakeSmooth(uint32_t, uint32_t, void *param) {
  if (param)
    GmCamShakeSmooth(Float(param, 0), Float(param, 1), Float(param, 2));
}

// Both messages start with the strength and the second shake argument. Word 2 is then either the
// agent at the source, or words 2 and 3 are the x and y of a point. Without a position for the
// controlled agent there is nothing to measure from, and the shake is dropped.
void OnShakeAt(uint32_t, uint32_t msgId, void *param) {
  if (!param)
    return;
  float controlled[3];
  if (!Svc().agentPosition(Svc().controlledAgent(), controlled))
    return;
  float distance;
  if (msgId == GM_MSG_SHAKE_AT_AGENT) {
    float other[3];
    if (!Svc().agentPosition(Word(param, 2), other))
      return;
    float dx = other[0] - controlled[0], dy = other[1] - controlled[1],
          dz = other[2] - controlled[2];
    distance = sqrtf(dx * dx + dy * dy + dz * dz);
  } else {
    // A point has no height in the record, so this distance is flat, while the agent case above
    // measures in three dimensions.
    float dx = Float(param, 2) - controlled[0], dy = Float(param, 3) - controlled[1];
    distance = sqrtf(dx * dx + dy * dy);
  }
  // Linear falloff: strength 1 at distance 100 gives 1 - 0.32 = 0.68. At 312.5 units and beyond
  // the result is zero or negative, and the test below drops it, so a negative strength never
  // reaches the camera.
  float strength = Float(param, 0) - SHAKE_FALLOFF * distance;
  if (strength > 0)
    Svc().camShake(strength, Float(param, 1));
}

void OnChatLine(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  const auto *line = (const CommCliCodedText *)param;
  if (line->commType != CHAT_KIND_ERROR || !line->text)
    return;
  // The old line and its timer go together, before the new line is made. A timer left running
  // could start the fade of the new line before its own 1.5 seconds are over. If the creation then
  // fails, neither a line nor a timer remains.
  GmViewDestroyChild(view, CONTROL_ERROR_LINE);
  FrameKillTimer(view, TIMER_ERROR_LINE);
  uint32_t child = FrameCreate(view, ERROR_LINE_STYLE, CONTROL_ERROR_LINE, CtlTextProc,
                               (void *)line->text, u"TxtError");
  if (!child)
    return;
  FrameSetZOrder(child, 1);
  FrameSetTextStyle(child, ERROR_LINE_TEXT_STYLE);
  uint32_t color = ERROR_LINE_COLOR;
  // The colour is passed by address, but the layout value below travels in the pointer itself; the
  // two messages read their parameter differently.
  FrameSendMessage(child, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
  FrameSendMessage(child, CTLTEXT_MSG_SET_LAYOUT_PARAM, (void *)(uintptr_t)ERROR_LINE_LAYOUT,
                   nullptr);
  FrameSetTimer(view, TIMER_ERROR_LINE, ERROR_LINE_SECONDS);
  Svc().playSound(ERROR_LINE_SOUND, 0);
  FrameSetFormName(view, u"GmView-Popup");
}

void OnAgentLine(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  const auto *line = (const CharCliChatAgentLine *)param;
  // Only channels 1 and 11 make a bubble, and a line with its reserved field set makes none.
  if ((line->channel != 1 && line->channel != 11) || line->reserved || SpeechSuppressed())
    return;
  SpeechBubble(view, line->agent, line->text, SPEECH_MS, 0);
}

void OnPlayerLine(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  const auto *line = (const CharCliChatPlayerLine *)param;
  // Takes channel 3 as well, which OnAgentLine does not. The sender is a player, not an agent, so
  // it is translated first; a player without an agent here gets no bubble.
  if ((line->channel != 1 && line->channel != 3 && line->channel != 11) || SpeechSuppressed())
    return;
  if (uint32_t agent = Svc().playerAgent(line->sender))
    SpeechBubble(view, agent, line->text, SPEECH_MS, 1);
}

void OnPrintWarning(uint32_t, uint32_t, void *param) {
  if (!param)
    return;
  const auto *line = (const CommCliCodedText *)param;
  // Printed with kind 7, the same kind that OnChatLine picks out for the on-screen error line.
  if (line->text)
    CommCliDisplayCodedText(CHAT_KIND_ERROR, line->text);
}

void OnOverlay(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  GmOverlayCreate create = {Word(param, 0), Word(param, 1), Word(param, 2)};
  GmOverlayShow(view, create);
}

// Per kind: blurA, blurB, distortA, distortB, distortC, tintAmount and the
// tint's r, g, b.
struct StateEffect {
  // blurB is neutral at 1, not 0, and is blended from there; the amounts blurA, distortA and
  // tintAmount are neutral at 0. distortB and distortC are passed on unscaled.
  float blurA, blurB, distortA, distortB, distortC, tintAmount;
  uint8_t r, g, b;
};
// Indexed by the kind in the record, so the order of the rows matters. If STATE_EFFECT_KINDS grows
// without a new row, the missing row is filled with zeros, which leaves blurB at 0 instead of its
// neutral 1.
const StateEffect STATE_EFFECTS[STATE_EFFECT_KINDS] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2.0f, 0.75f, 0, 92, 255},
    {0.8f, 1.02f, 0.04f, 0.75757f, 1.0f, 0.0f, 255, 255, 255},
    {0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1.0f, 67, 149, 0},
    {0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1.0f, 120, 120, 252},
    {0.8f, 1.02f, 0.04f, 1.2f, 2.0f, 1.0f, 28, 240, 248},
    {0.9f, 1.04f, 0.04f, 0.75757f, 1.0f, 0.0f, 255, 255, 255},
    {0.7f, 1.04f, 0.02f, 1.6f, 1.0f, 0.75f, 18, 95, 237},
    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1.0f, 67, 149, 0},
    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1.0f, 120, 120, 252},
};

void OnStateEffect(uint32_t, uint32_t msgId, void *param) {
  if (!param || !Svc().postProcEnabled())
    return;
  const auto *rec = (const CharCliChatRatio *)param;
  // Tested before the kind, so a ratio of zero ends the effect whatever kind the record names,
  // even one outside the table.
  if (rec->ratio == 0.0f) {
    Svc().effectFade(false, 1.0f);
    return;
  }
  if (rec->value >= STATE_EFFECT_KINDS) {
    LogMsgA(2, "game view: screen effect kind %u in message 0x%08x", rec->value, msgId);
    return;
  }
  const StateEffect &e = STATE_EFFECTS[rec->value];
  // Kind 0 grows evenly with the ratio, the others with its square, so they stay weak for longer.
  // Ratio 0.5 gives 0.5 for kind 0, hence blur 0.3 and 1.005 and tint 0.375; for kind 2 it gives
  // 0.25, hence blur 0.15 and 1.0025.
  float s = rec->value == 0 ? rec->ratio : rec->ratio * rec->ratio;
  Svc().effectBlur(e.blurA * s, (e.blurB - 1.0f) * s + 1.0f);
  // Packs an opaque colour as alpha, red, green, blue from the top byte down. Kind 0, with 0, 92,
  // 255, becomes 0xff005cff.
  uint32_t color = 0xff000000u | (uint32_t)e.r << 16 | (uint32_t)e.g << 8 | e.b;
  Svc().effectTint(e.tintAmount * s, color, 1.0f);
  Svc().effectDistort(e.distortA * s, e.distortB, e.distortC);
  Svc().effectFade(true, 1.0f);
}

// The camera changes mode for observers too, but the tint, fade and sound are left to those who
// play. OnAlive makes the same split, so the effects started here are the ones it fades out.
void OnDied(uint32_t, uint32_t, void *) {
  Svc().camSetMode(CAM_MODE_ORBIT, true);
  if (Svc().isObserving())
    return;
  Svc().effectTint(0.0f, 0xff000000, 0.4f);
  Svc().effectFade(true, 4.0f);
  Svc().playSound(DEATH_SOUND, SOUND_FLAGS);
}

void OnAlive(uint32_t, uint32_t, void *) {
  Svc().camSetMode(CAM_MODE_ORBIT, false);
  Svc().walkReset();
  if (Svc().isObserving())
    return;
  Svc().effectFade(false, 1.0f);
  Svc().playSound(ALIVE_SOUND, SOUND_FLAGS);
}

void OnCinematicStart(uint32_t view, uint32_t, void *) {
  // While the cinematic runs the view does not receive agent texts, so OnSpeech makes no new
  // bubbles. OnCinematicEnd registers the message again; without that pairing the bubbles would
  // stay off for good.
  FrameUnregisterMessage(view, UI_MSG_CHAT_AGENT_TEXT);
  Svc().walkReset();
  GmViewSetHudShown(view, SHOW_TYPE_HUD, false);
  Svc().avHideAll();
}

void OnCinematicEnd(uint32_t view, uint32_t, void *) {
  FrameRegisterMessage(view, UI_MSG_CHAT_AGENT_TEXT);
  GmViewSetHudShown(view, SHOW_TYPE_HUD, true);
  GmViewMsgGetHost().avShowAll();
}

void OnQuestComplete(uint32_t view, uint32_t msgId, void *param) {
  GmQuestCompleteShow(view, msgId, param);
}

void OnPrefFlag(uint32_t, uint32_t, void *param) {
  if (!param)
    return;
  uint32_t pref = Word(param, 0), value = Word(param, 1);
  // Preference ids without a case are ignored.
  switch (pref) {
    case 22:
      Svc().camSetInvertY(value != 0);
      break;
    case 66:
      Svc().walkSetDoubleTap(value != 0);
      break;
    case PREF_NAMES_A:
    case PREF_NAMES_B:
      GmViewSetFlags(pref == PREF_NAMES_A ? GM_VIEW_FLAG_NAMES_A : GM_VIEW_FLAG_NAMES_B,
                     value != 0);
      GmViewApplyNameDisplay();
      break;
    case 21:
      // Stored inverted, like 23 below: switching the preference on clears the view flag.
      GmViewSetFlags(GM_VIEW_FLAG_SELECT_ONLY, value == 0);
      break;
    case 23:
      GmViewSetFlags(GM_VIEW_FLAG_NO_CLICK_MOVE, value == 0);
      break;
    // The name options are set as a group of three, in the order 57, 58, 17. The changed one is
    // taken from the message and the other two are read back, so the result does not depend on
    // whether the stored preference has been updated yet.
    case 17:
      Svc().avSetNameOptions(Svc().prefFlag(57), Svc().prefFlag(58), value);
      break;
    case 57:
      Svc().avSetNameOptions(value, Svc().prefFlag(58), Svc().prefFlag(17));
      break;
    case 58:
      Svc().avSetNameOptions(Svc().prefFlag(57), value, Svc().prefFlag(17));
      break;
    case 59: {
      // The default filter stays unless the preference is on, the map is a game map and the
      // mission has the flag. Only then does it matter whether one observes or plays.
      uint32_t filter = AV_FILTER_DEFAULT;
      if (value && Svc().mapKind() == MAP_GAME && (Svc().missionFlags() & MISSION_FLAG_NO_SPEECH))
        filter = Svc().isObserving() ? AV_FILTER_OBSERVER : AV_FILTER_PLAYER;
      Svc().avSetFilter(filter);
      break;
    }
  }
}

// A window preference changed: the HUD element placed by it follows.
void OnWindowPref(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  uint32_t pref = Word(param, 0);
  // Starts zeroed, so if nothing answers the query the count is 0 and no element is touched. The
  // loop does not stop at the first match, so every element that shares the preference is placed
  // again.
  GmHudCustomization list = {};
  FrameSendMessage(view, UI_MSG_HUD_CUSTOMIZE_QUERY, &list, nullptr);
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.prefIds[i] == pref)
      GmViewApplyHudCustomization(view, i);
}

// {name}: a whisper to the name in the chat window.
void OnWhisper(uint32_t view, uint32_t, void *param) {
  if (uint32_t chat = FrameGetChild(view, CONTROL_CHAT))
    FrameSendMessage(chat, MSG_CHAT_WHISPER, param, nullptr);
}

// Queues an entry into the queue element; nothing while the entry's
// window is not installed.
void Enqueue(uint32_t queue, uint32_t style, int32_t code, FrameProc proc, void *record) {
  if (!queue || !proc)
    return;
  UiPlacementItem item = {style, code, proc, record};
  uint32_t created = 0;
  FrameSendMessage(queue, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &created);
}

// NPC speech: while the player's HUD hides the NPC dialogue element, the
// speech goes to the chat as the NPC's line.
void OnNpcSpeech(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  const auto *speech = (const CharCliChatSpeech *)param;
  int32_t element = speech->value ? CONTROL_NPC_DIALOGUE_1 : CONTROL_NPC_DIALOGUE_2;
  // Only the player's own choice diverts the speech to the chat. While the element is hidden for
  // another reason, the speech is still queued there.
  if (!HiddenByCustomization(element)) {
    Enqueue(FrameGetChild(view, element), speech->value ? 0u : (uint32_t)NPC_SPEECH_QUEUE_STYLE, 0,
            GmViewMsgGetHost().npcSpeechEntryProc, param);
    return;
  }
  // Channel 11 is one of the two that OnAgentLine accepts for a bubble.
  CharCliChatAgentLine line = {NPC_SPEECH_CHANNEL, speech->text, speech->name, speech->agent, 0};
  FrameBroadcastMessage(GM_MSG_AGENT_LINE, &line, nullptr);
}

// A notice of the mission client, or the view's own.
void OnNotice(uint32_t view, uint32_t, void *param) {
  if (param)
    Enqueue(FrameGetChild(view, CONTROL_NOTIFY_TEXT), 0, 0, GmViewMsgGetHost().notifyEntryProc,
            param);
}

// {hint id, ...}: queued unless the queue holds it already.
void OnHint(uint32_t view, uint32_t, void *param) {
  if (!param || HiddenByCustomization(CONTROL_HINT))
    return;
  uint32_t hints = FrameGetChild(view, CONTROL_HINT);
  if (!hints)
    return;
  int32_t hint = (int32_t)((const CharCliChatHint *)param)->hintId;
  uint32_t found = 0;
  // The hint id serves as the item code in the queue: this lookup, the Enqueue below and the
  // removal in OnHintGone must all use the same id. The other queues pass code 0 and do not check
  // for duplicates.
  FrameSendMessage(hints, UI_FRAME_QUEUE_MSG_GET_ITEM, (void *)(intptr_t)hint, &found);
  if (!found)
    Enqueue(hints, 0, hint, GmViewMsgGetHost().hintEntryProc, param);
}

// An unlock of the account: kinds 0 to 3 for the four messages.
void OnUnlock(uint32_t view, uint32_t msgId, void *param) {
  if (!param)
    return;
  // 0x100000c1 is not tested for; it becomes kind 3 as the remaining case, and so would any
  // further message given to this handler. Kind 2 counts only when its second word is not zero.
  uint32_t kind = msgId == 0x100000bc ? 0 : msgId == 0x100000be ? 1 : msgId == 0x100000c0 ? 2 : 3;
  if (kind == 2 && !Word(param, 1))
    return;
  // Checked before the queue is looked up or made, so a missing entry window does not leave an
  // empty queue behind.
  FrameProc proc = GmViewMsgGetHost().unlockEntryProc;
  if (!proc)
    return;
  uint32_t blurbs = FrameGetChild(view, CONTROL_UNLOCK_BLURB);
  // The queue is made on demand with the self-destroy style, so it has to be looked up for each
  // unlock; a frame id kept from an earlier one might be gone.
  if (!blurbs) {
    uint32_t queueKind = UNLOCK_QUEUE_KIND;
    blurbs = FrameCreate(view, UI_FRAME_QUEUE_STYLE_SELF_DESTROY, CONTROL_UNLOCK_BLURB,
                         UiFrameQueueProc, &queueKind, u"UnlockBlurb");
    FrameSetFormName(view, u"GmView-Popup");
  }
  // The entry needs to know which of the four messages it came from, and the record alone does not
  // say, so the kind travels beside it.
  struct {
    uint32_t kind;
    const void *record;
  } unlock = {kind, param};
  Enqueue(blurbs, 0, 0, proc, &unlock);
}

// {hint id}: the hint is withdrawn from its queue.
void OnHintGone(uint32_t view, uint32_t, void *param) {
  if (!param || HiddenByCustomization(CONTROL_HINT))
    return;
  if (uint32_t hints = FrameGetChild(view, CONTROL_HINT))
    FrameSendMessage(hints, UI_FRAME_QUEUE_MSG_DEQUEUE, (void *)(uintptr_t)Word(param, 0), nullptr);
}

// The player stopped: turning from the NPC ends its conversation.
void OnStopped(uint32_t view, uint32_t, void *) {
  // s_npcAgent is set by OnNpcDialog and OnNpcText and is not cleared here, so the close is asked
  // for on each stop with another target, even when no conversation is open.
  if (GmViewMsgGetHost().target() != s_npcAgent)
    GmViewDialogCloseNpc(view);
  Svc().walkReset();
}

void OnBook(uint32_t view, uint32_t, void *param) {
  GmViewDialogCloseNpc(view);
  uint32_t book = FrameGetChild(view, CONTROL_BOOK);
  if (!book) {
    book = CreateElement(view, CONTROL_BOOK, BOOK_STYLE, u"Book", nullptr);
    FrameSetFormName(view, u"GmView");
  }
  // The record goes by message and not as the create argument, so a book already open turns to the
  // new content in the same way as a fresh one.
  if (book)
    FrameSendMessage(book, FRAME_MSG_EX, param, nullptr);
}

// The credits, browsed from the chapter being played (the selector's first
// chapter where the map names none); asked again, they close.
void OnCredits(uint32_t view, uint32_t, void *) {
  // A successful destroy means the credits were open, and that is the whole toggle.
  if (GmViewDestroyChild(view, CONTROL_CREDITS))
    return;
  const uint32_t credits = CreateElement(view, CONTROL_CREDITS, CREDITS_STYLE, u"Credits", nullptr);
  if (!credits)
    return;
  FrameAddClass(credits, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  FramePoint screen = {0, 0};
  FrameGetScreenSize(&screen);
  // Shrinks to the screen where that is smaller, then centres. On 1024 by 768 the size stays 480
  // by 600 at 272, 84; on 800 by 500 it becomes 480 by 500 at 160, 0, so the corner is never
  // negative.
  const FramePoint size = {std::fmin(CREDITS_WIDTH, screen.x), std::fmin(CREDITS_HEIGHT, screen.y)};
  FrameSetRect(credits, {(screen.x - size.x) / 2, (screen.y - size.y) / 2}, size);
  uint32_t chapter = Svc().missionChapter();
  // Chapters outside 1 to 5 fall back to 1: both 0 and 6 open at the first chapter.
  if (chapter < CREDITS_CHAPTER_FIRST || chapter > CREDITS_CHAPTER_LAST)
    chapter = CREDITS_CHAPTER_FIRST;
  FrameSendMessage(credits, FRAME_MSG_EX, (void *)(uintptr_t)chapter, nullptr);
  FrameActivate(credits);
}

// Tells the element 70 with the record, creating it when absent.
void TellElement(uint32_t view, int32_t code, uint32_t style, const char16_t *name, void *param) {
  uint32_t element = FrameGetChild(view, code);
  if (!element)
    element = CreateElement(view, code, style, name, nullptr);
  if (element)
    FrameSendMessage(element, FRAME_MSG_EX, param, nullptr);
}

void OnSkillPanel(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  // The panel is rebuilt for each message, while OnSkillDialog below leaves an open dialog as it
  // is.
  GmViewDestroyChild(view, CONTROL_SKILL_PANEL);
  uint32_t value = Word(param, 0);
  if (uint32_t panel = CreateElement(view, CONTROL_SKILL_PANEL, 0, nullptr, nullptr))
    FrameSendMessage(panel, FRAME_MSG_EX, (void *)(uintptr_t)value, nullptr);
}

void OnSkillDialog(uint32_t view, uint32_t, void *) {
  if (!FrameGetChild(view, CONTROL_SKILL_DIALOG))
    CreateElement(view, CONTROL_SKILL_DIALOG, 0, nullptr, nullptr);
}

void OnScoreSummary(uint32_t view, uint32_t, void *param) {
  TellElement(view, CONTROL_SCORE_SUMMARY, 0, nullptr, param);
}

void OnDistrict(uint32_t view, uint32_t, void *) {
  // The parameter is ignored and the current values are read from the services. The receiver gets
  // a bare array, so the order mission, territory, language, district is part of the contract.
  uint32_t district[4] = {Svc().missionId(), Svc().territory(), Svc().districtLanguage(),
                          Svc().district()};
  if (uint32_t child = FrameGetChild(view, CONTROL_DISTRICT))
    FrameSendMessage(child, FRAME_MSG_EX, district, nullptr);
}

void OnRedirect(uint32_t view, uint32_t, void *) {
  // An earlier redirect dialog goes first, so a repeated message does not stack a second one.
  GmViewDestroyChild(view, CONTROL_REDIRECT);
  if (uint32_t redirect = CreateElement(view, CONTROL_REDIRECT, 0, u"DlgRedirect", nullptr)) {
    FrameSetZOrder(redirect, 2);
    FrameSetFormName(view, u"GmView-Popup");
  }
}

// The first record creates the animation monitor; it takes the later ones
// itself.
void OnAnimMonitor(uint32_t view, uint32_t, void *param) {
  if (FrameGetChild(view, CONTROL_ANIM_MONITOR))
    return;
  if (CreateElement(view, CONTROL_ANIM_MONITOR, 0, u"AnimMonitor", param))
    FrameSetFormName(view, u"GmView");
}

void OnFeatBoard(uint32_t view, uint32_t, void *param) {
  // Dialog numbers map to child codes from 18 up, so dialog 12 is child 30. On first opening the
  // record is passed twice, as the create argument and in the message below; an open board gets
  // just the message.
  uint32_t dialog = FrameGetChild(view, DIALOG_CODE_FIRST + 12);
  if (!dialog)
    dialog = GmViewDialogShow(view, 12, true, param);
  if (dialog)
    FrameSendMessage(dialog, FRAME_MSG_EX, param, nullptr);
}

void OnDeckToggle(uint32_t view, uint32_t, void *param) {
  GmViewDialogToggle(view, 10, param);
}

// {statistic}: the deck builder opens once statistic 9 reaches 2.
void OnStatChanged(uint32_t view, uint32_t, void *param) {
  // Compares with exactly 2, so a later change to 3 does not open the dialog again.
  if (!param || Word(param, 0) != STAT_DECK || GmViewMsgGetHost().statValue(STAT_DECK) != 2)
    return;
  if (Svc().missionId() == MISSION_NO_DECK || (Svc().missionFlags() & MISSION_FLAG_NO_SPEECH))
    return;
  GmViewDialogShow(view, 10, true, nullptr);
}

void OnHighlightRequest(uint32_t, uint32_t, void *param) {
  uint32_t agent = (uint32_t)(uintptr_t)param;
  // Zero withdraws the request by clearing the flag alone; the highlighted agent itself is not
  // changed here.
  if (agent) {
    GmViewSetFlags(GM_VIEW_FLAG_HIGHLIGHT_REQUESTED, true);
    Svc().setHighlight(agent);
  } else {
    GmViewSetFlags(GM_VIEW_FLAG_HIGHLIGHT_REQUESTED, false);
  }
}

void OnSuppressQuery(uint32_t, uint32_t, void *param) {
  ASSERT_MSG(param, "suppressingActions");
  // The answer is written back through the parameter as 0 or 1. The test repeats the assertion so
  // that nothing is written through null should execution continue past it.
  if (param)
    *(uint32_t *)param = (GmViewGetFlags() & GM_VIEW_FLAG_NO_INTERACT) != 0;
}

void OnPromotionClosed(uint32_t, uint32_t, void *) {
  uint32_t one = 1;
  FrameBroadcastMessage(GM_MSG_SHELL_PROMOTION, &one, nullptr);
}

void OnLabelsAllowed(uint32_t view, uint32_t, void *) {
  // The flags are copied before the change. Once the suppressed bit is cleared, a second message
  // returns early, so the labels are not created twice. While the waiting bit is set, their
  // creation is not started from here.
  uint32_t flags = GmViewGetFlags();
  if (!(flags & GM_VIEW_FLAG_LABELS_SUPPRESSED))
    return;
  GmViewSetFlags(GM_VIEW_FLAG_LABELS_SUPPRESSED, false);
  if (!(flags & GM_VIEW_FLAG_LABELS_WAITING))
    Svc().createNameLabels(view);
}

// Dialogs the view opens for a message: the record is the create argument.
struct DialogRow {
  uint32_t msgId;
  uint32_t dialog;
  bool recreate;  // destroyed first
};
const DialogRow DIALOG_ROWS[] = {
    {0x10000040, 18, true},  {0x10000043, 15, false}, {0x10000193, 15, false},
    {0x10000044, 24, false}, {0x10000052, 43, true},  {0x10000190, 11, false},
    {0x10000196, 16, false}, {0x10000041, 9, false},  {0x10000028, 7, true},
    {0x1000006d, 56, false},
};

// A message needs a row both in DIALOG_ROWS and in ROWS. With only the latter it still counts as
// answered by GmViewMsgDispatch, yet opens nothing.
void OnDialog(uint32_t view, uint32_t msgId, void *param) {
  for (const DialogRow &row : DIALOG_ROWS)
    if (row.msgId == msgId) {
      if (row.recreate)
        GmViewDialogShow(view, row.dialog, false, nullptr);
      GmViewDialogShow(view, row.dialog, true, param);
      return;
    }
}

void OnNpcDialog(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  // The earlier conversation is closed before the new agent is recorded, so the stored agent
  // belongs to the dialog just shown. OnStopped compares the target with it.
  GmViewDialogCloseNpc(view);
  GmViewDialogShow(view, 44, true, param);
  s_npcAgent = Word(param, 1);
  GmViewSetVendorAgent(s_npcAgent);
}

void OnNpcText(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  const auto *rec = (const CharCliChatDialog *)param;
  // A missing or empty text is the request to close: dialog 25 goes, while the remembered agent
  // stays as it was.
  if (rec->text && *rec->text) {
    GmViewDialogCloseNpc(view);
    GmViewDialogShow(view, 25, true, param);
    s_npcAgent = rec->agent;
    GmViewSetVendorAgent(rec->agent);
  } else {
    GmViewDialogShow(view, 25, false, nullptr);
  }
}

void OnStatDialog(uint32_t view, uint32_t, void *param) {
  // The record goes by message instead of as the create argument, so it also reaches a dialog that
  // is already open.
  if (uint32_t dialog = GmViewDialogShow(view, 9, true, nullptr))
    FrameSendMessage(dialog, FRAME_MSG_EX, param, nullptr);
}

void OnToggleStatDialog(uint32_t view, uint32_t, void *) {
  GmViewDialogToggle(view, 9, nullptr);
}

// The skill lists follow the ranks of the character's and heroes'
// attributes, and a hero added to the party.
void OnAttribRemoved(uint32_t, uint32_t, void *param) {
  if (param)
    SkillListContextSyncAttribute(Word(param, 0), Word(param, 1));
}

void OnAttribChanged(uint32_t, uint32_t, void *param) {
  if (!param)
    return;
  const CharCliAttribChangeNotice *notice = (const CharCliAttribChangeNotice *)param;
  if (notice->attrib)
    SkillListContextSyncAttribute(notice->agent, notice->attrib->id);
}

void OnHeroAdded(uint32_t, uint32_t, void *param) {
  const PartyCliHero *hero = param ? (const PartyCliHero *)Field(param, 1) : nullptr;
  if (!hero)
    return;
  // The skill lists learn of every player's heroes; only the commander below is limited to those
  // the local player owns.
  GmCtlSkillListAgentRecord record = {hero->agentId, hero->ownerId};
  GmCtlSkillListSyncAgentRecord(&record);
  // A hero of the local player takes its commander.
  if (hero->ownerId == GmViewSvc().localPlayerId())
    GmViewDialogCommanderProcs().heroAdded(hero->heroId);
}

// Who a row is subscribed for.
enum Subscribe : uint8_t { SUB_ALL, SUB_PLAYER, SUB_OBSERVER, SUB_GM_SKILL_USE };

// The table serves both for subscribing and for dispatching. Dispatch stops at the first match, so
// a second row with the same id would never run; several ids may share one handler, which then
// tells them apart by msgId.
const struct Row {
  uint32_t msgId;
  Handler handler;
  Subscribe who = SUB_ALL;
} ROWS[] = {
    {UI_MSG_CHAR_ATTRIB_REMOVED, OnAttribRemoved},
    {UI_MSG_CHAR_ATTRIB_CHANGED, OnAttribChanged},
    {UI_MSG_PARTY_HERO_ADDED, OnHeroAdded},
    {0x10000007, OnAgentCreated},
    {0x10000048, OnPlayerLinked},
    {0x10000008, OnAgentRemoved},
    {0x10000009, OnNameTextUpdate},
    {0x1000000d, OnAgentTextCreate},
    {0x1000000f, OnAgentTextCreate},
    {0x10000011, OnAgentTextCreate},
    {0x1000000e, OnAgentTextDestroy},
    {0x10000010, OnAgentTextDestroy},
    {0x10000012, OnAgentTextDestroy},
    {UI_MSG_CHAT_AGENT_TEXT, OnSpeech},
    {0x10000018, OnSpeechEnd},
    {0x10000019, OnNameTextCreate},
    {0x1000001a, OnNameTextDestroy},
    {0x1000001b, OnNameTextUpdate},
    {0x10000185, OnHighlightRequest},
    {UI_MSG_CHAR_BUFF_TARGET_ADDED, OnCamEffect},
    {UI_MSG_CHAR_BUFF_TARGET_REMOVED, OnCamEffectEnd},
    {0x1000006f, OnMarker},
    {0x10000070, OnShake},
    {0x10000071, OnShakeSmooth},
    {GM_MSG_SHAKE_AT_AGENT, OnShakeAt},
    {GM_MSG_SHAKE_AT_POINT, OnShakeAt},
    {GM_MSG_CHAT_LINE, OnChatLine},
    {UI_MSG_CHAT_AGENT_LINE, OnAgentLine},
    {UI_MSG_CHAT_PLAYER_LINE, OnPlayerLine},
    {0x10000117, OnPrintWarning},
    {0x100000a3, OnNpcDialog},
    {UI_MSG_CHAT_DIALOG, OnNpcText},
    {0x10000040, OnDialog},
    {0x10000043, OnDialog},
    {0x10000193, OnDialog},
    {0x10000044, OnDialog},
    {0x10000052, OnDialog},
    {0x10000190, OnDialog},
    {0x10000196, OnDialog},
    {0x10000041, OnDialog},
    {0x10000028, OnDialog},
    {0x10000187, OnStatDialog},
    {0x1000016a, OnToggleStatDialog},
    {0x10000150, OnQuestComplete},
    {0x10000151, OnQuestComplete},
    {0x10000152, OnQuestComplete},
    {0x10000153, OnQuestComplete},
    {0x10000154, OnQuestComplete},
    {0x1000013f, OnPrefFlag},
    {0x100000c9, OnLabelsAllowed},
    {0x100000ca, OnLabelsAllowed},
    {0x10000045, OnPromotionClosed},
    {0x1000019b, OnSuppressQuery},
    {0x10000075, OnCinematicStart},
    {0x10000079, OnCinematicEnd},
    {0x1000008b, OnDied},
    {0x1000008c, OnAlive},
    {GM_MSG_OVERLAY, OnOverlay},
    {GM_MSG_STATE_EFFECT, OnStateEffect},
    {0x10000020, OnTargetsChanged},
    {0x10000090, OnWhisper},
    {UI_MSG_CHAT_AGENT_SPEECH, OnNpcSpeech},
    {0x100000e0, OnHintGone},
    {GM_MSG_NOTICE, OnNotice},
    {UI_MSG_CHAT_HINT, OnHint},
    {0x100000bc, OnUnlock},
    {0x100000be, OnUnlock},
    {0x100000c0, OnUnlock},
    {0x100000c1, OnUnlock},
    {0x10000149, OnChallenge},
    {0x10000135, OnPartySearchFrom},
    {0x100000d3, OnGuildInvitation},
    {0x10000089, OnFriendChanged},
    {0x100000d8, OnGuildMemberUpdated},
    {0x10000001, OnFeature},
    {0x10000038, OnHeroActivated},
    {0x1000003a, OnHeroAiMode},
    {0x10000144, OnPromotion},
    {0x10000145, OnPromotion},
    {0x10000146, OnPromotion},
    {0x1000004f, OnStopped},
    {0x100000f2, OnBook},
    {UI_MSG_CHAT_OPEN_CREDITS, OnCredits},
    {0x100000ef, OnItemIcons},
    {0x100000f7, OnItemIcons},
    {0x10000104, OnItemIcons},
    {0x10000105, OnItemIcons},
    {0x100000f4, OnItemPickedUp},
    {0x100000fb, OnSalvageOffer},
    {0x100000fc, OnSalvageEnd},
    {0x100000fe, OnSalvageAnswer},
    {0x100000ff, OnSalvageAnswer},
    {0x10000100, OnSalvageTool},
    {0x10000101, OnTome},
    {0x100001a1, OnUpgradeStart},
    {0x1000019d, OnItemEquip},
    {0x1000019e, OnItemMove},
    {0x10000106, OnUpgradeValues},
    {0x10000107, OnUpgradeOpen},
    {0x10000108, OnUpgradeClose},
    {0x100001a0, OnTradeTarget},
    {0x10000112, OnPartyOwn, SUB_PLAYER},
    {0x1000011d, OnPartyHeroRemoved},
    {0x10000129, OnPartyObserved, SUB_OBSERVER},
    {0x10000121, OnPartyPlayerAdded},
    {0x10000116, OnPartyActive},
    {0x1000012e, OnPartyEntering},
    {0x100001a3, OnPartyBattle},
    {0x10000128, OnPartyLock},
    {0x100001a8, OnPartySearchToggle},
    {0x10000138, OnPartyEntryResult},
    {0x1000012d, OnRedirect},
    {0x10000097, OnSkillPanel},
    {0x1000016b, OnSkillDialog},
    {0x10000158, OnScoreSummary},
    {0x100000c3, OnDistrict},
    {0x10000042, OnFeatBoard},
    {0x1000006d, OnDialog},
    {0x1000018d, OnDeckToggle},
    {0x10000066, OnStatChanged},
    {0x100001b4, OnTemplate},
    {0x100001b5, OnTemplate},
    {0x100001b6, OnTemplate},
    {0x100001b7, OnTemplate},
    {0x100001b8, OnTemplate},
    {0x100001b9, OnTemplate},
    {0x10000141, OnWindowPref},
    {0x1000008a, OnPrivileges},
    {0x10000015, OnAnimMonitor},
    {0x10000191, OnExamineTarget},
    {0x10000192, OnExamineToggle},
    {0x10000023, OnSkillUse, SUB_GM_SKILL_USE},
    {0x10000024, OnSkillUse, SUB_GM_SKILL_USE},
    {0x10000025, OnSkillUse, SUB_GM_SKILL_USE},
    {0x10000026, OnSkillUse, SUB_GM_SKILL_USE},
    {0x10000027, OnSkillUse, SUB_GM_SKILL_USE},
};

}  // namespace

void GmViewMsgSubscribe(uint32_t view) {
  // Names the group to leave out: an observer gets 0x10000129 but not 0x10000112, a player the
  // reverse. It is decided once, at this call, so a later change of role does not alter what is
  // registered. The skill-use rows are never registered here.
  Subscribe skip = GmViewSvc().isObserving() ? SUB_PLAYER : SUB_OBSERVER;
  for (const Row &row : ROWS)
    if (row.who != skip && row.who != SUB_GM_SKILL_USE)
      FrameRegisterMessage(view, row.msgId);
}

bool GmViewMsgExamineMode() {
  return (GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE) != 0;
}

int32_t GmViewMsgDispatch(uint32_t view, uint32_t msgId, void *param) {
  // The dialogs come first, and a message they claim does not reach the table. The who column is
  // not checked here, so a skill-use message that does arrive is handled like any other.
  if (GmViewDialogOnUiMessage(view, msgId, param))
    return 1;
  for (const Row &row : ROWS)
    if (row.msgId == msgId) {
      row.handler(view, msgId, param);
      return 1;
    }
  return 0;
}

bool GmViewMsgOnTimer(uint32_t view, uint32_t timerId) {
  if (timerId != TIMER_ERROR_LINE)
    return false;
  // Killed so that it fires once per line. The fade destroys the line at its end; should a new
  // error come during the fade, OnChatLine destroys the fading line itself.
  FrameKillTimer(view, TIMER_ERROR_LINE);
  if (uint32_t line = FrameGetChild(view, CONTROL_ERROR_LINE))
    FrameFadeOpacity(line, 1.0f, 0.0f, ERROR_LINE_SECONDS, FRAME_FADE_DESTROY);
  return true;
}

// Counts all rows of the table, including those that GmViewMsgSubscribe leaves out, so it can
// exceed the number of registered messages.
uint32_t GmViewMsgCount() {
  return (uint32_t)(sizeof ROWS / sizeof ROWS[0]);
}
