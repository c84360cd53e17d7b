// What the four bar classes share.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frcontent.h"
#include "yv/ui/controls/uibar.h"

enum : uint32_t {
  UI_BAR_LAYER_BIT_4 = 1u << 4,
  UI_BAR_ART_TEX_OP = 7,
  // Layer flags 0x1A: the frame system adds its own 0x12 to what art calls pass.
  UI_BAR_ART_LAYER_FLAGS = 0x1A - 0x12,
  UI_BAR_TEXT_COLOR = 0xFFF0F0F0,
};

// An archive file id as an art name.
struct UiBarArtPath {
  char16_t text[4];
  explicit UiBarArtPath(uint32_t fileId);
};

// Fill sources cut from textures blitted into one image list of imgDims:
// one per file id, in order. The list is released once the materials are
// taken; adjust (may be null) recolours a copy before the blit.
void UiBarLoadFillSources(UiBarFillSource *sources, uint32_t count, const uint32_t *fileIds,
                          Coord2u imgDims, uint32_t edgeStart, uint32_t edgeEnd,
                          const float *const *adjust);
void UiBarCloseFillSources(UiBarFillSource *sources, uint32_t count);

// The shared rate arrows; the colour and stat classes hold a reference.
void UiBarArrowsAddRef();
void UiBarArrowsRelease();
// Adds the arrows to a layer; models (may be null) gets a reference each.
void UiBarAddArrows(uint32_t frame, const FrameRect &rect, int32_t count, float arrowHeight,
                    float textWidth, uint32_t layer, TArray<HGrModel> *models);

// Two flat quads for a bar without a skin: filled magenta, the rest purple.
void UiBarAddNoSkinFill(uint32_t frame, const FrameRect &rect, uint32_t value, uint32_t maximum,
                        uint32_t layer, TArray<HGrModel> *models);

// Closes every model of the array and empties it.
void UiBarCloseModels(TArray<HGrModel> *models);
void UiBarCloseModel(HGrModel *model);
// A model added to a layer, kept (with a reference) in models.
void UiBarAddModel(uint32_t frame, HGrModel model, uint32_t layer, TArray<HGrModel> *models);

// 0 to 255 from a 0 to 1 fraction, rounded.
uint8_t UiBarAlpha(float fraction);

// Class counts for tests.
extern uint32_t g_uiBarClassArt;

// The record handling the bar classes share: the record T (with a frame
// member) made at create and released at destroy, the insets, and a
// desired height of one text line. Returns the live record for the
// class's own messages; null when the message was answered here, with
// the answer in *answer.
template <class T, class Release>
T *UiBarRecordMessage(const FrameMsgHdr *hdr, void *param, void *extra, const FrameRect &insets,
                      Release release, int32_t *answer) {
  uint32_t frame = hdr->frameId;
  *answer = 1;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (T *p = CtlRecordCreate<T>(hdr))
        p->frame = frame;
      *answer = FrameDefProc(hdr, param, extra);
      return nullptr;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<T>(hdr, release);
      *answer = FrameDefProc(hdr, param, extra);
      return nullptr;
    default:
      break;
  }
  T *p = CtlRecordGet<T>(hdr);
  ASSERT_MSG(p, "ptr");
  if (!p) {
    *answer = FrameDefProc(hdr, param, extra);
    return nullptr;
  }
  switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
      ASSERT_MSG(extra, "clientBorder");
      if (extra)
        *(FrameRect *)extra = insets;
      return nullptr;
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {rec->availWidth, FrameGetFontHeight(frame) + 2};
      return nullptr;
    }
    default:
      return p;
  }
}
