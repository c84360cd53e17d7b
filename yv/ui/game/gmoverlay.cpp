// The game view's screen overlay and performance display.
#include "yv/ui/game/gmoverlay.h"

#include <cstdio>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grperf.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "net/msg/msgperf.h"

namespace {

// ---- Overlay -----------------------------------------------------------------------

enum : uint32_t {
  OVERLAY_STYLE = 128,
  OVERLAY_TEX_OP = 7,
  OVERLAY_TEX_FLAGS = 18,
  OVERLAY_MATERIAL_FLAGS = 992,
  OVERLAY_LAYER = 8,
};
constexpr float OVERLAY_OPACITY = 0.5f;
constexpr float OVERLAY_FADE_SECONDS = 0.25f;

// Owned by the frame's property slot from create to destroy. It holds a copy of the create record,
// so drawing never reads the caller's record.
struct Overlay {
  GmOverlayCreate create;
  HGrMaterial material;
};

// ---- Performance display ----------------------------------------------------------

enum : uint32_t {
  PERF_SERIES = 5,
  TEXT_PERF_FIGURES = 1115,
  TEXT_PERF_APPEND = 1864,
  PERF_LAYER_TEXT = 64,
  PERF_ALIGN = 16,
  PERF_CPU_CHARS = 16,
};
constexpr float PERF_TIMER_SECONDS = 1.0f;

// One performance frame's state, owned by its property slot and also linked into s_perfFrames. The
// coded text is kept so that it can be set again on a UI scale change; the decoded text is what
// gets drawn.
struct PerfNode {
  TArray<char16_t> coded;
  TArray<char16_t> decoded;
  uint32_t frameId = 0;
  PerfNode *next = nullptr;
};

// The list head also decides the lifetime of the two below: the first frame creates the graph and
// the timer, the last one to go takes both down.
PerfNode *s_perfFrames;
HGrPerfGraph s_perfGraph;
bool s_perfTimerArmed;

// Unlinks whatever is left at exit: the frames may outlive static teardown
// only in a process that never destroyed its view.
struct PerfListGuard {
  ~PerfListGuard() {
    while (PerfNode *node = s_perfFrames) {
      s_perfFrames = node->next;
      delete node;
    }
  }
} s_perfListGuard;

// Replaces the array's text, terminator included: "abc" gives a count of 4, and an empty string 1.
// Null leaves a count of 0, which the callers test as "no text yet". The text must not point into
// the array itself, which is cleared first.
void CopyText(TArray<char16_t> *to, const char16_t *text) {
  to->Clear();
  if (text)
    to->Append(text, StrLen(text) + 1);
}

// Builds the figures once and gives the same coded text to every frame in the list, then adds
// itself again for the next second. With no frames left it returns before that, so the timer stays
// off.
void PerfTimer(const EventRecord *, const void *) {
  s_perfTimerArmed = false;
  if (!s_perfFrames)
    return;
  uint64_t triangles = GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_LAST_FRAME);
  uint64_t frames = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_KEPT_TOTAL);
  // One network figure is shown: the greater of the two rates.
  uint32_t recv = MsgPerfGetRate(MSG_PERF_RECV), send = MsgPerfGetRate(MSG_PERF_SEND);
  TextWordArray text;
  TextAppendIdArgs(&text, TEXT_PERF_FIGURES, TEXT_PARAM_NUM_FIRST, (uint32_t)triangles,
                   TEXT_PARAM_NUM_FIRST + 1, (uint32_t)frames, TEXT_PARAM_NUM_FIRST + 2,
                   send > recv ? send : recv, 0u);
  // The game connection of this build reports no server load: the share
  // shows as 0.
  float cpuShare = 0.0f;
  char cpu[PERF_CPU_CHARS];
  snprintf(cpu, sizeof cpu, "%.2f%%", (double)(cpuShare * 100.0f));
  char16_t cpu16[PERF_CPU_CHARS];
  uint32_t i = 0;
  // Widens the ASCII digits one by one. The bound keeps the last element free for the terminator;
  // "0.00%" stops at i = 5.
  for (; cpu[i] && i + 1 < PERF_CPU_CHARS; ++i)
    cpu16[i] = (char16_t)cpu[i];
  cpu16[i] = 0;
  TextAppendIdArgs(&text, TEXT_PERF_APPEND, TEXT_PARAM_LITERAL_FIRST, u" SrvCpu",
                   TEXT_PARAM_LITERAL_FIRST + 1, cpu16, 0u);
  for (PerfNode *node = s_perfFrames; node; node = node->next) {
    // Each node keeps its own copy, because the text built here is gone when the function returns.
    // The decoded form comes back to the frame as FRAME_MSG_DECODED_TEXT.
    CopyText(&node->coded, text.Ptr());
    FrameSetCodedText(node->frameId, node->coded.Ptr(), 0);
  }
  EventTimerAdd(PERF_TIMER_SECONDS, PerfTimer, 0);
  s_perfTimerArmed = true;
}

void PerfCreate(const FrameMsgHdr *hdr) {
  uint32_t frame = hdr->frameId;
  FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
  FrameRegisterMessage(frame, FRAME_MSG_RENDER);
  PerfNode *node = new PerfNode;
  node->frameId = frame;
  node->next = s_perfFrames;
  // Must be read before the node becomes the head; afterwards the list is never empty and the
  // graph and timer would not be made.
  bool first = !s_perfFrames;
  s_perfFrames = node;
  *hdr->param = node;
  if (!first)
    return;
  // Names, colours and the samples added on FRAME_MSG_RENDER go by the same index: entry 3 is
  // Memory, which is why samples[3] is the one scaled. Reorder them together.
  static const char16_t *const SERIES[PERF_SERIES] = {u"Sounds", u"Streams", u"Scripts",
                                                       u"Memory", u"Cache Misses"};
  static const uint32_t COLORS[PERF_SERIES] = {0xff00ff00, 0xffffff40, 0xff8080ff, 0xffff0000,
                                               0xffff00ff};
  static const float RANGE[2] = {0.0f, 100.0f};
  s_perfGraph = GrPerfGraphCreate(u"Sounds", PERF_SERIES, SERIES, COLORS, RANGE, 0, nullptr);
  // A delay of 0 brings the first figures without waiting out the usual second.
  EventTimerAdd(0.0f, PerfTimer, 0);
  s_perfTimerArmed = true;
}

// Does nothing when the slot is missing or already empty. Clearing the slot makes GmPerfProc find
// no node afterwards and pass the message straight to FrameDefProc.
void PerfDestroy(const FrameMsgHdr *hdr) {
  if (!hdr->param || !*hdr->param)
    return;
  PerfNode *node = (PerfNode *)*hdr->param;
  *hdr->param = nullptr;
  // Walks the links rather than the nodes, so removing the head needs no separate case.
  for (PerfNode **link = &s_perfFrames; *link; link = &(*link)->next)
    if (*link == node) {
      *link = node->next;
      break;
    }
  delete node;
  if (s_perfFrames)
    return;
  // Reached only when the list is empty. The graph handle is set to null so that GmPerfGraphOpen
  // reports it closed and the render case adds no samples; the next frame created counts as the
  // first again.
  EventTimerRemove(PerfTimer, 0);
  s_perfTimerArmed = false;
  HandleCloseSafe(s_perfGraph);
  s_perfGraph = nullptr;
}

}  // namespace

int32_t GmOverlayProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(!*hdr->param, "!*hdr.param");
      // The message parameter points to the pointer given to FrameCreate, hence the two levels.
      const GmOverlayCreate *create = param ? *(const GmOverlayCreate *const *)param : nullptr;
      ASSERT_MSG(create, "msg.createParam");
      if (!create)
        break;
      FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
      Overlay *overlay = new Overlay{*create, nullptr};
      HGrTexture texture = GrBuildSolidTexture(create->color);
      const uint32_t op = OVERLAY_TEX_OP, flags = OVERLAY_TEX_FLAGS;
      overlay->material =
          GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, OVERLAY_MATERIAL_FLAGS, 0);
      // The texture was needed only to make the material; with the local handle closed here,
      // destroy has just the material left to release.
      HandleCloseSafe(texture);
      *hdr->param = overlay;
      break;
    }
    case FRAME_MSG_DRAW: {
      Overlay *overlay = hdr->param ? (Overlay *)*hdr->param : nullptr;
      if (!overlay || !overlay->material)
        break;
      // The size comes from the create record, not from the frame's own rectangle.
      FrameRect rect = {0, 0, (float)overlay->create.width, (float)overlay->create.height};
      FrameContentAddMaterial(hdr->frameId, rect, overlay->material, {1, 1}, {0, 0}, OVERLAY_LAYER,
                              nullptr);
      return 1;
    }
    case FRAME_MSG_DESTROY: {
      if (!hdr->param)
        break;
      // The slot is emptied before the overlay is freed, so a later draw would find null and fall
      // through to the default. A null overlay is accepted: delete ignores it.
      Overlay *overlay = (Overlay *)*hdr->param;
      *hdr->param = nullptr;
      if (overlay)
        HandleCloseSafe(overlay->material);
      delete overlay;
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// Shows the overlay at half opacity and fades it to 0 over a quarter of a second. The fade
// destroys the frame when it ends, so the returned id is short-lived and the caller has nothing to
// destroy. Returns 0 when the frame cannot be created.
uint32_t GmOverlayShow(uint32_t view, const GmOverlayCreate &create) {
  uint32_t frame = FrameCreate(view, OVERLAY_STYLE, CONTROL_OVERLAY, GmOverlayProc,
                               (void *)&create, nullptr);
  if (!frame)
    return 0;
  FrameSetZOrder(frame, 1);
  FrameFadeOpacity(frame, OVERLAY_OPACITY, 0.0f, OVERLAY_FADE_SECONDS,
                   FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
  return frame;
}

// Works in two passes: the first switch makes or frees the node, the second handles messages that
// need one. The slot is therefore read between them, after create has filled it or destroy has
// emptied it.
int32_t GmPerfProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      ASSERT_MSG(!*hdr->param, "!*hdr.param");
      PerfCreate(hdr);
      break;
    case FRAME_MSG_DESTROY:
      PerfDestroy(hdr);
      break;
    default:
      break;
  }
  PerfNode *node = hdr->param ? (PerfNode *)*hdr->param : nullptr;
  if (!node)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      ASSERT_MSG(frame == node->frameId, "frameId == prop->frameId");
      const FrameDrawRec *rec = (const FrameDrawRec *)param;
      // A count of 0 means no decoded text has arrived yet, and nothing is added. The message
      // counts as handled either way.
      if (rec && node->decoded.Count())
        FrameContentAddText(frame, node->decoded.Ptr(), (uint32_t)-1, rec->clientRect, PERF_ALIGN,
                            -1, 0, 0, nullptr, nullptr, 6);
      return 1;
    }
    case FRAME_MSG_TEXT_STYLE:
      FrameRecalcLayout(frame);
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_DECODED_TEXT: {
      ASSERT_MSG(frame == node->frameId, "frameId == prop->frameId");
      const FrameDecodedText *decoded = (const FrameDecodedText *)param;
      // Copied because drawing happens later, from the node. A null record or text empties it. New
      // text can change the size, so the layout is redone as well as the text layer.
      CopyText(&node->decoded, decoded ? decoded->text : nullptr);
      FrameContentInvalidateLayers(frame, PERF_LAYER_TEXT);
      FrameRecalcLayout(frame);
      break;
    }
    case FRAME_MSG_UI_SCALE:
      // Sets the kept coded text again so that it is decoded anew, without waiting for the timer.
      // Before the first timer run there is none to set.
      if (node->coded.Count())
        FrameSetCodedText(frame, node->coded.Ptr(), 0);
      break;
    case FRAME_MSG_RENDER:
      if (s_perfGraph) {
        float samples[PERF_SERIES];
        for (uint32_t i = 0; i < PERF_SERIES; ++i)
          samples[i] = (float)SndGetPerfCounter(i);
        samples[3] *= 1.0f / 1048576.0f;  // bytes to megabytes
        GrPerfGraphAddSample(s_perfGraph, samples);
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

bool GmPerfGraphOpen() {
  return s_perfGraph != nullptr;
}

bool GmPerfTimerArmed() {
  return s_perfTimerArmed;
}

// Counts by walking the list, so there is no separate counter to keep in step with create and
// destroy.
uint32_t GmPerfFrameCount() {
  uint32_t count = 0;
  for (PerfNode *node = s_perfFrames; node; node = node->next)
    ++count;
  return count;
}
