// The arithmetic and art the bars share.
#include "yv/ui/controls/uibar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frimglist.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/controls/uibar_internal.h"

// Goes up once per UiBarLoadFillSources call and down once per UiBarCloseFillSources call, however
// many sources each handles.
uint32_t g_uiBarClassArt;

namespace {

constexpr uint32_t ARROW_ART = 31522;
constexpr uint32_t FILL_FVF = 0x101;  // position and one texture-coordinate set
constexpr uint32_t FILL_RENDER_LAYER = 6;
constexpr uint32_t NO_SKIN_FILLED = 0xFFFF00FF, NO_SKIN_EMPTY = 0xFF800080;

// Exists while sm_referenceCount is above zero; UiBarAddArrows draws nothing without it.
HFrameImageList sm_rateArrowImageList;
uint32_t sm_referenceCount;

// Halves go up for either sign: 2.5 becomes 3 and -2.5 becomes -2.
float RoundNearest(float x) {
  return std::floor(x + 0.5f);
}

}  // namespace

// Callers use it as a temporary inside a call's arguments, so text lives until that full
// expression ends and must not be kept longer.
UiBarArtPath::UiBarArtPath(uint32_t fileId) {
  FileIdToPath(fileId, text);
}

// c is the share of the fade already elapsed. With T = 0.5 and t = 0.125, c is 0.75 and the result
// 0.84375. The curve is meant for t from 0 to T; UiBarBlendColor sorts out other times before
// calling.
float UiBarEase(float t, float T) {
  if (T <= 0)
    return 1;
  float c = 1 - t / T;
  return std::clamp(3 * c * c - 2 * c * c * c, 0.0f, 1.0f);
}

uint32_t UiBarBlendColor(uint32_t from, uint32_t to, float t) {
  if (t <= 0)
    return to;
  if (t >= 0.5f)
    return from;
  float s = UiBarEase(t, 0.5f);
  uint32_t out = 0;
  // Alpha is blended like the colours. Halfway, s is 0.5 and a channel going from 0 to 255 gives
  // 127, since the fraction is cut off.
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    float a = (float)((from >> shift) & 0xFF), b = (float)((to >> shift) & 0xFF);
    auto channel = (uint32_t)std::clamp(std::floor(a + s * (b - a)), 0.0f, 255.0f);
    out |= channel << shift;
  }
  return out;
}

// Slides the strip along the bar so that its edge columns sit at the value, then clips it to the
// bar. For a bar from 0 to 100, a 64 wide strip with edge columns 28 to 36 and half the maximum, x
// is 46, the strip covers 18 to 82, and pairs at 0, 18, 82 and 100 make 8 vertices.
void UiBarCalcFill(UiBarFillGeometry *out, const FrameRect &rect, const UiBarFillSource &source,
                   uint32_t value, uint32_t maximum) {
  ASSERT_MSG(source.width > 0, "source.width");
  float left = rect.x0, right = rect.x1, bottom = rect.y0, top = rect.y1;
  // A value above the maximum draws a full bar: past it the strip would
  // leave the bar and its texture coordinates run off the strip.
  float f = maximum ? std::min((float)value / (float)maximum, 1.0f) : 0.0f;
  // Converted before subtracting, because an edgeEnd below edgeStart would wrap around as
  // unsigned.
  float span = (float)source.edgeEnd - (float)source.edgeStart;
  // The edge's own width is taken off the travel, so it lies wholly inside the bar at both ends:
  // from 0 to 8 when empty and 92 to 100 when full in the example above.
  float x = RoundNearest(left + (right - left - span) * f);
  float a = x, b = x + span;
  if (span < 0)
    std::swap(a, b);
  float width = (float)source.width;
  float sL = a - (float)source.edgeStart;
  float sR = b + (width - (float)source.edgeEnd);
  // An edge past either end of a bar narrower than its strip still leaves
  // every vertex inside the bar.
  float L = std::clamp(sL, left, right), R = std::clamp(sR, left, right);
  float us = source.tex[0], vs = source.tex[1], ue = source.tex[2], ve = source.tex[3];
  // What was clipped off the strip is taken off its texture range in proportion, so the visible
  // part is not squeezed.
  float uL = us + (L - sL) / width * (ue - us);
  float uR = ue - (ue - us) * (sR - R) / width;

  uint32_t n = 0;
  // Top vertex first, then bottom; the index table in UiBarBuildFill depends on this order.
  auto pair = [&](float px, float u) {
    const float topV[5] = {px, top, 0, u, vs}, bottomV[5] = {px, bottom, 0, u, ve};
    std::copy(topV, topV + 5, out->vertices[n++]);
    std::copy(bottomV, bottomV + 5, out->vertices[n++]);
  };
  // Both vertices of this stretch have the same u, so the strip's first column is drawn out to the
  // bar's end. The right side does the same with the last column.
  if (sL > left)
    pair(left, us);
  pair(L, uL);
  pair(R, uR);
  if (sR < right)
    pair(right, ue);
  out->vertexCount = n;
}

HGrModel UiBarBuildFill(const FrameRect &rect, const UiBarFillSource &source, uint32_t value,
                        uint32_t maximum) {
  static const uint16_t INDICES[18] = {0, 2, 1, 2, 3, 1, 2, 4, 3, 4, 5, 3, 4, 6, 5, 6, 7, 5};
  UiBarFillGeometry geometry;
  UiBarCalcFill(&geometry, rect, source, value, maximum);
  // Each pair after the first closes one quad: 4, 6 or 8 vertices use the first 6, 12 or 18
  // indices.
  uint32_t indexCount = (geometry.vertexCount / 2 - 1) * 6;
  HGrGeoset geoset =
      GrGeosetCreate(geometry.vertexCount, FILL_FVF, geometry.vertices, indexCount, INDICES, 0);
  HHandle handle = geoset;
  HGrMaterial material = source.material;
  HGrModel model = geoset ? GrModelCreate(1, &handle, &material, nullptr, nullptr) : nullptr;
  // The local geoset reference is given up whether or not a model was made.
  HandleCloseSafe(geoset);
  if (!model)
    return nullptr;
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrModelSetTransform(model, 0);
  GrModelSetLayer(model, FILL_RENDER_LAYER);
  return model;
}

// With a bar from 0 to 200, arrows 10 wide and text 40 wide, half is 30: three positive arrows
// start at 130, 140 and 150, three negative ones at 60, 50 and 40. lefts needs room for |count|
// entries.
uint32_t UiBarCalcArrows(float *lefts, const FrameRect &rect, int32_t count, float arrowWidth,
                         float textWidth) {
  ASSERT_MSG(count != 0, "0 != arrows");
  ASSERT_MSG(textWidth >= 0.0f, "textWidth >= 0.0f");
  float aw = arrowWidth;
  uint32_t n = (uint32_t)std::abs(count);
  float half = (textWidth > 0 ? textWidth + 2 * aw : 3 * aw) / 2;
  float centre = (rect.x0 + rect.x1) / 2;
  uint32_t placed = 0;
  if (count > 0) {
    // Near the bar's end the row moves inwards to leave one arrow width free. If the bar is
    // narrower than |count| + 1 arrows, the first one already falls outside and none is placed.
    float x0 = std::min(rect.x1 - (float)(n + 1) * aw, centre + half);
    for (uint32_t i = 0; i < n; ++i) {
      float l = x0 + (float)i * aw;
      if (l < rect.x0 || l + aw > rect.x1)
        break;
      lefts[placed++] = l;
    }
  } else {
    float x0 = std::max(rect.x0 + (float)(n + 1) * aw, centre - half);
    for (uint32_t i = 0; i < n; ++i) {
      float l = x0 - (float)(i + 1) * aw;
      if (l < rect.x0 || l + aw > rect.x1)
        break;
      lefts[placed++] = l;
    }
  }
  return placed;
}

float UiBarThinForegroundPixels(float widthPixels, float pixel, uint32_t value, uint32_t maximum) {
  float f = maximum ? (float)value / (float)maximum : 0.0f;
  // One pixel is left free on each side, and the small minimum keeps the width above zero for an
  // empty bar.
  return std::max(RoundNearest((widthPixels - 2 * pixel) * f / pixel), 0.001f);
}

void UiBarThinSmooth(float *level, float *speed, float target, float dt) {
  const float T = 0.5f;
  float omega = 2 / T;
  float x = omega * dt;
  // Approximates exp(-x) by a cubic in the denominator, which stays between 0 and 1 for any dt of
  // zero or more, so a long frame cannot blow the pulse up.
  float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
  float d = *level - target;
  // Taken from the old level and speed before either is written. From level 1 at rest towards 0
  // with dt 0.125, k is 0.5, e about 0.608, and the new level about 0.911.
  float k = (*speed + omega * d) * dt;
  *level = target + (d + k) * e;
  *speed = (*speed - omega * k) * e;
}

uint32_t UiBarClassArtCount() {
  return g_uiBarClassArt;
}

// ---------------------------------------------------------------------------
// Art

void UiBarLoadFillSources(UiBarFillSource *sources, uint32_t count, const uint32_t *fileIds,
                          Coord2u imgDims, uint32_t edgeStart, uint32_t edgeEnd,
                          const float *const *adjust) {
  HFrameImageList list = FrameImageListCreate(0, UI_BAR_ART_TEX_OP, 0, imgDims, 0);
  for (uint32_t i = 0; i < count; ++i) {
    UiBarFillSource *ptr = &sources[i];
    // A source must be closed before it is loaded again, or the handle it holds would be
    // overwritten and lost.
    ASSERT_MSG(!ptr->material, "!ptr->material");
    uint32_t imageIndex = FrameImageListAllocImage(list);
    ASSERT_MSG(imageIndex == i, "imageIndexToFillSourceIndexLut.Count() == imageIndex");
    HGrTexture texture = GrTextureLoad(UiBarArtPath(fileIds[i]).text,
                                       GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_SINGLE_LEVEL);
    if (adjust && adjust[i]) {
      // A tinted copy, so the shared texture keeps its own colours.
      HGrTexture copy = GrTextureCreateModifiable(
          0, imgDims, 0,
          GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL);
      GrTextureBltAll(copy, Coord2u(0, 0), texture, 0);
      const float *c = adjust[i];
      GrTextureAdjustColor(copy, c[0], c[1], c[2], c[3], c[4]);
      // The copy takes the place of the original, so the single close after the blit serves both
      // cases.
      HandleCloseSafe(texture);
      texture = copy;
    }
    FrameImageListBlitImage(list, imageIndex, texture, Coord2u(0, 0), 0, 0);
    HandleCloseSafe(texture);
    FramePoint texDims = {}, texPos = {};
    ptr->material = FrameImageListGetImage(list, imageIndex, &texDims, &texPos);
    ptr->tex[0] = texPos.x;
    ptr->tex[1] = texPos.y;
    // The list reports a position and a size; the fill needs start and end coordinates.
    ptr->tex[2] = texPos.x + texDims.x;
    ptr->tex[3] = texPos.y + texDims.y;
    ptr->width = imgDims.x;
    ptr->height = imgDims.y;
    ptr->edgeStart = edgeStart;
    ptr->edgeEnd = edgeEnd;
    ASSERT_MSG(ptr->material, "ptr->material");
  }
  HandleClose(list);
  ++g_uiBarClassArt;
}

void UiBarCloseFillSources(UiBarFillSource *sources, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    HandleCloseSafe(sources[i].material);
    // Cleared so that the sources pass the check in UiBarLoadFillSources when the class art is
    // made again.
    sources[i].material = nullptr;
  }
  --g_uiBarClassArt;
}

void UiBarArrowsAddRef() {
  if (sm_referenceCount++ == 0)
    sm_rateArrowImageList = FrameImageListCreateFromArt(
        17, 7, 18, Coord2u(10, 16), Coord2u(32, 16), UiBarArtPath(ARROW_ART).text, 2);
}

void UiBarArrowsRelease() {
  ASSERT_MSG(sm_referenceCount, "sm_referenceCount");
  // A release without a reference stops here, before the count could wrap below zero.
  if (!sm_referenceCount || --sm_referenceCount)
    return;
  HandleCloseSafe(sm_rateArrowImageList);
  sm_rateArrowImageList = nullptr;
}

void UiBarAddArrows(uint32_t frame, const FrameRect &rect, int32_t count, float arrowHeight,
                    float textWidth, uint32_t layer, TArray<HGrModel> *models) {
  ASSERT_MSG(count != 0, "0 != arrows");
  ASSERT_MSG(arrowHeight > 0.0f, "arrowHeight > 0.0f");
  // Written as a negated comparison so that a NaN height is turned away too.
  if (!count || !(arrowHeight > 0) || !sm_rateArrowImageList)
    return;
  FramePoint image = {};
  FrameImageListGetImageSize(&image, sm_rateArrowImageList);
  // Keeps the image's proportions: a 10 by 16 image drawn 8 high is 5 wide.
  float aw = image.y > 0 ? arrowHeight * image.x / image.y : arrowHeight;
  float lefts[64];
  // Bounds the count to the size of lefts, which UiBarCalcArrows fills without knowing its length.
  int32_t n = std::clamp(count, -64, 64);
  uint32_t placed = UiBarCalcArrows(lefts, rect, n, aw, textWidth);
  float mid = (rect.y0 + rect.y1) / 2;
  for (uint32_t i = 0; i < placed; ++i) {
    FrameRect r = {lefts[i], mid - arrowHeight / 2, lefts[i] + aw, mid + arrowHeight / 2};
    HGrModel model = nullptr;
    FrameContentAddImage(frame, r, sm_rateArrowImageList, count > 0 ? 1 : 0, layer, &model);
    // The reference ends up either in the array or closed here.
    if (model && models)
      models->Add(model);
    else
      HandleCloseSafe(model);
  }
}

void UiBarAddNoSkinFill(uint32_t frame, const FrameRect &rect, uint32_t value, uint32_t maximum,
                        uint32_t layer, TArray<HGrModel> *models) {
  float f = maximum ? std::min((float)value / (float)maximum, 1.0f) : 0.0f;
  float split = rect.x0 + (rect.x1 - rect.x0) * f;
  const FrameRect parts[2] = {{rect.x0, rect.y0, split, rect.y1}, {split, rect.y0, rect.x1, rect.y1}};
  const uint32_t colors[2] = {NO_SKIN_FILLED, NO_SKIN_EMPTY};
  for (uint32_t i = 0; i < 2; ++i) {
    // A full bar has no empty part and an empty bar no filled one; a quad without width is
    // skipped.
    if (parts[i].x1 <= parts[i].x0)
      continue;
    HGrMaterial material = GrBuildSolidMaterial(colors[i], 0x3E0, 0);
    float q[4] = {parts[i].x0, parts[i].y0, parts[i].x1, parts[i].y1};
    HGrModel model = GrBuildQuadModel(q, 0, GR_BUILD_TEXCOORD_TEXTURE, material);
    HandleCloseSafe(material);
    if (model)
      UiBarAddModel(frame, model, layer, models);
  }
}

void UiBarCloseModels(TArray<HGrModel> *models) {
  for (uint32_t i = 0; i < models->Count(); ++i)
    HandleCloseSafe((*models)[i]);
  models->Clear();
}

void UiBarCloseModel(HGrModel *model) {
  HandleCloseSafe(*model);
  *model = nullptr;
}

// Takes over the caller's reference, which goes into models or is closed, so the caller must not
// close the model afterwards.
void UiBarAddModel(uint32_t frame, HGrModel model, uint32_t layer, TArray<HGrModel> *models) {
  FrameContentAddModels(frame, 1, &model, layer);
  if (models)
    models->Add(model);
  else
    HandleCloseSafe(model);
}

uint8_t UiBarAlpha(float fraction) {
  // Clamped before the cast, because converting an out-of-range float to an integer is undefined.
  // A fraction of 0.5 gives 128.
  return (uint8_t)std::clamp(RoundNearest(fraction * 255), 0.0f, 255.0f);
}
