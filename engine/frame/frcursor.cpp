// Cursors: the system cursor shapes, per-frame art, the show counter and
// the drag frame. The art in use goes to the device as a hardware cursor
// whenever it changed, right before the frame tree is drawn; a device
// without a hardware cursor gets a quad drawn over everything instead.
#include "engine/frame/frcursor.h"

#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcursor_internal.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frplace_internal.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"

namespace {

constexpr uint32_t CURSOR_SIZE = 32;
constexpr uint32_t CURSOR_TEXTURE_FLAGS = 0x44;
constexpr uint32_t CAPS_HARDWARE_CURSOR = 0x40;
// The software cursor's material: one blended layer, drawn after the UI.
constexpr uint32_t CURSOR_TEX_OP = 7;
constexpr uint32_t CURSOR_LAYER_FLAGS = 0x12;
constexpr uint32_t CURSOR_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t CURSOR_SORT_ORDER = 11;

struct CursorArt {
  int32_t hotspot[2] = {0, 0};
  HGrTexture texture = nullptr;    // the art's own reference
  HGrMaterial material = nullptr;  // software cursor only, made on first use
  bool dirty = true;               // the device (or the model) must be given it again
};

struct CachedTexture {
  char16_t *name;
  HGrTexture texture;
};

HGrDevice s_device;
CursorArt s_sysArt[FRAME_CURSORS];
uint32_t s_sysCursor;
CursorArt *s_activeArt;
uint32_t s_owner;  // the frame whose art is in use; 0 for the system cursor
int32_t s_showCounter;
FramePoint s_mouse;  // normalized
uint32_t s_dragFrame;
FramePoint s_grabOffset;
TArray<CachedTexture> s_textureCache{8};
HGrModel s_swCursorModel;  // null with a hardware cursor
float s_swCursorUnit;      // the pixel size it was built for

// The usual arrow: tip at the top-left pixel, 21 rows high, a one-pixel
// black outline filled white.
bool InArrow(int32_t row, int32_t col) {
  if (row < 0 || col < 0 || row > 20)
    return false;
  if (row <= 14)
    return col <= row;
  int32_t shift = (row - 15) / 2;
  return col >= 4 + shift && col <= 7 + shift;
}

// DXT1 with colour 0 black and colour 1 white in every block: index 0
// black, 1 white, 3 transparent.
void BuildArrow(uint8_t bits[CURSOR_SIZE / 4 * CURSOR_SIZE / 4 * 8]) {
  uint8_t *block = bits;
  for (int32_t by = 0; by < (int32_t)CURSOR_SIZE / 4; ++by) {
    for (int32_t bx = 0; bx < (int32_t)CURSOR_SIZE / 4; ++bx, block += 8) {
      block[0] = block[1] = 0x00;  // colour 0: black
      block[2] = block[3] = 0xFF;  // colour 1: white
      for (int32_t y = 0; y < 4; ++y) {
        uint8_t rowBits = 0;
        for (int32_t x = 0; x < 4; ++x) {
          int32_t row = by * 4 + y, col = bx * 4 + x;
          uint32_t index = 3;
          if (InArrow(row, col)) {
            bool edge = !InArrow(row - 1, col) || !InArrow(row + 1, col) ||
                        !InArrow(row, col - 1) || !InArrow(row, col + 1);
            index = edge ? 0 : 1;
          }
          rowBits |= (uint8_t)(index << (2 * x));
        }
        block[4 + y] = rowBits;
      }
    }
  }
}

HGrTexture NewArrowTexture() {
  uint8_t bits[CURSOR_SIZE / 4 * CURSOR_SIZE / 4 * 8];
  BuildArrow(bits);
  void *levels[1] = {bits};
  return GrTextureCreate(levels, GR_FORMAT_DXT1, Coord2u(CURSOR_SIZE, CURSOR_SIZE), 1,
                         GR_TEXTURE_CURSOR);
}

void SetTexture(CursorArt *art, HGrTexture texture) {
  HGrTexture old = art->texture;
  art->texture = texture ? (HGrTexture)HandleDuplicate(texture) : nullptr;
  HandleCloseSafe(old);
  // The material holds the old texture: made again when next bound.
  HandleCloseSafe(art->material);
  art->material = nullptr;
  art->dirty = true;
}

void CopyArt(CursorArt *to, const CursorArt &from) {
  to->hotspot[0] = from.hotspot[0];
  to->hotspot[1] = from.hotspot[1];
  SetTexture(to, from.texture);
}

// A cursor file's texture, loaded once per case-insensitive name.
HGrTexture LoadCursorTexture(const char16_t *filename) {
  for (uint32_t i = 0; i < s_textureCache.Count(); ++i) {
    if (!StrCmpI(s_textureCache[i].name, filename))
      return s_textureCache[i].texture;
  }
  CachedTexture entry = {StrDup(filename), GrTextureLoad(filename, CURSOR_TEXTURE_FLAGS)};
  s_textureCache.Add(entry);
  return entry.texture;
}

void Activate(CursorArt *art) {
  ASSERT(art);
  if (art == s_activeArt)
    return;
  s_activeArt = art;
  art->dirty = true;
}

void HideHardware() {
  if (s_device)
    GrDeviceSetCursor(s_device, nullptr, nullptr);
}

CursorArt *FrameArt(Frame *frame) {
  return (CursorArt *)frame->cursor;
}

CursorArt *NeedFrameArt(Frame *frame) {
  CursorArt *art = FrameArt(frame);
  if (!art) {
    art = new (MEM_ALLOC(sizeof(CursorArt), 0)) CursorArt;
    frame->cursor = art;
    CopyArt(art, s_sysArt[0]);
  }
  return art;
}

// A frame whose cursor is in use and that just got art shows it.
void ShowIfOwner(Frame *frame, bool hadArt) {
  if (s_owner == frame->msg.m_frameId && !hadArt)
    Activate(FrameArt(frame));
  else if (s_activeArt == FrameArt(frame))
    s_activeArt->dirty = true;
}

Frame *Need(uint32_t frame) {
  if (!frame)
    ASSERT_ALWAYS("frameId");
  return FrameFromId(frame);
}

void PlaceDragFrame() {
  if (!s_dragFrame || !CMsg::Validate(s_dragFrame))
    return;
  FramePoint screen;
  FrameGetScreenSize(&screen);
  FrameMove(s_dragFrame, {s_mouse.x * screen.x - s_grabOffset.x,
                          s_mouse.y * screen.y - s_grabOffset.y});
}

// ---- Software cursor -------------------------------------------------------------

HGrMaterial MaterialOf(CursorArt *art) {
  ASSERT_MSG(art->texture, "texture");
  if (!art->material) {
    art->material = GrMaterialCreate(1, &art->texture, &CURSOR_TEX_OP, &CURSOR_LAYER_FLAGS, nullptr,
                                     nullptr, CURSOR_MATERIAL_FLAGS, CURSOR_SORT_ORDER);
  }
  return art->material;
}

// The model is a 32 x 32 pixel quad whose origin is the hot spot's centre;
// the view puts that origin on the mouse.
void BindSoftwareArt(CursorArt *art) {
  ASSERT_MSG(s_swCursorModel, "s_swCursorModel");
  GrModelSetMaterial(s_swCursorModel, MaterialOf(art));
  float size = CURSOR_SIZE * FrameGetPixelSize();
  float offset[3] = {-((float)art->hotspot[0] / CURSOR_SIZE + 1.0f / 64) * size,
                     -size * (1 - (float)art->hotspot[1] / CURSOR_SIZE - 1.0f / 64), 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
  GrModelSetTransform(s_swCursorModel, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  art->dirty = false;
}

void PlaceSoftwareModel() {
  if (!s_swCursorModel)
    return;
  FramePoint screen;
  FrameGetScreenSize(&screen);
  float at[3] = {s_mouse.x * screen.x, s_mouse.y * screen.y, 0};
  GrTransformPush(GR_TRANSFORM_PROJECTION);
  GrTransformPush(GR_TRANSFORM_VIEW);
  FramePlacementSetClippedTransform(FrameGetRoot());
  GrTransformTranslate(GR_TRANSFORM_VIEW, at);
  GrModelSetView(s_swCursorModel);
  GrTransformPop(GR_TRANSFORM_VIEW, 1);
  GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// A new quad for the current pixel size, bound to the active art.
void BuildSoftwareModel() {
  HandleCloseSafe(s_swCursorModel);
  s_swCursorModel = nullptr;
  s_swCursorUnit = FrameGetPixelSize();
  float size = CURSOR_SIZE * s_swCursorUnit;
  CursorArt *art = s_activeArt;
  ASSERT_MSG(art, "s_activeArt");
  s_swCursorModel = FrameModelCreateQuad({0, 0, size, size}, {0, 0}, {1, 1}, MaterialOf(art));
  if (!s_swCursorModel)
    return;
  BindSoftwareArt(art);
  PlaceSoftwareModel();
}

bool HasHardwareCursor(HGrDevice device) {
  uint32_t caps = 0;
  if (!GrDeviceEnumAdapter(GrDeviceGetInterface(device), 0, 0, nullptr, &caps, nullptr))
    return true;  // nothing known: leave the cursor to the device
  return (caps & CAPS_HARDWARE_CURSOR) != 0;
}

}  // namespace

// ---- Frame system hooks ----------------------------------------------------------

void FrameCursorInit(HGrDevice device) {
  s_device = device;
  HGrTexture arrow = NewArrowTexture();
  for (CursorArt &art : s_sysArt) {
    art.hotspot[0] = art.hotspot[1] = 0;
    SetTexture(&art, arrow);
  }
  HandleCloseSafe(arrow);
  s_sysCursor = 0;
  s_owner = 0;
  s_showCounter = 0;
  s_mouse = {0, 0};
  s_activeArt = &s_sysArt[0];
  s_activeArt->dirty = true;
  if (device && !HasHardwareCursor(device)) {
    BuildSoftwareModel();
    HideHardware();
  }
}

void FrameCursorShutdown() {
  HandleCloseSafe(s_swCursorModel);
  s_swCursorModel = nullptr;
  for (CursorArt &art : s_sysArt)
    SetTexture(&art, nullptr);
  for (uint32_t i = 0; i < s_textureCache.Count(); ++i) {
    MemFree(s_textureCache[i].name);
    HandleCloseSafe(s_textureCache[i].texture);
  }
  s_textureCache.Clear();
  s_activeArt = nullptr;
  s_owner = 0;
  s_dragFrame = 0;
  s_device = nullptr;
}

void FrameCursorUpdate() {
  // New screen units (a new view size or UI scale): a quad of the new size.
  if (s_swCursorModel && s_activeArt && FrameGetPixelSize() != s_swCursorUnit)
    BuildSoftwareModel();
  if (!s_activeArt || s_showCounter < 0 || !s_activeArt->dirty)
    return;
  if (s_swCursorModel) {
    BindSoftwareArt(s_activeArt);
    return;
  }
  ASSERT_MSG(s_activeArt->texture, "m_texture");
  if (s_device)
    GrDeviceSetCursor(s_device, s_activeArt->texture, s_activeArt->hotspot);
  s_activeArt->dirty = false;
}

void FrameCursorDraw(HGrDevice device) {
  if (s_swCursorModel && s_showCounter >= 0 && device)
    GrDeviceDrawModels(device, 1, &s_swCursorModel, 0);
}

HGrModel FrameCursorGetSoftwareModel() {
  return s_swCursorModel;
}

void FrameCursorOnMouseMove(float x, float y) {
  s_mouse = {x, y};
  PlaceSoftwareModel();
  PlaceDragFrame();
}

void FrameCursorOnDestroy(Frame *frame) {
  uint32_t id = frame->msg.m_frameId;
  if (id && id == s_dragFrame) {
    s_dragFrame = 0;
    FrameDragSetFrame(0);
  }
  CursorArt *art = FrameArt(frame);
  if (s_owner == id) {
    s_owner = 0;
    if (s_activeArt == art && art)
      Activate(&s_sysArt[s_sysCursor]);
  }
  if (art) {
    ASSERT(s_activeArt != art);
    SetTexture(art, nullptr);
    art->~CursorArt();
    MemFree(art);
    frame->cursor = nullptr;
  }
}

bool FrameIsDragFrame(const Frame *frame) {
  return frame && s_dragFrame && frame->msg.m_frameId == s_dragFrame;
}

// ---- System cursors --------------------------------------------------------------

void FrameSelectSysCursor(uint32_t cursor) {
  ASSERT_MSG(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
  s_sysCursor = cursor;
  if (!s_owner && s_activeArt)
    Activate(&s_sysArt[cursor]);
}

void FrameCursorSetSystem(uint32_t cursor) {
  FrameSelectSysCursor(cursor);
}

uint32_t FrameGetSysCursor() {
  return s_sysCursor;
}

void FrameSetSysCursorArt(uint32_t cursor, const char16_t *filename, const int32_t hotspot[2]) {
  ASSERT_MSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
  ASSERT_MSG(filename, "filename");
  CursorArt *art = &s_sysArt[cursor];
  SetTexture(art, LoadCursorTexture(filename));
  art->hotspot[0] = hotspot ? hotspot[0] : 0;
  art->hotspot[1] = hotspot ? hotspot[1] : 0;
}

// ---- Per-frame art ---------------------------------------------------------------

void FrameSetCursor(uint32_t frame, uint32_t cursor) {
  ASSERT_MSG(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
  Frame *record = Need(frame);
  bool hadArt = FrameArt(record) != nullptr;
  CopyArt(NeedFrameArt(record), s_sysArt[cursor]);
  ShowIfOwner(record, hadArt);
}

void FrameSetCursorArt(uint32_t frame, const char16_t *filename, const int32_t hotspot[2]) {
  ASSERT_MSG(filename, "filename");
  Frame *record = Need(frame);
  CursorArt *art = NeedFrameArt(record);
  SetTexture(art, LoadCursorTexture(filename));
  art->hotspot[0] = hotspot ? hotspot[0] : 0;
  art->hotspot[1] = hotspot ? hotspot[1] : 0;
  // In use at once, under the mouse or not, until the mouse layer
  // activates another.
  s_owner = frame;
  Activate(art);
}

void FrameSetCursorImage(uint32_t frame, const char16_t *filename) {
  ASSERT_MSG(filename, "filename");
  Frame *record = Need(frame);
  bool hadArt = FrameArt(record) != nullptr;
  SetTexture(NeedFrameArt(record), LoadCursorTexture(filename));
  ShowIfOwner(record, hadArt);
}

void FrameSetCursorTexture(uint32_t frame, HGrTexture texture) {
  ASSERT_MSG(texture, "texture");
  Frame *record = Need(frame);
  bool hadArt = FrameArt(record) != nullptr;
  SetTexture(NeedFrameArt(record), texture);
  ShowIfOwner(record, hadArt);
}

void FrameClearCursor(uint32_t frame) {
  Frame *record = Need(frame);
  CursorArt *art = FrameArt(record);
  if (!art)
    return;
  if (s_activeArt == art)
    Activate(&s_sysArt[0]);
  SetTexture(art, nullptr);
  art->~CursorArt();
  MemFree(art);
  record->cursor = nullptr;
}

void FrameActivateCursor(uint32_t frame) {
  if (!s_activeArt)
    return;
  if (!frame) {
    s_owner = 0;
    Activate(&s_sysArt[s_sysCursor]);
    return;
  }
  Frame *record = Need(frame);
  s_owner = frame;
  CursorArt *art = FrameArt(record);
  Activate(art ? art : &s_sysArt[0]);
}

// ---- Showing ---------------------------------------------------------------------

void FrameShowCursor(bool show) {
  bool wasShown = s_showCounter >= 0;
  s_showCounter += show ? 1 : -1;
  bool shown = s_showCounter >= 0;
  if (shown == wasShown || s_swCursorModel)
    return;
  if (shown) {
    if (s_activeArt)
      s_activeArt->dirty = true;
  } else {
    HideHardware();
  }
}

bool FrameIsCursorShown() {
  return s_showCounter >= 0;
}

// ---- Drag frame ------------------------------------------------------------------

uint32_t FrameCreateDragFrame(uint32_t style, FrameProc proc, void *createParam,
                              const FramePoint &size, const FramePoint &grabOffset) {
  ASSERT_MSG(proc && !s_dragFrame, "frameProc && !s_dragFrame");
  uint32_t frame = FrameCreate(0, style | FRAME_STYLE_POPUP, -2, proc, createParam, nullptr);
  if (!frame)
    return 0;
  s_dragFrame = frame;
  s_grabOffset = grabOffset;
  FrameDragSetFrame(frame);
  // Never hit: the mouse sees what lies under the dragged image.
  FrameFromId(frame)->mouse.m_flags = 0;
  FramePoint screen;
  FrameGetScreenSize(&screen);
  FrameSetRect(frame, {s_mouse.x * screen.x - grabOffset.x, s_mouse.y * screen.y - grabOffset.y},
               size);
  return frame;
}

void FrameDestroyDragFrame() {
  uint32_t frame = s_dragFrame;
  if (!frame)
    return;
  s_dragFrame = 0;
  FrameDragSetFrame(0);
  if (CMsg::Validate(frame))
    FrameClose(frame);
}

uint32_t FrameGetDragFrame() {
  return s_dragFrame;
}
