// The colour pick's frame procedures: the palette and its swatches.
#include <algorithm>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/img/imgfmt.h"
#include "yv/const/programmer/programmer.h"
#include "yv/const/tool/constitemcolor.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctlcolorpick.h"
#include "yv/ui/game/controls/gmctlcolorpick_internal.h"

namespace {

enum : uint32_t {
  ART_SWATCH_FRAMES = 175123,
  SWATCH_FRAMES = 4,
  IMAGE_FORMAT = GR_FORMAT_DXT3,
  IMAGE_TEX_OP = 7,
  IMAGE_LAYER_FLAGS = 402,
  FRAME_IMAGE_REST = 0,
  FRAME_IMAGE_LIT = 2,
  FRAME_IMAGE_BASE = 3,
  SWATCH_STYLE = CTL_BTN_STYLE_CLICK_ON_PRESS | CTL_BTN_STYLE_NO_CHECK_AREA | CTL_BTN_STYLE_RADIO,
  NO_SELECTION = 0xFFFFFFFF,
  CONTENT_LAYER = 1,
};
enum : int32_t { CHILD_HIGHLIGHT = 0 };
constexpr uint32_t SWATCH_SIZE = 32;

// The swatch frames, while the class is up.
HFrameImageList s_frameList;

// ---- The palette -------------------------------------------------------------------

struct ColorPick {
  uint32_t m_frameId = 0;
  // May hold an index past the count, which means that no swatch is checked. Code that turns it
  // into a swatch compares it with the count first.
  uint32_t m_selected = NO_SELECTION;
  uint32_t m_colorCount = 0;
  // Owned by the palette and closed when it is destroyed. Image i belongs to swatch i; the
  // swatches only borrow the list.
  HFrameImageList m_colorList = nullptr;
  bool m_guildColors = false;
  bool m_firstBlank = false;
  uint32_t m_rows = 1;
};

// The child code is the colour's index. The result can be 0 when there is no such child, so
// callers test it.
uint32_t Swatch(const ColorPick *p, uint32_t index) {
  return FrameGetChild(p->m_frameId, (int32_t)index);
}

// The same packed number means different things in the two modes, so the flag fixed at creation
// picks the decoder. Both fill the same set of adjustment floats.
void Adjustment(const ColorPick *p, uint32_t color, float adjust[COLOR_ADJUST_FLOATS]) {
  if (p->m_guildColors)
    ConstColorGetGuildColorPacked(color, adjust);
  else
    ConstItemColorDecode(color, ITEM_FLAG_DYED, 0, adjust);
}

// Each colour's image is the base swatch tinted by the colour's
// adjustment; checks change without notifications.
void BuildColors(ColorPick *p, const uint32_t *colors, uint32_t selected) {
  // Without either list there is nothing to tint or to draw into. Nothing changes then, the stored
  // selection included.
  if (!s_frameList || !p->m_colorList)
    return;
  const Coord2u dims(SWATCH_SIZE, SWATCH_SIZE);
  const uint32_t flags = GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION |
                         GR_TEXTURE_SINGLE_LEVEL;
  // The base is kept untinted and copied afresh for each colour, because the adjustment changes a
  // texture in place and tints would otherwise pile up.
  HGrTexture base = GrTextureCreateModifiable(IMAGE_FORMAT, dims, 0, flags);
  FramePoint texDims = {}, texPos = {};
  HGrTexture frame =
      FrameImageListCreateImageTexture(s_frameList, FRAME_IMAGE_BASE, &texDims, &texPos);
  // The image sits at the corner of a texture of its own size.
  GrTextureBltAll(base, Coord2u(0, 0), frame, 0);
  HandleCloseSafe(frame);
  // Unchecks the old swatch before the loop checks the new one. If both are the same, the loop
  // checks it again.
  if (p->m_selected < p->m_colorCount)
    if (uint32_t old = Swatch(p, p->m_selected))
      CtlBtnSetChecked(old, false);
  for (uint32_t i = 0; i < p->m_colorCount; ++i) {
    HGrTexture copy = GrTextureCreateModifiable(IMAGE_FORMAT, dims, 0, flags);
    GrTextureBltAll(copy, Coord2u(0, 0), base, 0);
    float a[COLOR_ADJUST_FLOATS];
    // A null colour array is allowed and gives every swatch the adjustment of colour 0.
    Adjustment(p, colors ? colors[i] : 0, a);
    GrTextureAdjustColor(copy, a[0], a[1], a[2], a[3], a[4]);
    FrameImageListBlitImage(p->m_colorList, i, copy, Coord2u(0, 0), 0, 0);
    HandleCloseSafe(copy);
    if (uint32_t swatch = Swatch(p, i)) {
      // Binding again on each rebuild also makes the swatch redraw. A blank first swatch still
      // gets its image, which keeps image and swatch indices equal; it is just not drawn.
      GmCtlColorSwatchBind bind = {s_frameList, i, p->m_colorList, i == 0 && p->m_firstBlank};
      FrameSendMessage(swatch, GM_CTL_COLOR_SWATCH_MSG_BIND, &bind, nullptr);
      if (i == selected)
        CtlBtnSetChecked(swatch, true);
    }
  }
  HandleCloseSafe(base);
  // Stored as given, even past the count; in that case the loop has checked no swatch.
  p->m_selected = selected;
}

// Allocates the images and creates the swatches before colouring them, since BuildColors blits
// into image i and finds swatch i by its child code. With no create record the palette stays
// empty.
void Create(ColorPick *p, const GmCtlColorPickCreate *create) {
  ASSERT_MSG(create, "msg.createParam");
  if (!create)
    return;
  p->m_colorCount = create->count;
  p->m_guildColors = create->guildColors;
  p->m_firstBlank = create->firstBlank;
  p->m_rows = std::max(create->rows, 1u);
  p->m_colorList = FrameImageListCreate(IMAGE_FORMAT, IMAGE_TEX_OP, IMAGE_LAYER_FLAGS,
                                        Coord2u(SWATCH_SIZE, SWATCH_SIZE), 0);
  for (uint32_t i = 0; i < p->m_colorCount; ++i) {
    FrameImageListAllocImage(p->m_colorList);
    FrameCreate(p->m_frameId, SWATCH_STYLE, (int32_t)i, GmCtlColorPickSwatchProc, nullptr,
                nullptr);
  }
  BuildColors(p, create->colors, create->selected);
}

// Written as negated comparisons so that NaN is turned away along with zero and negative sizes.
// The swatches then keep their previous rectangles.
void Layout(const ColorPick *p, float width, float height) {
  if (!(width > 0) || !(height > 0))
    return;
  for (uint32_t i = 0; i < p->m_colorCount; ++i) {
    if (uint32_t swatch = Swatch(p, i)) {
      const GmCtlSwatchCell cell = GmCtlColorPickCell(p->m_colorCount, p->m_rows, width, height, i);
      FrameSetRect(swatch, {cell.x, cell.y}, {cell.size, cell.size});
    }
  }
}

// ---- The swatch --------------------------------------------------------------------

struct SwatchRec {
  uint32_t m_frameId = 0;
  // Null until the palette binds the swatch; drawing checks both lists. They are borrowed, so
  // destroying a swatch does not close them.
  HFrameImageList m_frameList = nullptr;
  uint32_t m_imageIndex = 0;
  HFrameImageList m_colorList = nullptr;
  bool m_blank = false;
  // Starts at its target with no velocity, so a new swatch does not animate until it is lit.
  GmCtlSwatchSpring m_spring = {GM_CTL_SWATCH_SCALE_REST, GM_CTL_SWATCH_SCALE_REST, 0};
};

// Draws the swatch and also picks the spring's next target from the button's state. The tick moves
// the spring and marks the layer dirty, which brings the next draw; the two together make the
// animation run.
void DrawSwatch(SwatchRec *s, const FrameDrawRec *draw) {
  if (!draw || !(draw->dirtyLayers & (1u << CONTENT_LAYER)))
    return;
  const uint32_t f = s->m_frameId;
  // Checked or held down shows the highlight as well. Hover or focus alone only lights the swatch,
  // with the bright frame and the larger scale.
  const bool down = CtlBtnIsChecked(f) || CtlBtnIsPushed(f);
  const bool lit = down || FrameIsMouseOver(f) || FrameHasFocus(f);
  if (uint32_t highlight = FrameGetChild(f, CHILD_HIGHLIGHT))
    FrameShow(highlight, down);
  s->m_spring.target = lit ? GM_CTL_SWATCH_SCALE_LIT : GM_CTL_SWATCH_SCALE_REST;
  FrameSetZOrder(f, lit ? 1 : 0);
  const FrameRect &r = draw->frameRect;
  // Scales about the centre of the cell: at rest a 40 wide cell draws 34 wide, with 3 left free on
  // each side.
  const float w = (r.x1 - r.x0) * s->m_spring.current, h = (r.y1 - r.y0) * s->m_spring.current;
  const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  const FrameRect drawn = {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
  if (s->m_frameList)
    FrameContentAddImage(f, drawn, s->m_frameList, lit ? FRAME_IMAGE_LIT : FRAME_IMAGE_REST,
                         CONTENT_LAYER, nullptr);
  if (!s->m_blank && s->m_colorList)
    FrameContentAddImage(f, drawn, s->m_colorList, s->m_imageIndex, CONTENT_LAYER, nullptr);
}

}  // namespace

// The first switch takes the messages that set up or tear down the class or the record; the rest
// need an existing record and go to the default procedure without one.
int32_t GmCtlColorPickProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(ART_SWATCH_FRAMES, path);
      // The art is one strip of four 32 x 32 images, 128 x 32 in all. Every palette shares the
      // list.
      s_frameList = FrameImageListCreateFromArt(IMAGE_FORMAT, IMAGE_TEX_OP, IMAGE_LAYER_FLAGS,
                                                Coord2u(SWATCH_SIZE, SWATCH_SIZE),
                                                Coord2u(SWATCH_SIZE * SWATCH_FRAMES, SWATCH_SIZE),
                                                path, SWATCH_FRAMES);
      break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_frameList);
      // BuildColors tests this handle, so it must not keep its old value after the close.
      s_frameList = nullptr;
      break;
    case FRAME_MSG_CREATE:
      if (ColorPick *p = CtlRecordCreate<ColorPick>(hdr)) {
        p->m_frameId = hdr->frameId;
        // The param points to the pointer to the create record. Either may be null, and Create
        // handles that.
        Create(p, (const GmCtlColorPickCreate *)(param ? *(void **)param : nullptr));
      }
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      // Closes only the palette's own colour list; the frame list stays until the class shuts
      // down.
      CtlRecordDestroy<ColorPick>(hdr, [](ColorPick *p) { HandleCloseSafe(p->m_colorList); });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  ColorPick *p = CtlRecordGet<ColorPick>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        Layout(p, rec->clientWidth, rec->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Checks that the code is not negative before the unsigned comparison and ignores children
      // that are not swatches.
      if (n && n->notifyId == CTL_BTN_NOTIFY_CLICK && n->childCode >= 0 &&
          (uint32_t)n->childCode < p->m_colorCount) {
        // Stored before the parent is told, so a parent that asks for the selection while handling
        // the notification gets the new index.
        p->m_selected = (uint32_t)n->childCode;
        FrameNotifyParent(p->m_frameId, GM_CTL_COLOR_PICK_NOTIFY_PICKED,
                          (void *)(uintptr_t)p->m_selected, nullptr);
        return 1;
      }
      break;
    }
    case GM_CTL_COLOR_PICK_MSG_GET_SELECTED:
      // The index is the return value itself; no selection, 0xFFFFFFFF, comes back as -1.
      return (int32_t)p->m_selected;
    case GM_CTL_COLOR_PICK_MSG_SELECT: {
      const uint32_t index = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(index < p->m_colorCount, "colorIndex < m_colorCount");
      if (index >= p->m_colorCount)
        return 0;
      if (uint32_t swatch = Swatch(p, index))
        CtlBtnClick(swatch);
      // Set here as well, so the index is stored whatever the click leads to, even when the swatch
      // frame is missing.
      p->m_selected = index;
      return 1;
    }
    case GM_CTL_COLOR_PICK_MSG_SET_COLORS: {
      auto *colors = (const GmCtlColorPickColors *)param;
      ASSERT_MSG(colors, "data");
      // The number of swatches is fixed at creation, so the new array is read for that many
      // entries.
      if (colors)
        BuildColors(p, colors->colors, colors->selected);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Built on the button class, which supplies the checked and pushed state that drawing reads. This
// procedure adds the record, the highlight child and the drawing.
int32_t GmCtlColorPickSwatchProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlBtnProc);
    // The button's own label and insets are not drawn.
    case FRAME_MSG_CONTENT_REQUEST:
    case FRAME_MSG_GET_INSETS:
      return 0;
    case FRAME_MSG_CREATE:
      if (SwatchRec *s = CtlRecordCreate<SwatchRec>(hdr)) {
        s->m_frameId = hdr->frameId;
        if (uint32_t highlight = FrameCreate(hdr->frameId, 0, CHILD_HIGHLIGHT,
                                             UiCtlAnimSelectionProc, nullptr, nullptr)) {
          FrameSetZOrder(highlight, 2);
          // Leaves the highlight without mouse flags, so that it does not take hover and clicks
          // from the swatch beneath it.
          FrameSetMouseFlags(highlight, 0, ~0u);
          FrameShow(highlight, false);
        }
        // Ticks have to be asked for; without them the spring would never move.
        FrameRegisterMessage(hdr->frameId, FRAME_MSG_TICK);
      }
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SwatchRec>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  SwatchRec *s = CtlRecordGet<SwatchRec>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      DrawSwatch(s, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      // The highlight covers the swatch's whole client area and does not follow the spring's
      // scale.
      if (auto *rec = (const FrameLayoutRec *)param)
        if (uint32_t highlight = FrameGetChild(s->m_frameId, CHILD_HIGHLIGHT))
          FrameSetRect(highlight, {0, 0}, {rec->clientWidth, rec->clientHeight});
      break;
    case FRAME_MSG_TICK:
      if (auto *tick = (const FrameTickRec *)param) {
        GmCtlColorPickSpringStep(&s->m_spring, tick->smoothed);
        // Done on every tick, even with the spring at rest, because a change of hover, focus or
        // check is only noticed while drawing.
        FrameContentInvalidateLayers(s->m_frameId, 1u << CONTENT_LAYER);
      }
      break;
    case GM_CTL_COLOR_SWATCH_MSG_BIND:
      // Arrives at creation and again whenever the palette's colours change. Only the handles are
      // kept, and the redraw shows the new image without waiting for a tick.
      if (auto *bind = (const GmCtlColorSwatchBind *)param) {
        s->m_frameList = bind->frameList;
        s->m_imageIndex = bind->imageIndex;
        s->m_colorList = bind->colorList;
        s->m_blank = bind->blank;
        FrameContentInvalidateLayers(s->m_frameId, 1u << CONTENT_LAYER);
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
