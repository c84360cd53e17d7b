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
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/char/cli/ccchat.h"
#include "yv/comm/commcli.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmoverlay.h"
#include "yv/ui/game/gmquestdone.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewdlg.h"

namespace {

enum : uint32_t {
  AGENT_RANGE = 0x1000000,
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
constexpr float ERROR_LINE_SECONDS = 1.5f;
constexpr float SHAKE_FALLOFF = 0.0032f;

const GmViewServices &Svc() {
  return GmViewSvc();
}

uint32_t Word(const void *param, uint32_t index) {
  uint32_t value;
  memcpy(&value, (const uint8_t *)param + 4 * index, sizeof value);
  return value;
}

float Float(const void *param, uint32_t index) {
  float value;
  memcpy(&value, (const uint8_t *)param + 4 * index, sizeof value);
  return value;
}

// Agent ids come from the server: one outside a range's codes is logged
// and ignored.
bool AgentInRange(uint32_t agent, uint32_t msgId) {
  if (agent < AGENT_RANGE)
    return true;
  LogMsgA(2, "game view: agent %u out of range in message 0x%08x", agent, msgId);
  return false;
}

// The agent texts and bubbles land with their own windows; until then
// their frames only hold their place and take their records.
int32_t AgentTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

void CreateAgentText(uint32_t view, int32_t first, uint32_t agent, uint32_t style, void *record) {
  if (uint32_t child =
          FrameCreate(view, style, first + (int32_t)agent, AgentTextProc, record, nullptr))
    FrameSetZOrder(child, -7);
}

void SpeechBubble(uint32_t view, uint32_t id, const char16_t *text, uint32_t ms, uint32_t flag) {
  if (!AgentInRange(id, UI_MSG_CHAT_AGENT_TEXT))
    return;
  GmViewDestroyAllChildren(view, CONTROL_SPEECH_FIRST + (int32_t)id);
  CharCliChatAgentText record = {id, text, {ms, flag}};
  CreateAgentText(view, CONTROL_SPEECH_FIRST, id, AGENT_TEXT_STYLE, &record);
}

bool SpeechSuppressed() {
  return Svc().mapKind() == MAP_GAME && (Svc().missionFlags() & MISSION_FLAG_NO_SPEECH);
}

// ---- Handlers ----------------------------------------------------------------------

typedef void (*Handler)(uint32_t view, uint32_t msgId, void *param);

void OnAgentCreated(uint32_t view, uint32_t, void *param) {
  GmViewCreatePartyMarker(view, (uint32_t)(uintptr_t)param);
}

void OnAgentRemoved(uint32_t, uint32_t, void *param) {
  GmCamOnAgentRemoved((uint32_t)(uintptr_t)param);
}

void OnAgentTextCreate(uint32_t view, uint32_t msgId, void *param) {
  if (!param)
    return;
  uint32_t agent = Word(param, 0);
  if (AgentInRange(agent, msgId))
    CreateAgentText(view, CONTROL_AGENT_TEXT_FIRST, agent, AGENT_TEXT_STYLE, param);
}

void OnAgentTextDestroy(uint32_t view, uint32_t msgId, void *param) {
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
    CreateAgentText(view, CONTROL_NAME_TEXT_FIRST, agent, NAME_TEXT_STYLE, param);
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
  uint32_t id = msgId == 0x10000009 ? msgId : MSG_NAME_UPDATE;
  if (uint32_t name = FrameGetChild(view, CONTROL_NAME_TEXT_FIRST + (int32_t)agent))
    FrameSendMessage(name, id, param, nullptr);
}

void OnCamEffect(uint32_t, uint32_t, void *param) {
  if (!param)
    return;
  const auto *rec = (const CharCliBuffTargetNotice *)param;
  if (rec->agent && rec->agent == Svc().controlledAgent() && rec->target) {
    GmCamEffectRecord effect;
    memcpy(&effect, rec->target, sizeof effect);
    GmCamAddEffect(effect);
  }
}

void OnCamEffectEnd(uint32_t, uint32_t, void *param) {
  GmCamRemoveEffect((uint32_t)(uintptr_t)param);
}

void OnMarker(uint32_t, uint32_t msgId, void *param) {
  if (!param)
    return;
  uint32_t marker = Word(param, 0);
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
    float dx = Float(param, 2) - controlled[0], dy = Float(param, 3) - controlled[1];
    distance = sqrtf(dx * dx + dy * dy);
  }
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
  GmViewDestroyChild(view, CONTROL_ERROR_LINE);
  FrameKillTimer(view, TIMER_ERROR_LINE);
  uint32_t child = FrameCreate(view, ERROR_LINE_STYLE, CONTROL_ERROR_LINE, CtlTextProc,
                               (void *)line->text, u"TxtError");
  if (!child)
    return;
  FrameSetZOrder(child, 1);
  FrameSetTextStyle(child, ERROR_LINE_TEXT_STYLE);
  uint32_t color = ERROR_LINE_COLOR;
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
  if ((line->channel != 1 && line->channel != 11) || line->reserved || SpeechSuppressed())
    return;
  SpeechBubble(view, line->agent, line->text, SPEECH_MS, 0);
}

void OnPlayerLine(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  const auto *line = (const CharCliChatPlayerLine *)param;
  if ((line->channel != 1 && line->channel != 3 && line->channel != 11) || SpeechSuppressed())
    return;
  if (uint32_t agent = Svc().playerAgent(line->sender))
    SpeechBubble(view, agent, line->text, SPEECH_MS, 1);
}

void OnPrintWarning(uint32_t, uint32_t, void *param) {
  if (!param)
    return;
  const auto *line = (const CommCliCodedText *)param;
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
  float blurA, blurB, distortA, distortB, distortC, tintAmount;
  uint8_t r, g, b;
};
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
  if (rec->ratio == 0.0f) {
    Svc().effectFade(false, 1.0f);
    return;
  }
  if (rec->value >= STATE_EFFECT_KINDS) {
    LogMsgA(2, "game view: screen effect kind %u in message 0x%08x", rec->value, msgId);
    return;
  }
  const StateEffect &e = STATE_EFFECTS[rec->value];
  float s = rec->value == 0 ? rec->ratio : rec->ratio * rec->ratio;
  Svc().effectBlur(e.blurA * s, (e.blurB - 1.0f) * s + 1.0f);
  uint32_t color = 0xff000000u | (uint32_t)e.r << 16 | (uint32_t)e.g << 8 | e.b;
  Svc().effectTint(e.tintAmount * s, color, 1.0f);
  Svc().effectDistort(e.distortA * s, e.distortB, e.distortC);
  Svc().effectFade(true, 1.0f);
}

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
  FrameUnregisterMessage(view, UI_MSG_CHAT_AGENT_TEXT);
  Svc().walkReset();
  GmViewSetHudShown(view, SHOW_TYPE_HUD, false);
  Svc().avHideAll();
}

void OnCinematicEnd(uint32_t view, uint32_t, void *) {
  FrameRegisterMessage(view, UI_MSG_CHAT_AGENT_TEXT);
  GmViewSetHudShown(view, SHOW_TYPE_HUD, true);
}

void OnQuestComplete(uint32_t view, uint32_t msgId, void *param) {
  GmQuestCompleteShow(view, msgId, param);
}

void OnPrefFlag(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  uint32_t pref = Word(param, 0), value = Word(param, 1);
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
      Svc().createNameLabels(view);
      break;
    case 21:
      GmViewSetFlags(GM_VIEW_FLAG_SELECT_ONLY, value == 0);
      break;
    case 23:
      GmViewSetFlags(GM_VIEW_FLAG_NO_CLICK_MOVE, value == 0);
      break;
  }
}

void OnHighlightRequest(uint32_t, uint32_t, void *param) {
  uint32_t agent = (uint32_t)(uintptr_t)param;
  if (agent) {
    GmViewSetFlags(GM_VIEW_FLAG_HIGHLIGHT_REQUESTED, true);
    Svc().setHighlight(agent);
  } else {
    GmViewSetFlags(GM_VIEW_FLAG_HIGHLIGHT_REQUESTED, false);
  }
}

void OnSuppressQuery(uint32_t, uint32_t, void *param) {
  ASSERT_MSG(param, "suppressingActions");
  if (param)
    *(uint32_t *)param = (GmViewGetFlags() & GM_VIEW_FLAG_NO_INTERACT) != 0;
}

void OnPromotionClosed(uint32_t, uint32_t, void *) {
  uint32_t one = 1;
  FrameBroadcastMessage(GM_MSG_SHELL_PROMOTION, &one, nullptr);
}

void OnLabelsAllowed(uint32_t view, uint32_t, void *) {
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
};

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
  GmViewDialogCloseNpc(view);
  GmViewDialogShow(view, 44, true, param);
  GmViewSetVendorAgent(Word(param, 1));
}

void OnNpcText(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  const auto *rec = (const CharCliChatDialog *)param;
  if (rec->text && *rec->text) {
    GmViewDialogCloseNpc(view);
    GmViewDialogShow(view, 25, true, param);
    GmViewSetVendorAgent(rec->agent);
  } else {
    GmViewDialogShow(view, 25, false, nullptr);
  }
}

void OnStatDialog(uint32_t view, uint32_t, void *param) {
  if (uint32_t dialog = GmViewDialogShow(view, 9, true, nullptr))
    FrameSendMessage(dialog, FRAME_MSG_EX, param, nullptr);
}

void OnToggleStatDialog(uint32_t view, uint32_t, void *) {
  GmViewDialogToggle(view, 9, nullptr);
}

const struct Row {
  uint32_t msgId;
  Handler handler;
} ROWS[] = {
    {0x10000007, OnAgentCreated},
    {0x10000048, OnAgentCreated},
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
};

}  // namespace

void GmViewMsgSubscribe(uint32_t view) {
  for (const Row &row : ROWS)
    FrameRegisterMessage(view, row.msgId);
}

int32_t GmViewMsgDispatch(uint32_t view, uint32_t msgId, void *param) {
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
  FrameKillTimer(view, TIMER_ERROR_LINE);
  if (uint32_t line = FrameGetChild(view, CONTROL_ERROR_LINE))
    FrameFadeOpacity(line, 1.0f, 0.0f, ERROR_LINE_SECONDS, FRAME_FADE_DESTROY);
  return true;
}

uint32_t GmViewMsgCount() {
  return (uint32_t)(sizeof ROWS / sizeof ROWS[0]);
}
