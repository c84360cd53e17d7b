// The selection background.
#include "yv/ui/game/controls/gmctlselection.h"

#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "yv/ui/uiart.h"

namespace {

// Draws a background chosen by two bits, hover and selected, kept in one record per frame. A set
// message changes its bit through SetBit, which invalidates the layer, and a draw message with
// that layer dirty adds the background from both bits. Handlers skip their work when the record is
// missing.
constexpr uint32_t LAYER = 0;

struct Selection {
  uint32_t m_frameId = 0;
  uint32_t state = 0;
};

void SetBit(Selection *s, uint32_t bit, bool on) {
  uint32_t state = on ? s->state | bit : s->state & ~bit;
  // Repeating the current value must not cause a redraw.
  if (state == s->state)
    return;
  s->state = state;
  FrameContentInvalidateLayers(s->m_frameId, 1u << LAYER);
}

}  // namespace

int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Selection *s = CtlRecordCreate<Selection>(hdr)) {
        s->m_frameId = hdr->frameId;
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Selection>(hdr);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      Selection *s = CtlRecordGet<Selection>(hdr);
      // With LAYER 0 the mask is 1: dirtyLayers of 2 adds nothing, 3 does.
      if (s && draw && (draw->dirtyLayers & (1u << LAYER)))
        UiArtAddStateBackground(hdr->frameId, draw->clientRect, LAYER,
                                (s->state & GM_CTL_SELECTION_SELECTED) != 0,
                                (s->state & GM_CTL_SELECTION_HOVER) != 0, nullptr);
      break;
    }
    case GM_CTL_SELECTION_MSG_SET_HOVER:
    case GM_CTL_SELECTION_MSG_SET_SELECTED:
      if (Selection *s = CtlRecordGet<Selection>(hdr)) {
        // The pointer itself is the flag and is not dereferenced: null clears the bit, anything
        // else sets it.
        SetBit(s,
               hdr->msgId == GM_CTL_SELECTION_MSG_SET_HOVER ? GM_CTL_SELECTION_HOVER
                                                            : GM_CTL_SELECTION_SELECTED,
               param != nullptr);
      }
      return 1;
    case GM_CTL_SELECTION_MSG_GET_STATE:
      if (Selection *s = CtlRecordGet<Selection>(hdr); s && extra)
        *(uint32_t *)extra = s->state;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t GmCtlSelectionGetState(uint32_t frame) {
  // Stays 0 when the frame has no record, because the handler then writes nothing.
  uint32_t state = 0;
  FrameSendMessage(frame, GM_CTL_SELECTION_MSG_GET_STATE, nullptr, &state);
  return state;
}
