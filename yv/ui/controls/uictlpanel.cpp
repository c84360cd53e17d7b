// Tooltip frames and plain panels.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"

namespace {

// Art numbers of the two classes. TipDraw picks the tooltip ones by tint and close flag, PanelArt
// picks among the panel ones.
enum : uint32_t {
  TIP_ART_CLOSE = 134733,
  TIP_ART = 143005,
  TIP_ART_TINTED = 284000,
  PANEL_ART_OVERLAY = 144524,
  PANEL_ART_WIDE = 156340,
  PANEL_ART_DARK = 134696,
  PANEL_ART_LIGHT = 134697,
  PANEL_ART_PLAIN = 191395,
  PANEL_ART = 134698,
};

// White with alpha 0x80, about half opaque; it is set as the grid model's colour for faded panels.
constexpr uint32_t PANEL_FADED_COLOR = 0x80ffffff;

// Shared by all tooltip frames: class init creates it and class shutdown releases it. TipDraw
// skips the close box while it is null.
HFrameImageList s_closeImgList;

// Redraws only the dirty layers: 0 holds the tint fill, 1 the frame art, 2 the close box. The tint
// comes from the word that UI_CTL_MSG_SET_TINT stored in the class slot.
void TipDraw(const FrameMsgHdr *hdr, const FrameDrawRec *draw) {
  uint32_t frame = hdr->frameId;
  uint32_t tint = UiCtlSlotWord(hdr);
  const FrameRect &r = draw->frameRect;
  // Only the alpha byte matters: 0x00ffffff draws no fill, while 0x01000000 does and also selects
  // the tinted art below.
  if ((draw->dirtyLayers & 0x1) && (tint >> 24)) {
    HGrTexture texture = GrBuildSolidTexture(tint);
    const uint32_t texOp = UI_CTL_TEX_OP, texFlags = 18;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, 0x3e0, 0);
    FrameContentAddMaterial(frame, {r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2}, material,
                            FramePoint{1, 1}, FramePoint{0, 0}, 0, nullptr);
    // Both handles were made for this draw; without closing them each tinted redraw would leak a
    // material and a texture.
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
  }
  if (draw->dirtyLayers & 0x2)
    UiCtlAddGrid(frame, r, (tint >> 24) ? TIP_ART_TINTED : TIP_ART, Coord2u(32, 32), 1);
  if ((draw->dirtyLayers & 0x4) && (hdr->flags & UI_TIP_CLOSE) && s_closeImgList) {
    uint32_t click = 0, track = 0;
    FrameGetNonclientElements(frame, &click, &track);
    // Image 0 is the idle box, 1 is tracked by the mouse, 2 is tracked and pressed. A press
    // dragged off the box falls back to 0, since tracking is tested first.
    uint32_t image = track != FRAME_NC_CLOSE ? 0 : click == FRAME_NC_CLOSE ? 2 : 1;
    FrameContentAddImage(frame, {r.x1 - 20, r.y1 - 20, r.x1 - 4, r.y1 - 4}, s_closeImgList, image,
                         2, nullptr);
  }
}

// The first matching flag wins, so the order is the priority: wide and dark together give the wide
// art.
uint32_t PanelArt(uint32_t flags) {
  if (flags & UI_PANEL_OVERLAY)
    return PANEL_ART_OVERLAY;
  if (flags & UI_PANEL_WIDE)
    return PANEL_ART_WIDE;
  if (flags & UI_PANEL_DARK)
    return PANEL_ART_DARK;
  if (flags & UI_PANEL_LIGHT)
    return PANEL_ART_LIGHT;
  if (flags & UI_PANEL_PLAIN)
    return PANEL_ART_PLAIN;
  return PANEL_ART;
}

}  // namespace

int32_t UiCtlTipProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      // A second class init without a shutdown would overwrite the handle and leak the first list.
      ASSERT_MSG(!s_closeImgList, "!s_closeImgList");
      s_closeImgList = UiCtlCreateImageList(0, UI_CTL_TEX_OP, 18, Coord2u(16, 16),
                                            Coord2u(64, 16), TIP_ART_CLOSE, 3);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_closeImgList);
      // Cleared so that a later class init passes its assertion and a draw cannot use the closed
      // list.
      s_closeImgList = nullptr;
      break;
    case FRAME_MSG_DRAW:
      TipDraw(hdr, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_GET_INSETS:
      // The last inset grows from 9 to 20 with a close box, because the box reaches 20 units in
      // from that edge.
      if (extra)
        *(FrameRect *)extra = {7, 9, 7, (hdr->flags & UI_TIP_CLOSE) ? 20.0f : 9.0f};
      return 1;
    case FRAME_MSG_HIT_TEST: {
      auto *rec = (const FrameHitTestRec *)param;
      // Matches the box TipDraw paints, with the far edges excluded: at width 200 it takes x from
      // 180 up to but not including 196. Elsewhere the result is left as the caller set it.
      if ((hdr->flags & UI_TIP_CLOSE) && rec && rec->result && rec->width - 20 <= rec->x &&
          rec->x < rec->width - 4 && rec->height - 20 <= rec->y && rec->y < rec->height - 4)
        *rec->result = FRAME_NC_CLOSE;
      return 1;
    }
    case FRAME_MSG_NC_ELEMENTS:
      // Only the close box depends on this state, so the fill and the frame art are kept.
      if (param && (((const FrameNcElementsMsg *)param)->changed & (1u << FRAME_NC_CLOSE)))
        FrameContentInvalidateLayers(hdr->frameId, 0x4);
      break;
    case UI_CTL_MSG_SET_TINT:
      // The tint affects both the fill and the choice of frame art, so the whole content is
      // redrawn, but only if the slot call reports nonzero.
      if (param && UiCtlSetSlotWord(hdr, *(const uint32_t *)param))
        FrameContentInvalidate(hdr->frameId);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlPanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      bool overlay = hdr->flags & UI_PANEL_OVERLAY;
      // An overlay draws on layer 9, other panels on layer 0; the dirty test, the grid and the
      // layer number must agree.
      uint32_t layer = overlay ? 9 : 0;
      if (!(draw->dirtyLayers & (1u << layer)))
        break;
      uint32_t art = PanelArt(hdr->flags);
      // The wide art blends differently from the rest.
      uint32_t texOp = (!overlay && (hdr->flags & UI_PANEL_WIDE)) ? 4 : UI_CTL_TEX_OP;
      HGrModel model = nullptr;
      FrameContentAddArtGridThirds(hdr->frameId, draw->frameRect, UiCtlArt(art).text,
                                   Coord2u(32, 32), texOp, 0, layer, &model);
      if (model && (hdr->flags & UI_PANEL_FADED)) {
        const uint32_t faded = PANEL_FADED_COLOR;
        GrModelSetColor(model, &faded);
      }
      HandleCloseSafe(model);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      // An overlay claims no insets of its own and leaves the answer to FrameDefProc.
      if (hdr->flags & UI_PANEL_OVERLAY)
        break;
      if (extra)
        *(FrameRect *)extra = (hdr->flags & UI_PANEL_WIDE) ? FrameRect{4, 9, 4, 10}
                                                           : FrameRect{6, 4, 6, 4};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
