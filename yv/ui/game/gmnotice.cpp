// The notify text and the hint, items of the view's notice queues.
#include "yv/ui/game/gmnotice.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/comm/commcli.h"
#include "yv/ui/controls/uiplacement.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmnotice_internal.h"

namespace {

// Implements two kinds of queue item, a plain notify text and a hint with an optional picture or
// skill icon. Both are created invisible and start only when two things have happened, in either
// order: the queue shows the item and its display time is known. Starting fades the item in and
// sets a timer; when that fires, the item fades out, is destroyed at the end of the fade and tells
// the queue that it leaves. Each frame keeps its state in a record made on create and released on
// destroy. Outside lookups go through a replaceable service table.
const GmNoticeServices NOTICE_DEFAULTS = {
    CharCliAgentGetControlled,
    CharCliSkillBarGetSlot,
    CommCliDisplayCodedText,
};
// Never null: GmNoticeSetServices puts the defaults back when it is given null.
const GmNoticeServices *s_noticeServices = &NOTICE_DEFAULTS;

enum : uint32_t {
  NOTIFY_TEXT_STYLE = 0x24300,
  NOTIFY_TEXT_FONT = 8,
  NOTIFY_TEXT_LAYOUT = 8,
  NOTIFY_TEXT_COLOR = 0xfff0f0f0,
  NOTIFY_MIN_SECONDS = 4,
  HINT_FONT = 7,
  HINT_TEXT_STYLE = 0x300,
  HINT_PICTURE_STYLE = CTLIMG_STYLE_FIT,
  HINT_KIND_NONE = 18,
  // The picture's texture and material.
  PICTURE_TEXTURE_FLAGS = 16,
  PICTURE_TEX_OP = 7,
  PICTURE_LAYER_FLAGS = 18,
  PICTURE_MATERIAL_FLAGS = 992,
};

constexpr float HINT_PICTURE_SIZE = 96, HINT_SKILL_SIZE = 64, HINT_ICON_GAP = 4;

// ---- Notify text -------------------------------------------------------------------

struct NotifyText {
  uint32_t m_frameId = 0;
  float m_readSeconds = 0;  // 0 until the text is decoded
  // Set when the record brings no text; no timer is ever started for such an item, and it is
  // dropped as soon as the queue shows it.
  bool m_empty = false;
};

void NotifyStart(NotifyText *n) {
  FrameFadeOpacity(n->m_frameId, 0, 1, GM_NOTICE_FADE_SECONDS, 0);
  // One second is added to the reading time, and the sum is raised to at least 4: a reading time
  // of 2 gives 3 and so 4 seconds, one of 6 gives 7. The stored value changes too, so it holds the
  // full display time from here on.
  n->m_readSeconds = std::max(n->m_readSeconds + 1, (float)NOTIFY_MIN_SECONDS);
  FrameSetTimer(n->m_frameId, GM_NOTICE_TIMER, n->m_readSeconds);
}

// record points to a struct or array whose first member is the pointer to the coded text. The
// frame starts at opacity 0 because the queue may show it much later.
void NotifyCreate(NotifyText *n, const void *record) {
  const uint32_t frame = n->m_frameId;
  FrameSetOpacity(frame, 0);
  FrameSetMouseFlags(frame, 0, ~0u);
  ASSERT_MSG(record, "msg.createParam");
  const char16_t *coded = record ? *(const char16_t *const *)record : nullptr;
  if (!coded || !coded[0]) {
    // Nothing to read: the queue moves on as soon as it shows this one.
    LogMsgA(2, "notify text without text");
    n->m_empty = true;
    return;
  }
  uint32_t text =
      FrameCreate(frame, NOTIFY_TEXT_STYLE, GM_NOTIFY_CHILD_TEXT, CtlTextProc, (void *)coded, nullptr);
  FrameSetTextStyle(text, NOTIFY_TEXT_FONT);
  CtlTextSetLayoutParam(text, NOTIFY_TEXT_LAYOUT);
  CtlTextSetColor(text, NOTIFY_TEXT_COLOR);
}

// Takes the reading time from the first decode only; a nonzero m_readSeconds means that it is
// already known.
void NotifyDecoded(NotifyText *n, const FrameNotifyRec *rec) {
  if (!rec || rec->childCode != GM_NOTIFY_CHILD_TEXT || rec->notifyId != CTLTEXT_NOTIFY_DECODED ||
      n->m_readSeconds != 0)
    return;
  TArray<char16_t> text;
  CtlTextGetText(rec->childId, &text);
  n->m_readSeconds = GmTextGetReadSeconds(text.Count() ? text.Ptr() : u"");
  // If the item is still waiting its turn, the time is just stored, and UI_FRAME_QUEUE_ITEM_SHOWN
  // starts it later.
  if (GmNoticeIsShown(n->m_frameId))
    NotifyStart(n);
}

void NotifyLayout(uint32_t frame, const FrameLayoutRec *layout) {
  uint32_t text = FrameGetChild(frame, GM_NOTIFY_CHILD_TEXT);
  if (!layout || !text)
    return;
  FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
  FrameMarginsPlace(text, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
}

void NotifyMeasure(uint32_t frame, FrameMeasureRec *rec) {
  uint32_t text = FrameGetChild(frame, GM_NOTIFY_CHILD_TEXT);
  if (!rec || !rec->desired || !text)
    return;
  FrameRect m = {0, 0, rec->availWidth, rec->availHeight};
  FramePoint used = {};
  FrameMarginsMeasure(text, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &m, &used, nullptr);
  *rec->desired = used;
}

// ---- Hint --------------------------------------------------------------------------

struct Hint {
  uint32_t m_frameId = 0;
  // 0 means that the time is not known yet and will come from the decoded text.
  float m_displaySeconds = 0;
  uint32_t m_kind = HINT_KIND_NONE;
  // 1 puts the icon on the left of the text, 0 on the right; HintPlaced keeps it current.
  uint32_t m_left = 1;
};

bool HintKindIsSlot(uint32_t kind) {
  return GM_HINT_KIND_SLOT_FIRST <= kind && kind <= GM_HINT_KIND_SLOT_LAST;
}

// Called once the hint is both shown and timed. Unlike the notify text it has no minimum time: a
// duration of 2000 ms runs for 2 + 1 = 3 seconds.
void HintStart(Hint *h) {
  const uint32_t frame = h->m_frameId;
  FrameKillTimer(frame, GM_NOTICE_TIMER);
  FrameFadeOpacity(frame, 0, 1, GM_NOTICE_FADE_SECONDS, 0);
  FrameSetTimer(frame, GM_NOTICE_TIMER, h->m_displaySeconds + 1);
  // The kind is copied out before the broadcast. A listener may destroy this frame and its record
  // with it, so h must not be used after the broadcast, and the frame is checked before it is
  // activated.
  uint32_t kind[1] = {h->m_kind};
  FrameBroadcastMessage(GM_MSG_HINT_SHOWN, kind, nullptr);
  if (FrameIsValid(frame))
    FrameActivate(frame);
}

// The picture file as a UI material; null when it does not load.
HGrMaterial HintPicture(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HGrTexture texture = GrTextureLoad(path, PICTURE_TEXTURE_FLAGS);
  if (!texture)
    return nullptr;
  const uint32_t op = PICTURE_TEX_OP, flags = PICTURE_LAYER_FLAGS;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, PICTURE_MATERIAL_FLAGS, 0);
  // The texture handle is needed only to build the material, so it is closed here. The returned
  // material handle belongs to the caller, who must close it.
  HandleCloseSafe(texture);
  return material;
}

void HintCreate(Hint *h, const CharCliChatHint *rec) {
  const uint32_t frame = h->m_frameId;
  FrameSetOpacity(frame, 0);
  FrameSetTextStyle(frame, HINT_FONT);
  ASSERT_MSG(rec, "msg.createParam");
  if (!rec)
    return;
  // Milliseconds become seconds, 2500 giving 2.5. A duration of 0 leaves the time open, and
  // HintDecoded fills it in from the text.
  h->m_displaySeconds = (float)rec->durationMs / 1000.0f;
  h->m_kind = rec->valueB;
  if (rec->text && rec->text[0]) {
    uint32_t text = FrameCreate(frame, HINT_TEXT_STYLE, GM_HINT_CHILD_TEXT, CtlTextMlProc,
                                (void *)rec->text, nullptr);
    FrameSetMouseFlags(text, 0, ~0u);
  } else if (h->m_displaySeconds == 0) {
    // Nothing would ever set its time, and the queue would wait on it for
    // good: it shows as long as an empty text.
    h->m_displaySeconds = GmTextGetReadSeconds(u"");
  }
  // The kind decides what valueA means: outside the slot range it is the file id of a picture,
  // with 0 for none. Slot kinds ignore it and show the skill in that slot.
  if (!HintKindIsSlot(h->m_kind)) {
    if (rec->valueA) {
      if (HGrMaterial material = HintPicture(rec->valueA)) {
        CtlImgImage image = {material, {0, 0}, {1, 1}, {HINT_PICTURE_SIZE, HINT_PICTURE_SIZE}};
        FrameCreate(frame, HINT_PICTURE_STYLE, GM_HINT_CHILD_PICTURE, CtlImgProc, &image, nullptr);
        HandleCloseSafe(material);
      } else {
        // A picture that fails to load costs only the picture; the hint still appears with its
        // text and its time.
        LogMsgA(2, "hint %u: picture %u does not load", rec->hintId, rec->valueA);
      }
    }
    return;
  }
  const GmNoticeServices &svc = GmNoticeSvc();
  uint32_t skill = 0, copy = 0;
  // The slot index counts from the first slot kind, so GM_HINT_KIND_SLOT_FIRST + 3 asks for slot 3
  // of the controlled agent. An empty slot gives skill 0, and the hint goes without an icon.
  svc.skillBarSlot(svc.controlledAgent(), h->m_kind - GM_HINT_KIND_SLOT_FIRST, &skill, &copy);
  if (!skill)
    return;
  uint32_t icon = FrameCreate(frame, 0, GM_HINT_CHILD_SKILL, GmCtlSkillImageProc, nullptr, nullptr);
  FrameSetMouseFlags(icon, 0, ~0u);
  FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
}

// Does nothing when the record gave a duration, because m_displaySeconds is then already nonzero.
void HintDecoded(Hint *h, const FrameNotifyRec *rec) {
  if (!rec || rec->childCode != GM_HINT_CHILD_TEXT || rec->notifyId != CTLML_NOTIFY_DECODED ||
      h->m_displaySeconds != 0)
    return;
  TArray<char16_t> text;
  CtlTextMlGetText(rec->childId, &text);
  h->m_displaySeconds = GmTextGetReadSeconds(text.Count() ? text.Ptr() : u"");
  if (GmNoticeIsShown(h->m_frameId))
    HintStart(h);
}

// The picture stands on the side of the nearer screen edge.
void HintPlaced(Hint *h) {
  FramePoint pos = {}, size = {}, root = {};
  FrameGetPlacement(h->m_frameId, nullptr, &size, nullptr, nullptr);
  // Compares the hint's centre with the middle of frame 0, in that frame's coordinates. With a
  // width of 1000, a centre at 400 puts the icon left, while one at exactly 500 puts it right.
  FrameConvertPoint(&pos, h->m_frameId, {size.x / 2, size.y / 2}, 0);
  FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
  const uint32_t left = pos.x < root.x / 2;
  // Layout is requested only when the side changes; otherwise every placement would ask for
  // another layout.
  if (left != h->m_left) {
    h->m_left = left;
    FrameInvalidateLayout(h->m_frameId);
  }
}

// The icon and how large it is; 0 without one.
uint32_t HintIcon(uint32_t frame, float *size) {
  // The picture wins over the skill icon. The size is written even when neither child exists, so
  // callers must test the returned frame before using it.
  if (uint32_t picture = FrameGetChild(frame, GM_HINT_CHILD_PICTURE)) {
    *size = HINT_PICTURE_SIZE;
    return picture;
  }
  *size = HINT_SKILL_SIZE;
  return FrameGetChild(frame, GM_HINT_CHILD_SKILL);
}

// Layout and measure in one: the icon at the top on the screen-edge side,
// the text beside it.
FramePoint HintArrange(Hint *h, float w, float hgt, bool place) {
  const uint32_t frame = h->m_frameId;
  FrameRect m = {0, 0, w, hgt};
  float iconSize = 0;
  const uint32_t icon = HintIcon(frame, &iconSize);
  const uint32_t side = h->m_left ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT;
  FramePoint out = {};
  if (icon) {
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                     FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                 iconSize, iconSize, 0, 0, 0, 0};
    const uint32_t flags = FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | side;
    if (place) {
      FrameMarginsPlace(icon, flags, &m, &params);
    } else {
      FramePoint used = {};
      // The measured size is dropped since the icon's is fixed; the call is made so that m is
      // treated as in the placing pass before the gap is taken off.
      FrameMarginsMeasure(icon, flags, &m, &used, &params);
    }
    FrameMarginsShrink(HINT_ICON_GAP, side, &m);
    // A picture takes 96 + 4 = 100 in width and 96 in height, a skill icon 68 by 64.
    out = {iconSize + HINT_ICON_GAP, iconSize};
  }
  if (uint32_t text = FrameGetChild(frame, GM_HINT_CHILD_TEXT)) {
    if (place) {
      FrameMarginsPlace(text, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, nullptr);
    } else {
      FramePoint used = {};
      FrameMarginsMeasure(text, FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
                          &m, &used, nullptr);
      out.x += used.x;
      // Icon and text stand side by side, so widths add up and the greater height counts. A
      // picture beside a text of 150 by 40 gives 250 by 96; a text 120 high would give 250 by 120.
      out.y = std::max(out.y, used.y);
    }
  }
  return out;
}

}  // namespace

// ---- Shared ------------------------------------------------------------------------

bool GmNoticeIsShown(uint32_t frame) {
  uint32_t shown = 0;
  FrameNotifyParent(frame, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, &shown, nullptr);
  return shown != 0;
}

// The timer is stopped first, so an item withdrawn early cannot time out during its fade and
// report its leaving as well. The frame is destroyed by the fade, not by the caller.
void GmNoticeFadeOut(uint32_t frame) {
  FrameKillTimer(frame, GM_NOTICE_TIMER);
  FrameFadeOpacity(frame, 1, 0, GM_NOTICE_FADE_SECONDS, FRAME_FADE_DESTROY);
}

void GmNoticeTimer(uint32_t frame, const FrameTimerMsg *timer) {
  if (!timer || timer->timerId != GM_NOTICE_TIMER)
    return;
  GmNoticeFadeOut(frame);
  // The queue is told as the fade begins, so it need not wait for the frame to be gone.
  FrameNotifyParent(frame, UI_FRAME_QUEUE_NOTIFY_LEAVE, nullptr, nullptr);
}

// Answers the queue's hide query with 0 and begins the fade. No leave notice is sent, as the queue
// itself is asking.
void GmNoticeWithdraw(uint32_t frame, void *extra) {
  if (extra)
    *(uint32_t *)extra = 0;
  GmNoticeFadeOut(frame);
}

void GmNoticeDropEmpty(uint32_t frame) {
  FrameNotifyParent(frame, UI_FRAME_QUEUE_NOTIFY_FINISHED, nullptr, nullptr);
  // The parent may destroy the frame while handling the notice, hence the check. The fade from 0
  // to 0 in no time is used only for its destroy flag.
  if (FrameIsValid(frame))
    FrameFadeOpacity(frame, 0, 0, 0, FRAME_FADE_DESTROY);
}

int32_t GmNotifyTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (NotifyText *n = CtlRecordCreate<NotifyText>(hdr)) {
        n->m_frameId = frame;
        NotifyCreate(n, param ? *(const void **)param : nullptr);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<NotifyText>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (NotifyText *n = CtlRecordGet<NotifyText>(hdr))
        NotifyDecoded(n, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      NotifyLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      NotifyMeasure(frame, (FrameMeasureRec *)param);
      return 1;
    case FRAME_MSG_TIMER:
      GmNoticeTimer(frame, (const FrameTimerMsg *)param);
      break;
    // Three cases: an item without text is dropped, one with a known time starts, and one still
    // being decoded waits for NotifyDecoded to start it.
    case UI_FRAME_QUEUE_ITEM_SHOWN:
      if (NotifyText *n = CtlRecordGet<NotifyText>(hdr)) {
        if (n->m_empty)
          GmNoticeDropEmpty(frame);
        else if (n->m_readSeconds != 0)
          NotifyStart(n);
      }
      return 1;
    case UI_FRAME_QUEUE_ITEM_HIDE_QUERY:
      GmNoticeWithdraw(frame, extra);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmHintProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, UiCtlHintProc);
    case FRAME_MSG_CREATE:
      if (Hint *h = CtlRecordCreate<Hint>(hdr)) {
        h->m_frameId = frame;
        HintCreate(h, param ? *(const CharCliChatHint **)param : nullptr);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Hint>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (Hint *h = CtlRecordGet<Hint>(hdr))
        HintDecoded(h, (const FrameNotifyRec *)param);
      break;
    // The side of the icon depends on where the hint ends up on screen, so it is worked out after
    // placement and may cause one more layout.
    case FRAME_MSG_PLACED:
      if (Hint *h = CtlRecordGet<Hint>(hdr))
        HintPlaced(h);
      break;
    case FRAME_MSG_LAYOUT:
      if (Hint *h = CtlRecordGet<Hint>(hdr); h && param) {
        auto *layout = (const FrameLayoutRec *)param;
        HintArrange(h, layout->clientWidth, layout->clientHeight, true);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (Hint *h = CtlRecordGet<Hint>(hdr); h && param && ((FrameMeasureRec *)param)->desired) {
        auto *rec = (FrameMeasureRec *)param;
        *rec->desired = HintArrange(h, rec->availWidth, rec->availHeight, false);
        return 1;
      }
      break;
    case FRAME_MSG_TIMER:
      GmNoticeTimer(frame, (const FrameTimerMsg *)param);
      break;
    case UI_FRAME_QUEUE_ITEM_SHOWN:
      // With the time still at 0 nothing starts here; HintDecoded does it once the text is ready.
      if (Hint *h = CtlRecordGet<Hint>(hdr); h && h->m_displaySeconds != 0)
        HintStart(h);
      return 1;
    case UI_FRAME_QUEUE_ITEM_HIDE_QUERY:
      GmNoticeWithdraw(frame, extra);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Returns the table used before, so that a caller can put it back later. Only the pointer is kept,
// so the table must live for as long as it is set.
const GmNoticeServices *GmNoticeSetServices(const GmNoticeServices *services) {
  const GmNoticeServices *previous = s_noticeServices;
  s_noticeServices = services ? services : &NOTICE_DEFAULTS;
  return previous;
}

const GmNoticeServices *GmNoticeDefaultServices() {
  return &NOTICE_DEFAULTS;
}

const GmNoticeServices &GmNoticeSvc() {
  return *s_noticeServices;
}
