// Shared art of the game UI.
#include "yv/ui/uiart.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t ART_FLAGS = 7;
constexpr uint32_t ART_STYLE_MINIMIZE = 0x800000;
constexpr uint32_t ART_STYLE_RESTORE = 0x1000000;

// Image lists made with the first frame of their class and closed with the
// class.
HFrameImageList s_windowButtons;
HFrameImageList s_checkImages;

// Holds a file's path for the length of one call: a temporary lives to the end of the full
// expression, so ArtPath(id).text can be an argument but must not be kept in a variable.
struct ArtPath {
  char16_t text[4];
  explicit ArtPath(uint32_t fileId) { FileIdToPath(fileId, text); }
};

// image is the size of one cell and art that of the whole file. The window buttons fit six cells
// of 21 into a width of 128 (126 used); the check art has two columns and two rows of 32 by 16, of
// which three cells are taken.
HFrameImageList CreateList(uint32_t format, uint32_t layerFlags, Coord2u image, Coord2u art,
                           uint32_t fileId, uint32_t count) {
  return FrameImageListCreateFromArt(format, ART_FLAGS, layerFlags, image, art,
                                     ArtPath(fileId).text, count);
}

// Clearing the handle lets the next class init create the list again, since it does so only when
// the handle is null.
void CloseList(HFrameImageList *list) {
  if (*list)
    HandleClose(*list);
  *list = nullptr;
}

int32_t ImageContent(const FrameMsgHdr *hdr, void *param, HFrameImageList list,
                     uint32_t image) {
  auto *request = (FrameContentRequest *)param;
  FrameContentAddImage(hdr->frameId, request->rect, list, image, request->layer, request->model);
  // 1 tells the caller that the request is answered; the class procedures return it without going
  // on to FrameDefProc.
  return 1;
}

}  // namespace

// Width 1000 gives caps that end at 384 and 616, with the middle drawn from column 0.75.
UiArtBarLayout UiArtCalcBar(float width) {
  UiArtBarLayout bar = {384, width - 384, 0.75f};
  // Two full caps no longer fit, so they meet at the centre and each shows less of the art: width
  // 600 gives 300, 300 and 300 / 384 = 0.78125. At exactly 768 the caps already touch and the
  // normal layout still holds.
  if (width - 384 < 384) {
    bar.left = bar.right = width / 2;
    bar.s = (width / 2) / 384;
  }
  return bar;
}

uint32_t UiArtAddStateBackground(uint32_t frame, const FrameRect &rect, uint32_t layer,
                                 bool selected, bool highlighted, HGrModel *model) {
  if (!selected && !highlighted)
    return 0;
  static const uint32_t FILES[] = {UI_ART_FILE_HIGHLIGHTED, UI_ART_FILE_SELECTED,
                                   UI_ART_FILE_SELECTED_HIGHLIGHTED};
  // Index into FILES: 0 highlighted only, 1 selected only, 2 both. The case of neither has
  // returned above.
  uint32_t index = selected ? (highlighted ? 2 : 1) : 0;
  FrameRect grown = {rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2};
  FrameContentAddArtGridThirds(frame, grown, ArtPath(FILES[index]).text, Coord2u(16, 16),
                               ART_FLAGS, 0, layer, model);
  return 1;
}

void UiArtAddBanner(uint32_t frame, float width, uint32_t layer) {
  // The width follows the caller; the height stays at the art's 64.
  FrameContentAddArt(frame, FrameRect{0, 0, width, 64}, ArtPath(UI_ART_FILE_BANNER).text,
                     Coord2u(256, 64), FramePoint{0, 0}, FramePoint{256, 64}, ART_FLAGS, 18,
                     layer, nullptr);
}

HGrGeoset UiArtBuildQuad(const FramePoint &size, uint32_t sets, const FramePoint *extents,
                         const FramePoint *origins) {
  // Also keeps the writes inside vertices, which has room for 8 sets.
  ASSERT(sets >= 1 && sets <= 8);
  // One bit per coordinate set from bit 8 up, plus bit 0 for the position: two sets give 0x301,
  // and one gives 0x101, the 257 that UiArtAddBarModel passes.
  uint32_t fvf = (((1u << sets) - 1) << 8) | 1;
  // Counted in floats: a position of 3 and 2 for each set, so 7 for two sets.
  uint32_t stride = 3 + 2 * sets;
  float vertices[4 * (3 + 2 * 8)];
  const float corners[4][2] = {{0, size.y}, {size.x, size.y}, {0, 0}, {size.x, 0}};
  // Runs parallel to corners. The edge at y = size.y takes offset 0, which puts an origin at the
  // quad's top left.
  const float offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (uint32_t v = 0; v < 4; ++v) {
    float *out = vertices + v * stride;
    out[0] = corners[v][0];
    out[1] = corners[v][1];
    out[2] = 0;
    for (uint32_t i = 0; i < sets; ++i) {
      // An origin of 0.5 with an extent of 0.25 runs from 0.5 to 0.75 across the quad.
      out[3 + 2 * i] = origins[i].x + offsets[v][0] * extents[i].x;
      out[4 + 2 * i] = origins[i].y + offsets[v][1] * extents[i].y;
    }
  }
  // Both triangles wind the same way, so culling treats them alike.
  static const uint16_t INDICES[6] = {0, 1, 2, 1, 3, 2};
  return GrGeosetCreate(4, fvf, vertices, 6, INDICES, 0);
}

void UiArtAddBarModel(uint32_t frame, const FramePoint &size, uint32_t layer) {
  HGrTexture texture = GrTextureLoad(ArtPath(UI_ART_FILE_BAR).text, 32);
  const uint32_t texOp = 7, texFlags = 18;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, 992, 0);

  UiArtBarLayout bar = UiArtCalcBar(size.x);
  // Only the outer edges are snapped to pixels; the inner cap edges come straight from the layout.
  float x0 = FrameSnapToPixel(0), x1 = FrameSnapToPixel(size.x);
  float top = FrameSnapToPixel(size.y - 128), bottom = FrameSnapToPixel(size.y);
  const float vTop = 1.0f / 256, vBottom = 255.0f / 256;
  // Bottom and top vertices alternate, in four columns. At width 1000, u climbs from near 0 to
  // 0.75 over the left cap, stays at 0.75 across the middle and falls back to 0 at the right end,
  // which mirrors the cap.
  const float vertices[8][5] = {
      {x0, bottom, 0, 1.0f / 1024, vTop},        {x0, top, 0, 1.0f / 1024, vBottom},
      {bar.left, bottom, 0, bar.s, vTop},        {bar.left, top, 0, bar.s, vBottom},
      {bar.right, bottom, 0, bar.s, vTop},       {bar.right, top, 0, bar.s, vBottom},
      {x1, bottom, 0, 0, vTop},                  {x1, top, 0, 0, vBottom},
  };
  // Six indices a quad: left cap on vertices 0 to 3, middle on 2 to 5, right cap on 4 to 7. In a
  // narrow bar the middle quad has no width.
  static const uint16_t INDICES[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
  HGrGeoset geoset = GrGeosetCreate(8, 257, vertices, 18, INDICES, 0);
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  // The vertices are already in frame coordinates, so a transform left over from earlier drawing
  // must not reach GrModelSetTransform.
  GrTransformLoadIdentity(2);
  GrModelSetTransform(model, 0);
  FrameContentAddModels(frame, 1, &model, layer);
  // The frame has been given the model by now; these calls give up the handles created here.
  HandleCloseSafe(model);
  HandleCloseSafe(geoset);
  HandleCloseSafe(material);
  HandleCloseSafe(texture);
}

int32_t UiArtPanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // Bit 0 stands for layer 0, the one the panel draws on; when it is not dirty the art is not
      // added again.
      if (draw->dirtyLayers & 1)
        FrameContentAddArtGridThirds(hdr->frameId, draw->clientRect,
                                     ArtPath(UI_ART_FILE_PANEL).text, Coord2u(128, 128),
                                     ART_FLAGS, 0, 0, nullptr);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      // The query is answered with 1 even when the caller passes no rectangle to fill.
      if (extra)
        *(FrameRect *)extra = {8, 14, 16, 10};
      return 1;
    case 21:
      return 0;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiArtCheckProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      if (!s_checkImages)
        s_checkImages = CreateList(19, 0, Coord2u(32, 16), Coord2u(64, 32), UI_ART_FILE_CHECK, 3);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      CloseList(&s_checkImages);
      break;
    case FRAME_MSG_CONTENT_REQUEST:
      if (((FrameContentRequest *)param)->kind == 0) {
        uint32_t frame = hdr->frameId;
        // Disabled is tested first, so a disabled box shows image 2 even while it is checked or
        // under the mouse.
        uint32_t image = !FrameIsEnabled(frame) ? 2
                         : (FrameIsMouseOver(frame) || CtlBtnIsChecked(frame) ||
                            CtlBtnIsPushed(frame))
                             ? 1
                             : 0;
        return ImageContent(hdr, param, s_checkImages, image);
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *measure = (FrameMeasureRec *)param; measure && measure->desired)
        *measure->desired = {32, 16};
      return 1;
    case FRAME_MSG_GET_INSETS:
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiArtMarkerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW) {
    auto *draw = (const FrameDrawRec *)param;
    if (draw->dirtyLayers & 1) {
      float x0 = draw->clientRect.x0, y1 = draw->clientRect.y1;
      // A 16 by 16 box just outside the client's left edge that reaches 4 past y1: with x0 = 100
      // and y1 = 50 it covers 84 to 100 and 38 to 54.
      FrameContentAddArt(hdr->frameId, FrameRect{x0 - 16, y1 - 12, x0, y1 + 4},
                         ArtPath(UI_ART_FILE_MARKER).text, Coord2u(16, 16), FramePoint{0, 0},
                         FramePoint{16, 16}, 4, 0, 0, nullptr);
    }
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiWindowButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Naming the button procedure as the base class gives these frames the pushed state that is
    // read below.
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlBtnProc;
      break;
    case FRAME_MSG_CLASS_INIT:
      if (!s_windowButtons)
        s_windowButtons = CreateList(17, 18, Coord2u(21, 21), Coord2u(128, 32),
                                     UI_ART_FILE_WINDOW_BUTTONS, 6);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      CloseList(&s_windowButtons);
      break;
    case FRAME_MSG_CONTENT_REQUEST:
      if (((FrameContentRequest *)param)->kind == 0) {
        // The images come in pairs, normal then pushed: 0 and 1 exit, 2 and 3 restore, 4 and 5
        // minimise. This picks the pushed one, and the step below goes back by one when the button
        // is up. Minimise wins if both style bits are set.
        uint32_t image = (hdr->style & ART_STYLE_MINIMIZE)  ? 5
                         : (hdr->style & ART_STYLE_RESTORE) ? 3
                                                            : 1;
        if (!CtlBtnIsPushed(hdr->frameId))
          --image;
        return ImageContent(hdr, param, s_windowButtons, image);
      }
      break;
    case FRAME_MSG_GET_INSETS:
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
