// Agent dialogue entries.
#include "yv/ui/game/gmagentdialogue.h"

#include <algorithm>
#include <cstddef>

#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccquery.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/uiapi.h"

// The view queues NPC speech records as entries.
static_assert(offsetof(CharCliChatSpeech, agent) == offsetof(GmAgentDialogueCreate, agent));
// The asserts pin the agent, name, text and time fields to the same offsets, because Create reads
// its parameter as a GmAgentDialogueCreate even when the queue passes a speech record.
static_assert(offsetof(CharCliChatSpeech, name) == offsetof(GmAgentDialogueCreate, name));
static_assert(offsetof(CharCliChatSpeech, text) == offsetof(GmAgentDialogueCreate, line));
static_assert(offsetof(CharCliChatSpeech, reserved) == offsetof(GmAgentDialogueCreate, displayMs));

namespace {

const GmAgentDialogueServices REAL_SERVICES = {
    TimeGetMs,
    [](uint32_t agent) -> HComposite {
      HHandle composite = nullptr;
      HModel model = nullptr;
      AvCharMakePreview(agent, &composite, &model);
      return composite;
    },
    AvHasCharPlayer,
    CharCliAgentGetComposite,
    CharCliAgentGetEquipModel,
    CharCliAgentGetEquipDye,
    GmTextGetReadSeconds,
    UiPlaySoundFile,
};
// A copy of the whole table. GmAgentDialogueSetServices replaces it at once, and the code below
// reaches clock, agent data, reading time and sound through it.
GmAgentDialogueServices s_services = REAL_SERVICES;

enum : uint32_t {
  TEXT_CONTROL_STYLE = 0x100,
  NAME_TEXT_STYLE = 8,
  LINE_TEXT_STYLE = 7,
  DOLL_STYLE = 0x8000,
  DOLL_STYLE_PLAYER = 0x28000,
  VISIBLE_EQUIP_SLOTS = 5,
  TIMER_DONE = 0,
  CAMERA_HEAD = 3,
};
constexpr float HURRIED_SECONDS = 4, FADE_SECONDS = 1, EXTRA_SECONDS = 1;

// State of one entry, held from the create message to the destroy message. The field seconds also
// serves as a flag: while it is 0, Start does nothing, and OnLineDecoded fills it in.
struct Dialogue {
  uint32_t m_frameId = 0;
  // Set at the end of Start; Hurry measures the time already shown from it.
  uint32_t startMs = 0;
  uint32_t agent = 0;
  float seconds = 0;  // 0: from the line once decoded
  const char16_t *name = nullptr;  // the create record's, kept for the chat line
  const char16_t *line = nullptr;
  TArray<char16_t> nameCopy, lineCopy;
};

// Null text leaves the copy empty, while an empty string leaves a lone terminator. Create relies
// on the difference to pass on null for the first and a valid empty string for the second.
void Keep(TArray<char16_t> *copy, const char16_t *text) {
  copy->Clear();
  if (!text)
    return;
  for (const char16_t *p = text; *p; ++p)
    copy->Add(*p);
  copy->Add(0);
}

uint32_t Portrait(const Dialogue *d) {
  return FrameGetChild(d->m_frameId, AGENT_DIALOGUE_CHILD_PORTRAIT);
}

void SendOpacity(const Dialogue *d) {
  if (uint32_t portrait = Portrait(d)) {
    float opacity = FrameGetOpacity(d->m_frameId);
    FrameSendMessage(portrait, DOLL_MSG_SET_OPACITY, &opacity, nullptr);
  }
}

// The portrait is made once, when the agent has a model to show.
void MakePortrait(Dialogue *d) {
  // Both Create and Start call this, so an entry that already has its portrait must keep it. The
  // call from Start gives an agent that had no composite at creation a second chance.
  if (Portrait(d))
    return;
  HComposite composite = d->agent ? s_services.composite(d->agent) : nullptr;
  if (!composite) {
    // The tick does nothing here but pass the opacity to the portrait, so without a portrait it is
    // not needed. It is registered again below once a doll exists.
    FrameUnregisterMessage(d->m_frameId, FRAME_MSG_TICK);
    return;
  }
  uint32_t style = s_services.hasPlayer(d->agent) ? DOLL_STYLE_PLAYER : DOLL_STYLE;
  uint32_t doll =
      FrameCreate(d->m_frameId, style, AGENT_DIALOGUE_CHILD_PORTRAIT, GmDollProc, nullptr, nullptr);
  if (!doll) {
    // The composite belongs to this function until the end, so this early exit has to close it
    // too.
    HandleClose(composite);
    return;
  }
  FrameSetMouseFlags(doll, 0, ~0u);
  GmDollRotation rotation = {0, 0, DOLL_CAMERA_NONE};
  FrameSendMessage(doll, DOLL_MSG_SET_ROTATION, &rotation, nullptr);
  // An agent with an appearance is dressed on the doll from that appearance and its equipment, and
  // the preview composite only proved that there is a model. Other agents show the preview
  // composite itself.
  if (uint32_t appearance = s_services.appearance(d->agent)) {
    FrameSendMessage(doll, DOLL_MSG_SET_COMPOSITE, nullptr, nullptr);
    FrameSendMessage(doll, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)appearance, nullptr);
    for (uint32_t slot = 0; slot < VISIBLE_EQUIP_SLOTS; ++slot) {
      uint32_t model = s_services.equipModel(d->agent, slot);
      if (!model)
        continue;
      // The equipment value packs two 16-bit halves: 0x00020005 is passed on as 5 and 2.
      GmDollPlayerItem item = {model & 0xffff, model >> 16, s_services.equipDye(d->agent, slot)};
      FrameSendMessage(doll, DOLL_MSG_SET_PLAYER_ITEM, &item, nullptr);
    }
  } else {
    GmDollComposite rec = {composite};
    FrameSendMessage(doll, DOLL_MSG_SET_COMPOSITE, &rec, nullptr);
  }
  HandleClose(composite);  // the doll keeps its own
  GmDollCamera camera = {CAMERA_HEAD, 1};
  FrameSendMessage(doll, DOLL_MSG_SET_CAMERA, &camera, nullptr);
  // Sent at once rather than at the first tick. At creation the entry's opacity is already 0, so
  // the doll starts out hidden with it.
  SendOpacity(d);
  FrameRegisterMessage(d->m_frameId, FRAME_MSG_TICK);
}

bool Ask(const Dialogue *d, uint32_t question) {
  // Starts at 0, so a question that no parent answers counts as no.
  uint32_t answer = 0;
  FrameNotifyParent(d->m_frameId, question, &answer, nullptr);
  return answer != 0;
}

void FadeOut(const Dialogue *d) {
  // Without this, the display timer could run out during the fade and call Finish, which would
  // start the fade again and report the entry as leaving.
  FrameKillTimer(d->m_frameId, TIMER_DONE);
  FrameFadeOpacity(d->m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
}

// Used when the entry ends by itself, so the queue has to be told. A close message comes from the
// queue and calls FadeOut alone.
void Finish(const Dialogue *d) {
  FadeOut(d);
  FrameNotifyParent(d->m_frameId, AGENT_DIALOGUE_NOTIFY_LEAVE, nullptr, nullptr);
}

// Replaces a running timer, so Start and Hurry can both set the time that remains.
void Arm(const Dialogue *d) {
  FrameKillTimer(d->m_frameId, TIMER_DONE);
  FrameSetTimer(d->m_frameId, TIMER_DONE, std::max(d->seconds, 0.0f));
}

void Start(Dialogue *d) {
  if (d->seconds == 0)
    return;  // waits for the line's reading time
  MakePortrait(d);
  FrameFadeOpacity(d->m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
  // With more lines waiting, a 6 second line is cut to 4; with none waiting it gets 7. A 3.5
  // second line gets 4.5 either way, as only times above the limit are cut.
  bool more = Ask(d, AGENT_DIALOGUE_NOTIFY_MORE_WAITING);
  if (more && d->seconds > HURRIED_SECONDS)
    d->seconds = HURRIED_SECONDS;
  else
    d->seconds += EXTRA_SECONDS;
  Arm(d);
  s_services.playSound(AGENT_DIALOGUE_SOUND);
  CharCliChatAgentLine line = {AGENT_DIALOGUE_CHAT_CHANNEL, d->line, d->name, d->agent, 1};
  FrameBroadcastMessage(UI_MSG_CHAT_AGENT_LINE, &line, nullptr);
  d->startMs = s_services.nowMs();
}

void Hurry(Dialogue *d) {
  if (!Ask(d, AGENT_DIALOGUE_NOTIFY_IS_ACTIVE))
    return;
  // The subtraction is done on unsigned integers before the conversion, so it survives a wrap of
  // the clock: from 0xffffff00 to 0x100 is 512 ms, or 0.512 seconds.
  float elapsed = (float)(s_services.nowMs() - d->startMs) / 1000.0f;
  if (elapsed >= HURRIED_SECONDS) {
    Finish(d);
    return;
  }
  // Brings the total down to 4 seconds: a 7 second entry hurried after 1.5 seconds gets 2.5 more.
  // From then on seconds holds only the remainder, so a second hurry does not rearm the timer.
  if (d->seconds > HURRIED_SECONDS) {
    d->seconds = HURRIED_SECONDS - elapsed;
    Arm(d);
  }
}

void OnLineDecoded(Dialogue *d) {
  // A time given by the create record, or one already worked out, takes precedence over the
  // reading time.
  if (d->seconds != 0)
    return;
  TArray<char16_t> text;
  CtlTextMlGetText(FrameGetChild(d->m_frameId, AGENT_DIALOGUE_CHILD_LINE), &text);
  d->seconds = s_services.readSeconds(text.Count() ? text.Ptr() : u"");
  // The queue may have sent its start message before the text was decoded, and Start returned
  // without effect then. An active entry therefore starts here, while others wait for their
  // message.
  if (Ask(d, AGENT_DIALOGUE_NOTIFY_IS_ACTIVE))
    Start(d);
}

uint32_t MakeText(uint32_t frame, int32_t code, const char16_t *coded, uint32_t style) {
  uint32_t text = FrameCreate(frame, TEXT_CONTROL_STYLE, code, CtlTextMlProc, (void *)coded, nullptr);
  if (text) {
    FrameSetTextStyle(text, (int32_t)style);
    FrameSetMouseFlags(text, 0, ~0u);
  }
  return text;
}

void Create(const FrameMsgHdr *hdr, const GmAgentDialogueCreate *rec) {
  Dialogue *d = CtlRecordCreate<Dialogue>(hdr);
  if (!d)
    return;
  // MakePortrait and the helpers find the frame and its children through this field, so it is set
  // before they run.
  d->m_frameId = hdr->frameId;
  if (rec) {
    d->agent = rec->agent;
    d->seconds = (float)rec->displayMs / 1000.0f;
    // The text is copied so that the chat line sent later by Start does not depend on the record's
    // strings still existing.
    Keep(&d->nameCopy, rec->name);
    Keep(&d->lineCopy, rec->line);
  }
  d->name = d->nameCopy.Count() ? d->nameCopy.Ptr() : nullptr;
  d->line = d->lineCopy.Count() ? d->lineCopy.Ptr() : nullptr;
  MakeText(hdr->frameId, AGENT_DIALOGUE_CHILD_NAME, d->name, NAME_TEXT_STYLE);
  MakeText(hdr->frameId, AGENT_DIALOGUE_CHILD_LINE, d->line, LINE_TEXT_STYLE);
  // Hidden until Start fades it in. This comes before MakePortrait, which hands the current
  // opacity to the doll.
  FrameSetOpacity(hdr->frameId, 0);
  MakePortrait(d);
}

// Portrait on one side, the name over the line on the other. Returns the
// size used; places the children unless measuring.
FramePoint Place(const Dialogue *d, uint32_t style, float width, float height, bool place) {
  // The space still free. The portrait takes its side first, then each text takes its height from
  // the top, y growing upwards.
  FrameRect m = {0, 0, width, height};
  FramePoint used = {0, 0};
  bool right = style & AGENT_DIALOGUE_STYLE_PORTRAIT_RIGHT;
  uint32_t side = right ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT;
  float portraitWidth = 0, portraitHeight = 0;
  if (uint32_t portrait = Portrait(d)) {
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                     FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                 (float)AGENT_DIALOGUE_PORTRAIT_SIDE,
                                 (float)AGENT_DIALOGUE_PORTRAIT_SIDE, 0, 0, 0, 0};
    uint32_t flags = FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | side;
    if (place)
      FrameMarginsPlace(portrait, flags, &m, &params);
    else
      FrameMarginsMeasure(portrait, flags, &m, &used, &params);
    // The gap between portrait and text, counted again in portraitWidth below.
    FrameMarginsShrink(4, side, &m);
    portraitWidth = (float)AGENT_DIALOGUE_PORTRAIT_SIDE + 4;
    portraitHeight = (float)AGENT_DIALOGUE_PORTRAIT_SIDE;
  }
  float textWidth = 0, textHeight = 0;
  for (int32_t code : {AGENT_DIALOGUE_CHILD_NAME, AGENT_DIALOGUE_CHILD_LINE}) {
    uint32_t text = FrameGetChild(d->m_frameId, code);
    if (!text)
      continue;
    FramePoint size = {0, 0};
    FrameMeasure(&size, text, {m.x1 - m.x0, place ? m.y1 - m.y0 : 0});
    if (place)
      FrameSetRect(text, {m.x0, m.y1 - size.y}, {m.x1 - m.x0, size.y});
    m.y1 -= size.y;
    textWidth = std::max(textWidth, size.x);
    textHeight += size.y;
  }
  // With a portrait, texts 120 wide and 55 high in total give 194 by 70; without one they give 120
  // by 55.
  return {portraitWidth + textWidth, std::max(portraitHeight, textHeight)};
}

}  // namespace

int32_t GmAgentDialogueProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      *query->baseProc = UiCtlTipProc;
      *query->baseFlags = UI_TIP_CLOSE;
      return 1;
    }
    case FRAME_MSG_CREATE:
      // The parameter points to a pointer to the record, not to the record itself.
      Create(hdr, param ? *(const GmAgentDialogueCreate **)param : nullptr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Dialogue>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Creation and destruction are handled above because the record does not exist before the one
  // and is gone after the other.
  Dialogue *d = CtlRecordGet<Dialogue>(hdr);
  if (!d)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_TICK:
      SendOpacity(d);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *mouse = (const FrameMouseMsg *)param; mouse && mouse->button == 0 &&
                                                      mouse->doubleClick) {
        // Destroying the frame also destroys the record, so d must not be used after this call.
        FrameDestroy(hdr->frameId);
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // Only the line's decoding matters, since the reading time comes from it; the same notice
      // from the name is ignored.
      if (auto *n = (const FrameNotifyRec *)param;
          n && n->childCode == AGENT_DIALOGUE_CHILD_LINE && n->notifyId == CTLML_NOTIFY_DECODED)
        OnLineDecoded(d);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param)
        Place(d, hdr->style, rec->clientWidth, rec->clientHeight, true);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (const FrameMeasureRec *)param; m && m->desired) {
        *m->desired = Place(d, hdr->style, m->availWidth, -10000, false);
        return 1;
      }
      break;
    case FRAME_MSG_TIMER:
      if (auto *t = (const FrameTimerMsg *)param; t && t->timerId == TIMER_DONE) {
        Finish(d);
        return 1;
      }
      break;
    case AGENT_DIALOGUE_MSG_START:
      Start(d);
      return 1;
    case AGENT_DIALOGUE_MSG_CLOSE:
      if (extra)
        *(uint32_t *)extra = 0;
      FadeOut(d);
      return 1;
    case AGENT_DIALOGUE_MSG_HURRY:
      Hurry(d);
      return 1;
    case AGENT_DIALOGUE_MSG_GET_SECONDS:
      // The value changes over time: Start lengthens or cuts it, and Hurry leaves only the
      // remainder.
      if (extra)
        *(float *)extra = d->seconds;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

GmAgentDialogueServices GmAgentDialogueSetServices(const GmAgentDialogueServices *services) {
  // Returned by value, so a caller can pass the result back later to restore what was installed
  // before.
  GmAgentDialogueServices previous = s_services;
  s_services = services ? *services : REAL_SERVICES;
  return previous;
}

const GmAgentDialogueServices *GmAgentDialogueDefaultServices() {
  // The constant table itself, whatever is installed at the moment.
  return &REAL_SERVICES;
}
