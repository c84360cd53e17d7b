// The score history chart: every score series as a ribbon over time.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/fnt/grglyph.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "yv/char/cli/ccscore.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/game/score/score.h"

namespace {

constexpr uint32_t FVF = 257;  // position, one coordinate set
constexpr uint32_t MATERIAL_FLAGS = 0x3e0;
constexpr uint32_t RENDER_LAYER = 6;
constexpr uint32_t LABEL_COLOUR = 0xFFFFEAB8;
constexpr uint32_t BACKGROUND_COLOUR = 0xC0000000;
// The data area begins here, so a sample of 0 lies at y 12; the labels and most of the tick strip
// lie below it.
constexpr float DATA_BOTTOM = 12;
constexpr float LABEL_HEIGHT = 7;
constexpr float TICK = 32;               // chart units per 30 seconds
// Fifteen samples fill one tick of 32 units, so neighbouring samples are two seconds apart.
constexpr float STEP = 32.0f / 15.0f;    // between samples
constexpr float HALF_THICK = 1.5f;

// The field order has to match FVF, because the geosets and dynasets read this struct as raw
// vertex data.
struct Vertex {
  float x, y, z, u, v;
};

struct Label {
  uint32_t seconds;
  HGrModel model;
};

// The four series arrays run in parallel: index i names the same series in seriesIds,
// m_teamEnable, seriesDynasets and m_seriesModel. They are filled and emptied together.
struct Chart {
  uint32_t m_frameId = 0;
  float width = 512, height = 256;
  // Set when kind, scroll, size or samples change. The ribbons are then rebuilt once on the next
  // FRAME_MSG_RENDER, however many changes came before it.
  bool dirty = true;
  bool firstLayout = true;
  HGrFont font = nullptr;
  HGrModel background = nullptr;
  HGrModel grid = nullptr;
  // Handles borrowed from labelCache for the labels now in view. The cache owns them, so they are
  // not closed through this array.
  TArray<HGrModel> labelModels;
  TArray<Label> labelCache;
  // Scratch space that holds the history fetched last; BuildSeries refills it for each series.
  TArray<uint32_t> samples;
  uint32_t scoreKind = 0;
  // The left edge of the view in chart units, kept even by SetScroll.
  uint32_t scroll = 0;
  TArray<HGrDynaset> seriesDynasets;
  TArray<HGrModel> m_seriesModel;
  TArray<uint32_t> seriesIds;
  TArray<uint32_t> m_teamEnable;
};

// Layer flags: blended over what lies below, clamped in v; the grid's
// textures repeat along u.
constexpr uint32_t LAYER_CLAMPED = 0x192;
constexpr uint32_t LAYER_REPEAT_U = 0x112;

// Takes over the texture handle and closes it whether or not a material was made. A null texture
// gives a null material.
HGrMaterial TextureMaterial(HGrTexture texture, uint32_t sortOrder,
                            uint32_t flags = LAYER_CLAMPED) {
  const uint32_t op = 7;
  HGrMaterial material =
      texture ? GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, MATERIAL_FLAGS,
                                 sortOrder)
              : nullptr;
  HandleCloseSafe(texture);
  return material;
}

// Every texel has the same colour, so the texture coordinates of the geometry do not matter.
HGrMaterial SolidMaterial(uint32_t argb, uint32_t sortOrder) {
  uint32_t texels[16];
  for (uint32_t &t : texels)
    t = argb;
  void *bits = texels;
  return TextureMaterial(
      GrTextureCreate(&bits, GR_FORMAT_ARGB8888, Coord2u(4, 4), 1, GR_TEXTURE_SINGLE_LEVEL),
      sortOrder);
}

// Models take their colours from their textures.
void White(HGrModel model) {
  static const uint32_t WHITE = 0xFFFFFFFF;
  if (model)
    GrModelSetColor(model, &WHITE);
}

// Takes over both handles and closes them even if one is null, so callers can nest the create
// calls without cleaning up after a failure.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material) {
  HGrModel model = geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr)
                                      : nullptr;
  HandleCloseSafe(geoset);
  HandleCloseSafe(material);
  White(model);
  return model;
}

// v0 belongs to the upper edge y1 and v1 to the lower edge y0, because y grows upwards while
// texture rows run down.
HGrGeoset Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  const Vertex vertices[4] = {{x0, y1, 0, u0, v0},
                              {x1, y1, 0, u1, v0},
                              {x0, y0, 0, u0, v1},
                              {x1, y0, 0, u1, v1}};
  static const uint16_t INDICES[6] = {0, 3, 2, 0, 1, 3};
  return GrGeosetCreate(4, FVF, vertices, 6, INDICES, 0);
}

// Sets an absolute position: the matrix starts from identity, so repeated calls do not add up.
// Push and pop leave the world transform of other code as it was.
void Translate(HGrModel model, float x) {
  if (!model)
    return;
  const float at[3] = {x, 0, 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, at);
  GrModelSetTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void BuildBackground(Chart *c) {
  HandleCloseSafe(c->background);
  c->background =
      ModelOf(Quad(0, 0, c->width, c->height, 0, 0, 1, 1), SolidMaterial(BACKGROUND_COLOUR, 4));
  // The projection moves with the scroll, so the background has to move along to stay behind the
  // view.
  Translate(c->background, (float)c->scroll);
}

// Dashed lines at a quarter, half and three quarters of the data area, and
// the tick strip of the time axis.
void BuildGrid(Chart *c) {
  HandleCloseSafe(c->grid);
  uint32_t dash[8 * 4];
  // Four grey texels and four clear ones along u give the dash and its gap.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      dash[y * 8 + x] = x < 4 ? 0xFF808080 : 0;
  uint32_t tick[32 * 8] = {};
  // Column 0 becomes the tick mark and row 4 the axis line. Row 0 stays clear.
  for (uint32_t y = 1; y < 8; ++y)
    tick[y * 32] = 0xFFFFFFFF;
  for (uint32_t x = 0; x < 32; ++x)
    tick[4 * 32 + x] = 0xFFFFFFFF;
  void *dashBits = dash, *tickBits = tick;
  HGrMaterial materials[2] = {
      TextureMaterial(GrTextureCreate(&dashBits, GR_FORMAT_ARGB8888, Coord2u(8, 4), 1, 0), 5,
                      LAYER_REPEAT_U),
      TextureMaterial(GrTextureCreate(&tickBits, GR_FORMAT_ARGB8888, Coord2u(32, 8), 1, 0), 5,
                      LAYER_REPEAT_U)};
  // The grid moves in whole ticks and can start up to 31 units left of the view, so it is one tick
  // wider. At scroll 50 it starts at 32 and still reaches past the right edge.
  const float right = c->width + TICK;
  Vertex lines[12];
  uint16_t lineIndices[18];
  for (uint32_t i = 0; i < 3; ++i) {
    // With height 256 the data area is 244 high and the lines lie at y 73, 134 and 195.
    const float y = DATA_BOTTOM + (c->height - DATA_BOTTOM) * (float)(i + 1) / 4;
    Vertex *v = lines + i * 4;
    v[0] = {0, y + 1.5f, 0, 0, 0.125f};
    // Dividing by the texture width of 8 maps one texel to one chart unit, so a dash is 4 units
    // long at any chart width.
    v[1] = {right, y + 1.5f, 0, right / 8, 0.125f};
    v[2] = {0, y - 1.5f, 0, 0, 0.875f};
    v[3] = {right, y - 1.5f, 0, right / 8, 0.875f};
    const uint16_t b = (uint16_t)(i * 4);
    const uint16_t quad[6] = {b, (uint16_t)(b + 3), (uint16_t)(b + 2), b, (uint16_t)(b + 1),
                              (uint16_t)(b + 3)};
    std::memcpy(lineIndices + i * 6, quad, sizeof(quad));
  }
  HGrGeoset geosets[2] = {GrGeosetCreate(12, FVF, lines, 18, lineIndices, 0),
                          Quad(0, 7, right, 15, 0, 0.0625f, right / 32, 0.9375f)};
  // The grid is built with both parts or not at all. The loop at the end closes the four handles
  // in either case.
  const bool whole = geosets[0] && geosets[1] && materials[0] && materials[1];
  c->grid = whole ? GrModelCreate(2, geosets, materials, nullptr, nullptr) : nullptr;
  White(c->grid);
  // Rounded down to a whole tick, so the marks stay on multiples of 32 while the view slides over
  // them.
  Translate(c->grid, (float)(c->scroll / 32 * 32));
  for (uint32_t i = 0; i < 2; ++i) {
    HandleCloseSafe(geosets[i]);
    HandleCloseSafe(materials[i]);
  }
}

HGrModel LabelModel(Chart *c, uint32_t seconds) {
  for (uint32_t i = 0; i < c->labelCache.Count(); ++i)
    if (c->labelCache[i].seconds == seconds)
      return c->labelCache[i].model;
  char16_t text[16];
  // The label text function takes chart units, so the seconds are turned back: 30 seconds give 32
  // units. Labels lie on whole ticks, so nothing is lost in rounding.
  ScoreHistoryLabelText(seconds * 32 / 30, text);
  uint32_t length = 0;
  while (text[length])
    ++length;
  const float origin[3] = {0, 0, 0};
  const FontRect rect = {0, 0, c->width, c->height};
  HGrModel model = c->font ? GrFontBuildModel(c->font, text, length, LABEL_HEIGHT, origin, &rect,
                                              LABEL_COLOUR, 0)
                           : nullptr;
  // A null model is cached as well, so a label that failed is not tried again until its entry
  // leaves the cache.
  c->labelCache.Add({seconds, model});
  return model;
}

void BuildLabels(Chart *c) {
  // Emptied before the cache is trimmed, because it borrows handles that may be closed below.
  c->labelModels.Trunc(0);
  const uint32_t start = c->scroll / 32 * 32;
  // With width 512 and scroll 100, start is 96 and term 640, which gives 17 labels. The span is
  // 544, so cached labels from 0 up to 1184 are kept.
  const uint32_t term = start + (uint32_t)std::floor(c->width) + 32;
  // Only the labels near the view are kept: one screen either side.
  const uint32_t keepLo = start > term - start ? start - (term - start) : 0;
  const uint32_t keepHi = term + (term - start);
  // Runs backwards, so an entry moved into slot i by the deletion is one that was already checked.
  for (uint32_t i = c->labelCache.Count(); i-- > 0;) {
    const uint32_t x = c->labelCache[i].seconds * 32 / 30;
    if (x < keepLo || x >= keepHi) {
      HandleCloseSafe(c->labelCache[i].model);
      c->labelCache.DeleteUnordered(i);
    }
  }
  for (uint32_t x = start; x < term; x += 32) {
    HGrModel model = LabelModel(c, x * 30 / 32);
    if (!model)
      continue;
    Translate(model, (float)x);
    c->labelModels.Add(model);
  }
}

// Labels, background and grid are moved at once, while the ribbons wait for the next render
// through dirty. The new scroll must be stored first, since BuildLabels and both translations read
// it.
void SetScroll(Chart *c, uint32_t s) {
  ASSERT_MSG((int32_t)s >= 0, "(int)scroll >= 0");
  c->dirty = true;
  // Two units of scroll stand for one sample in BuildSeries, so an odd value is rounded down: 101
  // becomes 100.
  c->scroll = s & ~1u;
  BuildLabels(c);
  Translate(c->background, (float)c->scroll);
  Translate(c->grid, (float)(c->scroll / 32 * 32));
}

void ReleaseSeries(Chart *c) {
  for (uint32_t i = 0; i < c->m_seriesModel.Count(); ++i) {
    HandleCloseSafe(c->m_seriesModel[i]);
    HandleCloseSafe(c->seriesDynasets[i]);
  }
  c->m_seriesModel.Trunc(0);
  c->seriesDynasets.Trunc(0);
  c->seriesIds.Trunc(0);
  c->m_teamEnable.Trunc(0);
}

// A ribbon HALF_THICK either side of the line through the samples, mitred
// at every joint: two vertices per point, two triangles per segment.
void BuildSeries(Chart *c, uint32_t i) {
  c->samples.Trunc(0);
  CharCliScoreGetHistory(c->seriesIds[i], c->scoreKind, &c->samples);
  // Scroll 100 makes sample 50 the first point, drawn at the left edge of the view.
  const uint32_t first = c->scroll / 2;
  const uint32_t n = c->samples.Count();
  // Two vertices a point must stay within 16-bit indices, however wide.
  const uint32_t fit = std::min((uint32_t)std::floor(c->width / STEP) + 2, 0x7FFFu);
  // A segment needs two samples. With 51 samples and first at 50 just one is left, so there are no
  // points.
  const uint32_t points = n > first + 1 ? std::min(n - first, fit) : 0;
  HGrDynaset set = c->seriesDynasets[i];
  if (!set)
    return;
  Vertex *v = points ? (Vertex *)GrDynasetLockVertices(set, points * 2) : nullptr;
  uint16_t *pi = points ? GrDynasetLockIndices(set, (points - 1) * 6) : nullptr;
  if (!v || !pi) {
    if (v || pi) {
      GrDynasetUnlockVertices(set, nullptr, nullptr);
      GrDynasetUnlockIndices(set);
    }
    // With no indices the model draws nothing, so a ribbon from an earlier scroll or kind does not
    // linger.
    GrDynasetSetIndices(set, 0, nullptr);
    return;
  }
  auto at = [&](uint32_t k, float *x, float *y) {
    *x = (float)c->scroll + STEP * (float)k;
    // Samples above 255 are drawn at the top edge. With height 256, a sample of 51 lies at 12 +
    // 244 * 0.2 = 60.8.
    const float s = (float)std::min(c->samples[first + k], 255u);
    *y = DATA_BOTTOM + (c->height - DATA_BOTTOM) * s / 255;
  };
  auto normal = [&](uint32_t k, float out[2]) {  // of segment k .. k + 1
    float x0, y0, x1, y1;
    at(k, &x0, &y0);
    at(k + 1, &x1, &y1);
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Neighbouring points are one STEP apart in x, so len is not zero, and dx > 0 makes the normal
    // point upwards.
    out[0] = -dy / len;
    out[1] = dx / len;
  };
  uint16_t *const piTerm = pi + (points - 1) * 6;
  for (uint32_t k = 0; k < points; ++k) {
    float n0[2], n1[2];
    // The two ends have a single segment, so both normals come from it. At least two points exist
    // here, so k - 1 is valid at the last one.
    normal(k == 0 ? 0 : k - 1, n0);
    normal(k + 1 == points ? k - 1 : k, n1);
    float m[2] = {n0[0] + n1[0], n0[1] + n1[1]};
    const float ml = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    float scale = HALF_THICK;
    if (ml > 1e-4f) {
      m[0] /= ml;
      m[1] /= ml;
      // The mitre grows as the bend sharpens; cap it at four times.
      const float cosHalf = std::max(m[0] * n1[0] + m[1] * n1[1], 0.25f);
      scale = HALF_THICK / cosHalf;
    } else {
      m[0] = n1[0];
      m[1] = n1[1];
    }
    float x, y;
    at(k, &x, &y);
    // Even vertices form the upper edge and odd ones the lower edge; the triangle indices below
    // depend on this order.
    v[2 * k] = {x + m[0] * scale, y + m[1] * scale, 0, 0.5f, 0.5f};
    v[2 * k + 1] = {x - m[0] * scale, y - m[1] * scale, 0, 0.5f, 0.5f};
    if (k + 1 < points) {
      const uint16_t b = (uint16_t)(2 * k);
      // Joins the pair at k to the next pair: k = 0 gives triangles 0, 1, 2 and 1, 3, 2. The last
      // point starts no segment.
      const uint16_t tri[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 1),
                               (uint16_t)(b + 3), (uint16_t)(b + 2)};
      std::memcpy(pi, tri, sizeof(tri));
      pi += 6;
    }
  }
  ASSERT_MSG(pi == piTerm, "pi == piTerm");
  // The box handed over is the visible view, not the exact reach of the vertices.
  const float lo[3] = {(float)c->scroll, 0, 0};
  const float hi[3] = {(float)c->scroll + c->width, c->height, 0};
  GrDynasetUnlockVertices(set, lo, hi);
  GrDynasetUnlockIndices(set);
}

// Starts again from the current series, which also switches back on any that were disabled through
// SCORE_MSG_SERIES_ENABLE. The dynasets stay empty until the next render fills them.
void BuildSeriesList(Chart *c) {
  ReleaseSeries(c);
  uint32_t cursor = 0;
  // An id of 0 ends the enumeration.
  while (uint32_t id = CharCliScoreEnum(&cursor)) {
    c->seriesIds.Add(id);
    c->m_teamEnable.Add(1);
  }
  for (uint32_t i = 0; i < c->seriesIds.Count(); ++i) {
    uint32_t colour = 0;
    ConstColorGetTeamColor(&colour, c->seriesIds[i]);
    // Keeps the team's colour but replaces its alpha with 0xC0, so ribbons let the layers below
    // show through.
    colour = (colour & 0x00FFFFFF) | 0xC0000000;
    HGrMaterial material = SolidMaterial(colour, 6);
    HGrDynaset set = GrDynasetCreate(FVF, 0);
    HHandle geometry = set;
    HGrModel model = set && material ? GrModelCreate(1, &geometry, &material, nullptr, nullptr)
                                     : nullptr;
    HandleCloseSafe(material);
    if (model)
      GrModelSetLayer(model, RENDER_LAYER);
    White(model);
    // The ribbons lie in chart units as built.
    Translate(model, 0);
    // Added even when null, to keep the arrays parallel; BuildSeries skips a null set and Render a
    // null model. The set is kept open because BuildSeries locks it at each rebuild.
    c->seriesDynasets.Add(set);
    c->m_seriesModel.Add(model);
  }
  c->dirty = true;
}

void NotifyExtent(Chart *c, uint32_t samples) {
  FrameNotifyParent(c->m_frameId, SCORE_NOTIFY_EXTENT,
                    (void *)(uintptr_t)ScoreHistoryExtent(samples, c->width), nullptr);
}

void Render(Chart *c) {
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  // The visible rectangle is in chart units, starting at the scroll, so the models can keep their
  // chart positions.
  const float ortho[4] = {(float)c->scroll, 0, (float)c->scroll + c->width, c->height};
  GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, ortho, 1);
  TArray<HGrModel> draw;
  if (c->background)
    draw.Add(c->background);
  if (c->grid)
    draw.Add(c->grid);
  for (uint32_t i = 0; i < c->labelModels.Count(); ++i)
    draw.Add(c->labelModels[i]);
  // The enable flags are read at draw time, so switching a series needs no rebuild.
  for (uint32_t i = 0; i < c->m_seriesModel.Count(); ++i)
    if (c->m_teamEnable[i] && c->m_seriesModel[i])
      draw.Add(c->m_seriesModel[i]);
  if (!draw.Count())
    return;
  GrModelsSetView(draw.Count(), draw.Ptr());
  GrDeviceDrawModels(nullptr, draw.Count(), draw.Ptr(), 0);
  GrDeviceFlush(nullptr);
}

void Create(Chart *c, uint32_t kind) {
  c->scoreKind = kind;
  // The labels' own small font: digits and ":" drawn in the art.
  constexpr uint32_t LABEL_FONT_ART = 111770;
  const GrFontDesc cell = {7, 7};
  // The font must be ready before BuildLabels runs, because labels made without it would be cached
  // as null models.
  c->font = GrFontCreate(0, &cell);
  char16_t art[FILE_ID_PATH_CHARS];
  FileIdToPath(LABEL_FONT_ART, art);
  GrFontSetBitmapGlyphs(c->font, u'(', u'>', art);
  // Built at the default size of 512 by 256. Layout rebuilds on a change of size, so a first
  // layout of exactly that size uses these models as they are.
  BuildBackground(c);
  BuildGrid(c);
  BuildLabels(c);
  BuildSeriesList(c);
  FrameRegisterMessage(c->m_frameId, FRAME_MSG_RENDER);
  FrameRegisterMessage(c->m_frameId, FRAME_MSG_RENDER_CUSTOM);
  FrameRegisterMessage(c->m_frameId, UI_MSG_CHAR_SCORE_HISTORY);
  FrameRegisterMessage(c->m_frameId, UI_MSG_CHAR_SCORE_SLICE);
}

void Destroy(Chart *c) {
  ReleaseSeries(c);
  // Closes the label models through the cache that owns them; labelModels holds the same handles
  // and must not close them again.
  for (uint32_t i = 0; i < c->labelCache.Count(); ++i)
    HandleCloseSafe(c->labelCache[i].model);
  HandleCloseSafe(c->background);
  HandleCloseSafe(c->grid);
  HandleCloseSafe(c->font);
}

void Layout(Chart *c, float w, float h) {
  if (w != c->width || h != c->height) {
    c->width = w;
    c->height = h;
    BuildGrid(c);
    BuildBackground(c);
    // Called with the unchanged scroll for its side effects: labels for the new width, models in
    // place, and ribbons marked for rebuilding.
    SetScroll(c, c->scroll);
  }
  if (!c->firstLayout)
    return;
  c->firstLayout = false;
  c->samples.Trunc(0);
  // The length of the first series stands for the whole chart. With no series the count stays 0
  // and so does the extent.
  if (c->seriesIds.Count())
    CharCliScoreGetHistory(c->seriesIds[0], c->scoreKind, &c->samples);
  c->dirty = true;
  NotifyExtent(c, c->samples.Count());
}

}  // namespace

uint32_t ScoreHistoryExtent(uint32_t samples, float width) {
  // Computed as signed 64-bit, since it goes below zero when the history fits the view. With width
  // 512, 400 samples give 800 - 512 = 288, and 200 samples give 0.
  const int64_t extent = 2 * (int64_t)samples - (int64_t)std::floor(width);
  return extent > 0 ? (uint32_t)extent : 0;
}

void ScoreHistoryLabelText(uint32_t x, char16_t out[16]) {
  // The product is taken in 64 bits so that a large x does not overflow. An x of 64 gives 60
  // seconds and "01:00"; 3840 gives 3600 seconds and "1:00:00".
  const uint32_t seconds = (uint32_t)((uint64_t)x * 30 / 32);
  char text[16];
  if (seconds < 3600)
    std::snprintf(text, sizeof(text), "%02u:%02u", seconds / 60, seconds % 60);
  else
    std::snprintf(text, sizeof(text), "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  uint32_t i = 0;
  for (; text[i] && i < 15; ++i)
    out[i] = (char16_t)text[i];
  out[i] = 0;
}

bool ScoreHistoryGetState(uint32_t frame, ScoreHistoryState *out) {
  Chart *c = nullptr;
  // The handler stores its Chart pointer in c. A frame that does not answer leaves it null, and
  // the function returns false without touching out.
  FrameSendMessage(frame, FRAME_MSG_EX + 9, &c, nullptr);
  if (!c)
    return false;
  *out = {c->scroll, c->scoreKind, c->seriesIds.Count(), c->labelModels.Count(),
          c->labelCache.Count()};
  return true;
}

int32_t ScoreHistoryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      if (auto *query = (FrameBaseClassQuery *)param; query && query->style)
        *query->style |= FRAME_STYLE_RENDER_MSG;
      break;
    case FRAME_MSG_CREATE:
      if (Chart *c = CtlRecordCreate<Chart>(hdr)) {
        c->m_frameId = frame;
        // On creation param points to the pointer the creator passed, so the kind is two steps
        // away. Without one the chart starts with kind 0.
        const uint32_t *kind = param ? *(const uint32_t *const *)param : nullptr;
        Create(c, kind ? *kind : 0);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Chart>(hdr, Destroy);
      break;
    case FRAME_MSG_RENDER_CUSTOM:
      if (Chart *c = CtlRecordGet<Chart>(hdr))
        Render(c);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (Chart *c = CtlRecordGet<Chart>(hdr); c && param) {
        auto *layout = (const FrameLayoutRec *)param;
        Layout(c, layout->clientWidth, layout->clientHeight);
      }
      break;
    // Brings the ribbons up to date before they are drawn; the drawing itself happens in
    // FRAME_MSG_RENDER_CUSTOM.
    case FRAME_MSG_RENDER:
      if (Chart *c = CtlRecordGet<Chart>(hdr); c && c->dirty) {
        for (uint32_t i = 0; i < c->seriesIds.Count(); ++i)
          BuildSeries(c, i);
        c->dirty = false;
      }
      break;
    case SCORE_MSG_SERIES_ENABLE:
      if (Chart *c = CtlRecordGet<Chart>(hdr); c && param) {
        // Two words: the index of the series in seriesIds, then its enable flag, where 0 hides the
        // ribbon.
        const uint32_t *msg = (const uint32_t *)param;
        ASSERT_MSG(msg[0] < c->m_teamEnable.Count(), "msg.series < m_teamEnable.Count()");
        c->m_teamEnable[msg[0]] = msg[1];
      }
      return 1;
    case SCORE_MSG_SET_KIND:
      if (Chart *c = CtlRecordGet<Chart>(hdr)) {
        // The kind is the value of param itself, as SendChart packs it, not an address.
        c->scoreKind = (uint32_t)(uintptr_t)param;
        c->dirty = true;
        BuildLabels(c);
      }
      return 1;
    case SCORE_MSG_SET_SCROLL:
      if (Chart *c = CtlRecordGet<Chart>(hdr))
        SetScroll(c, (uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_EX + 9:  // the state query
      if (Chart *c = CtlRecordGet<Chart>(hdr); c && param)
        *(Chart **)param = c;
      return 1;
    case UI_MSG_CHAR_SCORE_HISTORY:
      if (Chart *c = CtlRecordGet<Chart>(hdr))
        BuildSeriesList(c);
      break;
    case UI_MSG_CHAR_SCORE_SLICE:
      if (Chart *c = CtlRecordGet<Chart>(hdr)) {
        c->dirty = true;
        // The message points to a sample count, and the parent is told the new extent so that its
        // scroll bar can follow. Without a param the extent is 0.
        NotifyExtent(c, param ? *(const uint32_t *)param : 0);
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
